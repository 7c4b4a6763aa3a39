// The UCF file: exact text written, round trips, the reader's rules for keys
// and counts, and every failure exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CurveFixtures.h"
#include "curves/ucfmesh.h"
#include "support/Snapshots.h"

namespace ucfFileTest {

namespace {

using namespace curvetest;
using Tessary::Findkey;

// Level 0 without contours, level 1 with an empty contour before a 3-point
// one, level 2 with 2 points; a lent attribute of one value per point.
struct SampleSet {
  ucfmesh set;
  std::vector<float> values{10.0f, 20.0f, 30.0f, 40.0f, 50.0f};
  // The attribute pointer set here leads into this object's own values vector, so a SampleSet must
  // stay where it was built: a copy would still point at the first object's floats. The vector
  // must not be resized while the set is in use either.
  SampleSet() {
    set.width = 3;
    set.height = 4;
    set.xrange = {0.0f, 1.0f};
    set.yrange = {-2.0f, 2.0f};
    set.zrange = {0.5f, 0.25f};
    // An empty contour ahead of a filled one in the same level lets the print test see that an
    // empty contour is skipped without shifting the attribute values of the points after it.
    addContour(set, 1, {});
    // The coordinate 1e-7 vanishes at six decimals. The set as a whole is still written that way,
    // because its other coordinates are far larger than 0.1.
    addContour(set, 1, {{1, 2, 3}, {4, 5, 6}, {-7.25, 0, 1e-7}});
    addContour(set, 2, {{0.1, 0.2, 0.3}, {1e6, -1e6, 123.456}});
    set.attribute = values.data();
    set.has_attribute = true;
  }
};

// Only levels with points count here, so the set's levels 1 and 2 appear as 0 and 1 under a level
// count of 2. The fourth column is the attribute, which runs on across levels: 10 to 30 in the
// first, 40 and 50 in the second. 123.456 appears as 123.456001 because the coordinates are stored
// as floats, and the nearest float lies slightly above it.
const char* const kSampleText =
    "<width=>\n3\n<height=>\n4\n<xrange=>\n0.000000 1.000000\n"
    "<yrange=>\n-2.000000 2.000000\n<zrange=>\n0.500000 0.250000\n"
    "<levels>\n2\n"
    "<level number=>\n0.000000\n"
    "<point_num=>\n3\n<contour_data=>\n"
    "1.000000 2.000000 3.000000 10.000000\n"
    "4.000000 5.000000 6.000000 20.000000\n"
    "-7.250000 0.000000 0.000000 30.000000\n"
    "<end of level>\n"
    "<level number=>\n1.000000\n"
    "<point_num=>\n2\n<contour_data=>\n"
    "0.100000 0.200000 0.300000 40.000000\n"
    "1000000.000000 -1000000.000000 123.456001 50.000000\n"
    "<end of level>\n"
    "<end>\n";

TEST(UcfFile, PrintWritesTheFormatAndDropsEmptyLevelsAndContours) {
  SampleSet sample;
  const std::string path = tempPath("sample.ucf");
  // Printing also reports on standard output: the header values are repeated there before the line
  // naming the file. Both texts are therefore compared in full, the file first and then the
  // captured output.
  const std::string out =
      capturingStdout(tempPath("out.txt"), [&] { sample.set.print(path.c_str()); });
  EXPECT_EQ(readFile(path), kSampleText);
  EXPECT_EQ(out,
            "starting print\n<width=>\n3\n<height=>\n4\n<xrange=>\n0.000000 1.000000\n"
            "<yrange=>\n-2.000000 2.000000\n<zrange=>\n0.500000 0.250000\n"
            "printing to file " +
                path + "\nheader printed\n<end>\n");
  std::remove(path.c_str());
}

TEST(UcfFile, RoundTripIsByteIdenticalWithAndWithoutAttribute) {
  for (bool withAttribute : {true, false}) {
    SCOPED_TRACE(withAttribute);
    SampleSet sample;
    sample.set.has_attribute = withAttribute;
    const std::string first = tempPath("first.ucf"), second = tempPath("second.ucf");
    printQuietly(sample.set, first);

    ucfmesh back;
    // The captured output also goes to a temporary file, so its path must differ from the curve
    // file being read.
    const std::string out = capturingStdout(
        tempPath("out.txt"), [&] { back.Read_contours(first.c_str(), withAttribute); });
    EXPECT_EQ(out, "total_points = 5\n");
    EXPECT_EQ(back.levels, 2);
    // The level without contours and the empty contour were dropped on writing, so the set read
    // back has one contour in each of two levels where the sample had an empty level and a spare
    // contour.
    EXPECT_EQ(back.contour_num, (std::vector<int>{1, 1}));
    EXPECT_EQ(back.total_points, 5);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 4);
    EXPECT_EQ(back.yrange, (std::vector<float>{-2.0f, 2.0f}));
    EXPECT_EQ(back.has_attribute, withAttribute);
    // The sample only lends its values, while the reader has to make its own array. The ownership
    // flag must therefore be set after a read with attribute and stay clear after one without.
    EXPECT_EQ(back.owns_attribute, withAttribute);
    if (withAttribute) {
      for (int i = 0; i < 5; ++i) EXPECT_EQ(back.attribute[i], sample.values[i]);
    }
    // Index 1 here is the sample's level 2, renumbered by the write. The text 0.100000 parses to
    // the same float as 0.1f, so exact comparison holds.
    EXPECT_EQ(back.x_data[1][0], (std::vector<float>{0.1f, 1e6f}));

    printQuietly(back, second);
    // The two files are compared rather than the two sets, since the first write already turned
    // 1e-7 into 0.000000. From then on the text must be stable: writing what was read gives the
    // same bytes.
    EXPECT_EQ(readFile(second), readFile(first));
    std::remove(first.c_str());
    std::remove(second.c_str());
  }
}

TEST(UcfFile, NumbersAreWrittenAsPrintfWritesThem) {
  // The fixed seed repeats the same number sequence on each run. The order in which the draws fill
  // x, y and z is left to the compiler, so no expectation may name a particular random value.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-30, 30);
  // Without arguments the distribution covers 0 to the largest uint32_t, so all bit patterns of a
  // float can come up, denormals and both signs included.
  std::uniform_int_distribution<uint32_t> bits;
  const auto anyFloat = [&] {
    // Any finite float, from its bit pattern.
    for (;;) {
      // The bits are copied with memcpy because reading an integer through a float pointer is
      // undefined. Patterns with all exponent bits set are infinities or NaNs; they are drawn
      // again, about 1 in 256.
      const uint32_t b = bits(random);
      float f;
      std::memcpy(&f, &b, sizeof f);
      if (std::isfinite(f)) return static_cast<double>(f);
    }
  };
  Rows rows;
  for (int i = 0; i < 300; ++i)
    rows.push_back(Point(uniform(random) * std::ldexp(1.0f, exponent(random)),
                         uniform(random) * 1e5, uniform(random)));
  for (int i = 0; i < 5000; ++i) rows.push_back(Point(anyFloat(), anyFloat(), anyFloat()));
  // Exact ties of the sixth decimal round to even; values just around 2^43,
  // and negative values that round to zero.
  rows.push_back(Point(0.0078125, 0.0234375, -0.0000005));
  // 8796093022208 is 2^43. Floats just below it lie 2^19 = 524288 apart, so 8796092497920 is the
  // closest float beneath it.
  rows.push_back(Point(8796093022208.0, 8796092497920.0, -8796093022208.0));
  // 0.5e-6 is no tie once stored: the nearest float lies just below it, so it prints as 0.000000.
  // The tiny negative value keeps its sign and prints as -0.000000.
  rows.push_back(Point(-1e-30, 0.5e-6, 1.5e-6));
  const float inf = std::numeric_limits<float>::infinity();
  rows.push_back(Point(-0.0, inf, -inf));
  rows.push_back(Point(0.0000005, -0.0000005, 2.5e-6));
  // 3.4e38 is close to the largest float and prints 39 digits before the point. 1e-45 becomes the
  // smallest denormal float and prints as 0.000000.
  rows.push_back(Point(3.4e38, -3.4e38, 1e-45));
  ucfmesh set;
  makeCurve(set, rows);
  const std::string path = tempPath("numbers.ucf");
  printQuietly(set, path);

  std::string expected;
  // The longest number has a sign, 39 digits, a point and six decimals, 47 characters in all.
  // Three of them with two blanks and a line end take 144, so the buffer cannot cut a line short.
  char line[1024];
  for (const Point& p : rows) {
    // Each coordinate is narrowed to float first, since that is what the set stores; formatting
    // the double directly would give 123.456000 where the file has 123.456001.
    std::snprintf(line, sizeof line, "%f %f %f\n", static_cast<double>(static_cast<float>(p.x)),
                  static_cast<double>(static_cast<float>(p.y)),
                  static_cast<double>(static_cast<float>(p.z)));
    expected += line;
  }
  const std::string text = readFile(path);
  // The 16 is the length of the searched text, 15 characters of key and its line end, so begin is
  // the first character of the first point line. Change both together.
  const size_t begin = text.find("<contour_data=>\n") + 16;
  const size_t end = text.find("<end of level>");
  EXPECT_EQ(text.substr(begin, end - begin), expected);

  // Read back, every number parses as sscanf parses it: the text comes back.
  // (A point that is not finite refuses the file, so the finite rows only.)
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [](const Point& p) {
                              return !std::isfinite(p.x) || !std::isfinite(p.y) ||
                                     !std::isfinite(p.z);
                            }),
             rows.end());
  ucfmesh finite;
  makeCurve(finite, rows);
  // This overwrites the file with the infinities, which is why its text was taken into a string
  // beforehand.
  printQuietly(finite, path);
  const std::string finiteText = readFile(path);
  ucfmesh back;
  readQuietly(back, path, false);
  const std::string again = tempPath("again.ucf");
  printQuietly(back, again);
  // Equal text does not mean equal floats: 1e-30 comes back as 0. The sign of a value that rounds
  // to zero must survive, though, or -0.000000 would turn into 0.000000 on the second write.
  EXPECT_EQ(readFile(again), finiteText);
  std::remove(path.c_str());
  std::remove(again.c_str());
}

// A set whose every coordinate lies within 0.1 (a curve in metres) would
// keep fewer than five digits at six decimals: its points are written as
// each float's shortest exact text and read back exactly, as a millimetre
// set does to six decimals.
TEST(UcfFile, ASetInMetresReadsBackExactly) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(-0.07f, 0.07f);
  Rows rows;
  // At six decimals the z value -2e-9 would be written as -0.000000 and read back as zero, so the
  // z comparison below fails if the writer picks the fixed format for this set.
  for (int i = 0; i < 200; ++i) rows.push_back(Point(uniform(random), uniform(random), -2e-9));
  ucfmesh set;
  makeCurve(set, rows);
  const std::string path = tempPath("metres.ucf");
  printQuietly(set, path);
  ucfmesh back;
  readQuietly(back, path, false);
  // The count must hold before the loop, which indexes both sets by it; a failed assertion leaves
  // the test at once.
  ASSERT_EQ(back.point_num[0][0], static_cast<int>(rows.size()));
  for (int i = 0; i < back.point_num[0][0]; ++i) {
    // The comparison is exact, with no tolerance, against the floats the set stored and not
    // against the doubles in rows, which may hold more digits.
    EXPECT_EQ(back.x_data[0][0][i], set.x_data[0][0][i]) << i;
    EXPECT_EQ(back.y_data[0][0][i], set.y_data[0][0][i]) << i;
    EXPECT_EQ(back.z_data[0][0][i], set.z_data[0][0][i]) << i;
  }
  std::remove(path.c_str());
}

TEST(UcfFile, ASetWithoutRangesPrintsZerosForThem) {
  ucfmesh set;
  addContour(set, 0, {{1, 1, 1}});
  const std::string path = tempPath("noranges.ucf");
  printQuietly(set, path);
  const std::string text = readFile(path);
  // Only the header is compared, up to the levels key. Width, height and the three ranges were
  // never set, and a range without values must still give two numbers, because the reader insists
  // on finding the range keys.
  EXPECT_EQ(text.substr(0, text.find("<levels>")),
            "<width=>\n0\n<height=>\n0\n<xrange=>\n0.000000 0.000000\n<yrange=>\n0.000000 "
            "0.000000\n<zrange=>\n0.000000 0.000000\n");
  std::remove(path.c_str());
}

TEST(UcfFile, ReaderFindsHeaderKeysAnywhereAndCountsAtLineStarts) {
  // Keys inside lines and values on the key's own line; the first of two
  // widths wins; "<levels>" inside a line is not the key; "010" is octal;
  // point lines of any length.
  std::string longLine = "1.5";
  longLine += std::string(3000, ' ');
  longLine += "2.5 3.5";
  // The count 010 stands over exactly eight point lines. Read as decimal it would ask for ten, and
  // the file would be refused for the mismatch instead of giving the points checked below.
  const std::string text =
      "comment <width=> 12 and later <width=> 99\n<height=>\n0x10\n"
      "<xrange=> 1 2\n<yrange=>\n3\n4\n<zrange=>\nfoo bar\n"
      "not <levels>\n9\n<levels>\n1\n<level number=>\n0.000000\n"
      "<point_num=>\n010\n<contour_data=>\n" +
      longLine + "\n4 5 6\n7 8 0\n" + "9 10 11\n" + "12 13 14\n15 16 17\n18 19 20\n21 22 23\n" +
      "<end of level>\n<end>\n";
  const std::string path = tempPath("keys.ucf");
  writeFile(path, text);
  ucfmesh set;
  readQuietly(set, path, false);
  EXPECT_EQ(set.width, 12);
  // 0x10 is hexadecimal, so the header integers follow the C prefixes just as the point count
  // does.
  EXPECT_EQ(set.height, 16);
  EXPECT_EQ(set.xrange, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(set.yrange, (std::vector<float>{3.0f, 4.0f}));
  // Words where numbers belong leave the range at zeros and do not stop the read. The header is
  // lenient here, unlike counts and point lines, which end the run when they are malformed.
  EXPECT_EQ(set.zrange, (std::vector<float>{0.0f, 0.0f}));
  // A reader that accepted the key in the middle of a line would take the 9 after it as the number
  // of levels.
  ASSERT_EQ(set.levels, 1);
  ASSERT_EQ(set.point_num[0][0], 8);
  EXPECT_EQ(set.total_points, 8);
  EXPECT_EQ(set.point(0, 0, 0).x, 1.5);
  EXPECT_EQ(set.point(0, 0, 0).z, 3.5);
  EXPECT_EQ(set.point(0, 0, 2).x, 7.0);
  EXPECT_EQ(set.point(0, 0, 7).y, 22.0);
  std::remove(path.c_str());
}

TEST(UcfFile, ReaderKeepsLevelsAsTheEndOfLevelLinesDelimitThem) {
  // Three levels declared, two there: the third stays empty.
  const std::string text =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
      "<levels>\n3\n"
      "<point_num=>\n1\n<contour_data=>\n1 2 3 7\n<point_num=>\n2\n<contour_data=>\n4 5 6 8\n7 8 9\n"
      "<end of level>\n"
      "<point_num=>\n1\n<contour_data=>\n10 11 12 9\n<end of level>\n<end>\n";
  const std::string path = tempPath("levels.ucf");
  writeFile(path, text);
  ucfmesh set;
  readQuietly(set, path, true);
  // The declared number of levels is kept even though only two are present. The text has no level
  // number keys at all, so a level's index comes from its position alone.
  EXPECT_EQ(set.levels, 3);
  EXPECT_EQ(set.contour_num, (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(set.total_points, 4);
  EXPECT_EQ(set.point_num[0], (std::vector<int>{1, 2}));
  EXPECT_EQ(set.point(1, 0, 0).x, 10.0);
  // The attribute is one flat array in file order: entries 0 to 2 belong to the two contours of
  // level 0, entry 3 to level 1.
  EXPECT_EQ(set.attribute[0], 7.0f);
  EXPECT_EQ(set.attribute[1], 8.0f);
  EXPECT_EQ(set.attribute[2], 0.0f);  // a point line without a fourth number
  EXPECT_EQ(set.attribute[3], 9.0f);
  std::remove(path.c_str());
}

TEST(UcfFile, PrintAttributeWritesRawFloatsOrNothing) {
  SampleSet sample;
  const std::string path = tempPath("att.raw");
  // The total is set by hand to the length of values, which is the number of floats the file is
  // expected to hold.
  sample.set.total_points = 5;
  sample.set.print_att(path.c_str());
  const std::string bytes = readFile(path);
  // The file is nothing but the floats as they lie in memory, with no header or separators. Its
  // byte order is therefore the machine's, and memcpy is enough to get them back.
  ASSERT_EQ(bytes.size(), 5 * sizeof(float));
  std::vector<float> back(5);
  std::memcpy(back.data(), bytes.data(), bytes.size());
  EXPECT_EQ(back, sample.values);
  // The file must go before the next part, which uses the same path to show that a set without an
  // attribute creates none.
  std::remove(path.c_str());

  ucfmesh plain;
  addContour(plain, 0, {{1, 2, 3}});
  plain.print_att(path.c_str());
  EXPECT_FALSE(fileExists(path));
}

TEST(UcfFile, FindkeyGivesTheOffsetAfterTheFirstMatch) {
  const std::string path = tempPath("find.txt");
  writeFile(path, "ab\n<key>x<key>\n");
  struct Case {
    const char* key;
    long start;
    int found;
    long offset;
  };
  // Offsets count bytes from the start of the file, not from the search start. The first key
  // begins at byte 3 and is 5 long, giving 8; a search from 4 misses it and finds the one at 9,
  // giving 14. A key may span a line end. No match, or a start beyond the end, gives offset 0 with
  // found cleared.
  const Case cases[] = {{"<key>", 0, 1, 8}, {"<key>", 4, 1, 14}, {"<key>", 10, 0, 0},
                        {"b\n<", 0, 1, 4},  {"zzz", 0, 0, 0},    {"<key>", 100, 0, 0}};
  for (const Case& c : cases) {
    // Starting from -1, a value neither outcome produces, shows that the search writes the flag on
    // failure as well.
    int found = -1;
    EXPECT_EQ(Findkey(path.c_str(), c.key, c.start, &found, 0), c.offset) << c.key << c.start;
    EXPECT_EQ(found, c.found);
  }
  ucfmesh set;
  // What follows the match here is another key and not a number, and the result is 0. A caller
  // cannot tell that from a stored 0.
  EXPECT_EQ(set.set_int(path.c_str(), "ab"), 0);
  writeFile(path, "x <zrange=> -1.5\n 2.25 <n=> 017");
  EXPECT_EQ(set.set_2dbl(path.c_str(), "<zrange=>"), (std::vector<float>{-1.5f, 2.25f}));
  // The leading zero makes 017 octal, hence 15. The number is also the last thing in the file,
  // with no line end after it.
  EXPECT_EQ(set.set_int(path.c_str(), "<n=>"), 15);
  std::remove(path.c_str());
}

// ---- Failure exits ----

using UcfFileDeathTest = ::testing::Test;

// GoogleTest runs suites whose names end in DeathTest before the others, so keep that ending when
// renaming.
TEST_F(UcfFileDeathTest, ReaderFailuresEndTheRunWithStatus1) {
  const std::string missing = tempPath("missing.ucf");
  EXPECT_EXIT_PRINTING(
      {
        ucfmesh set;
        set.Read_contours(missing.c_str(), false);
      },
      1, "error opening ucf file " + missing + ": No such file or directory\n");

  const std::string header =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n";
  struct Case {
    std::string text;
    std::string stdoutText;
  };
  const std::string path = tempPath("bad.ucf");
  // Three levels are declared and one is complete, so whatever a case appends belongs to level 1.
  // Declaring more levels than are present is no error by itself; the cases fail because the next
  // level is begun and not closed.
  const std::string closedLevel =
      "<levels>\n3\n<point_num=>\n1\n<contour_data=>\n1 2 3\n<end of level>\n";
  // A count that is too large can end in two ways. Here 3 is declared with one point line and the
  // file stops right after the level, which gives the bad point count message. Where more lines
  // follow the level, as in the next test, the message names the line and the number of points
  // found. 1e39 is a valid number but exceeds the float range, so it is refused like a written
  // infinity.
  const Case cases[] = {
      {header + "a <levels>\n1\n", "invalid ucf file " + path + ": no '<levels>' key found\n"},
      // Cut inside a level: its points would be lost.
      {header + closedLevel + "<level number=>\n1.000000\n<point_n",
       "invalid ucf file " + path + ": level 1 ends before its '<end of level>'\n"},
      {header + closedLevel + "<point_num=>\n1\n<contour_data=>\n4 5 6\n",
       "invalid ucf file " + path + ": level 1 ends before its '<end of level>'\n"},
      {header + "<levels>\n1\n<level number=>\n0.000000\n",
       "invalid ucf file " + path + ": level 0 ends before its '<end of level>'\n"},
      {header + "<levels>\n-2\n",
       "invalid ucf file " + path + ": line 12: '-2' is not a count: it is below 0\n"},
      {header + "<levels>\n1\n<point_num=>\n3\n<contour_data=>\n1 2 3\n<end of level>\n",
       "invalid ucf file " + path + ": bad point count 3\n"},
      {header + "<levels>\n1\n<point_num=>\n-1\n<contour_data=>\n<end of level>\n",
       "invalid ucf file " + path + ": line 14: '-1' is not a count: it is below 0\n"},
      // A point that is not finite (written so, or beyond a float) was read
      // as data, and every measure of the curve came out NaN.
      {header + "<levels>\n1\n<point_num=>\n2\n<contour_data=>\n1 2 3\nnan 0 0\n<end of level>\n",
       "curve file " + path + " holds a number that is not finite (line 17)\n"},
      {header + "<levels>\n1\n<point_num=>\n2\n<contour_data=>\n1 -inf 3\n0 0 0\n<end of level>\n",
       "curve file " + path + " holds a number that is not finite (line 16)\n"},
      {header + "<levels>\n1\n<point_num=>\n1\n<contour_data=>\n1 2 1e39\n<end of level>\n",
       "curve file " + path + " holds a number that is not finite (line 16)\n"},
  };
  for (const Case& c : cases) {
    writeFile(path, c.text);
    EXPECT_EXIT_PRINTING(
        {
          ucfmesh set;
          set.Read_contours(path.c_str(), false);
        },
        1, c.stdoutText);
  }
  std::remove(path.c_str());
}

// Every point line holds three whole numbers and every count matches its
// point lines; otherwise the points read would not be the file's.
TEST_F(UcfFileDeathTest, PointLinesAndCountsThatDisagreeRefuseTheFile) {
  const std::string header =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n";
  const std::string path = tempPath("points.ucf");
  const std::string prefix = "invalid ucf file " + path + ": line ";
  const auto contour = [&](const char* count, const std::string& points) {
    return header + "<levels>\n1\n<level number=>\n0.000000\n<point_num=>\n" + count +
           "\n<contour_data=>\n" + points + "<end of level>\n<end>\n";
  };
  struct Case {
    std::string text;
    bool withAttribute;
    std::string stdoutText;
  };
  // A decimal comma is refused and not read as two numbers. With the attribute wanted, a broken
  // fourth field such as 1e refuses the file, although a fourth field that is absent altogether is
  // read as 0.
  const Case cases[] = {
      {contour("2", "1 2 3\n4 5\n"), false,
       prefix + "19: a point line must hold three numbers: '4 5'\n"},
      {contour("2", "1 2 3\n\n"), false, prefix + "19: a point line must hold three numbers: ''\n"},
      {contour("2", "1 2 3\nabc def ghi\n"), false,
       prefix + "19: a point line must hold three numbers: 'abc def ghi'\n"},
      {contour("2", "0,5 0,5 0,5\n1 2 3\n"), false,
       prefix + "18: a point line must hold three numbers: '0,5 0,5 0,5'\n"},
      {contour("2", "1 2 3\n4 5 6x\n"), false,
       prefix + "19: a point line must hold three numbers: '4 5 6x'\n"},
      {contour("2", "1 2 3\n4 5 6 1e\n"), true,
       prefix + "19: a point line must hold three numbers: '4 5 6 1e'\n"},
      // A count larger than the points: the end of the level is no point.
      {contour("2", "1 2 3\n") + "<end>\n", false,
       prefix + "19: 1 points where <point_num=> says 2\n"},
      // A count smaller than the points: none may be dropped.
      {contour("2", "1 2 3\n4 5 6\n7 8 9\n"), false,
       prefix + "20: more point lines than <point_num=> says (2)\n"},
      {contour("2x", "1 2 3\n4 5 6\n"), false,
       "invalid ucf file " + path + ": line 16: '2x' is not a number\n"},
      {contour("2.5", "1 2 3\n4 5 6\n"), false,
       "invalid ucf file " + path + ": line 16: '2.5' is not a whole number\n"},
      {header + "<levels>\n1a\n", false,
       "invalid ucf file " + path + ": line 12: '1a' is not a number\n"},
  };
  for (const Case& c : cases) {
    writeFile(path, c.text);
    EXPECT_EXIT_PRINTING(
        {
          ucfmesh set;
          set.Read_contours(path.c_str(), c.withAttribute);
        },
        1, c.stdoutText);
  }
  std::remove(path.c_str());
}

// Line ends of any system and a leading byte-order mark: the same set as the
// plain file gives.
TEST(UcfFile, LineEndsOfAnySystemAndAByteOrderMarkReadAsThePlainFile) {
  const std::string plain = kSampleText;
  // Replacing the line ends with a lone carriage return leaves no newline in the file, so a reader
  // that splits only at newlines would see one long line and find no key at a line start.
  const auto replaced = [&](const std::string& end) {
    std::string text;
    for (const char c : plain) text += c == '\n' ? end : std::string(1, c);
    return text;
  };
  const std::string path = tempPath("ends.ucf");
  writeFile(path, plain);
  ucfmesh expected;
  readQuietly(expected, path, true);
  for (const std::string& text : {replaced("\r"), replaced("\r\n"), "\xEF\xBB\xBF" + plain,
                                  "\xEF\xBB\xBF" + replaced("\r")}) {
    writeFile(path, text);
    ucfmesh set;
    readQuietly(set, path, true);
    EXPECT_EQ(set.width, expected.width);
    EXPECT_EQ(set.zrange, expected.zrange);
    ASSERT_EQ(set.contour_num, expected.contour_num);
    EXPECT_EQ(set.point_num, expected.point_num);
    EXPECT_EQ(set.x_data, expected.x_data);
    EXPECT_EQ(set.z_data, expected.z_data);
    // This has to stop the test on a mismatch, because the comparison after it reads total_points
    // floats from both arrays.
    ASSERT_EQ(set.total_points, expected.total_points);
    EXPECT_TRUE(std::equal(set.attribute, set.attribute + set.total_points, expected.attribute));
  }
  std::remove(path.c_str());
}

// A point's attribute value is the user's own: a NaN there is kept.
TEST(UcfFile, AttributeThatIsNotANumberIsKept) {
  const std::string path = tempPath("mark.ucf");
  writeFile(path,
            "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
            "<levels>\n1\n<point_num=>\n2\n<contour_data=>\n1 2 3 nan\n4 5 6 7\n"
            "<end of level>\n");
  ucfmesh set;
  readQuietly(set, path, true);
  ASSERT_EQ(set.total_points, 2);
  // NaN is unequal to itself, so an equality check could not confirm it. The same word in one of
  // the first three columns would refuse the file.
  EXPECT_TRUE(std::isnan(set.attribute[0]));
  EXPECT_EQ(set.attribute[1], 7.0f);
  std::remove(path.c_str());
}

TEST_F(UcfFileDeathTest, MissingHeaderKeysNameTheFileAndTheKeyOnStandardError) {
  const std::string path = tempPath("nokey.ucf");
  writeFile(path, "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<levels>\n0\n");
  // EXPECT_EXIT matches standard error against a regular expression, hence the escaped
  // parentheses; the anchors leave no room for other output around the message.
  EXPECT_EXIT(
      {
        ucfmesh set;
        set.Read_contours(path.c_str(), false);
      },
      ::testing::ExitedWithCode(1),
      "^" + path + ": not a UCF curve file \\(no `<zrange=>` key\\)\n$");
  // The ranges are missing as well, yet the message names the width key: only the first missing
  // key is reported, and the run ends there.
  writeFile(path, "<height=>\n1\n");
  EXPECT_EXIT(
      {
        ucfmesh set;
        set.Read_contours(path.c_str(), false);
      },
      ::testing::ExitedWithCode(1),
      "^" + path + ": not a UCF curve file \\(no `<width=>` key\\)\n$");
  std::remove(path.c_str());
}

TEST_F(UcfFileDeathTest, WritersThatCannotCreateTheirFileEndTheRun) {
  // The parent directory does not exist, so opening the file for writing fails with the system's
  // no such file or directory error, the text that ends the expected output.
  const std::string path = tempPath("no-such-dir/out.ucf");
  SampleSet sample;
  // The writer's own line, then the cause the end of the run adds.
  const std::string said =
      "ERROR: Can't open file " + path + "\ncan't write " + path + ": No such file or directory\n";
  EXPECT_EXIT_PRINTING(sample.set.print(path.c_str()), 1, said);
  sample.set.total_points = 5;
  EXPECT_EXIT_PRINTING(sample.set.print_att(path.c_str()), 1, said);
}

}  // namespace

}  // namespace ucfFileTest

// End-to-end tests of the commands that move per-vertex data between trait
// strings and files, and edit raw arrays.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace attributeCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// The tetrahedron with the given vertex strings.
std::string tetraWith(const std::vector<std::string>& strings) {
  // Entry k of the list belongs to vertex k + 1. The four numbers of a face are its id and then
  // its three vertex ids, so {1, 1, 3, 2} is the file line "Face 1 1 3 2" that later tests search
  // for.
  return meshText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                  {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}}, strings);
}

TEST(AttributeMask, MarksVerticesWhoseStringHoldsTheKeyAnywhere) {
  TempDir dir;
  // The key is matched as plain text, not as an item name: "rgb" is found inside the longer name
  // rgbx and inside the value of label, so both count as 1. Only the fourth string lacks the three
  // letters.
  writeText(dir, "in.m", tetraWith({"rgb=(1 0 0)", "rgbx=(1)", "label=(rgb)", "other=(2)"}));
  const RunResult r = gyrant(dir, {"-attribute_mask", "in.m", "rgb", "mask.raw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readFloats(dir, "mask.raw"), (std::vector<float>{1, 1, 1, 0}));
}

TEST(SetFillIfNoAttribute, MarksExactlyTheFacesAroundVerticesWithoutTheKey) {
  struct Case {
    const char* name;
    std::string mesh;
    std::vector<int> filled;  // face ids that get "fill"
  };
  std::vector<std::string> cubeStrings(8, "mark=(1)");
  cubeStrings[0] = "";  // vertex 1 lacks the key: its six faces
  // Open hexagon fan about 7: boundary vertex 1 lacks the key, faces 1 and 6.
  std::vector<Point> hexagon;
  // The angles are 0 to 5 radians, so the rim is not regular. It still goes round once in order
  // because 5 is less than 2 pi, and only the connectivity matters to the expected faces.
  for (int i = 0; i < 6; ++i) hexagon.push_back(Point(std::cos(i), std::sin(i), 0));
  hexagon.push_back(Point(0, 0, 0));
  std::vector<std::string> hexStrings(7, "mark=(1)");
  // The vertex has a string, just not one with the key, so a test for an empty string alone would
  // miss it. The cube covers the empty string.
  hexStrings[0] = "rgb=(1 1 1)";
  const std::vector<Case> cases = {
      {"cube", cubeText(1.0, Point(0, 0, 0), cubeStrings), {1, 2, 5, 6, 9, 10}},
      {"hexagon",
       meshText(
           hexagon,
           {{1, 7, 1, 2}, {2, 7, 2, 3}, {3, 7, 3, 4}, {4, 7, 4, 5}, {5, 7, 5, 6}, {6, 7, 6, 1}},
           hexStrings),
       {1, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir, "in.m", c.mesh);
    // This has to be an ASSERT: without a successful run there is no out.m for loadMesh to read.
    ASSERT_EQ(gyrant(dir, {"-set_fill_if_no_attribute", "in.m", "mark", "out.m"}).status, 0);
    auto mesh = loadMesh(dir, "out.m");
    std::vector<int> filled;
    // The ids are collected in the tree's order and compared as a list, so the expected ids of
    // each case must stay in ascending order.
    for (AVL::TreeIterator<Tessary::Face> it(mesh->faces); !it.end(); ++it) {
      // The input faces carry no strings, so a string that is not empty can only come from the
      // command, and it must then be exactly the fill item.
      if (it.value()->string.empty()) continue;
      EXPECT_EQ(it.value()->string, "fill=( )");
      filled.push_back(it.value()->id);
    }
    EXPECT_EQ(filled, c.filled);
  }
}

TEST(SetFillIfNoAttribute, KeepsOtherFaceItemsAndReplacesAnOldFillValue) {
  TempDir dir;
  // Only vertex 1 lacks the key. Faces 1, 2 and 3 touch it and face 4 (2 3 4) does not, so the
  // four faces cover an old fill value, another item, no string at all and a face to be left
  // alone.
  std::string text = tetraWith({"", "mark=(1)", "mark=(1)", "mark=(1)"});
  // 12 is the length of "Face 1 1 3 2". If the fixture wrote its faces differently, find would
  // give npos and replace would throw, so the test cannot go on with an unedited mesh.
  text.replace(text.find("Face 1 1 3 2"), 12, "Face 1 1 3 2 {fill=(old) tag=(x)}");
  text.replace(text.find("Face 2 1 2 4"), 12, "Face 2 1 2 4 {tag=(y)}");
  writeText(dir, "in.m", text);
  ASSERT_EQ(gyrant(dir, {"-set_fill_if_no_attribute", "in.m", "mark", "out.m"}).status, 0);
  const std::string out = readText(dir, "out.m");
  EXPECT_NE(out.find("Face 1 1 3 2 {fill=( ) tag=(x)}\n"), std::string::npos) << out;
  // Face 2 had no fill, and the new item goes ahead of the tag it already had.
  EXPECT_NE(out.find("Face 2 1 2 4 {fill=( ) tag=(y)}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Face 3 1 4 3 {fill=( )}\n"), std::string::npos) << out;
  // The newline straight after the last id shows that the face got no braces at all.
  EXPECT_NE(out.find("Face 4 2 3 4\n"), std::string::npos) << out;
}

TEST(GetVectorAttribute, ThreeComponentFilesWithZeroForMissingOrEmptyValues) {
  TempDir dir;
  // Vertex 2 has no string, vertex 3 has the key with nothing in it, and vertex 4 has the key
  // behind another item.
  writeText(dir, "in.m", tetraWith({"normal=(1 2 3)", "", "normal=()", "x=(0) normal=(-4 0.5 7)"}));
  const RunResult r =
      gyrant(dir, {"-get_vector_attribute", "in.m", "normal", "x.raw", "y.raw", "z.raw"});
  EXPECT_EQ(r.status, 0);
  // Each file holds one component of all the vertices in mesh order, so the x file takes 1 from
  // the first vertex and -4 from the last, with zeros for the two between.
  EXPECT_EQ(readFloats(dir, "x.raw"), (std::vector<float>{1, 0, 0, -4}));
  EXPECT_EQ(readFloats(dir, "y.raw"), (std::vector<float>{2, 0, 0, 0.5f}));
  EXPECT_EQ(readFloats(dir, "z.raw"), (std::vector<float>{3, 0, 0, 7}));
}

TEST(GetScalarAttribute, RawAndTextOutputsWithTheirDefaults) {
  TempDir dir;
  // The third vertex has only w, so it alone shows the default: 0 when none is given, then -1 and
  // 2.5 from the last argument.
  writeText(dir, "in.m", tetraWith({"v=(0.5)", "v=(1e-05)", "w=(3)", "v=(-3)"}));
  ASSERT_EQ(gyrant(dir, {"-get_scalar_attribute", "in.m", "v", "zero.raw"}).status, 0);
  EXPECT_EQ(readFloats(dir, "zero.raw"), (std::vector<float>{0.5f, 1e-05f, 0, -3}));
  ASSERT_EQ(gyrant(dir, {"-get_scalar_attribute", "in.m", "v", "minus.raw", "-1"}).status, 0);
  EXPECT_EQ(readFloats(dir, "minus.raw"), (std::vector<float>{0.5f, 1e-05f, -1, -3}));
  ASSERT_EQ(gyrant(dir, {"-get_scalar_attribute2", "in.m", "v", "v.txt", "2.5"}).status, 0);
  // The text form writes one value to a line, and the small value keeps its exponent instead of
  // being rounded to zero.
  EXPECT_EQ(readText(dir, "v.txt"), "0.5\n1e-05\n2.5\n-3\n");
}

TEST(SetScalarAttribute, RawTextAndPvalueInputsSetTheSameItems) {
  struct Case {
    const char* word;
    const char* input;
    // Empty contents stand for the raw case, where the loop writes the floats itself.
    std::string contents;
  };
  // The three inputs hold the same four values, 0.25, -2, 7 and 0.001, so one expected mesh serves
  // them all. The second spreads them unevenly over its lines, since line breaks separate values
  // just as spaces do.
  const std::vector<Case> cases = {
      {"-set_scalar_attribute", "in.raw", ""},
      {"-set_scalar_attribute2", "in.txt", "0.25 -2\n7\n1e-3\n"},
      // A header longer than any fixed buffer, with numbers of its own.
      {"-set_pvals", "in.txt",
       "p-values from 12 subjects, 3 groups, corrected 0.05 0.05 0.05 0.05\n0.25\n-2\n7\n"
       "0.001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    // The vertices cover no string, an old t beside another item, another item alone, and an old t
    // alone. In the output t is replaced or added, and u is kept after it.
    writeText(dir, "mesh.m", tetraWith({"", "t=(9) u=(1)", "u=(2)", "t=(1)"}));
    if (c.contents.empty())
      writeFloats(dir, c.input, {0.25f, -2, 7, 0.001f});
    else
      writeText(dir, c.input, c.contents);
    const RunResult r = gyrant(dir, {c.word, "mesh.m", c.input, "t", "out.m"});
    EXPECT_EQ(r.status, 0);
    // "line read" is printed for the two text inputs only.
    EXPECT_EQ(r.out,
              std::string(c.contents.empty() ? "" : "line read\n") + "setting atts\nwriting\n");
    EXPECT_EQ(readText(dir, "out.m"),
              "# QELVA 1.0\n"
              "Vertex 1 0 0 0 {t=(0.25)}\n"
              "Vertex 2 1 0 0 {t=(-2) u=(1)}\n"
              "Vertex 3 0 1 0 {t=(7) u=(2)}\n"
              "Vertex 4 0 0 1 {t=(0.001)}\n"
              "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n");
  }
}

TEST(SetScalarAttribute, TextInputShorterThanTheMeshGivesOneToTheRest) {
  TempDir dir;
  writeText(dir, "mesh.m", cubeText());
  // The last value has no newline after it and must still be read as 7, so the default 1 starts at
  // vertex 4.
  writeText(dir, "three.txt", "5 6\n7");
  ASSERT_EQ(gyrant(dir, {"-set_scalar_attribute2", "mesh.m", "three.txt", "s", "out.m"}).status, 0);
  auto strings = vertexStrings(dir, "out.m");
  const std::vector<std::string> want = {"s=(5)", "s=(6)", "s=(7)", "s=(1)",
                                         "s=(1)", "s=(1)", "s=(1)", "s=(1)"};
  for (int id = 1; id <= 8; ++id) EXPECT_EQ(strings[id], want[id - 1]) << id;

  // A header alone: every vertex gets 1.
  writeText(dir, "header.txt", "p values");
  ASSERT_EQ(gyrant(dir, {"-set_pvals", "mesh.m", "header.txt", "s", "ones.m"}).status, 0);
  for (const auto& [id, s] : vertexStrings(dir, "ones.m")) EXPECT_EQ(s, "s=(1)") << id;
}

TEST(SetScalarAttribute, AWordThatIsNotANumberEndsTheRun) {
  TempDir dir;
  writeText(dir, "mesh.m", kTetra);
  writeText(dir, "bad.txt", "1 2 x 4\n");
  const RunResult r = gyrant(dir, {"-set_scalar_attribute2", "mesh.m", "bad.txt", "s", "out.m"});
  EXPECT_EQ(r.status, 1);
  // The text was read but no attribute was set: the run ends after "line read" and before "setting
  // atts". The 3 in the error counts values over the whole file, while the line is given
  // separately.
  EXPECT_EQ(r.out, "line read\n");
  EXPECT_EQ(r.err,
            "gyrant -set_scalar_attribute2: bad.txt: value 3 is not a number (line 1: 'x')\n");
  EXPECT_FALSE(exists(dir, "out.m"));
}

TEST(CombineRaw, SecondMinusFirstOverTheCount) {
  TempDir dir;
  writeFloats(dir, "a.raw", {1, 2, 3});
  writeFloats(dir, "b.raw", {2, 2, 2});
  writeFloats(dir, "long.raw", {1, 2, 3, 100});
  RunResult r = gyrant(dir, {"-combine_raw", "3", "a.raw", "b.raw", "d.raw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The count says how many values there are and is no divisor: 2 - 1 = 1, 2 - 2 = 0 and 2 - 3 =
  // -1, with nothing divided by 3.
  EXPECT_EQ(readFloats(dir, "d.raw"), (std::vector<float>{1, 0, -1}));

  // The count on the line is what each file holds: a longer file is refused
  // as a short one is, not read as its first values (either input, any
  // count).
  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  };
  const Refusal refusals[] = {
      {{"-combine_raw", "3", "long.raw", "b.raw", "x.raw"},
       "array file long.raw holds 4 values, 3 needed"},
      {{"-combine_raw", "3", "a.raw", "long.raw", "x.raw"},
       "array file long.raw holds 4 values, 3 needed"},
      {{"-combine_raw", "2", "a.raw", "b.raw", "x.raw"},
       "array file a.raw holds 3 values, 2 needed"},
      {{"-combine_raw", "0", "a.raw", "b.raw", "x.raw"},
       "array file a.raw holds 3 values, 0 needed"},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(join(c.args));
    r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    // The newline in the search makes the message end its line, so nothing may follow the numbers.
    EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(dir, "x.raw"));
  }

  // A count of 0 is a legal argument that fails only against the file's size, while a negative one
  // is refused as an argument.
  r = gyrant(dir, {"-combine_raw", "-2", "a.raw", "b.raw", "neg.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gyrant -combine_raw: argument 1 (count) '-2' must be at least 0\n");
  EXPECT_FALSE(exists(dir, "neg.raw"));
}

TEST(TrimAttribute, ClampsEveryValueAndReportsTheCount) {
  TempDir dir;
  writeFloats(dir, "in.raw", {-2, 0.5f, 7});
  const RunResult r = gyrant(dir, {"-trim_attribute", "in.raw", "0", "1", "out.raw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "size = 3\nmin max = 0.000000 1.000000\n");
  EXPECT_EQ(readFloats(dir, "out.raw"), (std::vector<float>{0, 0.5f, 1}));

  // A trailing partial value is a cut or foreign file's, not a value to drop.
  writeText(dir, "odd.raw", std::string(9, '\0'));
  const RunResult odd = gyrant(dir, {"-trim_attribute", "odd.raw", "-1", "1", "odd_out.raw"});
  EXPECT_EQ(odd.status, 1);
  EXPECT_EQ(odd.err,
            "gyrant -trim_attribute: array file odd.raw holds 9 bytes, not a whole number of "
            "4-byte values\n");
  EXPECT_FALSE(exists(dir, "odd_out.raw"));
}

TEST(TrimAttribute, TrimsAFileOntoItself) {
  // Far more values than one stdio buffer holds: the input must be read
  // whole before the output (the same file) is emptied.
  const std::size_t n = 100000;
  std::vector<float> values(n), want(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The values run through -3 to 3, so each cycle has some below the lower bound, some inside
    // and one above the upper. The cast comes before the subtraction because i % 7 is unsigned and
    // would wrap below zero.
    values[i] = static_cast<float>(i % 7) - 3.0f;
    want[i] = std::min(std::max(values[i], -1.0f), 2.0f);
  }
  TempDir dir;
  writeFloats(dir, "a.raw", values);
  const RunResult r = gyrant(dir, {"-trim_attribute", "a.raw", "-1", "2", "a.raw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "size = 100000\nmin max = -1.000000 2.000000\n");
  EXPECT_EQ(readFloats(dir, "a.raw"), want);
}

TEST(ResetPolesList, AppendsRingMeansAsPolesToEveryListedFile) {
  TempDir dir;
  // For bandwidth 2 a file has 16 ring values, four to a ring, or 18 when two poles already follow
  // them. Both lengths are accepted.
  std::vector<float> ramp(16), longer(18, 5.0f);
  for (int i = 0; i < 16; ++i) ramp[i] = static_cast<float>(i);
  longer[16] = -1, longer[17] = -1;  // stored poles are replaced
  writeFloats(dir, "ramp.raw", ramp);
  writeFloats(dir, "flat.raw", longer);
  writeText(dir, "list.txt", "ramp.raw\nflat.raw\n");
  const RunResult r = gyrant(dir, {"-reset_poles_list", "2", "list.txt", "out.txt"});
  EXPECT_EQ(r.status, 0);
  std::vector<float> want = ramp;
  // The poles are the means of the first and the last ring: (0 + 1 + 2 + 3) / 4 = 1.5 and (12 + 13
  // + 14 + 15) / 4 = 13.5.
  want.push_back(1.5f);
  want.push_back(13.5f);
  EXPECT_EQ(readFloats(dir, "ramp.raw_poles.raw"), want);
  // The rings of 5 give poles of 5 in place of the two -1 values, so the length stays 18 and does
  // not grow to 20.
  EXPECT_EQ(readFloats(dir, "flat.raw_poles.raw"), std::vector<float>(18, 5.0f));
  // The written list names the new files in the order of the input list, each being the old name,
  // extension included, with "_poles.raw" added.
  EXPECT_EQ(readText(dir, "out.txt"), "ramp.raw_poles.raw\nflat.raw_poles.raw\n");
}

TEST(ResetPolesList, BandwidthOutOfRangeIsRefused) {
  // 0 lies just below the range and 50000 well above it. The minus of -3 must not keep it from
  // being read as the argument.
  for (const char* bw : {"0", "-3", "50000"}) {
    SCOPED_TRACE(bw);
    TempDir dir;
    writeFloats(dir, "a.raw", std::vector<float>(18, 1.0f));
    writeText(dir, "list.txt", "a.raw\n");
    const RunResult r = gyrant(dir, {"-reset_poles_list", bw, "list.txt", "out.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gyrant -reset_poles_list: argument 1 (bandwidth) '" + std::string(bw) +
                         "' must be between 1 and 23170\n");
    EXPECT_FALSE(exists(dir, "out.txt"));
  }
}

}  // namespace

}  // namespace attributeCommandsTest

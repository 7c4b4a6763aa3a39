// The counts of a file's header (a PLY element's, an OFF or BYU surface's
// vertices and faces, a curve set's points) are named alike by every reader
// when they are no count of what the file holds: a whole value written as a
// real is told how to write it, a fraction is no whole number, a count past
// an int is more than the file's kind holds, and one below 0 is no count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace headerCountsTest {

namespace {

using namespace clitest;

// A tetrahedron in each format, its vertex (or point) count written as
// `count`.
std::string plyText(const std::string& count) {
  return "ply\nformat ascii 1.0\nelement vertex " + count +
         "\nproperty float x\nproperty float y\nproperty float z\nelement face 4\nproperty list "
         "uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 "
         "1 2 3\n3 2 0 3\n";
}

std::string offText(const std::string& count) {
  return "OFF\n" + count + " 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 1 2 3\n3 2 0 3\n";
}

std::string byuText(const std::string& count) {
  return "1 " + count + " 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 -2\n1 2 -4\n2 3 -4\n3 1 -4\n";
}

std::string ucfText(const std::string& count) {
  return "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n<levels>\n1\n"
         "<level number=>\n0\n<point_num=>\n" +
         count + "\n<contour_data=>\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n<end of level>\n<end>\n";
}

TEST(HeaderCounts, EveryReaderNamesACountThatIsNoneOfItsKind) {
  struct Reader {
    std::string file;
    std::string (*text)(const std::string&);
    std::vector<std::string> args;
    std::string before;  // what the message says before the quoted count
    const char* holder;
  };
  const Reader readers[] = {
      {"c.ply",
       plyText,
       {"-printarea", "c.ply"},
       "c.ply: invalid ply file: element vertex count ",
       "a mesh"},
      {"c.off",
       offText,
       {"-printarea", "c.off"},
       "c.off: invalid off file: vertex count ",
       "a mesh"},
      {"c.byu",
       byuText,
       {"-byu2mesh", "c.byu", "o.m"},
       "c.byu: invalid BYU file: vertex count ",
       "a mesh"},
      {"c.byu",
       byuText,
       {"-printarea", "c.byu"},
       "c.byu: invalid BYU file: vertex count ",
       "a mesh"},
      {"c.ucf",
       ucfText,
       {"-reverse_ucf", "c.ucf", "o.ucf"},
       "invalid ucf file c.ucf: line 16: ",
       "a curve set"},
  };
  struct Count {
    std::string text;
    std::string why;  // after the quoted count; HOLDER for what the file holds
  };
  const std::string more = " is more than HOLDER holds (at most 2,147,483,647)";
  const Count counts[] = {
      {"4.0", " is not a whole number as written: write 4"},
      {"4e0", " is not a whole number as written: write 4"},
      {"4.5", " is not a whole number"},
      {"2147483648", more},
      {"1099511627776", more},
      {"99999999999999999999999", more},
      {"-1", " is not a count: it is below 0"},
      {"four", " is not a number"},
  };
  for (const Reader& reader : readers) {
    for (const Count& count : counts) {
      SCOPED_TRACE(join(reader.args) + " with " + count.text);
      TempDir dir;
      writeText(dir, reader.file, reader.text(count.text));
      std::string why = count.why;
      if (why.find("HOLDER") != std::string::npos)
        why.replace(why.find("HOLDER"), 6, reader.holder);
      const RunResult r = gyrant(dir, reader.args);
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_EQ(r.err, "gyrant " + reader.args[0] + ": " + reader.before + "'" + count.text + "'" +
                           why + "\n");
      EXPECT_FALSE(exists(dir, "o.m") || exists(dir, "o.ucf"));
    }
    // The count itself is read.
    TempDir dir;
    writeText(dir, reader.file, reader.text("4"));
    const RunResult r = gyrant(dir, reader.args);
    EXPECT_EQ(r.status, 0) << join(reader.args) << r.out << r.err;
  }
}

// Hexadecimal is a count where the format reads counts as "%i" does (a
// curve set), and a whole number written otherwise where it reads decimal.
TEST(HeaderCounts, HexadecimalIsACountOnlyWhereTheFormatReadsIt) {
  TempDir dir;
  writeText(dir, "c.ucf", ucfText("0x4"));
  EXPECT_EQ(gyrant(dir, {"-reverse_ucf", "c.ucf", "o.ucf"}).status, 0);
  writeText(dir, "c.off", offText("0x4"));
  const RunResult off = gyrant(dir, {"-printarea", "c.off"});
  EXPECT_EQ(off.status, 1);
  EXPECT_EQ(off.err,
            "gyrant -printarea: c.off: invalid off file: vertex count '0x4' is not a whole number "
            "as written: write 4\n");
  writeText(dir, "c.byu", byuText("0x3"));
  const RunResult byu = gyrant(dir, {"-byu2mesh", "c.byu", "o.m"});
  EXPECT_EQ(byu.status, 1);
  EXPECT_EQ(byu.err,
            "gyrant -byu2mesh: c.byu: invalid BYU file: vertex count '0x3' is not a whole number "
            "as written: write 3\n");
  EXPECT_FALSE(exists(dir, "o.m"));
}

}  // namespace

}  // namespace headerCountsTest

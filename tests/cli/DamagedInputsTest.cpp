// Inputs that are not what their names say: devices and other non-regular
// files, files of another format, and files shorter than their headers. Each
// ends the run with status 1 and a message naming the file, and nothing is
// written (they used to hang, or to be read as empty or partial meshes with
// status 0).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace damagedInputsTest {

namespace {

using namespace clitest;

const std::string kByu =
    "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 -2\n1 2 -4\n2 3 -4\n1 4 -3\n";

struct Damaged {
  std::vector<std::string> args;
  const char* says;    // expected on standard error
  const char* output;  // a file the run must not leave, or ""
};

TEST(DamagedInputs, AreRefusedNamingTheFileAndNothingIsWritten) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  writeText(dir, "ico.byu", kByu);
  writeText(dir, "ico_byu.m", kByu);
  static const char kBmpStart[] = "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0(\0\0\0";
  writeText(dir, "picture.bmp", std::string(kBmpStart, sizeof kBmpStart - 1));
  writeText(dir, "short.off", "OFF\n4 2 0\n0 0 0\n1 0 0\n");
  writeText(dir, "short.ply",
            "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
            "property float z\nelement face 3\nproperty list uchar int vertex_indices\n"
            "end_header\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n");
  writeText(dir, "short.byu", "1 4 2 6\n1 2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 -3\n");
  writeText(dir, "dup.m",
            "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\nFace 2 1 2 3\n");
  const std::vector<Damaged> cases = {
      {{"-printarea", "/dev/zero"}, "/dev/zero: not a regular file", ""},
      {{"-mesh2byu", "/dev/zero", "out.byu"}, "/dev/zero: not a regular file", "out.byu"},
      {{"-byu2mesh", "/dev/zero", "out.m"}, "/dev/zero: not a regular file", "out.m"},
      // BYU text under a .m name is refused by the .m reader (a .byu path is
      // read as BYU).
      {{"-printarea", "ico_byu.m"}, "ico_byu.m: not a mesh file of this format", ""},
      {{"-mesh2byu", "picture.bmp", "out.byu"},
       "picture.bmp is a BMP picture, not text",
       "out.byu"},
      {{"-mesh2byu", "short.off", "out.byu"},
       "the file ends after 2 of 4 vertices; file refused",
       "out.byu"},
      {{"-mesh2byu", "short.ply", "out.byu"},
       "the file ends after 2 of 3 faces; file refused",
       "out.byu"},
      {{"-byu2mesh", "short.byu", "out.m"},
       "the file ends after 1 of 2 faces; file refused",
       "out.m"},
  };
  for (const Damaged& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    if (*c.output) {
      EXPECT_FALSE(exists(dir, c.output));
    }
  }

  // The same face twice is skipped with a message, so the area is one triangle's.
  const RunResult r = gyrant(dir, {"-printarea", "dup.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "area = 0.500000\n");
  EXPECT_NE(r.err.find("dup.m:5: Face 2 repeats a face already read; line skipped"),
            std::string::npos)
      << r.err;
}

// Text cut at `at` and the 1-based number of the line the cut falls in.
struct Cut {
  std::string text;
  int line;
};
Cut cutAt(const std::string& text, std::size_t at) {
  return {text.substr(0, at),
          1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'))};
}
// `text` cut just after the first `marker`.
Cut cutAfter(const std::string& text, const std::string& marker) {
  return cutAt(text, text.find(marker) + marker.size());
}

std::string seededBytes(unsigned seed, std::size_t n) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

// A file cut short, or with a face naming a vertex it does not hold, was read
// as far as it went: a warning, status 0 and part of the mesh written. Every
// reader of every format, and every word whatever reader it calls, now
// refuses it naming the file and the line, and writes nothing.
TEST(DamagedInputs, CutFilesAreRefusedNamingTheFileAndTheLine) {
  TempDir dir;
  const std::string cube = cubeText();
  const Cut face = cutAfter(cube, "Face 3 5");
  const Cut vertex = cutAfter(cube, "Vertex 5 0 0");
  writeText(dir, "face.m", face.text);
  writeText(dir, "vertex.m", vertex.text);
  std::string missing = cube;
  missing.replace(missing.find("Face 2 1 "), 9, "Face 2 9 ");
  const int missingLine = cutAfter(cube, "Face 2 ").line;
  writeText(dir, "missing.m", missing);

  const std::string off =
      "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
  const std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
      "property float z\nelement face 4\nproperty list uchar int vertex_indices\n"
      "end_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
  const Cut offFace = cutAt(off, off.size() - 3);
  const Cut plyFace = cutAt(ply, ply.size() - 3);
  const Cut objFace = cutAt(obj, obj.size() - 3);
  const Cut objVertex = cutAfter(obj, "v 0 0");
  const Cut byuFace = cutAt(kByu, kByu.size() - 4);
  const Cut byuVertex = cutAfter(kByu, "1 4\n0 0 0\n1 0");
  writeText(dir, "face.off", offFace.text);
  writeText(dir, "face.ply", plyFace.text);
  writeText(dir, "face.obj", objFace.text);
  writeText(dir, "vertex.obj", objVertex.text);
  writeText(dir, "face.byu", byuFace.text);
  writeText(dir, "vertex.byu", byuVertex.text);
  writeText(dir, "outside.obj", obj + "f 1 2 5\n");

  const auto at = [](const char* file, int line, const std::string& what) {
    return std::string(file) + ":" + std::to_string(line) + ": " + what + "; file refused\n";
  };
  const std::string tooFew =
      "a face line with fewer than three corners, or a corner that is not a number";
  struct Row {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Row> rows = {
      // The .m readers: by path, filtered, by stream; and words that read a
      // mesh for their own use.
      {{"-readtest", "face.m", "o.m"}, at("face.m", face.line, "Face line with too few fields")},
      {{"-printarea", "vertex.m"}, at("vertex.m", vertex.line, "Vertex line with too few fields")},
      {{"-enforce_manifold_topology", "face.m", "o.m"},
       at("face.m", face.line, "Face line with too few fields")},
      {{"-enforce_manifold_topology", "vertex.m", "o.m"},
       at("vertex.m", vertex.line, "Vertex line with too few fields")},
      {{"-meshstats", "face.m"}, at("face.m", face.line, "Face line with too few fields")},
      {{"-regularsampling", "4", "face.m", "o.m"},
       at("face.m", face.line, "Face line with too few fields")},
      {{"-printarea", "missing.m"},
       at("missing.m", missingLine, "Face 2 names vertex 9, which does not exist")},
      {{"-enforce_manifold_topology", "missing.m", "o.m"},
       at("missing.m", missingLine, "Face 2 names vertex 9, which does not exist")},
      {{"-meshstats", "missing.m"},
       at("missing.m", missingLine, "Face 2 names vertex 9, which does not exist")},
      // The other formats.
      {{"-mesh2byu", "face.off", "o.byu"}, at("face.off", offFace.line, tooFew)},
      {{"-mesh2byu", "face.ply", "o.byu"}, at("face.ply", plyFace.line, tooFew)},
      {{"-mesh2byu", "face.obj", "o.byu"}, at("face.obj", objFace.line, tooFew)},
      {{"-mesh2byu", "vertex.obj", "o.byu"},
       at("vertex.obj", objVertex.line, "a vertex line with fewer than three coordinates")},
      {{"-mesh2byu", "outside.obj", "o.byu"},
       at("outside.obj", 9, "a face with a corner outside the 4 vertices read")},
      {{"-byu2mesh", "face.byu", "o.m"}, at("face.byu", byuFace.line, tooFew)},
      {{"-byu2mesh", "vertex.byu", "o.m"},
       at("vertex.byu", byuVertex.line, "a vertex line with fewer than three coordinates")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(join(row.args));
    const RunResult r = gyrant(dir, row.args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir, "o.m"));
    EXPECT_FALSE(exists(dir, "o.byu"));
  }
}

// Random bytes named like a mesh were refused by some words and read as an
// empty mesh by others (the filtered reader of -enforce_manifold_topology
// and -readtest with points): every word that reads a mesh refuses them.
TEST(DamagedInputs, RandomBytesAreRefusedByEveryMeshReader) {
  TempDir dir;
  writeText(dir, "rnd.m", seededBytes(44, 4096));
  writeText(dir, "c.ucf",
            "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n"
            "<zrange=>\n0 0\n<levels>\n1\n<level number=>\n0\n<point_num=>\n"
            "1\n<contour_data=>\n0 0 0\n<end of level>\n<end>\n");
  const std::vector<std::vector<std::string>> lines = {
      {"-printarea", "rnd.m"},
      {"-readtest", "rnd.m", "o.m"},
      {"-readtest", "rnd.m", "c.ucf", "o.m"},
      {"-enforce_manifold_topology", "rnd.m", "o.m"},
      {"-meshstats", "rnd.m"},
      {"-regular2ucf", "2", "rnd.m", "o.ucf"},
  };
  for (const std::vector<std::string>& args : lines) {
    SCOPED_TRACE(join(args));
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // Named as binary, none of its bytes on the terminal.
    EXPECT_NE(r.err.find("rnd.m holds binary data, not text (byte 1 is 0x14)"), std::string::npos)
        << r.err;
    EXPECT_FALSE(exists(dir, "o.m"));
    EXPECT_FALSE(exists(dir, "o.ucf"));
  }
}

}  // namespace

}  // namespace damagedInputsTest

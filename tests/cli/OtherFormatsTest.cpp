// End-to-end: files other tools write, given where an array or a mesh
// belongs. A NumPy .npy file (tests/data/arrays, made by make_arrays.py) is
// refused naming it by every kind of array reader; a surface format that is
// not read is named from the path given; an upper-case extension is the
// format of its lower case.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace otherFormatsTest {

namespace {

using namespace clitest;

const std::string kArrays = std::string(TEST_DATA_DIR) + "/arrays/";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void copyArray(const TempDir& dir, const std::string& from, const std::string& to) {
  std::ifstream in(kArrays + from, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  writeText(dir, to, bytes.str());
}

// One reader of each way an array is read: by a mesh's count, by a count on
// the line, whole, by the open or closed grid's count, through a list.
TEST(OtherFormats, ANumpyFileIsRefusedNamingItWhereverAnArrayIsRead) {
  const std::string because =
      " is a NumPy .npy file, not a raw array (headerless 32-bit floats: numpy writes one with "
      "a.astype('<f4').tofile(path))";
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const std::vector<Case> cases = {
      {{"-set_scalar_attribute", "cube.m", "v.npy", "k", "out.m"}, "v.npy"},
      {{"-color_hot_cold", "cube.m", "values8.raw", "out.m", "-mask", "v.raw"}, "v.raw"},
      {{"-combine_raw", "8", "values8.raw", "v.npy", "out.raw"}, "v.npy"},
      {{"-trim_attribute", "v.npy", "0", "1", "out.raw"}, "v.npy"},
      {{"-regular2ucf", "4", "O.m", "out.ucf", "g.npy"}, "g.npy"},
      {{"-gausssmooth_attribute2", "4", "g.npy", "0.1", "out.raw"}, "g.npy"},
      {{"-crosscor_gen", "4", "g.npy", "g.npy", "C.m", "out.m"}, "g.npy"},
      {{"-gausssmooth_attribute_list", "4", "list.txt", "0.1", "out.txt"}, "g.npy"},
  };
  for (const Case& c : cases) {
    expectRefusedWithLastLine(
        [](const TempDir& dir) {
          writeCube(dir);
          writeSphere(dir, "O.m", 4);
          writeSphere(dir, "C.m", 4, true);
          copyArray(dir, "values8.raw", "values8.raw");
          copyArray(dir, "values8.npy", "v.npy");
          copyArray(dir, "values8.npy", "v.raw");
          copyArray(dir, "grid64.npy", "g.npy");
          writeText(dir, "list.txt", "g.npy\n");
        },
        c.args, c.named + because);
  }
}

// The same surface in each format read by path, under a lower-case and an
// upper-case name: the same area.
TEST(OtherFormats, AnUpperCaseExtensionIsTheFormatOfItsLowerCase) {
  TempDir dir;
  writeCube(dir);
  ASSERT_EQ(gyrant(dir, {"-mesh2byu", "cube.m", "cube.byu"}).status, 0);
  std::string off = "OFF\n8 12 0\n", ply, obj;
  ply =
      "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
      "property float z\nelement face 12\nproperty list uchar int vertex_indices\nend_header\n";
  for (const Tessary::Point& p : cubeCorners()) {
    const std::string line = number(p.x) + " " + number(p.y) + " " + number(p.z) + "\n";
    off += line;
    ply += line;
    obj += "v " + line;
  }
  for (const Corners& f : cubeFaces()) {
    const std::string zeroBased =
        std::to_string(f.a - 1) + " " + std::to_string(f.b - 1) + " " + std::to_string(f.c - 1);
    off += "3 " + zeroBased + "\n";
    ply += "3 " + zeroBased + "\n";
    obj +=
        "f " + std::to_string(f.a) + " " + std::to_string(f.b) + " " + std::to_string(f.c) + "\n";
  }
  const std::vector<std::pair<std::string, std::string>> formats = {
      {"off", off},
      {"ply", ply},
      {"obj", obj},
      {"byu", readText(dir, "cube.byu")},
      {"m", readText(dir, "cube.m")},
  };
  const RunResult reference = gyrant(dir, {"-printarea", "cube.m"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string area =
      reference.out.substr(reference.out.rfind('\n', reference.out.size() - 2) + 1);
  for (const auto& [extension, text] : formats) {
    std::string upper = extension;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    writeText(dir, "x." + extension, text);
    writeText(dir, "X." + upper, text);
    const RunResult lower = gyrant(dir, {"-printarea", "x." + extension});
    const RunResult capital = gyrant(dir, {"-printarea", "X." + upper});
    SCOPED_TRACE(extension);
    EXPECT_EQ(lower.status, 0) << lower.err;
    EXPECT_EQ(capital.status, 0) << capital.err;
    EXPECT_TRUE(contains(lower.out, area)) << lower.out << " vs " << area;
    EXPECT_TRUE(contains(capital.out, area)) << capital.out << " vs " << area;
  }
  // An upper-case .M is rewritten in place as a .m is.
  writeText(dir, "IN.M", readText(dir, "cube.m"));
  ASSERT_EQ(gyrant(dir, {"-readtest", "cube.m", "ref.m"}).status, 0);
  EXPECT_EQ(gyrant(dir, {"-readtest", "IN.M"}).status, 0);
  EXPECT_EQ(readText(dir, "IN.M"), readText(dir, "ref.m"));
  // The words write .m text whatever the output's name: such a file named
  // .byu is read back as the .m text it holds.
  ASSERT_EQ(gyrant(dir, {"-readtest", "cube.m", "mtext.BYU"}).status, 0);
  const RunResult mText = gyrant(dir, {"-printarea", "mtext.BYU"});
  EXPECT_EQ(mText.status, 0) << mText.err;
  EXPECT_TRUE(contains(mText.out, area)) << mText.out;
}

// A path naming a surface format that is not read is refused naming the
// format and those that are, whatever the file holds; a polygon object named
// .obj is named as such, with the word that reads it.
TEST(OtherFormats, AFormatNotReadIsNamed) {
  const std::string formats = " is not read: meshes are .m, .ply, .off, .obj, .byu";
  struct Case {
    std::string file;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"x.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n",
       "x.stl: STL" + formats},
      {"X.STL", std::string(84, '\0'), "X.STL: STL" + formats},
      {"x.vtk", "# vtk DataFile Version 3.0\nx\nASCII\nDATASET POLYDATA\n", "x.vtk: VTK" + formats},
      {"x.vtp", "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\">\n",
       "x.vtp: VTK PolyData (.vtp)" + formats},
      {"lh.pial.gii", "<?xml version=\"1.0\"?>\n<GIFTI Version=\"1.0\">\n",
       "lh.pial.gii: GIfTI" + formats},
      {"poly.obj", "",
       "poly.obj is a polygon object (a P header line), not a Wavefront OBJ: "
       "-obj2mesh reads it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    writeCube(dir);
    if (c.text.empty())
      ASSERT_EQ(gyrant(dir, {"-mesh2obj", "cube.m", c.file}).status, 0);
    else
      writeText(dir, c.file, c.text);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-printarea", c.file},
          std::vector<std::string>{"-mesh2byu", c.file, "out.byu"}}) {
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1) << join(args);
      EXPECT_TRUE(contains(r.err, c.message + "\n")) << join(args) << "\n" << r.err;
      EXPECT_FALSE(exists(dir, "out.byu"));
    }
  }
}

}  // namespace

}  // namespace otherFormatsTest

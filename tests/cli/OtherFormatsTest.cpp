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

const std::string kForeign = std::string(TEST_DATA_DIR) + "/foreign/";

void copyFile(const TempDir& dir, const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  ASSERT_FALSE(bytes.str().empty()) << from;
  writeText(dir, to, bytes.str());
}

void copyArray(const TempDir& dir, const std::string& from, const std::string& to) {
  copyFile(dir, kArrays + from, to);
}

// The run failed naming what the file is, on either stream, and left no file
// behind.
void expectNamedRefusal(const TempDir& dir, const std::vector<std::string>& args,
                        const std::string& message) {
  SCOPED_TRACE(join(args));
  const std::vector<std::string> before = entries(dir);
  const RunResult r = gyrant(dir, args);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.out + r.err, "gyrant " + args[0] + ": " + message + "\n"))
      << r.out << r.err;
  EXPECT_EQ(entries(dir), before);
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

// Files of other tools (tests/data/foreign, made by make_foreign.py) given
// where a raw array belongs are named by what their first bytes are, by each
// kind of array reader: by its own size, by a mesh's count, by a count on
// the line, by the grid's count, through a list, and the binary kernels.
TEST(OtherFormats, AFileOfAnotherFormatIsRefusedNamingItWhereverAnArrayIsRead) {
  const std::string raw =
      ", not a raw array (headerless 32-bit floats: numpy writes one with "
      "a.astype('<f4').tofile(path))";
  const std::string kernel =
      ", not a binary kernel (12-byte records: two ids and a weight, as 32-bit floats)";
  TempDir dir;
  writeCube(dir);
  writeSphere(dir, "O.m", 4);
  for (const char* file : {"image.nii", "image.hdr", "numbers.txt", "three.ply"})
    copyFile(dir, kForeign + file, file);
  copyFile(dir, kForeign + "square.ply.gz", "g.raw");
  copyArray(dir, "values8.raw", "values8.raw");
  writeText(dir, "x.ucf",
            "<width=>\n0\n<height=>\n0\n<xrange=>\n0 1\n<yrange=>\n0 1\n<zrange=>\n0 1\n"
            "<levels>\n1\n<level number=>\n0\n<point_num=>\n2\n<contour_data=>\n0 0 0\n1 0 0\n"
            "<end of level>\n<end>\n");
  writeText(dir, "list.txt", "three.ply\n");
  writeText(dir, "k.txt", "1 2 0.500000\n2 3 0.250000\n");
  // Values of a measure, 1.5 to 9: in the ids' range, but not whole.
  std::vector<float> measures;
  for (int i = 0; i < 12; ++i) measures.push_back(1.5f + 0.75f * i);
  writeFloats(dir, "d.raw", measures);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-trim_attribute", "image.nii", "0", "1", "out.raw"}, "image.nii is a NIfTI-1 image" + raw},
      {{"-trim_attribute", "image.hdr", "0", "1", "out.raw"},
       "image.hdr is an Analyze image header" + raw},
      {{"-trim_attribute", "cube.m", "0", "1", "out.raw"}, "cube.m is a mesh in .m text" + raw},
      {{"-adjust_GOF", "cube.m", "values8.raw", "out.raw"}, "cube.m is a mesh in .m text" + raw},
      {{"-set_scalar_attribute", "cube.m", "x.ucf", "k", "out.m"},
       "x.ucf is a UCF curve set" + raw},
      {{"-combine_raw", "8", "values8.raw", "numbers.txt", "out.raw"},
       "numbers.txt is a text file of numbers" + raw},
      {{"-gausssmooth_attribute2", "4", "g.raw", "0.1", "out.raw"},
       "g.raw is compressed (gzip): decompress it first"},
      {{"-gausssmooth_attribute_list", "4", "list.txt", "0.1", "out.txt"},
       "three.ply is a PLY mesh" + raw},
      {{"-CC_clustering_coeff_bin", "k.txt", "a.raw", "b.raw", "c.raw", "e.raw"},
       "k.txt is a text file of numbers" + kernel},
      {{"-CC_clustering_coeff_bin", "d.raw", "a.raw", "b.raw", "c.raw", "e.raw"},
       "d.raw: record 0 holds id 1.5, not a whole number: not a binary kernel (12-byte records: "
       "two ids and a weight, as 32-bit floats)"},
  };
  for (const Case& c : cases) expectNamedRefusal(dir, c.args, c.message);
}

// Streams and encodings of other tools (tests/data/streams, made by
// make_streams.py): an image whose voxel file xz-utils' `lzma -c` packed
// beside its plain header, numbers saved as UTF-16 or UTF-32 text, floats
// numpy wrote big-endian. Each is named by the readers of images and of raw
// arrays instead of being read as values.
TEST(OtherFormats, StreamsAndEncodingsOfOtherToolsAreNamed) {
  const std::string kStreams = std::string(TEST_DATA_DIR) + "/streams/";
  const std::string raw =
      ", not a raw array (headerless 32-bit floats: numpy writes one with "
      "a.astype('<f4').tofile(path))";
  const std::string bigEndian =
      "be.raw holds 32-bit floats in the other byte order (big-endian): read in this "
      "machine's (little-endian), its values run from -1.06e+37 to 2.15e+35 (2 of 66 NaN, "
      "infinite or subnormal); swapped, from 1.25 to 2.75; write it little-endian (numpy: "
      "a.astype('<f4').tofile(path))";
  TempDir dir;
  writeCube(dir);
  writeSphere(dir, "O.m", 4);
  for (const char* file : {"b.hdr", "b.img", "u16.txt", "u16be.txt", "u32.txt", "be.raw"})
    copyFile(dir, kStreams + file, file);
  for (const char* file : {"l.m", "l.byu", "l.ply", "l.nii", "l.raw"})
    copyFile(dir, kStreams + "b.img", file);
  copyArray(dir, "values8.raw", "values8.raw");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-keep_biggest_piece_mask", "b.hdr", "1", "out.hdr"},
       "b.img is compressed (lzma): decompress it first"},
      {{"-vol_surf_interp", "cube.m", "b.img", "out.raw"},
       "b.img is compressed (lzma): decompress it first"},
      {{"-trim_attribute", "u16.txt", "0", "1", "out.raw"},
       "u16.txt is a text file of numbers in UTF-16" + raw},
      {{"-combine_raw", "8", "values8.raw", "u16be.txt", "out.raw"},
       "u16be.txt is a text file of numbers in UTF-16" + raw},
      {{"-set_scalar_attribute", "cube.m", "u32.txt", "k", "out.m"},
       "u32.txt is a text file of numbers in UTF-32" + raw},
      {{"-gausssmooth_attribute2", "4", "u16.txt", "0.1", "out.raw"},
       "u16.txt is a text file of numbers in UTF-16" + raw},
      // The same LZMA-alone stream under the names of other formats.
      {{"-printarea", "l.m"}, "l.m is compressed (lzma): decompress it first"},
      {{"-byu2mesh", "l.byu", "out.m"}, "l.byu is compressed (lzma): decompress it first"},
      {{"-printarea", "l.ply"}, "l.ply is compressed (lzma): decompress it first"},
      {{"-vol_surf_interp", "cube.m", "l.nii", "out.raw"},
       "l.nii is compressed (lzma): decompress it first"},
      {{"-trim_attribute", "l.raw", "0", "1", "out.raw"},
       "l.raw is compressed (lzma): decompress it first"},
      {{"-trim_attribute", "be.raw", "0", "1", "out.raw"}, bigEndian},
      {{"-crosscor_gen", "4", "be.raw", "be.raw", "O.m", "out.m"}, bigEndian},
  };
  for (const Case& c : cases) expectNamedRefusal(dir, c.args, c.message);
}

// Meshes of other tools (tests/data/ply, made by make_ply.py) read by the
// property names their headers give: the tetrahedron's area whatever comes
// before x, y, z; a 4OFF file divided by w; binary PLY, the default of
// meshio, VTK and open3d, and other formats under a .ply name named as what they
// are; a PLY given to a word that reads .m text only told how to convert it.
TEST(OtherFormats, MeshesOfOtherToolsAreReadByTheirHeadersOrNamed) {
  const std::string kPly = std::string(TEST_DATA_DIR) + "/ply/";
  TempDir dir;
  for (const char* file : {"tetra_xyz.ply", "tetra_quality.ply", "tetra_normals.ply", "tetra_w.off",
                           "one_meshio.ply", "tetra_vtk.ply", "tetra_open3d.ply"})
    copyFile(dir, kPly + file, file);
  // Three right triangles of legs 3, 4, 5 and the slanted face.
  const std::string area = "area = 37.365425\n";
  for (const char* file :
       {"tetra_xyz.ply", "tetra_quality.ply", "tetra_normals.ply", "tetra_w.off"}) {
    const RunResult r = gyrant(dir, {"-printarea", file});
    EXPECT_EQ(r.status, 0) << file << r.err;
    EXPECT_TRUE(contains(r.out, area)) << file << r.out;
  }
  writeText(dir, "off.ply", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
  writeText(dir, "lh.ply", "<?xml version=\"1.0\"?>\n<GIFTI Version=\"1.0\">\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-printarea", "one_meshio.ply"},
       "one_meshio.ply is a binary PLY (binary_little_endian): write it as ASCII"},
      {{"-mesh2byu", "tetra_vtk.ply", "out.byu"},
       "tetra_vtk.ply is a binary PLY (binary_little_endian): write it as ASCII"},
      {{"-readtest", "tetra_open3d.ply", "out.m"},
       "tetra_open3d.ply is a binary PLY (binary_little_endian): write it as ASCII"},
      {{"-printarea", "off.ply"}, "off.ply is an OFF mesh, not a PLY file: name it .off"},
      {{"-printarea", "lh.ply"},
       "lh.ply: GIfTI is not read: meshes are .m, .ply, .off, .obj, .byu"},
      {{"-cgconformal", "tetra_xyz.ply", "out.m"},
       "-cgconformal reads .m text: convert tetra_xyz.ply with -readtest"},
      {{"-ctopos", "tetra_w.off", "out.m"},
       "-ctopos reads .m text: convert tetra_w.off with -readtest"},
  };
  for (const Case& c : cases) expectNamedRefusal(dir, c.args, c.message);
}

// A file left with no face is refused whatever dropped its faces, and no
// output is written from it.
TEST(OtherFormats, AFileLeftWithoutAFaceIsRefusedByEveryWord) {
  struct Case {
    std::string file;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"r.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 1\n",
       "r.obj: none of its 1 faces is left; file refused"},
      {"v.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "v.obj: 3 vertices and no face; file refused"},
      {"r.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 1\n",
       "r.off: none of its 1 faces is left; file refused"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-printarea", c.file},
          std::vector<std::string>{"-readtest", c.file, "o.m"},
          std::vector<std::string>{"-enforce_manifold_topology", c.file, "o.m"}}) {
      TempDir dir;
      writeText(dir, c.file, c.text);
      expectNamedRefusal(dir, args, c.message);
    }
  }
}

// The cause of each refusal, named: compressed BYU and curve files, an empty
// function, and the system's reason for a file that cannot be opened.
TEST(OtherFormats, CausesAreNamed) {
  TempDir dir;
  writeCube(dir);
  copyFile(dir, kForeign + "square.ply.gz", "gz.byu");
  copyFile(dir, kForeign + "square.ply.gz", "gz.ucf");
  writeText(dir, "empty.raw", "");
  writeFloats(dir, "f1.raw", {0, 1, 2, 3, 4});
  writeFloats(dir, "v.raw", std::vector<float>(8, 0.5f));
  writeText(dir, "c.ucf",
            "<width=>\n0\n<height=>\n0\n<xrange=>\n0 1\n<yrange=>\n0 1\n<zrange=>\n0 1\n"
            "<levels>\n1\n<level number=>\n0\n<point_num=>\n2\n<contour_data=>\n0 0 0\n1 1 "
            "1\n<end of level>\n<end>\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-byu2mesh", "gz.byu", "out.m"}, "gz.byu is compressed (gzip): decompress it first"},
      {{"-printarea", "gz.byu"}, "gz.byu is compressed (gzip): decompress it first"},
      {{"-reverse_ucf", "gz.ucf", "out.ucf"}, "gz.ucf is compressed (gzip): decompress it first"},
      {{"-curve_reg", "2", "0.01", "0.1", "empty.raw", "f1.raw", "o1.raw", "o2.raw"},
       "empty.raw is empty"},
      {{"-curve_reg", "2", "0.01", "0.1", "f1.raw", "nosuch.raw", "o1.raw", "o2.raw"},
       "file nosuch.raw can't be read: No such file or directory"},
      {{"-laplacian_smooth_attribute_anchors", "cube.m", "nosuch.raw", "c.ucf", "out.raw"},
       "error opening nosuch.raw: No such file or directory"},
  };
  for (const Case& c : cases) expectNamedRefusal(dir, c.args, c.message);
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

// -meshstats reads a mesh as the other mesh words do: the same surface in
// any format read gives the same figures.
TEST(OtherFormats, MeshstatsReadsEveryMeshFormat) {
  TempDir dir;
  writeCube(dir);
  ASSERT_EQ(gyrant(dir, {"-mesh2byu", "cube.m", "h.byu"}).status, 0);
  copyFile(dir, kForeign + "three.ply", "three.ply");
  const RunResult m = gyrant(dir, {"-meshstats", "cube.m"});
  ASSERT_EQ(m.status, 0) << m.err;
  const std::string figures = m.out.substr(m.out.find("triangle area range"));
  const RunResult byu = gyrant(dir, {"-meshstats", "h.byu"});
  EXPECT_EQ(byu.status, 0) << byu.err;
  EXPECT_TRUE(contains(byu.out, figures)) << byu.out;
  const RunResult ply = gyrant(dir, {"-meshstats", "three.ply"});
  EXPECT_EQ(ply.status, 0) << ply.err;
  EXPECT_TRUE(contains(ply.out, "triangle area range: 0.5, 0.5\naverage triangle area 0.5\n"))
      << ply.out;
}

// Compressed meshes and images are named by their names' last extension or,
// under another name, by their bytes; Gmsh, Medit and XDMF files by their
// extensions or their first lines.
TEST(OtherFormats, CompressedFilesAndOtherMeshFormatsAreNamedAtTheEdges) {
  const std::string formats = " is not read: meshes are .m, .ply, .off, .obj, .byu";
  TempDir dir;
  for (const char* file : {"square.ply.gz", "square.msh", "square.mesh", "square.xdmf",
                           "image.nii.xz", "image.img.Z", "image.hdr"})
    copyFile(dir, kForeign + file, file);
  copyFile(dir, kForeign + "square.ply.gz", "packed.ply");
  copyFile(dir, kForeign + "square.msh", "gmsh.m");
  copyFile(dir, kForeign + "square.mesh", "medit.off");
  copyFile(dir, kForeign + "square.xdmf", "xdmf.obj");
  copyFile(dir, kForeign + "image.hdr", "pair.hdr");
  copyFile(dir, kForeign + "image.img.Z", "pair.img.Z");
  writeCube(dir);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-printarea", "square.ply.gz"}, "square.ply.gz is compressed (gzip): decompress it first"},
      {{"-printarea", "packed.ply"}, "packed.ply is compressed (gzip): decompress it first"},
      {{"-mesh2byu", "square.ply.gz", "out.byu"},
       "square.ply.gz is compressed (gzip): decompress it first"},
      {{"-printarea", "square.msh"}, "square.msh: Gmsh" + formats},
      {{"-printarea", "square.mesh"}, "square.mesh: Medit" + formats},
      {{"-printarea", "square.xdmf"}, "square.xdmf: XDMF" + formats},
      {{"-printarea", "gmsh.m"}, "gmsh.m: Gmsh" + formats},
      {{"-printarea", "medit.off"}, "medit.off: Medit" + formats},
      {{"-printarea", "xdmf.obj"}, "xdmf.obj: XDMF" + formats},
      {{"-meshstats", "square.ply.gz"}, "square.ply.gz is compressed (gzip): decompress it first"},
      {{"-vol_surf_interp", "cube.m", "image.nii.xz", "v.raw"},
       "image.nii.xz is compressed (xz): decompress it first"},
      {{"-vol_surf_interp", "cube.m", "image.img.Z", "v.raw"},
       "image.img.Z is compressed (Unix compress): decompress it first"},
      {{"-vol_surf_interp", "cube.m", "pair.hdr", "v.raw"},
       "pair.img: not there, but pair.img.Z is, compressed (Unix compress): decompress it first"},
  };
  for (const Case& c : cases) expectNamedRefusal(dir, c.args, c.message);
}

// A single triangle, and three of which one meets the others at a corner
// only (meshio's PLY files): each face the reader's filter drops is said
// with its cause, as the vertices no face uses are; a file of which no face
// is left is refused, as an empty one is.
TEST(OtherFormats, FacesDroppedByTheFilterAreToldAndAFacelessResultRefused) {
  TempDir dir;
  copyFile(dir, kForeign + "one.ply", "one.ply");
  copyFile(dir, kForeign + "three.ply", "three.ply");
  const RunResult one = gyrant(dir, {"-printarea", "one.ply"});
  EXPECT_EQ(one.status, 1);
  EXPECT_TRUE(contains(one.err,
                       "one.ply: 1 of 1 faces dropped: it shares no edge with another "
                       "face\n"))
      << one.err;
  EXPECT_TRUE(contains(one.err + one.out, "one.ply: none of its 1 faces is left; file refused\n"))
      << one.err;
  EXPECT_FALSE(contains(one.out, "area = "));

  const RunResult three = gyrant(dir, {"-printarea", "three.ply"});
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_TRUE(contains(three.err,
                       "gyrant -printarea: three.ply: 1 of 3 faces dropped: it shares no edge "
                       "with another face\ngyrant -printarea: three.ply: 2 vertices dropped: no "
                       "face uses them\n"))
      << three.err;
  EXPECT_TRUE(contains(three.out, "area = 1.000000\n")) << three.out;
}

// ASCII text in UTF-16 or UTF-32, as an editor's "Unicode text" saves it:
// each character a code unit of its width in the given order, after the
// byte-order mark when asked for.
std::string wideText(const std::string& text, int width, bool big, bool mark) {
  std::string out;
  const auto unit = [&](unsigned c) {
    for (int b = 0; b < width; ++b) {
      const int shift = 8 * (big ? width - 1 - b : b);
      out += static_cast<char>((c >> shift) & 0xff);
    }
  };
  if (mark) unit(0xfeff);
  for (const char c : text) unit(static_cast<unsigned char>(c));
  return out;
}

// A BYU surface saved as UTF-16 or UTF-32 is named as such by both of
// gyrant's ways of reading one (-byu2mesh, and a .byu where any mesh
// belongs), as the .m, PLY and OFF readers and vellum name text of theirs.
TEST(OtherFormats, ABYUSurfaceInUTF16OrUTF32IsNamedAsEveryTextReaderNamesIt) {
  const std::string byu =
      "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 -2\n1 2 -4\n2 3 -4\n3 1 -4\n";
  struct Encoding {
    const char* name;
    int width;
    bool big, mark;
  };
  const Encoding encodings[] = {{"UTF-16", 2, false, true},
                                {"UTF-16", 2, false, false},
                                {"UTF-16", 2, true, true},
                                {"UTF-32", 4, false, true},
                                {"UTF-32", 4, true, false}};
  for (const Encoding& e : encodings) {
    TempDir dir;
    writeText(dir, "wide.byu", wideText(byu, e.width, e.big, e.mark));
    const std::string because = std::string("wide.byu is a text file of numbers in ") + e.name +
                                ": save it as UTF-8 (or ASCII) text\n";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-byu2mesh", "wide.byu", "o.m"},
                                               {"-printarea", "wide.byu"},
                                               {"-reset_ids", "wide.byu", "o.m"}}) {
      SCOPED_TRACE(std::string(e.name) + (e.big ? " big-endian" : "") + (e.mark ? " marked" : ""));
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "gyrant " + args[0] + ": " + because);
      EXPECT_FALSE(exists(dir, "o.m"));
    }
  }
}

}  // namespace

}  // namespace otherFormatsTest

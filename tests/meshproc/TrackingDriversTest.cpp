/*
 * Runs the tracking and landmark drivers on small unit grids whose coordinates can be worked out
 * by hand. Most inputs and results pass through files: a test writes a mesh as text and a list of
 * numbers, calls a driver with the paths, then compares the output text or reads the mesh back.
 * The process tests cover the whole pipeline first and then its separate operations on a mesh held
 * in memory. The later tests cover inserting vertices, finding the face a line enters and
 * computing a ratio from a direction, with failing input checked beside the good.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "LandmarkFixtures.h"
#include "meshproc/Process_Tracking.h"
#include "meshproc/Tracking.h"

namespace trackingDriversTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

std::string meshText(Solid& mesh) {
  std::ostringstream os;
  mesh.write(os);
  return os.str();
}

// A 5 x 5 unit grid in a field (0, 1, 0), written as .m text.
std::string writeFieldGrid(const std::string& path) {
  Solid mesh;
  // Ids run row by row from 1, so id = 5y + x + 1: vertex 13 is (2,2) and vertex 14 is (3,2). The
  // expected coordinates in the pipeline tests rest on this.
  buildGrid(mesh, 5, 5);
  setAllStrings(mesh, "pd=(0 1 0) pdmin=(1 0 0)");
  writeFile(path, meshText(mesh));
  return path;
}

// A failed read is recorded as a test failure but does not stop the test. The pointer returned is
// to the caller's own mesh, so no ownership passes.
Solid* readBack(Solid& mesh, const std::string& path) {
  std::istringstream in(readFile(path));
  EXPECT_TRUE(mesh.read(in));
  return &mesh;
}

const char* kSplitHeader = "Variational: Edge Splitting\n\nEdge Splitting for landmark...\n\n";

}  // namespace

TEST(ProcessTracking, PipelineWithAShortSecondListLeavesTheTrackedCurve) {
  // The curve is the list file's first numbers: 2 points, vertices 7 (1,1)
  // and 8 (2,1); the field moves the second to (1.9, 1.1). The second list
  // splits edge 13-14; the third paints 3 and 4 blue on the mesh read back.
  const std::string meshIn = writeFieldGrid(tempPath("grid.m"));
  const std::string list = tempPath("landmarks.txt"), meshOut = tempPath("out.m"),
                    blue = tempPath("blue.m");
  // Each list is a count followed by that many id pairs, yet the curve takes the same opening 2 as
  // a count of single vertices, 7 and 8.
  writeFile(list, "2 7 8 12 13\n1 13 14\n1 3 4\n");
  StdoutCapture capture;
  Process_Tracking().variationallandmark(meshIn.c_str(), list.c_str(), meshOut.c_str(),
                                         blue.c_str());
  // The number in a progress line is the position of the pair in the second list, counted from 0,
  // so one split prints 0.
  EXPECT_EQ(std::string(kSplitHeader) + "0 edge splitted!\n", capture.text());
  EXPECT_EQ("2\n1 1 0\n1.9 1.1 0\n", readFile(meshOut));
  const std::string text = readFile(blue);
  EXPECT_NE(std::string::npos, text.find("Vertex 3 2 0 0 {rgb=(0 0 1)}\n"));
  EXPECT_NE(std::string::npos, text.find("Vertex 4 3 0 0 {rgb=(0 0 1)}\n"));
  EXPECT_NE(std::string::npos, text.find("Vertex 5 4 0 0 {rgb=(0 0 0)}\n"));
  // Vertex 26 is the midpoint of 13 (2,2) and 14 (3,2). Finding it here shows that the painted
  // mesh is the split one, although the other output file holds the curve.
  EXPECT_NE(std::string::npos, text.find("Vertex 26 2.5 2 0 {rgb=(0 0 0)}\n"));
}

TEST(ProcessTracking, PipelineWithLongListsLeavesTheSplitMesh) {
  const std::string meshIn = writeFieldGrid(tempPath("grid.m"));
  const std::string list = tempPath("landmarks.txt"), meshOut = tempPath("out.m"),
                    blue = tempPath("blue.m");
  writeFile(list, "2 7 8 12 13\n2 13 14 1 2\n2 3 4 4 5\n");
  StdoutCapture capture;
  Process_Tracking().variationallandmark(meshIn.c_str(), list.c_str(), meshOut.c_str(),
                                         blue.c_str());
  EXPECT_EQ(std::string(kSplitHeader) + "0 edge splitted!\n1 edge splitted!\n", capture.text());
  Solid split;
  readBack(split, meshOut);
  // The 25 grid vertices plus one for each of the two pairs in the second list; the midpoint of
  // 1-2 comes second and so gets id 27.
  EXPECT_EQ(27, split.numVertices());
  EXPECT_NEAR(0.0, (split.idVertex(27)->point - Point(0.5, 0, 0)).norm(), 1e-12);
  EXPECT_EQ("pd=(0 1 0) pdmin=(1 0 0)", split.idVertex(1)->string);
  const std::string text = readFile(blue);
  // The pairs 3-4 and 4-5 share vertex 4, which is still painted once and written as blue. These
  // ids lie in the bottom row, so x is id - 1 and y is 0.
  for (int id : {3, 4, 5})
    EXPECT_NE(std::string::npos, text.find("Vertex " + std::to_string(id) + " " +
                                           std::to_string(id - 1) + " 0 0 {rgb=(0 0 1)}\n"));
  EXPECT_EQ(0u, text.find("Vertex 1 0 0 0 {rgb=(0 0 0)}\n"));
}

TEST(ProcessTrackingDeathTest, PipelineReportsFilesItCannotUse) {
  const std::string meshIn = writeFieldGrid(tempPath("grid.m"));
  const std::string list = tempPath("landmarks.txt"), missing = tempPath("missing.m");
  writeFile(list, "2 7 8 12 13\n1 13 14\n");  // no third list
  // Named here, in this process, so that the files the runs leave are swept.
  const std::string o = tempPath("o.m"), b = tempPath("b.m");
  EXPECT_RUN_ENDS_SAYING(
      Process_Tracking().variationallandmark(missing.c_str(), list.c_str(), o.c_str(), b.c_str()),
      "ERROR: Can't open file " + missing + "\n");
  EXPECT_RUN_ENDS_SAYING(
      Process_Tracking().variationallandmark(meshIn.c_str(), list.c_str(), o.c_str(), b.c_str()),
      "can't read " + list + ": it ends before the numbers it gives\n");
  // The list still lacks its third part, but the output path is what gets reported: that file is
  // opened before the missing numbers are reached.
  EXPECT_RUN_ENDS_SAYING(Process_Tracking().variationallandmark(meshIn.c_str(), list.c_str(),
                                                                "/nonexistent/dir/o.m", b.c_str()),
                         "ERROR: Can't open file /nonexistent/dir/o.m\n");
}

TEST(ProcessTracking, OperationsLeaveNoTrackerTraitsBehind) {
  // Several names below are relative, and brain_landmarksplit.m is never passed in by the test, so
  // the working directory has to be a temporary one.
  support::InTempDir dir;
  Solid mesh;
  buildGrid(mesh, 5, 5);
  setAllStrings(mesh, "pd=(0 1 0) uv=(1 2) rgb=(1 1 1)");
  Process_Tracking tracking(&mesh);

  writeFile("curve.txt", "2 7 8");
  tracking.tracking_fast("curve.txt", "curve.out");
  EXPECT_EQ("2\n1 1 0\n1.9 1.1 0\n", readFile("curve.out"));
  // The uv pair takes the place of the position, with z = 0: vertex 1 moves from (0,0,0) to
  // (1,2,0) and keeps its rgb.
  tracking.meshtouv("uv.m");
  EXPECT_EQ(0u, readFile("uv.m").find("Vertex 1 1 2 0 {rgb=(1 1 1)}\n"));
  writeFile("pairs.txt", "1 1 2\n");
  tracking.addinitiallandmark1("pairs.txt", "blue.m");
  EXPECT_EQ(0u, readFile("blue.m").find("Vertex 1 0 0 0 {rgb=(0 0 1)}\n"));
  // The grid has 25 vertices, so id 99 cannot be found. The trait check after the throw shows that
  // the failing path cleans up as well.
  const int bad[] = {99};
  EXPECT_THROW(tracking.addlandmarkblue("", bad, bad, 1, "x.m"), std::out_of_range);
  EXPECT_FALSE(hasTraits(mesh));

  // Splitting works on the mesh itself and keeps the splits there.
  writeFile("split.txt", "0 1 1 2\n");
  StdoutCapture capture;
  tracking.edgesplitvariational("split.txt");
  EXPECT_EQ(std::string(kSplitHeader) + "0 edge splitted!\n", capture.text());
  EXPECT_EQ(26, mesh.numVertices());
  EXPECT_EQ(meshText(mesh), readFile("brain_landmarksplit.m"));
  EXPECT_FALSE(hasTraits(mesh));

  // The initial landmarks of a mesh read from a file.
  writeFile("grid.m", meshText(mesh));
  Process_Tracking().addinitiallandmark("grid.m", "pairs.txt", "initial.m");
  EXPECT_EQ(0u, readFile("initial.m")
                    .find("Vertex 1 0 0 0 {rgb=(0 0 1)}\nVertex 2 1 0 0 {rgb=(0 0 1)}\n"
                          "Vertex 3 2 0 0 {rgb=(1 1 1)}\n"));
}

TEST(TrackingDeathTest, AddVertexListInsertsOneVertexPerRecordInsideTheEndTolerance) {
  Solid mesh;
  buildGrid(mesh, 3, 3);
  // No record below names edge 1-4, so its string must come through unchanged.
  mesh.idEdge(1, 4)->string = "kept=(1)";
  const std::string meshIn = tempPath("in.m"), meshOut = tempPath("out.m"),
                    list = tempPath("list.txt");
  writeFile(meshIn, meshText(mesh));
  // Two records fall within 0.001 of an end and insert nothing.
  writeFile(list, "7 1 2 0.5\n0 2 3 0.0005\n0 5 6 0.9995\n3 4 5 0.25\n");
  Tracking(nullptr).AddVertexList(list.c_str(), meshIn.c_str(), meshOut.c_str());
  Solid out;
  readBack(out, meshOut);
  EXPECT_EQ(11, out.numVertices());
  EXPECT_NEAR(0.0, (out.idVertex(10)->point - Point(0.5, 0, 0)).norm(), 1e-12);
  EXPECT_NEAR(0.0, (out.idVertex(11)->point - Point(0.25, 1, 0)).norm(), 1e-12);
  // Nothing is marked sharp; other edge strings stay.
  const std::string text = readFile(meshOut);
  EXPECT_EQ(std::string::npos, text.find("sharp"));
  EXPECT_NE(std::string::npos, text.find(" {kept=(1)}\n"));

  writeFile(list, "7 1 2 0.5\n0 2 3");
  EXPECT_RUN_ENDS_SAYING(
      Tracking(nullptr).AddVertexList(list.c_str(), meshIn.c_str(), meshOut.c_str()),
      "can't read " + list + ": it ends before the numbers it gives\n");
  writeFile(list, "");
  Tracking(nullptr).AddVertexList(list.c_str(), meshIn.c_str(), meshOut.c_str());
  EXPECT_EQ(meshText(mesh), readFile(meshOut));
}

TEST(Tracking, LocateTriangleDirectionFindsTheFaceTheLineEnters) {
  Solid mesh;
  buildGrid(mesh, 3, 3);
  const std::string path = tempPath("grid.m");
  writeFile(path, meshText(mesh));
  struct Case {
    int v;
    double d[3];
    int face;  // -1: none
  };
  // Vertex 1 (0,0) lies in faces 1 (1,2,5) and 2 (1,5,4).
  const Case cases[] = {
      {1, {1, 0.5, 0}, 1},
      {1, {0.5, 1, 0}, 2},
      {1, {-1, -0.5, 0}, 1},
      // Along an edge: the product is 0, so neither face.
      {1, {1, 0, 0}, -1},
      {1, {1, 1, 0}, -1},
  };
  Tracking tracking(nullptr);
  for (const Case& c : cases) {
    int face = -1;
    tracking.locatetridirection(path.c_str(), c.v, c.d, face);
    EXPECT_EQ(c.face, face) << c.d[0] << " " << c.d[1];
  }
  // Around the inner vertex 5 the line along (1, 0.5) enters face 7 (5,6,9)
  // and, behind 5, face 2 (1,5,4); the first of the fan is taken.
  int face = -1;
  const double d[3] = {1, 0.5, 0};
  tracking.locatetridirection(path.c_str(), 5, d, face);
  EXPECT_TRUE(face == 7 || face == 2) << face;
  EXPECT_THROW(tracking.locatetridirection(path.c_str(), 42, d, face), std::out_of_range);
}

TEST(Tracking, DirectionToRatioUsesTheLastFace) {
  // The last face is 8 (5, 9, 8).
  Solid mesh;
  buildGrid(mesh, 3, 3);
  const std::string path = tempPath("grid.m");
  writeFile(path, meshText(mesh));
  struct Case {
    int v;
    double d[3];
    int i1, i2;
    double r;
  };
  // The corners are indexed 0, 1, 2 for vertices 5, 9, 8; i1 and i2 are the two that follow v
  // cyclically, and Q is corner i1. With P the point of v, r = dx(Py - Qy) - (Px - Qx)dy. For v =
  // 9 and d = (0,1) that is 0·0 - 1·1 = -1. It is not divided by the length of d, or the case with
  // d = (1,1) would not give 1.
  const Case cases[] = {
      {9, {0, 1, 0}, 2, 0, -1.0},  // Q = vertex 8 (1,2), P = (2,2)
      {9, {1, 0, 0}, 2, 0, 0.0},   // v on the line through Q along d
      {5, {0, 1, 0}, 1, 2, 1.0},   // Q = vertex 9 (2,2), P = (1,1)
      {8, {1, 1, 0}, 0, 1, 1.0},   // Q = vertex 5 (1,1), P = (1,2): (1)(1) - (0)(1)
      {8, {0, 1, 0}, 0, 1, 0.0},   // P straight above Q
  };
  Tracking tracking(nullptr);
  for (const Case& c : cases) {
    int i1 = -1, i2 = -1;
    double r = 99;
    tracking.directiontoratio(path.c_str(), c.v, c.d, 0, i1, i2, r);
    EXPECT_EQ(c.i1, i1) << c.v;
    EXPECT_EQ(c.i2, i2) << c.v;
    EXPECT_DOUBLE_EQ(c.r, r) << c.v;
  }
  int i1 = -1, i2 = -1;
  // Neither -1 nor 99 is a result expected for a corner of the face, so finding them afterwards
  // shows that the outputs were left untouched.
  double r = 99;
  const double d[3] = {1, 0, 0};
  tracking.directiontoratio(path.c_str(), 1, d, 0, i1, i2, r);  // not a corner of face 8
  EXPECT_EQ(-1, i1);
  EXPECT_EQ(-1, i2);
  EXPECT_EQ(99, r);
}

}  // namespace trackingDriversTest

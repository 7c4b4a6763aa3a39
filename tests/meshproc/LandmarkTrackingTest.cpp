/*
 * Exercises the landmark tracker on small meshes built in memory: the energy of a curve against a
 * direction field, the tracking step, edge splitting, the mesh text writers and the attribute
 * readers. Input travels through attribute strings set on the vertices before a tracker is
 * constructed, and through small text files of vertex ids. Output files are compared as text or
 * read into a second mesh. The tracker hangs its traits on the caller's mesh, so some tests look
 * for leftovers once it is gone. Bad input files end the process, so those cases run in child
 * processes and leave the parent's mesh as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "LandmarkFixtures.h"
#include "meshproc/landmarktracking.h"

namespace landmarkTrackingTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

// A flat 5 x 5 unit grid whose vertices all carry the same "pd".
void buildFieldGrid(Solid& mesh, const char* pd) {
  buildGrid(mesh, 5, 5);
  // Has to happen before a tracker is constructed, because the constructor already reads pd:
  // ReadersFillTheirFields sees it before calling a reader.
  setAllStrings(mesh, std::string("pd=(") + pd + ")");
}

// The expected file text, with the stream's default six significant digits: a coordinate computed
// in double as 2.0292893 is compared as 2.02929.
std::string curveText(const std::vector<Point>& points) {
  std::ostringstream os;
  os << points.size() << "\n";
  for (const Point& p : points) os << p.x << " " << p.y << " " << p.z << "\n";
  return os.str();
}

}  // namespace

// A segment contributes |d - u|^2, with u its unit vector and d the direction of the same index: 0
// when parallel, 2 when perpendicular, 4 when opposite. "one perpendicular segment" thus gives (2
// + 0) / 2 = 1. The segments of length 2 and 3 show that u is normalised, since a raw length of 2
// against -1 would give 9. A single point has no segment, and its energy is 0 instead of a
// division by zero.
TEST(LandmarkTracking, EnergyIsTheMeanOverTheCurvesSegments) {
  const Point right(1, 0, 0), up(0, 1, 0);
  struct Case {
    const char* name;
    std::vector<Point> curve, dirs;
    int n;
    double energy;
  };
  // The point after the curve and the last direction play no part.
  const Point far(100, -50, 7);
  const Case cases[] = {
      {"dirs along the segments", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, far}, {right, up, far}, 3, 0.0},
      {"one perpendicular segment", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, far}, {up, up, far}, 3, 1.0},
      {"opposite on both",
       {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, far},
       {right * -1, up * -1, far},
       3,
       4.0},
      {"two points", {{0, 0, 0}, {0, 0, 5}, far}, {up, far}, 2, 2.0},
      // A segment of zero length has no direction: left out of the mean.
      {"repeated point", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, far}, {up, up, far}, 3, 2.0},
      {"one point", {{0, 0, 0}, far}, {up}, 1, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(c.energy,
                     landmarktracking::Energy_tracking(c.n, c.curve.data(), c.dirs.data()))
        << c.name;
}

TEST(LandmarkTracking, TrackingBendsTheInnerPointsAlongTheField) {
  // Curve (1,1) (2,2) (3,2) in a field (1, 0, 0): the ends stay; the middle
  // moves by 0.1 (d - u) with u the unit vector from (1,1) to (2,2), i.e. to
  // (2 + 0.1 (1 - 1/sqrt 2), 2 - 0.1/sqrt 2). The energy falls by less than
  // 0.5, so one round is all.
  Solid mesh;
  buildFieldGrid(mesh, "1 0 0");
  const std::string in = tempPath("curve.txt"), out = tempPath("tracked.txt");
  // The ids written are 7, 13 and 14: gridId counts from 1 along rows of five, so (2,2) is 2 * 5 +
  // 2 + 1 = 13.
  writeFile(in, "3\n" + std::to_string(gridId(5, 1, 1)) + " " + std::to_string(gridId(5, 2, 2)) +
                    " " + std::to_string(gridId(5, 3, 2)) + "\n");
  {
    // The scope ends before the checks below, since the traits stay on the mesh while the tracker
    // lives.
    landmarktracking tracker(&mesh);
    tracker.tracking_fast(in.c_str(), out.c_str());
  }
  const double r = 1 / std::sqrt(2.0);
  EXPECT_EQ(curveText({{1, 1, 0}, {2 + 0.1 * (1 - r), 2 - 0.1 * r, 0}, {3, 2, 0}}), readFile(out));
  EXPECT_FALSE(hasTraits(mesh));
  EXPECT_EQ(25, mesh.numVertices());
}

TEST(LandmarkTracking, TrackingATwoPointCurveMovesItsLastPoint) {
  // (1,1) to (2,1) in a field (0, 1, 0): the last point moves by
  // 0.1 ((0,1) - (1,0)).
  Solid mesh;
  buildFieldGrid(mesh, "0 1 0");
  const std::string in = tempPath("curve.txt"), out = tempPath("tracked.txt");
  writeFile(in, "2 " + std::to_string(gridId(5, 1, 1)) + " " + std::to_string(gridId(5, 2, 1)));
  landmarktracking(&mesh).tracking_fast(in.c_str(), out.c_str());
  EXPECT_EQ(curveText({{1, 1, 0}, {1.9, 1.1, 0}}), readFile(out));
}

TEST(LandmarkTrackingDeathTest, TrackingReportsBadCurveFiles) {
  Solid mesh;
  buildFieldGrid(mesh, "1 0 0");
  const std::string out = tempPath("tracked.txt");
  struct Case {
    const char* name;
    const char* text;  // null: no file
    std::string message;
  };
  const std::string in = tempPath("curve.txt");
  // A count of 2000000000 must give the same message as a list that is slightly short. An id has
  // to be an integer to its last character, which rules out both 'x8' and '7,8'.
  const Case cases[] = {
      {"missing", nullptr, "ERROR: Can't open file " + in + ": No such file or directory\n"},
      {"one point", "1 7", in + " lists a curve of 1 points; it needs 2 or more\n"},
      {"cut short", "4 7 8 9", "can't read " + in + ": it ends before the numbers it gives\n"},
      {"count far beyond the file", "2000000000 7 8",
       "can't read " + in + ": it ends before the numbers it gives\n"},
      {"not a number", "2 7 x8", "can't read " + in + ": 'x8' is not an integer\n"},
      {"a number read in part", "2 7,8 9", "can't read " + in + ": '7,8' is not an integer\n"},
      {"no such vertex", "2 7 99", in + " has no vertex 99\n"},
  };
  for (const Case& c : cases) {
    // The "missing" case writes nothing, so a file already at this path has to go first.
    std::remove(in.c_str());
    if (c.text) writeFile(in, c.text);
    EXPECT_RUN_ENDS_SAYING(landmarktracking(&mesh).tracking_fast(in.c_str(), out.c_str()),
                           c.message)
        << c.name;
  }
  // Ids 7 and 8 exist on the grid, so the input is accepted and the run gets as far as opening the
  // output.
  writeFile(in, "2 7 8");
  EXPECT_RUN_ENDS_SAYING(
      landmarktracking(&mesh).tracking_fast(in.c_str(), "/nonexistent/dir/out.txt"),
      "ERROR: Can't open file /nonexistent/dir/out.txt\n");
}

TEST(LandmarkTracking, EdgeSplittingTakesTheSecondListAndWritesTheFixedFile) {
  struct Case {
    const char* list;
    std::string printed;
    int vertices;
  };
  // The text holds two lists, each a pair count followed by its pairs of vertex ids. In the first
  // case 4-5 is the first list and 1-2, 5-6 the second; two splits take the 9 vertices to 11. In
  // the other case the second list is empty, so nothing is split and no count line is printed.
  const Case cases[] = {
      {"1 4 5\n2 1 2 5 6\n",
       "Variational: Edge Splitting\n\nEdge Splitting for landmark...\n\n0 edge splitted!\n1 edge "
       "splitted!\n",
       11},
      {"1 1 2 0\n", "Variational: Edge Splitting\n\nEdge Splitting for landmark...\n\n", 9},
  };
  for (const Case& c : cases) {
    // The output goes to a fixed relative name, so each case works in a temporary directory.
    support::InTempDir dir;
    Solid mesh;
    buildGrid(mesh, 3, 3);
    writeFile("pairs.txt", c.list);
    StdoutCapture capture;
    {
      landmarktracking tracker(&mesh);
      tracker.edgesplitvariational("pairs.txt");
    }
    EXPECT_EQ(c.printed, capture.text());
    EXPECT_EQ(c.vertices, mesh.numVertices());
    const std::string text = readFile("brain_landmarksplit.m");
    EXPECT_EQ(0u, text.find("Vertex 1 0 0 0\n"));  // no header line
    Solid back;
    std::istringstream in(text);
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(c.vertices, back.numVertices());
    // The new vertices take the next ids in list order and sit at the edge midpoints: 10 between
    // (0,0) and (1,0), 11 between (1,1) and (2,1). Edge 1-2 is gone because 10 now stands between
    // its ends.
    if (c.vertices == 11) {
      EXPECT_NEAR(0.0, (back.idVertex(10)->point - Point(0.5, 0, 0)).norm(), 1e-12);
      EXPECT_NEAR(0.0, (back.idVertex(11)->point - Point(1.5, 1, 0)).norm(), 1e-12);
      EXPECT_EQ(nullptr, back.idEdge(1, 2));
      EXPECT_NE(nullptr, back.idEdge(4, 5));  // the first list is not split
    }
  }
}

TEST(LandmarkTrackingDeathTest, LandmarkMeshTextPaintsListedVerticesBlue) {
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}});
  mesh.idVertex(1)->string = "rgb=(1 0 0) uv=(0.5 0.25)";
  mesh.idVertex(2)->string = "rgb=(0.5 0.5 0.5) uv=(1 0)";
  mesh.idVertex(3)->string = "uv=(2 3)";            // no colour: (0, 0, 0)
  mesh.idVertex(4)->string = "rgb=(0 1 0) uv=(7)";  // uv incomplete: (0, 0)
  const std::string pairs = tempPath("pairs.txt"), out = tempPath("blue.m");
  writeFile(pairs, "2 2 3 3 2\n");  // vertices named twice are simply blue again
  landmarktracking(&mesh).addinitiallandmark1(pairs.c_str(), out.c_str());
  EXPECT_EQ(
      "Vertex 1 0 0 0 {rgb=(1 0 0)}\n"
      "Vertex 2 1 0 0 {rgb=(0 0 1)}\n"
      "Vertex 3 1 1 0.5 {rgb=(0 0 1)}\n"
      "Vertex 4 0 1 0 {rgb=(0 1 0)}\n"
      "Face  1 1 2 3\n"
      "Face  2 1 3 4\n",
      readFile(out));
  // The attribute strings are not changed.
  EXPECT_EQ("uv=(2 3)", mesh.idVertex(3)->string);
  // The text reads back as a mesh.
  Solid back;
  std::istringstream in(readFile(out));
  ASSERT_TRUE(back.read(in));
  EXPECT_EQ(2, back.numFaces());

  const int a[] = {4}, b[] = {1};
  // Here the pairs come from the arrays, and the path given first need not exist. Vertices 4 and 1
  // turn blue while 2 shows its own grey again, so the paint of the previous call did not stick.
  landmarktracking(&mesh).addlandmark_blue("/nonexistent/never-opened", a, b, 1, out.c_str());
  EXPECT_EQ(
      0u, readFile(out).find("Vertex 1 0 0 0 {rgb=(0 0 1)}\nVertex 2 1 0 0 {rgb=(0.5 0.5 0.5)}\n"));
  EXPECT_NE(std::string::npos, readFile(out).find("Vertex 4 0 1 0 {rgb=(0 0 1)}\n"));

  // Writes uv in the place of x and y with z = 0, so vertex 4 with its incomplete uv lands on the
  // origin.
  landmarktracking(&mesh).meshtouv(out.c_str());
  EXPECT_EQ(
      "Vertex 1 0.5 0.25 0 {rgb=(1 0 0)}\n"
      "Vertex 2 1 0 0 {rgb=(0.5 0.5 0.5)}\n"
      "Vertex 3 2 3 0 {rgb=(0 0 0)}\n"
      "Vertex 4 0 0 0 {rgb=(0 1 0)}\n"
      "Face  1 1 2 3\n"
      "Face  2 1 3 4\n",
      readFile(out));
  EXPECT_FALSE(hasTraits(mesh));

  // Given through the arrays, an unknown id throws, while in a list file it ends the run.
  // Unwinding destroys the temporary tracker, and its traits must go with it.
  const int missing[] = {42};
  EXPECT_THROW(landmarktracking(&mesh).addlandmark_blue("", missing, missing, 1, out.c_str()),
               std::out_of_range);
  EXPECT_FALSE(hasTraits(mesh));
  writeFile(pairs, "1 2 42\n");
  EXPECT_RUN_ENDS_SAYING(landmarktracking(&mesh).addinitiallandmark1(pairs.c_str(), out.c_str()),
                         pairs + " has no vertex 42\n");
  EXPECT_RUN_ENDS_SAYING(landmarktracking(&mesh).meshtouv("/nonexistent/dir/uv.m"),
                         "ERROR: Can't open file /nonexistent/dir/uv.m\n");
}

TEST(LandmarkTracking, ReadersFillTheirFields) {
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  mesh.idVertex(1)->string = "pd=(1 2 3) pdmin=(4 5 6) uv=(7 8) rgb=(0.25 0.5 1)";
  landmarktracking tracker(&mesh);
  // The readers fill this trait in place, so the same reference sees the later values.
  landmarktrackingVertexTrait& t = trait<landmarktrackingVertexTrait>(mesh.idVertex(1));
  EXPECT_EQ(3.0, t.pd.z);
  EXPECT_EQ(0.0, t.pdmin.x);  // not read yet
  tracker.reading_pd();
  tracker.readuv();
  tracker.read_rgb();
  EXPECT_EQ(6.0, t.pdmin.z);
  EXPECT_EQ(8.0, t.uv[1]);
  EXPECT_EQ(0.25, t.rgb.x);
  // A vertex without an attribute string keeps zeros in its trait.
  landmarktrackingVertexTrait& none = trait<landmarktrackingVertexTrait>(mesh.idVertex(2));
  EXPECT_EQ(0.0, none.pd.norm());
  EXPECT_EQ(0.0, none.uv[0]);
}

}  // namespace landmarkTrackingTest

// The risk that noise turns a principal frame half round, checked against
// the frame of each surface with the bump put on it: the share the probe
// gives is the share of places where a bump or a dent, made on the mesh
// here, turns principalFrame's frame or all but turns it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mesh/HalfTurnRisk.h"
#include "mesh/PrincipalFrame.h"
#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"

namespace halfTurnRiskTest {

using namespace Tessary;

namespace {

std::unique_ptr<Solid> readSample(const char* name) {
  auto mesh = std::make_unique<Solid>();
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/" + name);
  EXPECT_TRUE(mesh->read(in, name)) << name;
  return mesh;
}

std::vector<Vertex*> verticesOf(Solid& mesh) {
  std::vector<Vertex*> out;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) out.push_back(it.value());
  return out;
}

// Each vertex's normal: the sum of its faces' cross products, made unit.
std::vector<Point> vertexNormals(const std::vector<Vertex*>& vertices) {
  std::vector<Point> sum(vertices.size(), Point(0, 0, 0));
  for (std::size_t i = 0; i < vertices.size(); ++i)
    for (VertexFaceIterator f(vertices[i]); !f.end(); ++f) {
      const Face* face = f.value();
      const Point a = face->cornerPoint(0), b = face->cornerPoint(1), c = face->cornerPoint(2);
      sum[i] += (b - a) ^ (c - a);
    }
  for (Point& n : sum) n = n / n.norm();
  return sum;
}

// How far a frame's margins lie from deciding otherwise: half the
// difference of the two smallest when an axis gave way, half their sum when
// none did.
double gapOf(const PrincipalFrame& f) {
  double m[3] = {f.margin[0], f.margin[1], f.margin[2]};
  std::sort(m, m + 3);
  return f.gaveWay >= 0 ? (m[1] - m[0]) / 2 : (m[1] + m[0]) / 2;
}

// The probe's bump height: a tenth of the radius of the sphere of the
// surface's area.
double bumpHeight(const Solid& mesh) { return 0.1 * std::sqrt(mesh.surfaceArea() / (4 * M_PI)); }

// Whether a bump (sign 1) or a dent (-1) of the probe's height, of sigma
// four heights cut off at 2.5 sigma, centred at vertex `at`, turns the frame
// by more than a right angle, or all but turns it (leaves it less than a
// tenth of its gap from deciding otherwise).
bool bumpTurns(Solid& mesh, const std::vector<Vertex*>& vertices, const std::vector<Point>& normals,
               std::size_t at, double sign, const PrincipalFrame& home) {
  const double height = bumpHeight(mesh), sigma = 4 * height;
  const Point centre = vertices[at]->point;
  std::vector<Point> kept(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    kept[i] = vertices[i]->point;
    const double d2 = (kept[i] - centre) * (kept[i] - centre);
    if (d2 <= 2.5 * 2.5 * sigma * sigma)
      vertices[i]->point =
          kept[i] + normals[i] * (sign * height * std::exp(-d2 / (2 * sigma * sigma)));
  }
  const PrincipalFrame bumped = principalFrame(mesh);
  for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i]->point = kept[i];
  double trace = 0;
  for (int k = 0; k < 3; ++k) trace += bumped.axis[k] * home.axis[k];
  return trace < 1 || gapOf(bumped) < 0.1 * gapOf(home);
}

struct Sample {
  const char* name;
  bool atRisk;
};
// The decimated left hippocampus: its two least decided sides lie 0.29 mm
// from deciding otherwise, and bumps of 1.6 mm move its margins by more
// about its tips. The amygdala and the precuneus are decided by 0.41 and
// 2.1 mm.
const Sample kSamples[] = {
    {"hippocampus_L_2000.m", true}, {"amygdala_L_s1.m", false}, {"precuneus_L_1500.m", false}};

TEST(HalfTurnRisk, TheShareIsWhereABumpTurnsTheFrame) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    auto mesh = readSample(s.name);
    const PrincipalFrame home = principalFrame(*mesh);
    const HalfTurnRisk risk = halfTurnRisk(*mesh, home);
    EXPECT_NEAR(risk.height, bumpHeight(*mesh), 1e-9 * risk.height);
    EXPECT_EQ(risk.share > 0, s.atRisk) << risk.share;

    // Every 25th vertex (some hundred places over the surface), a bump and
    // a dent on the mesh itself.
    const std::vector<Vertex*> vertices = verticesOf(*mesh);
    const std::vector<Point> normals = vertexNormals(vertices);
    int places = 0, turning = 0;
    for (std::size_t at = 0; at < vertices.size(); at += 25, ++places)
      if (bumpTurns(*mesh, vertices, normals, at, 1, home) ||
          bumpTurns(*mesh, vertices, normals, at, -1, home))
        ++turning;
    const double share = static_cast<double>(turning) / places;
    EXPECT_EQ(turning > 0, s.atRisk) << turning << " of " << places;
    // The places here are not the probe's, nor do they stand for equal areas.
    EXPECT_NEAR(risk.share, share, 0.06) << turning << " of " << places;
  }
}

// The gap from deciding otherwise is half the distance between the two
// least margins when one gave way, half their sum otherwise, the axes being
// those the frame ranks least decided; it, the bump's height and the share
// are the same for the surface turned, moved and written in metres.
TEST(HalfTurnRisk, TheGapAndTheShareFollowTheShapeInAnyPoseAndUnit) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    auto mesh = readSample(s.name);
    const PrincipalFrame frame = principalFrame(*mesh);
    const HalfTurnRisk risk = halfTurnRisk(*mesh, frame);
    EXPECT_NE(risk.least, risk.second);
    EXPECT_EQ(risk.least + risk.second + risk.about, 3);
    for (int k = 0; k < 3; ++k) {
      EXPECT_LE(frame.margin[risk.least], frame.margin[k]);
      if (k != risk.least) {
        EXPECT_LE(frame.margin[risk.second], frame.margin[k]);
      }
    }
    const double m0 = frame.margin[risk.least], m1 = frame.margin[risk.second];
    EXPECT_DOUBLE_EQ(risk.gap, frame.gaveWay >= 0 ? (m1 - m0) / 2 : (m1 + m0) / 2);
    if (frame.gaveWay >= 0) {
      EXPECT_EQ(frame.gaveWay, risk.least);
    }

    const double scale = 1e-3;
    for (Vertex* v : verticesOf(*mesh))
      v->point = v->point.rotate(2.1, Point(0.3, -1, 0.6)) * scale + Point(0.04, -0.01, 0.02);
    const HalfTurnRisk moved = halfTurnRisk(*mesh, principalFrame(*mesh));
    EXPECT_NEAR(moved.gap, risk.gap * scale, 1e-6 * risk.gap * scale);
    EXPECT_NEAR(moved.height, risk.height * scale, 1e-9 * risk.height * scale);
    EXPECT_EQ(moved.share > 0, risk.share > 0);
    // The probe's grid lies in the frame: another pose samples the same
    // places, but for a rounding that moves one across a cell's side.
    EXPECT_NEAR(moved.share, risk.share, 0.03);
  }
}

}  // namespace

}  // namespace halfTurnRiskTest

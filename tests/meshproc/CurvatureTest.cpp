/*
 * Checks curvature and mesh-distance code on shapes whose answers are known in closed form: a
 * tetrahedron, spheres, a flat fan and a cylinder, with degenerate and mismatched input besides.
 * The object under test is constructed on a Solid and leaves its results in traits on the
 * vertices, which the tests read while that object is alive. For compute_II the traits also carry
 * the input: frames and face weights have to be filled in first. Progress goes to stdout, so a
 * capture is declared ahead of the curvature objects, and some tests compare its text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MeshprocFixtures.h"
#include "meshproc/CurvatureMatrix.h"
#include "meshproc/DiscreteCurvature.h"
#include "meshproc/GimDistance.h"

namespace curvatureTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

// Returns a reference into the vertex's trait, so use it only while the object that attached the
// trait still exists.
CurvatureMatrixVertexTrait& data(Solid& mesh, int id) {
  return trait<CurvatureMatrixVertexTrait>(mesh.idVertex(id));
}

}  // namespace

// By symmetry each of the four vertices owns a quarter of the surface, which is one face area T.
// Three angles of pi/3 meet there, so the angle defect is 2 pi - pi = pi and the Gauss curvature
// is pi / T.
TEST(DiscreteCurvature, RegularTetrahedron) {
  Solid mesh;
  buildTetrahedron(mesh);
  StdoutCapture out;
  DiscreteCurvature dc(&mesh);
  dc.Compute_Principal();
  EXPECT_EQ("area done\ngauss done\nmean done, 0 bad verts\n", out.text());
  const double T = mesh.faces.first()->area();
  double total = 0;
  for (int id = 1; id <= 4; ++id) {
    EXPECT_NEAR(T, data(mesh, id).area, 1e-12);
    EXPECT_NEAR(M_PI / T, data(mesh, id).gauss, 1e-9);
    EXPECT_GT(data(mesh, id).mean, 0.0);
    total += data(mesh, id).area;
  }
  EXPECT_NEAR(4 * T, total, 1e-12);
  EXPECT_TRUE(dc.area_done && dc.gauss_done && dc.mean_done && dc.principal_done);
}

// The angle defects of a closed sphere-like mesh sum to 4 pi at any resolution, hence the tight
// bound on the total. Mean curvature only approximates 1/r, so it gets 5% per vertex and 1% on
// average: for r = 0.5, 2 within 0.1 and within 0.02.
TEST(DiscreteCurvature, SphereGaussBonnetAndMeanCurvature) {
  for (double r : {0.5, 2.0}) {
    Solid mesh;
    buildSphere(mesh, 4, r);
    StdoutCapture quiet;
    DiscreteCurvature dc(&mesh);
    dc.Compute_Principal();
    quiet.text();
    double totalGauss = 0, totalArea = 0, meanSum = 0;
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
      const auto& d = trait<CurvatureMatrixVertexTrait>(it.value());
      // The trait holds curvature per unit area; multiplying by the vertex area gives the angle
      // defect back.
      totalGauss += d.gauss * d.area;
      totalArea += d.area;
      meanSum += d.mean;
      EXPECT_NEAR(1.0 / r, d.mean, 0.05 / r);
      EXPECT_GE(d.k1, d.k2);
    }
    EXPECT_NEAR(4 * M_PI, totalGauss, 1e-9);
    EXPECT_NEAR(mesh.surfaceArea(), totalArea, 1e-9 * totalArea);
    EXPECT_NEAR(1.0 / r, meanSum / mesh.numVertices(), 0.01 / r);
  }
}

TEST(DiscreteCurvature, ReversedFacesFlipTheMeanSign) {
  SphereData d = sphereData(3, 1.0);
  // Swapping two corners reverses each face's orientation and leaves the shape alone, so only the
  // sign of the mean can change.
  for (Tri& t : d.tris) std::swap(t[1], t[2]);
  Solid mesh;
  buildMesh(mesh, d.points, d.tris);
  StdoutCapture quiet;
  DiscreteCurvature dc(&mesh);
  dc.Compute_Mean();
  quiet.text();
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    EXPECT_LT(trait<CurvatureMatrixVertexTrait>(it.value()).mean, 0.0);
}

TEST(DiscreteCurvature, FlatAndObtuseAndOpenMeshes) {
  // Hexagon fan: flat interior centre 7; the ring is open (boundary edges
  // contribute one cotangent, and nothing crashes).
  Solid mesh;
  std::vector<Point> points;
  for (int k = 0; k < 6; ++k)
    points.emplace_back(std::cos(k * M_PI / 3), std::sin(k * M_PI / 3), 0);
  points.emplace_back(0, 0, 0);
  buildMesh(mesh, points, {{7, 1, 2}, {7, 2, 3}, {7, 3, 4}, {7, 4, 5}, {7, 5, 6}, {7, 6, 1}});
  StdoutCapture quiet;
  DiscreteCurvature dc(&mesh);
  dc.Compute_Principal();
  quiet.text();
  EXPECT_NEAR(0.0, data(mesh, 7).gauss, 1e-9);
  EXPECT_NEAR(0.0, data(mesh, 7).mean, 1e-9);
  // Looser than the checks above because k1 and k2 are H plus or minus sqrt(H^2 - K): an error of
  // 1e-12 in K can move them by 1e-6.
  EXPECT_NEAR(0.0, data(mesh, 7).k1, 1e-6);
  EXPECT_NEAR(0.0, data(mesh, 7).k2, 1e-6);

  // One obtuse triangle: half its area at the obtuse corner, a quarter at the others.
  Solid tri;
  // Base 4 and height 0.5 give area 1. Vertex 3 is the obtuse corner, since its two edge vectors
  // have dot product -4 + 0.25 < 0.
  buildMesh(tri, {{0, 0, 0}, {4, 0, 0}, {2, 0.5, 0}}, {{1, 2, 3}});
  StdoutCapture quiet2;
  // No Compute call follows: the constructor alone fills in the vertex areas.
  DiscreteCurvature obtuse(&tri);
  quiet2.text();
  const double T = 1.0;
  EXPECT_NEAR(T / 2, data(tri, 3).area, 1e-12);
  EXPECT_NEAR(T / 4, data(tri, 1).area, 1e-12);
  EXPECT_NEAR(T / 4, data(tri, 2).area, 1e-12);

  // A degenerate vertex (zero area) counts as bad and gets zero curvatures.
  Solid flat;
  buildMesh(flat, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{1, 2, 3}});
  StdoutCapture out;
  DiscreteCurvature zero(&flat);
  zero.Compute_Mean();
  // There is no "gauss done" here, as Compute_Mean does not run the Gauss step. All three
  // collinear vertices have zero area and are counted.
  EXPECT_EQ("area done\nmean done, 3 bad verts\n", out.text());
  EXPECT_EQ(0.0, data(flat, 2).mean);
}

TEST(GimDistance, SameIdDistancesAndAreas) {
  Solid a, b;
  buildSphere(a, 2, 1.0, 0.1);
  buildSphere(b, 2, 1.0, 0.1);
  // Its length is sqrt(0.09 + 0.16 + 1.44) = 1.3. Every vertex moves by the same vector, so any
  // weighted average of the distances between equal ids is 1.3 too.
  const Point t(0.3, -0.4, 1.2);
  for (AVL::TreeIterator<Vertex> it(b.vertices); !it.end(); ++it) it.value()->point += t;
  {
    GimDistance same(&a, &a);
    EXPECT_EQ(0.0, same.Distance());
  }
  GimDistance g(&a, &b);
  EXPECT_NEAR(t.norm(), g.Distance(), 1e-12);
  double sum = 0;
  for (AVL::TreeIterator<Vertex> it(a.vertices); !it.end(); ++it)
    sum += trait<GIMDISTANCEVertexTrait>(it.value()).vertex_area;
  EXPECT_NEAR(g.total_area, sum, 1e-12);
  EXPECT_NEAR(a.surfaceArea(), g.total_area, 1e-12);

  // The sphere has ids beyond the tetrahedron's 1 to 4. Construction succeeds, and the lookup of a
  // missing id throws in Distance().
  Solid fewer;
  buildTetrahedron(fewer);
  GimDistance missing(&a, &fewer);
  EXPECT_THROW(missing.Distance(), std::out_of_range);
}

TEST(GimDistance, LeavesTheTraitChainsAsTheyWere) {
  Solid a;
  buildTetrahedron(a);
  { GimDistance g(&a, &a); }
  for (AVL::TreeIterator<Vertex> it(a.vertices); !it.end(); ++it)
    EXPECT_EQ(nullptr, it.value()->trait());
  for (AVL::TreeIterator<Face> it(a.faces); !it.end(); ++it)
    EXPECT_EQ(nullptr, it.value()->trait());
}

TEST(CurvatureMatrix, ConformalFactorIsTheEdgeLengthRatio) {
  for (double scale : {1.0, 2.5}) {
    Solid mesh;
    buildSphere(mesh, 2, 1.0, 0.1);
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      char value[128];
      std::snprintf(value, sizeof value, "%.9g %.9g %.9g", v->point.x, v->point.y, v->point.z);
      // Stores the position before scaling, so this must precede the next assignment. Nine
      // significant digits are ample for the 1e-6 tolerance below.
      v->string = std::string("conformal=(") + value + ")";
      v->point = v->point * scale;
    }
    StdoutCapture out;
    {
      // The inner block ends this object's life while the capture is still active, so the
      // destructor's message is part of the compared text. Here the trait's area field holds the
      // conformal factor, current length over stored length, and not an area.
      CurvatureMatrix cm(&mesh);
      for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
        EXPECT_NEAR(scale, trait<CurvatureMatrixVertexTrait>(it.value()).area, 1e-6);
    }
    EXPECT_EQ("Conformal Factor loading Done!\nConformal Factor Deconstructor Done!\n", out.text());
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
      EXPECT_EQ(nullptr, it.value()->trait());
  }
}

TEST(CurvatureMatrix, SecondFundamentalFormOfASphere) {
  // Unit vertex normals of a sphere of radius r change by (1/r) per unit
  // length: the form is (1/r) I in any tangent frame.
  const double r = 2.0;
  Solid mesh;
  buildSphere(mesh, 3, r);
  StdoutCapture quiet;
  CurvatureMatrix cm(&mesh);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    auto& t = trait<CurvatureMatrixVertexTrait>(it.value());
    t.frame_normal = it.value()->point / r;
    // The cross product with a nearly parallel helper would be close to zero and could not be
    // normalised, so normals near the poles use the x axis.
    Point helper = std::fabs(t.frame_normal.z) < 0.9 ? Point(0, 0, 1) : Point(1, 0, 0);
    t.axis_u = (helper ^ t.frame_normal) / (helper ^ t.frame_normal).norm();
    t.axis_v = t.frame_normal ^ t.axis_u;
  }
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it)
    trait<CurvatureMatrixFaceTrait>(it.value()).face_weight = 1.0;
  Vertex* v = mesh.idVertex(40);
  cm.compute_II(v);
  const auto& t = trait<CurvatureMatrixVertexTrait>(v);
  EXPECT_NEAR(1.0 / r, t.k1, 0.02);
  EXPECT_NEAR(1.0 / r, t.k2, 0.02);
  quiet.text();
}

// An open cylinder of radius r: curvatures 1/r round it and 0 along it, which
// the sphere cannot tell apart (there k1 = k2 whatever the formulas).
TEST(Curvature, CylinderSeparatesThePrincipalCurvatures) {
  const double r = 2.0;
  const int N = 48, H = 12;
  std::vector<Point> points;
  std::vector<Tri> tris;
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < N; ++i)
      points.emplace_back(r * std::cos(2 * M_PI * i / N), r * std::sin(2 * M_PI * i / N), 0.3 * j);
  // The column wraps, so i = N lands on column 0 and closes the cylinder without duplicate
  // vertices. Ids start at 1: id(5, 6) = 6 * 48 + 5 + 1 = 294.
  auto id = [](int i, int j) { return j * N + i % N + 1; };
  for (int j = 0; j + 1 < H; ++j)
    for (int i = 0; i < N; ++i) {
      // Corners run round and then up, which makes the face normals point outward and the mean
      // curvature positive.
      tris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      tris.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  // Probes stay away from rows 0 and 11, the open ends, where the neighbourhood is only half
  // there.
  const int probes[] = {id(5, 6), id(20, 3), id(40, 8)};

  Solid mesh;
  buildMesh(mesh, points, tris);
  {
    StdoutCapture quiet;
    DiscreteCurvature dc(&mesh);
    dc.Compute_Principal();
    quiet.text();
    for (int v : probes) {
      const auto& t = data(mesh, v);
      EXPECT_NEAR(0.0, t.gauss, 1e-9) << v;
      // The mean is (1/r + 0) / 2, which is 0.25 for r = 2, while k1 is 0.5.
      EXPECT_NEAR(0.5 / r, t.mean, 0.01 / r) << v;
      EXPECT_NEAR(1.0 / r, t.k1, 0.02 / r) << v;
      EXPECT_NEAR(0.0, t.k2, 0.02 / r) << v;
    }
  }

  // The least-squares tensor in vertex frames turned by several angles about
  // the normal: the same eigenvalues, and the first direction round the
  // cylinder (no z component).
  Solid fresh;
  buildMesh(fresh, points, tris);
  StdoutCapture quiet;
  CurvatureMatrix cm(&fresh);
  for (double turn : {0.0, 0.5, 2.0}) {
    for (AVL::TreeIterator<Vertex> it(fresh.vertices); !it.end(); ++it) {
      auto& t = trait<CurvatureMatrixVertexTrait>(it.value());
      const Point& p = it.value()->point;
      t.frame_normal = Point(p.x, p.y, 0) / r;
      const Point along(0, 0, 1), round = t.frame_normal ^ along;
      // At turn 0 axis_u runs along the cylinder and axis_v round it, so dir1 should come out near
      // (0, 1) or (0, -1); other turns mix the two.
      t.axis_u = along * std::cos(turn) + round * std::sin(turn);
      t.axis_v = t.frame_normal ^ t.axis_u;
    }
    for (AVL::TreeIterator<Face> it(fresh.faces); !it.end(); ++it)
      trait<CurvatureMatrixFaceTrait>(it.value()).face_weight = 1.0;
    for (int v : probes) {
      cm.compute_II(fresh.idVertex(v));
      const auto& t = data(fresh, v);
      EXPECT_NEAR(1.0 / r, t.k1, 0.02 / r) << turn;
      EXPECT_NEAR(0.0, t.k2, 0.02 / r) << turn;
      // dir1 is given in the vertex's own frame, so it is mapped back to space before checking.
      // Only z is tested, as the sign of a principal direction is arbitrary.
      const Point dir = t.axis_u * t.dir1[0] + t.axis_v * t.dir1[1];
      EXPECT_NEAR(0.0, dir.z, 0.02) << turn;
    }
  }
  quiet.text();
}

}  // namespace curvatureTest

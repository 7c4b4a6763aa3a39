// Sampling meshes and tangent fields onto the transform grid and back.

#include <cmath>
#include <cstdio>

#include "CoefficientLayout.h"
#include "core/Constants.h"
#include "core/Contract.h"
#include "core/MeasureText.h"
#include "core/RunEnd.h"
#include "harmonics/FST.h"
#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

// Unit vectors of increasing colatitude (from +z) and increasing longitude.
Point thetaDirection(double theta, double phi) {
  return Point(std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi), -std::sin(theta));
}
Point phiDirection(double phi) {
  // A quarter turn ahead of phi gives (-sin phi, cos phi), the same at every colatitude.
  return Point(std::cos(phi + kPi / 2), std::sin(phi + kPi / 2), std::cos(kPi / 2));
}

}  // namespace

// Splits i into row j and column c, with rows running from -z to +z. For bw = 2, i = 6 is row 1,
// column 2: theta = 3pi/8 and phi = pi, giving about (-0.92, 0, -0.38).
Point FST::point_on_sphere(int i) const {
  const int n = 2 * bw;
  const int c = i % n;
  const int j = (i - c) / n;
  const double theta = kPi * (2 * j + 1) / (4.0 * bw);
  const double z = -std::cos(theta);
  const double s = std::sqrt(1.0 - z * z);
  const double phi = 2.0 * kPi * c / n;
  return Point(s * std::cos(phi), s * std::sin(phi), z);
}

void FST::alloc_data() {
  const std::size_t S = n_samples, C = n_coeffs;
  if (xyz) {
    ownSamples1_.assign(S, 0.0);
    // samples1 is a bare pointer into the vector, so it has to be taken again whenever
    // ownSamples1_ is reallocated.
    samples1 = ownSamples1_.data();
    samples2.assign(S, 0.0);
    samples3.assign(S, 0.0);
    for (auto* set : {&re1, &re2, &re3, &im1, &im2, &im3}) set->assign(C, 0.0);
  }
  if (vf) {
    radius_samples.assign(S, 0.0);
    conf_samples.assign(S, 0.0);
    for (auto* set : {&radius_re, &radius_im, &conf_re, &conf_im}) set->assign(C, 0.0);
  }
  if (vector_field) {
    polar_samples.assign(S, 0.0);
    conf_samples.assign(S, 0.0);
    for (auto* set : {&re1, &re2, &im1, &im2, &polar_re, &polar_im, &conf_re, &conf_im})
      set->assign(C, 0.0);
    return;  // its samples are made by each forward transform
  }
  if (!sphere) return;
  // Must precede the loop below, which reads the radius and conformal factor this leaves on each
  // vertex, and mean_radius.
  if (vf) euclid_to_polar();

  long long walked = 0;
  for (AVL::TreeIterator<Vertex> it(sphere->vertices); !it.end(); ++it, ++walked) {
    Vertex* v = it.value();
    const int e = v->id - 1;
    // Vertices outside the grid are skipped but still counted in walked, which the size test at
    // the end depends on.
    if (e < 0 || e >= n_samples) continue;
    const int s = gridSampleOfVertex(e, bw);
    if (xyz) {
      samples1[s] = v->point.x;
      samples2[s] = v->point.y;
      samples3[s] = v->point.z;
    }
    if (vf) {
      const FSTVertexTrait& t = trait<FSTVertexTrait>(v);
      // The signal is the deviation from the mean radius, not the radius itself.
      radius_samples[s] = t.radius - mean_radius;
      conf_samples[s] = t.conf;
    }
  }
  // Either the bare grid or the grid with 2 bw further vertices is accepted: for bw = 8, 256 or
  // 272.
  if (walked != n_samples && walked != n_samples + 2LL * bw)
    Tessary::refuseInput(
        "Data size does not match bandwidth: %lld vertices, where bandwidth %d "
        "needs %d or %lld\n",
        walked, bw, n_samples, n_samples + 2LL * bw);
}

void FST::find_center_mass() {
  Point sum;
  double total = 0.0;
  for (AVL::TreeIterator<Face> it(sphere->faces); !it.end(); ++it) {
    const Face* f = it.value();
    const Point p0 = f->cornerPoint(0), p1 = f->cornerPoint(1), p2 = f->cornerPoint(2);
    // The cross product is twice the triangle's area. The factor cancels in the quotient, so it
    // can serve as the weight unchanged.
    const double a = ((p1 - p0) ^ (p2 - p0)).norm();
    sum += (p0 + p1 + p2) / 3.0 * a;
    total += a;
  }
  // A mesh of no area has no centroid; the centre stays where it was.
  if (total > 0.0) center = sum / total;
}

// Gives each vertex its distance and longitude about the centroid and a conformal factor from its
// faces, then sets mean_radius. The centroid has to be found first, as every distance is measured
// from it.
void FST::euclid_to_polar() {
  find_center_mass();
  const int n = 2 * bw;

  // Corners on the unit grid sphere, taken at their grid samples as the
  // area ratio of the conformal factor wants them.
  std::vector<Point> unit(static_cast<std::size_t>(n_samples));
  for (int e = 0; e < n_samples; ++e) unit[e] = point_on_sphere(gridSampleOfVertex(e, bw));

  bool first = true;
  double weightTotal = 0.0, weightedSum = 0.0;
  for (AVL::TreeIterator<Vertex> it(sphere->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const int e = v->id - 1;
    const int r = e / n;
    const Point d = v->point - center;
    const double rho = d.norm();
    // Grid samples crowd together towards the poles, and the sine of the ring's colatitude evens
    // that out in the mean radius.
    const double w = std::sin(kPi * (2 * r + 1) / (4.0 * bw));
    double phi = 0.0;
    // A vertex exactly at the centre has no direction and keeps longitude 0. Otherwise atan2's
    // negative half is shifted up so that phi runs from 0 to 2pi.
    if (rho > 0.0) {
      phi = std::atan2(d.y / rho, d.x / rho);
      if (phi < 0.0) phi += 2.0 * kPi;
    }

    double ratioSum = 0.0;
    int faces = 0;
    for (VertexFaceIterator f(v); !f.end(); ++f) {
      const Face* face = f.value();
      const double area = face->area();
      Point q[3];
      for (int c = 0; c < 3; ++c) {
        const int corner = face->cornerVertex(c)->id - 1;
        // unit holds grid vertices only, so a face reaching any other vertex cannot be measured.
        GYRANT_CHECK(corner >= 0 && corner < n_samples);
        q[c] = unit[corner];
      }
      const double x = ((q[0] - q[2]) ^ (q[0] - q[1])).norm();
      ratioSum += area / x;
      ++faces;
    }

    FSTVertexTrait& t = trait<FSTVertexTrait>(v);
    t.radius = rho;
    t.phi = phi;
    if (faces > 0) {
      const double g = ratioSum / faces;
      // The trait keeps the square root, a ratio of lengths, while conf_min and conf_max keep the
      // mean area ratio itself: g = 4 stores 2 on the vertex. A vertex without faces changes
      // neither.
      t.conf = std::sqrt(g);
      if (first || g > conf_max) conf_max = g;
      if (first || g < conf_min) conf_min = g;
      first = false;
    }
    weightTotal += w;
    weightedSum += rho * w;
  }
  mean_radius = weightedSum / weightTotal;
  std::printf(" mean radial ext. = %s, area = %lf\n", measureText(mean_radius).c_str(),
              weightTotal);
  std::printf(" conf min = %s, conf max = %s\n", measureText(conf_min).c_str(),
              measureText(conf_max).c_str());
}

// The field is in mesh order and the signals in transform order. conf_samples takes the colatitude
// part and polar_samples the longitude part. Rows lie at half steps, so sin(theta) is not zero.
void FST::euclid_to_polar2() {
  for (int i = 0; i < n_samples; ++i) {
    const Point p = point_on_sphere(i);
    const double theta = p.theta(), phi = p.phi();
    const Point& v = field[i];
    const double vTheta = v * thetaDirection(theta, phi);
    const double vPhi = v * phiDirection(phi);
    const long double sinTheta = std::sin(theta);
    const int s = gridSampleOfVertex(i, bw);
    conf_samples[s] = static_cast<double>(vTheta / sinTheta);
    polar_samples[s] = static_cast<double>(vPhi / sinTheta);
  }
}

// The division is not a slip of direction: the tables behind VSH_to_polar give signals that carry
// a factor sin(theta), and it is removed here. Run directly on the output of euclid_to_polar2,
// this would divide twice and not return the field.
void FST::polar_to_euclid2() {
  for (int i = 0; i < n_samples; ++i) {
    const Point p = point_on_sphere(i);
    const double theta = p.theta(), phi = p.phi();
    const double sinTheta = std::sin(theta);
    const int s = gridSampleOfVertex(i, bw);
    const double a = conf_samples[s] / sinTheta;
    const double b = polar_samples[s] / sinTheta;
    field[i] = thetaDirection(theta, phi) * a + phiDirection(phi) * b;
  }
}

void FST::alloc_std_faces() {
  // Two triangles for each of the 2 bw columns in each of the 2 bw - 1 bands between rows: 24 for
  // bw = 2. The cast keeps the product out of int range limits.
  const std::size_t count = 4 * static_cast<std::size_t>(bw) * (2 * bw - 1);
  face_a.assign(count, 0);
  face_b.assign(count, 0);
  face_c.assign(count, 0);
  std::printf("I get through face allocation\n");
  n_faces = Solid::sphere_faces(bw, face_a.data(), face_b.data(), face_c.data());
}

void FST::release_std_faces() {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  // n_faces is not reset.
  std::vector<int>().swap(face_a);
  std::vector<int>().swap(face_b);
  std::vector<int>().swap(face_c);
}

// Returns the length of the cross product, twice the triangle's area: legs of 1 at a right angle
// give 1. It is 0 when p lies on the edge's line.
double FST::E_p_Area(Edge* e, Point p) {
  const Vertex* a = sphere->idVertex(e->vertex(0));
  const Vertex* b = sphere->idVertex(e->vertex(1));
  GYRANT_CHECK(a != nullptr && b != nullptr);
  return ((p - a->point) ^ (p - b->point)).norm();
}

}  // namespace Tessary

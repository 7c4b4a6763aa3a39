// Read-only measures of one contour, and the per-axis transform of a set.
#include <cmath>
#include <vector>

#include "core/Constants.h"
#include "core/RunEnd.h"
#include "curves/ucfmesh.h"
#include "volume/INIT_img3D.h"

namespace Tessary {

namespace {

// q / |q|; a zero vector has no direction and stays as it is.
Point unitOrSame(const Point& q) {
  const double length = q.norm();
  return length > 0.0 ? q / length : q;
}

// Points of the set's curve (contour 0 of level 0); 0 when it has none.
int curvePointCount(const ucfmesh& set) {
  if (set.levels < 1 || set.contour_num.empty() || set.contour_num[0] < 1) return 0;
  return set.point_num[0][0];
}

// Sampling reads voxels 0 .. count - 1 of each axis of the grid: a volume
// holding fewer would be read out of bounds.
void requireVolumeCoversGrid(const floatArray3D& volume, const Grid3D& grid, const char* who) {
  const long counts[3] = {grid.m, grid.n, grid.p};
  for (int a = 0; a < 3; ++a)
    if (counts[a] > 0 &&
        (volume.data == nullptr || volume.lower[a] > 0 || volume.upper[a] < counts[a] - 1))
      refuseInput("%s: the volume (%ld x %ld x %ld) does not cover its grid (%ld x %ld x %ld)\n",
                  who, volume.extent[0], volume.extent[1], volume.extent[2], grid.m, grid.n,
                  grid.p);
}

// Trilinear sample of the volume at curve point i, without pads or exit.
double sampleAt(const ucfmesh& set, int i, const floatArray3D& volume, const Grid3D& grid) {
  const float p[3] = {set.x_data[0][0][i], set.y_data[0][0][i], set.z_data[0][0][i]};
  return INIT_img3D::interpolate_point(p, volume, &grid, false, false);
}

}  // namespace

double ucfmesh::curve_length(int level, int contour) const {
  checkContour(level, contour, "curve_length");
  double length = 0.0;
  for (int i = 0; i + 1 < point_num[level][contour]; ++i)
    length += (point(level, contour, i + 1) - point(level, contour, i)).norm();
  return length;
}

Point ucfmesh::centroid(int level, int contour) const {
  checkContour(level, contour, "centroid");
  const int n = point_num[level][contour];
  if (n == 0) return Point();
  Point weighted, plain;
  double total = 0.0;
  for (int i = 0; i < n; ++i) {
    const Point p = point(level, contour, i);
    const double w = (p - point(level, contour, (i + n - 1) % n)).norm() +
                     (p - point(level, contour, (i + 1) % n)).norm();
    weighted += p * w;
    plain += p;
    total += w;
  }
  // All points in one place: the wire has no length, and that place is the centre.
  if (!(total > 0.0)) return plain / n;
  return weighted / total;
}

Point ucfmesh::max_corner(int level, int contour) const {
  checkContour(level, contour, "max_corner");
  const int n = point_num[level][contour];
  if (n == 0) return Point();
  Point corner = point(level, contour, 0);
  for (int i = 1; i < n; ++i) {
    const Point p = point(level, contour, i);
    for (int k = 0; k < 3; ++k)
      if (p[k] > corner[k]) corner[k] = p[k];
  }
  return corner;
}

Point ucfmesh::min_corner(int level, int contour) const {
  checkContour(level, contour, "min_corner");
  const int n = point_num[level][contour];
  if (n == 0) return Point();
  Point corner = point(level, contour, 0);
  for (int i = 1; i < n; ++i) {
    const Point p = point(level, contour, i);
    for (int k = 0; k < 3; ++k)
      if (p[k] < corner[k]) corner[k] = p[k];
  }
  return corner;
}

double ucfmesh::winding_number(int level, int contour, Point direction) const {
  checkContour(level, contour, "winding_number");
  const int n = point_num[level][contour];
  if (n == 0) return 0.0;
  const double phi = direction.phi();
  const double theta = direction.theta();

  Point mean;
  for (int i = 0; i < n; ++i) mean += point(level, contour, i);
  mean = mean / n;

  // Turn the contour so that `direction` points along +z.
  double alpha = -kPi - phi;
  if (alpha < 0.0) alpha += 2.0 * kPi;
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  const double ct = std::cos(theta), st = std::sin(theta);
  std::vector<Point> q(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Point p = point(level, contour, i) - mean;
    p = Point(p.x * ca - p.y * sa, p.x * sa + p.y * ca, p.z);
    p = Point(p.x * ct + p.z * st, p.y, -p.x * st + p.z * ct);
    q[i] = unitOrSame(p);
  }

  // Where the closed contour crosses the plane x = 0, in traversal order.
  std::vector<double> crossings;
  for (int i = 1; i <= n; ++i) {
    const Point& a = q[i - 1];
    const Point& b = q[i % n];
    if (a.x >= 0.0 && b.x < 0.0)
      crossings.push_back(a.y + (b.y - a.y) * a.x / (a.x - b.x));
    else if (a.x < 0.0 && b.x >= 0.0)
      crossings.push_back(b.y + (a.y - b.y) * b.x / (b.x - a.x));
  }
  // Fewer than two crossings give no centre between them: the mean stays it.
  const size_t k = crossings.size();
  Point centre;
  if (k == 2 || k == 3)
    centre = Point(0.0, (crossings[0] + crossings[1]) / 2.0, 0.0);
  else if (k > 3)
    centre = Point(0.0, (crossings[k / 2 - 1] + crossings[k / 2]) / 2.0, 0.0);
  for (Point& p : q) p = unitOrSame(p - centre);

  double turns = 0.0;
  for (int i = 0; i < n; ++i) {
    double delta = q[(i + 1) % n].phi() - q[i].phi();
    if (delta > kPi)
      delta -= 2.0 * kPi;
    else if (delta < -kPi)
      delta += 2.0 * kPi;
    turns += delta;
  }
  return turns / (2.0 * kPi);
}

double ucfmesh::find_vol_max(const floatArray3D& volume, const Grid3D& grid) const {
  const int n = curvePointCount(*this);
  if (n == 0) return 0.0;
  requireVolumeCoversGrid(volume, grid, "find_vol_max");
  bool found = false;
  double best = 0.0;
  for (int i = 0; i < n; ++i) {
    const double v = sampleAt(*this, i, volume, grid);
    if (std::isnan(v)) continue;
    if (!found || v > best) best = v;
    found = true;
  }
  return best;
}

double ucfmesh::line_integral(const floatArray3D& volume, const Grid3D& grid, double a,
                              double power) const {
  const int n = curvePointCount(*this);
  if (n < 2) return 0.0;
  requireVolumeCoversGrid(volume, grid, "line_integral");
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double term =
        sampleAt(*this, i, volume, grid) * std::pow(1.0 + a * i / (n - 1), power) / (n - 1);
    // A NaN voxel, or a negative base under a fractional power, adds nothing.
    if (std::isnan(term)) continue;
    sum += term;
  }
  return sum;
}

void ucfmesh::transform_ucf(Point scale, Point shift) {
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c)
      for (int i = 0; i < point_num[l][c]; ++i) {
        float& x = x_data[l][c][i];
        float& y = y_data[l][c][i];
        float& z = z_data[l][c][i];
        x = static_cast<float>(x * scale.x + shift.x);
        y = static_cast<float>(y * scale.y + shift.y);
        z = static_cast<float>(z * scale.z + shift.z);
      }
}

}  // namespace Tessary

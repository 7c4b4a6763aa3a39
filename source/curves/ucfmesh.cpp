/*
 * Keeps a stack of levels, each holding contours, as nested arrays of point counts and x, y and z
 * coordinates, with an optional array of values per point that is either borrowed or owned. The
 * values form one flat run in level, then contour, then point order, so point_num decides where a
 * contour's values begin. Replacing a contour changes its own count but not total_points, so
 * recountPoints has to follow before the total is used again.
 */
#include "curves/ucfmesh.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/RunEnd.h"

namespace Tessary {

ucfmesh::ucfmesh(ucfmesh&& other)
    : Solid(),
      total_points(other.total_points),
      bw(other.bw),
      levels(other.levels),
      max_x(other.max_x),
      max_y(other.max_y),
      max_z(other.max_z),
      min_x(other.min_x),
      min_y(other.min_y),
      min_z(other.min_z),
      point_num(std::move(other.point_num)),
      contour_num(std::move(other.contour_num)),
      x_data(std::move(other.x_data)),
      y_data(std::move(other.y_data)),
      z_data(std::move(other.z_data)),
      xrange(std::move(other.xrange)),
      yrange(std::move(other.yrange)),
      zrange(std::move(other.zrange)),
      width(other.width),
      height(other.height),
      has_attribute(other.has_attribute),
      owns_attribute(other.owns_attribute),
      attribute(other.attribute) {
  // The mesh elements cannot follow: their trees belong to the other object.
  if (other.numVertices() != 0 || other.numEdges() != 0 || other.numFaces() != 0)
    throw std::logic_error("ucfmesh: a curve set that holds a mesh cannot be moved");
  // Owned values travel with their vector, and attribute is pointed at the new owner's buffer. A
  // borrowed pointer was already copied above, and its storage stays with the lender.
  if (other.owns_attribute && other.attribute == other.ownedAttribute_.data()) {
    ownedAttribute_ = std::move(other.ownedAttribute_);
    attribute = ownedAttribute_.data();
  }
  // levels must drop to 0 together with the emptied arrays, because the loops over levels index
  // point_num and contour_num without further checks.
  other.clearCurves();
  other.has_attribute = false;
  other.owns_attribute = false;
  other.attribute = nullptr;
}

void ucfmesh::clearCurves() {
  total_points = 0;
  levels = 0;
  point_num.clear();
  contour_num.clear();
  x_data.clear();
  y_data.clear();
  z_data.clear();
}

void ucfmesh::take_attribute(std::vector<float> values) {
  ownedAttribute_ = std::move(values);
  attribute = ownedAttribute_.data();
  has_attribute = true;
  owns_attribute = true;
}

// Sums the points of the earlier levels, then of the earlier contours in this level. With
// point_num {{3, 4}, {5}}, level 1 contour 0 starts at 3 + 4 = 7. The indices are not checked
// here; attributeOf does that first.
size_t ucfmesh::contourOffset(int level, int contour) const {
  size_t offset = 0;
  for (int l = 0; l < level; ++l)
    for (int c = 0; c < contour_num[l]; ++c) offset += static_cast<size_t>(point_num[l][c]);
  for (int c = 0; c < contour; ++c) offset += static_cast<size_t>(point_num[level][c]);
  return offset;
}

const float* ucfmesh::attributeOf(int level, int contour) const {
  checkContour(level, contour, "attributeOf");
  if (!has_attribute || attribute == nullptr) return nullptr;
  return attribute + contourOffset(level, contour);
}

std::vector<float> ucfmesh::attributeValues() const {
  if (!has_attribute || attribute == nullptr) return {};
  return std::vector<float>(attribute, attribute + (total_points > 0 ? total_points : 0));
}

// Returns the first level that is not a single contour as long as level 0's first one, with its
// point total in count. Rings of 10, 10 and 12 points give 2 and count 12. If the levels agree, it
// returns -1 and the common length, which is 0 for an empty set.
int ucfmesh::firstUnevenLevel(int& count) const {
  const int ring = (levels > 0 && contour_num[0] > 0) ? point_num[0][0] : 0;
  for (int l = 0; l < levels; ++l) {
    long long points = 0;
    for (int c = 0; c < contour_num[l]; ++c) points += point_num[l][c];
    if (contour_num[l] != 1 || points != ring) {
      count = static_cast<int>(points);
      return l;
    }
  }
  count = ring;
  return -1;
}

void ucfmesh::requireEvenLevels(const char* path) const {
  int count = 0;
  const int l = firstUnevenLevel(count);
  if (l < 0) return;
  const int ring = contour_num[0] > 0 ? point_num[0][0] : 0;
  if (contour_num[l] != 1)
    Tessary::refuseInput(
        "curve file %s is not a set of rings of equal length: level %i holds %i contours "
        "where one is needed\n",
        path, l, contour_num[l]);
  Tessary::refuseInput(
      "curve file %s is not a set of rings of equal length: level %i holds %i points where "
      "level 0 holds %i\n",
      path, l, count, ring);
}

void ucfmesh::checkContour(int level, int contour, const char* who) const {
  if (level < 0 || level >= levels || contour < 0 || contour >= contour_num[level])
    throw std::out_of_range(std::string(who) + ": no contour " + std::to_string(contour) +
                            " in level " + std::to_string(level));
}

// The length of xs becomes the contour's point count, so ys and zs must be equally long.
void ucfmesh::replaceContour(int level, int contour, std::vector<float>&& xs,
                             std::vector<float>&& ys, std::vector<float>&& zs) {
  point_num[level][contour] = static_cast<int>(xs.size());
  x_data[level][contour] = std::move(xs);
  y_data[level][contour] = std::move(ys);
  z_data[level][contour] = std::move(zs);
}

void ucfmesh::recountPoints() {
  long long total = 0;
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c) total += point_num[l][c];
  total_points = static_cast<int>(total);
}

}  // namespace Tessary

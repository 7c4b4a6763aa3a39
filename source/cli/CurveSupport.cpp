/*
 * Checks curve sets and GOF maps that a command has read, so that bad input ends in a message
 * naming the file. The checks rely on refuseInput not returning, since later lines index arrays
 * that earlier lines have bounded. requireSameShape words its refusal from firstLevelDifference,
 * where an empty string means the shapes agree.
 */
#include "cli/CurveSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/CommandSupport.h"
#include "core/RunEnd.h"

namespace gyrant {

using Tessary::refuseInput;
using Tessary::ucfmesh;

void requireContour(const ucfmesh& set, int level, int contour, const char* path) {
  // Told apart because the message below would give the range as "0 to -1" for a set with no
  // levels.
  if ((level < 0 || level >= set.levels) && set.levels < 1)
    Tessary::refuseInput("curve file %s has no level %i: it holds none\n", path, level);
  if (level < 0 || level >= set.levels)
    Tessary::refuseInput("curve file %s has no level %i: its levels are 0 to %d\n", path, level,
                         set.levels - 1);
  // Must follow the level tests, as contour_num is indexed by level.
  if (contour < 0 || contour >= set.contour_num[level])
    Tessary::refuseInput("curve file %s has no contour %i in level %i\n", path, contour, level);
}

std::string firstLevelDifference(const ucfmesh& other, const ucfmesh& shape,
                                 const char* shapePath) {
  const int levels = std::max(other.levels, shape.levels);
  for (int l = 0; l < levels; ++l) {
    const auto pointsOf = [l](const ucfmesh& set) {
      long long n = 0;
      if (l < set.levels)
        for (int c = 0; c < set.contour_num[l]; ++c) n += set.point_num[l][c];
      return n;
    };
    const auto contoursOf = [l](const ucfmesh& set) {
      return l < set.levels ? set.contour_num[l] : 0;
    };
    bool same = contoursOf(other) == contoursOf(shape);
    // A level past a set's end counts 0 contours, so equal counts also keep this loop within both
    // sets. Contours are compared in order: 10 and 12 points against 12 and 10 differ, though both
    // total 22.
    for (int c = 0; same && c < contoursOf(shape); ++c)
      same = other.point_num[l][c] == shape.point_num[l][c];
    if (!same)
      return formatString("at level %i: %lld points in %i contours where %s has %lld in %i", l,
                          pointsOf(other), contoursOf(other), shapePath, pointsOf(shape),
                          contoursOf(shape));
  }
  return std::string();
}

void requireSameShape(const ucfmesh& other, const char* otherPath, const ucfmesh& shape,
                      const char* shapePath) {
  const std::string difference = firstLevelDifference(other, shape, shapePath);
  if (!difference.empty())
    Tessary::refuseInput("curve file %s differs from %s %s\n", otherPath, shapePath,
                         difference.c_str());
}

void requireGofMap(const std::vector<float>& gof, const char* path) {
  for (std::size_t i = 0; i < gof.size(); ++i) {
    const float g = gof[i];
    // NaN would fail the range test too; it is caught first to get its own message. Vertices are
    // told from 1.
    if (std::isnan(g))
      Tessary::refuseInput("GOF file %s: the value of vertex %zu is not a number\n", path, i + 1);
    if (!(g >= 0.0f && g <= 1.0f))
      Tessary::refuseInput("GOF file %s: the value of vertex %zu, %g, lies outside [0, 1]\n", path,
                           i + 1, static_cast<double>(g));
  }
  // One differing vertex is enough to pass, and a map of a single vertex is let through.
  if (gof.size() > 1 &&
      std::all_of(gof.begin(), gof.end(), [&gof](float g) { return g == gof[0]; }))
    Tessary::refuseInput(
        "GOF file %s holds %g at every vertex: it places no vertex along the curve\n", path,
        static_cast<double>(gof[0]));
}

void noteAttributesNotCarried(const ucfmesh& set, const char* input, const char* output) {
  if (set.has_attribute)
    std::fprintf(stderr, "the attributes of %s are not carried to %s\n", input, output);
}

}  // namespace gyrant

#include "cli/CurveSupport.h"

#include <cstdio>

#include "core/RunEnd.h"

namespace gyrant {

using Tessary::failRun;
using Tessary::ucfmesh;

void requireContour(const ucfmesh& set, int level, int contour, const char* path) {
  if (level < 0 || level >= set.levels || contour < 0 || contour >= set.contour_num[level])
    failRun(1, stdout, "curve file %s has no contour %i in level %i\n", path, contour, level);
}

void requireCovers(const ucfmesh& other, const char* otherPath, const ucfmesh& shape,
                   const char* shapePath) {
  for (int l = 0; l < shape.levels; ++l)
    for (int c = 0; c < shape.contour_num[l]; ++c) {
      const int n = shape.point_num[l][c];
      if (n <= 0) continue;
      if (l >= other.levels || c >= other.contour_num[l] || other.point_num[l][c] < n)
        failRun(1, stdout, "curve file %s has fewer points than %s in contour %i of level %i\n",
                otherPath, shapePath, c, l);
    }
}

}  // namespace gyrant

/*
 * Colours each vertex by its value and writes the colour into the vertex's string. Values and mask
 * entries are matched to vertices by their place in the tree's walk, so both must be in that
 * order. Range and cutoffs are settled first, then each value is scaled to a signed fraction for
 * hot_cold, and the mask colour is applied last.
 */
#include "mesh/HotColdColours.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/ArrayFiles.h"
#include "core/ColorMap.h"
#include "core/MeasureText.h"

namespace Tessary {

void replaceColour(Vertex* v, const Point& c) {
  if (std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z)) return;
  const char* const format = "rgb=(%lf %lf %lf)";
  // The first call only measures, so the string gets its exact length. Assigning it replaces all
  // that the vertex's string held.
  std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, c.x, c.y, c.z)),
                   '\0');
  std::snprintf(text.data(), text.size() + 1, format, c.x, c.y, c.z);
  v->string = text;
}

void colorHotCold(Solid& mesh, const std::vector<float>& values, const HotColdSettings& settings) {
  double lo = settings.lo, hi = settings.hi;
  if (!settings.rangeGiven) finiteValueRange(values, lo, hi);
  double tn = 0.1 * lo;
  double tp = 0.1 * hi;
  if (settings.cutoffsGiven) {
    tn = settings.negativeCutoff;
    tp = settings.positiveCutoff;
  }
  std::printf("min, max = %s %s\n", measureText(lo).c_str(), measureText(hi).c_str());
  std::printf("pos cutoff, neg cutoff:  %s %s\n", measureText(tp).c_str(), measureText(tn).c_str());

  const Point& background = settings.background;
  std::vector<float> mask(static_cast<std::size_t>(mesh.numVertices()), 0.0f);
  if (settings.maskPath != nullptr) mask = readRawValues(settings.maskPath, mask.size());

  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i) {
    const double v = values[i];
    // Skipped before the mask is looked at, so such a vertex keeps its old string even where it is
    // masked.
    if (std::isnan(v)) continue;
    Point colour;
    if (settings.fullRange) {
      double t = 0;
      if (v > 0) {
        // Counts from the cutoff: with hi 10 and tp 1, 5.5 gives 0.5. On the negative side, lo -10
        // and tn -1 turn -5.5 into -0.5. Values inside the cutoffs are clamped to 0.
        t = (v - tp) / (hi - tp);
        if (t < 0) t = 0;
      } else if (v < 0) {
        t = (tn - v) / (lo - tn);
        if (t > 0) t = 0;
      }
      colour = hot_cold(t, 1e-20, -1e-20, background.x, background.y, background.z);
    } else if (v >= tn && v <= tp) {
      // Between the thresholds: the background, as the full range gives it.
      colour = background;
    } else {
      double p = 0;
      if (v > 0)
        p = v / hi;
      else if (v < 0)
        p = -v / lo;
      colour = hot_cold(p, tp / hi, -tn / lo, background.x, background.y, background.z);
    }
    // Blending averages only colours that differ from the background; a background vertex takes
    // the mask colour whole.
    if (mask[i] > 0) {
      const bool isBackground =
          colour.x == background.x && colour.y == background.y && colour.z == background.z;
      if (!settings.blendMask || isBackground)
        colour = settings.maskColour;
      else
        colour = (colour + settings.maskColour) * 0.5;
    }
    replaceColour(it.value(), colour);
  }
}

}  // namespace Tessary

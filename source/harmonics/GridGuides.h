#ifndef GYRANT_SOURCE_HARMONICS_GRIDGUIDES_H
#define GYRANT_SOURCE_HARMONICS_GRIDGUIDES_H

// The colours that the shapes written on the regular sphere carry to show
// its orientation.

namespace Tessary {

enum class Guide { Blue, Red, Magenta, Black, Yellow, None };

// Meridians at longitudes 0, pi, pi/2 and 3pi/2 and the ring just south of
// the equator show the sphere's orientation; D is a sample of the transform
// grid (gridSampleOfVertex).
inline Guide guideOf(int D, int bw) {
  const int c = D % (2 * bw);
  if (c == 0) return Guide::Blue;
  if (c == bw) return Guide::Red;
  if (c == bw / 2) return Guide::Magenta;
  if (c == (3 * bw) / 2) return Guide::Black;
  if (D - c == 2 * bw * bw) return Guide::Yellow;
  return Guide::None;
}

inline const char* guideString(Guide g) {
  switch (g) {
    case Guide::Blue: return "rgb=(0 0 1)";
    case Guide::Red: return "rgb=(1 0 0)";
    case Guide::Magenta: return "rgb=(1 0 1)";
    case Guide::Black: return "rgb=(0 0 0)";
    case Guide::Yellow: return "rgb=(1 1 0)";
    case Guide::None: break;
  }
  return "rgb=(0.5 0.5 0.5)";
}

}  // namespace Tessary

#endif

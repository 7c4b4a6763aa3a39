#ifndef GYRANT_CORE_MEASURETEXT_H
#define GYRANT_CORE_MEASURETEXT_H

// The text of a printed measure (an area, a volume, a length, a ratio), so
// that it keeps its digits in any unit. "%lf" shows six decimals, which is
// six significant digits or more from 0.1 up; a smaller value (a surface in
// metres has an area of 1e-3 and a volume of 1e-6) would keep fewer, down to
// none, and is written instead with the shortest digits that read back as
// the same double, as "%lf" reads it: 0.0008962602 or 1.798456e-06. Zero,
// values from 0.1 up and values that are not finite keep the "%lf" text.
//
//   std::printf("area = %s\n", measureText(mesh.surfaceArea()).c_str());

#include <string>

namespace Tessary {

std::string measureText(double value);

}  // namespace Tessary

#endif

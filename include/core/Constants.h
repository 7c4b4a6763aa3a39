#ifndef GYRANT_CORE_CONSTANTS_H
#define GYRANT_CORE_CONSTANTS_H

// Mathematical constants shared by every area (M_PI is not standard C++).
namespace Tessary {

constexpr double kPi = 3.14159265358979323846;

}  // namespace Tessary

#endif

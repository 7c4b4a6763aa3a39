#ifndef GYRANT_TESTS_SUPPORT_INTEGERBYTES_H
#define GYRANT_TESTS_SUPPORT_INTEGERBYTES_H

// Integer arrays as numpy writes them with astype('<i4'), ('>i2'), ('<i8')
// ... and tofile: each value in `bytes` bytes, little- or big-endian.

#include <string>
#include <vector>

namespace testsupport {

inline std::string integerBytes(const std::vector<long long>& values, int bytes, bool big) {
  std::string b;
  for (const long long v : values)
    for (int i = 0; i < bytes; ++i)
      b += static_cast<char>(static_cast<unsigned long long>(v) >> (8 * (big ? bytes - 1 - i : i)));
  return b;
}

}  // namespace testsupport

#endif

#ifndef GYRANT_CORE_MEMORYBUDGET_H
#define GYRANT_CORE_MEMORYBUDGET_H

// Arguments that scale memory (a bandwidth, a subdivision) are checked
// against an estimate of what they need before anything is allocated, so
// that a mistyped number is refused at once rather than after minutes of
// swapping or an out-of-memory kill.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace Tessary {

// Bytes a built mesh takes per vertex (its vertices, edges, faces and
// halfedges with their tree nodes): about 1000 measured on regular spheres
// of 0.26 and 1 million vertices, rounded down so that an estimate never
// refuses a run that fits.
constexpr double kMeshBytesPerVertex = 900.0;

// Bytes a curve set takes per point: its three float coordinates (measured:
// about 12 on a resampled curve of 16 million points).
constexpr double kCurveBytesPerPoint = 12.0;

// The machine's physical memory in bytes; 0 when it cannot be told. (Inline,
// with memoryText, so that core/InputFile.h stays a header of its own.)
inline std::uint64_t physicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

// "12.3 GB"-style text of a byte count.
inline std::string memoryText(double bytes) {
  static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
  int unit = 0;
  while (bytes >= 1024.0 && unit < 5) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

// The rule of requireMemory, in words: "%s would need about %s of memory;
// this machine has %s" when `bytes` exceeds the physical memory, else empty.
// (Inline, so that the stand-alone programs keep the same rule.)
inline std::string memoryShortfall(double bytes, const std::string& what) {
  const std::uint64_t physical = physicalMemory();
  if (physical == 0 || !(bytes > static_cast<double>(physical))) return "";
  return what + " would need about " + memoryText(bytes) + " of memory; this machine has " +
         memoryText(static_cast<double>(physical));
}

// When `bytes` exceeds the physical memory: "%s would need about %s of
// memory; this machine has %s\n" on standard error and status 1. `what`
// names the argument ("bandwidth 16383").
void requireMemory(double bytes, const std::string& what);

}  // namespace Tessary

#endif

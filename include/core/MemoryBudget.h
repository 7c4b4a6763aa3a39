#ifndef GYRANT_CORE_MEMORYBUDGET_H
#define GYRANT_CORE_MEMORYBUDGET_H

// Arguments that scale memory (a bandwidth, a subdivision) are checked
// against an estimate of what they need before anything is allocated, so
// that a mistyped number is refused at once rather than after minutes of
// swapping or an out-of-memory kill.

#include <cstdint>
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

// The machine's physical memory in bytes; 0 when it cannot be told.
std::uint64_t physicalMemory();

// "12.3 GB"-style text of a byte count.
std::string memoryText(double bytes);

// When `bytes` exceeds the physical memory: "%s would need about %s of
// memory; this machine has %s\n" on standard output and status 1. `what`
// names the argument ("bandwidth 16383").
void requireMemory(double bytes, const std::string& what);

}  // namespace Tessary

#endif

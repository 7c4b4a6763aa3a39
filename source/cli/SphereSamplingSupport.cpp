#include "cli/SphereSamplingSupport.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/InputFile.h"
#include "core/MessageText.h"
#include "core/RunEnd.h"

namespace gyrant {

using Tessary::failRun;

void checkGridEntries(int count, int bw, const char* path) {
  if (count > gridEntries(bw))
    failRun(1, stdout, "%s holds %d vertices, more than the %d entries of bandwidth %d\n", path,
            count, gridEntries(bw), bw);
}

void requireSphereMap(Tessary::Solid& map, const char* path, SphereMapUse use) {
  const Tessary::SphereMapCheck check = Tessary::readAsUnitSphereMap(map, use);
  if (!check.accepted()) failRun(1, stdout, "%s", check.refusal(path).c_str());
}

void requireOutwardSurface(Tessary::Solid& surface, const char* path) {
  if (Tessary::signedVolume(surface) < 0.0)
    failRun(1, stdout, "%s", Tessary::facingInwardRefusal(path).c_str());
}

void refuseUnlocated(int count, const char* path) {
  if (count > 0) failRun(1, stdout, "%s", Tessary::unlocatedRefusal(path, count).c_str());
}

namespace {

// The number of float32 values in the file at `path`; a file that cannot be
// opened ends the run as every array reader does.
long long floatCount(const char* path) {
  std::FILE* file = Tessary::openInputFile(path, "rb");
  if (file == nullptr) failRun(1, stdout, "can't open file %s\n", path);
  struct stat st {};
  const bool sized = fstat(fileno(file), &st) == 0;
  std::fclose(file);
  if (!sized) failRun(1, stdout, "can't read %s\n", path);
  return static_cast<long long>(st.st_size) / 4;
}

void requireGridArray(const char* path, int bw, int perVertex, bool closed) {
  const long long grid = 4LL * bw * bw;
  const long long needed = perVertex * (closed ? grid + 2 : grid);
  const long long held = floatCount(path);
  if (held >= needed) return;
  using Tessary::groupedDigits;
  const std::string counts = std::string(path) + " holds " + groupedDigits(held) + " values, " +
                             groupedDigits(needed) + " needed at bandwidth " + std::to_string(bw);
  // The open grid's values (4 bw^2 a vertex) miss the two poles.
  if (closed && held == perVertex * grid)
    failRun(1, stdout, "%s: sample onto the closed sphere (`-close_spherical_shape`)\n",
            counts.c_str());
  failRun(1, stdout, "%s\n", counts.c_str());
}

}  // namespace

void requireClosedGridArray(const char* path, int bw, int perVertex) {
  requireGridArray(path, bw, perVertex, true);
}

void requireOpenGridArray(const char* path, int bw, int perVertex) {
  requireGridArray(path, bw, perVertex, false);
}

}  // namespace gyrant

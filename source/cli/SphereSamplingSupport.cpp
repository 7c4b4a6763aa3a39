/*
 * Checks the files handed to commands that sample over a spherical map, and ends the run through
 * refuseInput when one does not fit. The array checks share one path: fileBytes opens the file,
 * judges its format and returns its size, and the caller compares that size with the count its
 * bandwidth needs. Only the held-area check warns and lets the run go on.
 */
#include "cli/SphereSamplingSupport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/ArrayFiles.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/MessageText.h"
#include "core/RawFormat.h"
#include "core/RunEnd.h"
#include "spheremap/HeldArea.h"

namespace gyrant {

using Tessary::refuseInput;

// Only an excess is refused: a mesh with fewer vertices than the grid has entries passes.
void checkGridEntries(int count, int bw, const char* path) {
  if (count > gridEntries(bw))
    Tessary::refuseInput("%s holds %d vertices, more than the %d entries of bandwidth %d\n", path,
                         count, gridEntries(bw), bw);
}

void requireSphereMap(Tessary::Solid& map, const char* path, SphereMapUse use) {
  const Tessary::SphereMapCheck check = Tessary::readAsUnitSphereMap(map, use);
  if (!check.accepted()) Tessary::refuseInput("%s", check.refusal(path).c_str());
}

// Only a strictly negative volume is refused, so a surface of volume zero passes this check.
void requireOutwardSurface(Tessary::Solid& surface, const char* path) {
  if (Tessary::signedVolume(surface) < 0.0)
    Tessary::refuseInput("%s", Tessary::facingInwardRefusal(path).c_str());
}

void refuseUnlocated(int count, const char* path) {
  if (count > 0) Tessary::refuseInput("%s", Tessary::unlocatedRefusal(path, count).c_str());
}

void tellHeldArea(double sampledArea, double surfaceArea, const char* surfacePath,
                  const std::string& holder) {
  const double share = Tessary::heldAreaShare(sampledArea, surfaceArea);
  // Written as a negated comparison so that a share that is not a number also returns without a
  // warning.
  if (!(share < Tessary::kHeldAreaWarning)) return;
  Tessary::tellInputProblem(
      "%s holds %.1f %% of the area of %s: its map squeezes parts of the surface between the "
      "grid's points (sample shape measures through -spheremap)\n",
      holder.c_str(), 100.0 * share, surfacePath);
}

namespace {

// The bytes of the file at `path`; a file that cannot be opened ends the
// run as every array reader does. A file of 64-bit floats holding `needed`
// values is left to the count's message, which names both counts.
unsigned long long fileBytes(const char* path, unsigned long long needed) {
  std::FILE* file = Tessary::openInputFile(path, "rb");
  if (file == nullptr)
    Tessary::refuseInput("can't open file %s\n", Tessary::openCause(path, errno).c_str());
  struct stat st {};
  const bool sized = fstat(fileno(file), &st) == 0;
  // With 18 values needed, floats take 72 bytes; a file of 144 bytes is taken as 64-bit values.
  const bool doubled = sized && static_cast<unsigned long long>(st.st_size) == 8 * needed;
  const std::string format = Tessary::rawFormatProblem(
      file, path, Tessary::kRawArrayText,
      doubled ? Tessary::RawValues::FloatsTwiceLong : Tessary::RawValues::Floats);
  // Closed before the refusals below, which do not return.
  std::fclose(file);
  if (!sized) Tessary::refuseInput("can't read %s\n", path);
  // An empty file skips the format message and returns 0, so the caller's count message reports
  // it.
  if (st.st_size > 0 && !format.empty()) Tessary::refuseInput("%s\n", format.c_str());
  return static_cast<unsigned long long>(st.st_size);
}

}  // namespace

void requireClosedGridArray(const char* path, int bw, int perVertex) {
  const unsigned long long grid = 4ULL * bw * bw;
  // At bandwidth 64 the grid has 16384 points; with two poles and three values per vertex, 49158
  // floats are needed. The unsigned long long factor keeps the product out of int arithmetic.
  const unsigned long long needed = perVertex * (grid + 2);
  const unsigned long long bytes = fileBytes(path, needed);
  using Tessary::groupedDigits;
  std::string problem = rawCountProblem(
      path, bytes, {needed},
      groupedDigits(static_cast<long long>(needed)) + " needed at bandwidth " + std::to_string(bw));
  if (problem.empty()) return;
  // The open grid's values (4 bw^2 a vertex) miss the two poles.
  if (bytes / 4 == perVertex * grid)
    problem += ": sample onto the closed sphere (`-close_spherical_shape`)";
  Tessary::refuseInput("%s\n", problem.c_str());
}

std::size_t requireOpenGridArray(const char* path, int bw) {
  const unsigned long long grid = 4ULL * bw * bw;
  const unsigned long long bytes = fileBytes(path, grid);
  using Tessary::groupedDigits;
  // The pole values a closed array adds after the grid are not read.
  const std::string problem =
      rawCountProblem(path, bytes, {grid, grid + 2},
                      groupedDigits(static_cast<long long>(grid)) + " (or " +
                          groupedDigits(static_cast<long long>(grid + 2)) +
                          " with the poles) needed at bandwidth " + std::to_string(bw));
  if (!problem.empty()) Tessary::refuseInput("%s\n", problem.c_str());
  // At bandwidth 64 this is 16384 or 16386, which tells the caller whether pole values follow the
  // grid.
  return static_cast<std::size_t>(bytes / 4);
}

}  // namespace gyrant

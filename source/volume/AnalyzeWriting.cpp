/*
 * Writes float volumes to disk as raw voxel images, each with a separate 348-byte Analyze header.
 * An image writer opens the file, picks an inclusive index box (the whole volume, the whole grid
 * or either one inset by pads) and a row converter for the stored type, and passes both to
 * writeVoxels or writeVoxelsOrAbandon. Those convert slab by slab through transfer::volumeToFile,
 * so no full converted copy is held in memory. The header follows once the image has been written,
 * built from a blank record that the small setters fill in. Image and header share no state, so
 * the sizes a header maker computes must match the box its writer used.
 */
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "LaneRange.h"
#include "VoxelTransfer.h"
#include "core/ColorMap.h"
#include "core/Contract.h"
#include "core/FileMessages.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "volume/AnalyzeHeader.h"
#include "volume/FileIO_3D.h"
#include "volume/VoxelOperations.h"

namespace Tessary {

namespace {

using transfer::Box;

// Callers use the returned handle without testing it, so they rely on refuseInput not returning.
// errno is read straight after the failed open, before another call can overwrite it.
std::FILE* openImageForWriting(const std::string& path) {
  std::FILE* file = openOutput(path, "wb");
  if (file == nullptr) refuseInput("Error opening  %s!!!\n", openCause(path, errno).c_str());
  return file;
}

void typeLine(const char* label, int bytes) {
  std::printf("%s%d byte ( %d bit ) data.\n", label, bytes, 8 * bytes);
}

// A row converter (see transfer::volumeToFile) applying `convert` to each value.
template <typename Convert>
struct EachValue {
  Convert convert;
  template <typename T>
  void operator()(const float* in, T* out, long n) const {
    // The result of convert is converted implicitly to T on assignment, so a converter should
    // already return the stored type if wrapping or holding at a limit matters.
    for (long i = 0; i < n; ++i) out[i] = convert(in[i]);
  }
};

// Deduces the converter's type, which lets callers pass a lambda whose type cannot be named.
template <typename Convert>
EachValue<Convert> eachValue(Convert convert) {
  return {convert};
}

// Converts the box to T in file order, slab of z planes by slab through one
// small buffer, writes it and closes the file, adding the values to `seen`
// when one is given. `convertRow` converts runs of values (see
// transfer::volumeToFile). False when a write did not reach the disk; the
// file is then abandoned.
template <typename T, typename ConvertRow>
bool writeVoxelsOrAbandon(std::FILE* file, const floatArray3D& v, const Box& box,
                          ConvertRow convertRow, ExtremeLanes* seen = nullptr) {
  // The first factor is widened before the multiplication, so the product is formed in size_t.
  const std::size_t plane = static_cast<std::size_t>(box.size(0)) * box.size(1);
  bool written = true;
  // With no voxels nothing is written and the file is closed empty. The test also keeps a zero
  // plane out of the division below.
  if (plane > 0 && box.size(2) > 0) {
    // As many whole planes as fit in kSlabValues, but at least one, even when a single plane is
    // larger than that. Were the limit 65536, planes of 256 x 128 = 32768 values would go two at a
    // time.
    const long slab =
        std::max(1L, std::min(box.size(2), transfer::kSlabValues / static_cast<long>(plane)));
    // Not zeroed: each slab is filled before it is written.
    const std::unique_ptr<T[]> values(new T[plane * static_cast<std::size_t>(slab)]);
    // A failed write ends the loop, so later slabs are not converted for a file that will be
    // abandoned.
    for (long z0 = 0; z0 < box.size(2) && written; z0 += slab) {
      Box part = box;
      part.lo[2] = box.lo[2] + z0;
      // The upper bounds are inclusive, hence the minus one, and the last slab may be shorter. For
      // z from 0 to 4 with slabs of 2 the parts are 0-1, 2-3 and 4-4.
      part.hi[2] = std::min(box.hi[2], part.lo[2] + slab - 1);
      transfer::volumeToFile(v, part, values.get(), convertRow, seen);
      // The count is that of this part rather than the buffer's capacity, so a short last slab
      // does not write stale values from the one before.
      written = std::fwrite(values.get(), sizeof(T), part.count(), file) == part.count();
    }
  }
  // The handle is given up exactly once: abandoned here after a failed write, or closed below,
  // where the short circuit skips closeOutput. The result of closing matters because buffered data
  // may fail to reach the disk only then.
  if (!written) abandonOutput(file);
  return written && closeOutput(file);
}

// The same, a failure ending the run.
template <typename T, typename ConvertRow>
void writeVoxels(std::FILE* file, const std::string& path, const floatArray3D& v, const Box& box,
                 ConvertRow convertRow) {
  if (!writeVoxelsOrAbandon<T>(file, v, box, convertRow)) Tessary::outputFailed(path.c_str());
}

std::FILE* createHeader(const std::string& path) {
  std::FILE* file = openOutput(path, "wb");
  if (file == nullptr) refuseInput("unable to create: %s\n", path.c_str());
  return file;
}

// Writes the 348 bytes in one piece and closes the file.
void writeHeader(std::FILE* file, const std::string& path, const dsr& h) {
  // Has to stay an array, since sizeof supplies both the length written and the length compared.
  unsigned char bytes[kAnalyzeHeaderSize];
  encodeHeader(h, bytes);
  const bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
  if (!written) abandonOutput(file);
  // After an abandoned write the short circuit keeps closeOutput from being called on the same
  // handle.
  if (!written || !closeOutput(file)) refuseInput("unable to create: %s\n", path.c_str());
}

void writeHeaderFile(const std::string& path, const dsr& h) {
  writeHeader(createHeader(path), path, h);
}

// Tells whether each index of the box lies inside the volume, which the writers check before
// values are read. An empty box passes whatever its bounds, and even without data, because nothing
// will be read for it.
bool covers(const floatArray3D& v, const Box& box) {
  if (box.count() == 0) return true;
  for (int a = 0; a < 3; ++a)
    if (box.lo[a] < v.lower[a] || box.hi[a] > v.upper[a]) return false;
  return v.data != nullptr;
}

// Grid voxels inset by the grid's pads (element indices from 0).
Box gridBox(const Grid3D& g) {
  // With m = 10 and xPad = 2 the x range is 2 to 7, which is 6 voxels or m - 2 * xPad, the size
  // the matching headers record. Indices count from 0 here, whereas volumeBox starts from the
  // volume's own lower bounds.
  return {{g.xPad, g.yPad, g.zPad}, {g.m - g.xPad - 1, g.n - g.yPad - 1, g.p - g.zPad - 1}};
}

// The volume's own index ranges inset by the given pads.
Box volumeBox(const floatArray3D& v, long xPad, long yPad, long zPad) {
  // With lower = 1, upper = 10 and a pad of 2 the range is 3 to 8.
  return {{v.lower[0] + xPad, v.lower[1] + yPad, v.lower[2] + zPad},
          {v.upper[0] - xPad, v.upper[1] - yPad, v.upper[2] - zPad}};
}

// Truncation toward zero to a 32-bit integer; values beyond its range are
// held at its ends and NaN gives 0, where the conversion would be undefined.
std::int32_t truncateToInt32(float v) {
  // NaN fails both comparisons below and would otherwise reach the cast.
  if (std::isnan(v)) return 0;
  // The limit is 2 to the 31st because INT32_MAX has no exact float. The next float below it,
  // 2147483520, still converts normally.
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// Low 16 bits of the truncated value (-1 becomes 65535), as stored by the
// unsigned writers.
std::uint16_t wrapToUint16(float v) { return static_cast<std::uint16_t>(truncateToInt32(v)); }

// Truncated and held within the signed 16-bit range; `clipped` counts the
// values held (NaN among them).
struct SaturateToInt16 {
  // Points to a counter owned by the caller, which must outlive the writing. The converters are
  // passed by value, so a plain member would count in a copy and the total would be lost.
  long* clipped;
  // trunc(v) > 32767 exactly when v >= 32768, and < -32768 exactly when
  // v <= -32769; between them the conversion itself truncates.
  std::int16_t operator()(float v) const {
    // 32767.9 passes this test and is stored as 32767 without being counted, while 32768.0 is
    // counted.
    if (v >= 32768.0f) {
      ++*clipped;
      return 32767;
    }
    if (v <= -32769.0f) {
      ++*clipped;
      return -32768;
    }
    // Needs its own test, since NaN compares false with both limits and would reach the cast.
    if (std::isnan(v)) {
      ++*clipped;
      return 0;
    }
    return static_cast<std::int16_t>(v);
  }
};

// Each value times `factor`, as SaturateToInt16 stores it, a row at a time;
// four values per instruction where the processor has them, with the same
// results: NaN and values beyond the range are counted, NaN stored as 0, the
// rest held within the range and truncated toward zero.
struct ScaleSaturateToInt16 {
  float factor;
  long* clipped;
  void operator()(const float* in, std::int16_t* out, long n) const {
    long i = 0;
#ifdef __SSE2__
    const __m128 f = _mm_set1_ps(factor);
    // Two pairs of limits: these are the values stored at the ends, while clipTop and clipBottom
    // decide what is counted. A value of 32767.5 is held to 32767 but not counted, just as the
    // scalar code truncates it.
    const __m128 top = _mm_set1_ps(32767.0f), bottom = _mm_set1_ps(-32768.0f);
    const __m128 clipTop = _mm_set1_ps(32768.0f), clipBottom = _mm_set1_ps(-32769.0f);
    __m128i counts = _mm_setzero_si128();  // minus the clipped values of each lane
    // Eight values per step, because two vectors of four 32-bit integers pack into one vector of
    // eight 16-bit ones.
    for (; i + 8 <= n; i += 8) {
      // Unaligned loads, as a row may begin at any element of the volume.
      __m128 a = _mm_mul_ps(_mm_loadu_ps(in + i), f);
      __m128 b = _mm_mul_ps(_mm_loadu_ps(in + i + 4), f);
      // Each lane becomes all ones if its value is too high, too low or NaN. Read as an integer
      // that is -1, so adding the mask to counts subtracts one per clipped value.
      const __m128 outA = _mm_or_ps(
          _mm_or_ps(_mm_cmpge_ps(a, clipTop), _mm_cmple_ps(a, clipBottom)), _mm_cmpunord_ps(a, a));
      const __m128 outB = _mm_or_ps(
          _mm_or_ps(_mm_cmpge_ps(b, clipTop), _mm_cmple_ps(b, clipBottom)), _mm_cmpunord_ps(b, b));
      counts = _mm_add_epi32(counts, _mm_castps_si128(outA));
      counts = _mm_add_epi32(counts, _mm_castps_si128(outB));
      // The order matters. The mask turns NaN into 0 first, because the maximum would otherwise
      // yield bottom for it. The limits come before the integer conversion, which gives the most
      // negative integer for a float out of range, so a large positive value would end up as
      // -32768.
      a = _mm_min_ps(_mm_max_ps(_mm_and_ps(a, _mm_cmpord_ps(a, a)), bottom), top);
      b = _mm_min_ps(_mm_max_ps(_mm_and_ps(b, _mm_cmpord_ps(b, b)), bottom), top);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)));
    }
    // The four lanes hold negative counts, so subtracting their sum raises the caller's total.
    std::int32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), counts);
    *clipped -= static_cast<long>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
#endif
    // Takes the up to seven values left over, or the whole row without SSE2. For n = 19 the vector
    // loop converts 16 and this one 3. Both must keep the same limits, or results would depend on
    // a value's position in the row.
    const SaturateToInt16 saturate{clipped};
    for (; i < n; ++i) out[i] = saturate(in[i] * factor);
  }
};

// Each value times `factor`, rounded to the nearest integer (halves to the
// even one) and then held as SaturateToInt16 holds it.
struct ScaleRoundSaturateToInt16 {
  float factor;
  long* clipped;
  void operator()(const float* in, std::int16_t* out, long n) const {
    const SaturateToInt16 saturate{clipped};
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. Rounding comes before the range
    // test, so 32767.5 becomes 32768 and is counted as clipped, unlike in the truncating
    // converter.
    for (long i = 0; i < n; ++i) out[i] = saturate(std::nearbyint(in[i] * factor));
  }
};

// Call it after the writing, since the converters raise the count only as the rows go through.
void reportClipped(long clipped, const std::string& path) {
  if (clipped > 0)
    std::printf("%ld voxel values beyond the signed 16-bit range were clipped in %s\n", clipped,
                path.c_str());
}

// A double holds each 32-bit integer exactly, so INT32_MAX itself can serve as the limit here,
// unlike in truncateToInt32.
std::int32_t clampToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// The header stores sizes in 16 bits, so each must be at most 32767. Element 0 of dim is not
// touched.
void setSizes(dsr& h, long m, long n, long p) {
  h.dime.dim[1] = static_cast<std::int16_t>(m);
  h.dime.dim[2] = static_cast<std::int16_t>(n);
  h.dime.dim[3] = static_cast<std::int16_t>(p);
}

void setSteps(dsr& h, float dx, float dy, float dz) {
  h.dime.pixdim[1] = dx;
  h.dime.pixdim[2] = dy;
  h.dime.pixdim[3] = dz;
}

// The maximum comes first; both arguments have the same type, so a swap would compile unnoticed.
void setRange(dsr& h, std::int32_t glmax, std::int32_t glmin) {
  h.dime.glmax = glmax;
  h.dime.glmin = glmin;
}

dsr typedHeader(const char* typeName) {
  dsr h = blankHeader();
  setHeaderType(h, typeName);
  return h;
}

// fmin passes over a NaN operand, so the result is NaN only when all three steps are.
float smallestStep(const Grid3D& g) { return std::fmin(g.dx, std::fmin(g.dy, g.dz)); }

// The number is not padded: base "vol" with k = 7 and ".img" gives "vol7.img".
std::string numbered(const std::string& base, long k, const char* extension) {
  return base + std::to_string(k) + extension;
}

// Unsigned 16-bit voxels scale x value over `box`; the header is left to the
// caller.
void writeUnsigned(const floatArray3D& vol, const std::string& imageFile, long scale,
                   const Box& box) {
  std::FILE* file = openImageForWriting(imageFile);
  typeLine("WRITE: unsigned short: ", 2);
  GYRANT_CHECK(covers(vol, box));
  const float factor = static_cast<float>(scale);
  // The product is truncated and then wrapped, not held at the limits. With scale 2, 1.7 is stored
  // as 3, -0.6 as 65535, and 40000 as 80000 - 65536 = 14464.
  writeVoxels<std::uint16_t>(file, imageFile, vol, box,
                             eachValue([factor](float v) { return wrapToUint16(factor * v); }));
}

// The base-name unsigned writers: a line with the volume's range first.
void writeUnsignedReported(const floatArray3D& vol, const std::string& imageFile, long scale,
                           const Box& box, const char* intro) {
  std::FILE* file = openImageForWriting(imageFile);
  std::printf("\n%s", intro);
  // Works on the volume as it is, before the scale is applied. The intro has no line end, so the
  // output continues on its line.
  findMaxMin(vol);
  typeLine("WRITE: unsigned short: ", 2);
  GYRANT_CHECK(covers(vol, box));
  const float factor = static_cast<float>(scale);
  writeVoxels<std::uint16_t>(file, imageFile, vol, box,
                             eachValue([factor](float v) { return wrapToUint16(factor * v); }));
}

// The header of the signed 16-bit writer, with the range of the values written.
void writeSignedHeader(const std::string& headerFile, const Grid3D& g, float min, float max);

}  // namespace

// ---- the writers the commands use ----

void FileIO_3D::write_bin_ssi(floatArray3D& vol, const std::string& imageFile,
                              const std::string& headerFile, long scale, Grid3D* grid,
                              bool nearest) {
  // The smallest step divides the scale, so it must be positive and finite; the negated comparison
  // also refuses NaN. The test comes before the image is opened. With steps 0.5, 0.5 and 1 and
  // scale 100 the factor is 200, and a value of 1.25 is stored as 250.
  const float s = smallestStep(*grid);
  if (!(s > 0.0f) || !std::isfinite(s))
    refuseInput("cannot write %s: the smallest voxel size %g is not positive\n", imageFile.c_str(),
                s);
  std::FILE* file = openImageForWriting(imageFile);
  const Box box = gridBox(*grid);
  GYRANT_CHECK(covers(vol, box));
  // The values in units of scale-ths of the smallest voxel size, converted
  // as they are written: the caller's volume is not changed. When the image
  // is the whole volume, the extremes printed before it are taken while it
  // is written rather than by a pass of their own; the lines then come out
  // after the writing, in the same order.
  const float factor = static_cast<float>(scale) / s;
  const transfer::Box whole = transfer::wholeVolume(vol);
  // All six bounds must agree. Only then do the values passing through the converter equal those
  // of the whole volume, and the count keeps an empty volume out of the shortcut.
  const bool wholeVolume = std::equal(box.lo, box.lo + 3, whole.lo) &&
                           std::equal(box.hi, box.hi + 3, whole.hi) && box.count() > 0;
  ExtremeLanes seen;
  long clipped = 0;
  // A null pointer turns the collecting off for an inset box.
  ExtremeLanes* const extremes = wholeVolume ? &seen : nullptr;
  const bool written =
      nearest ? writeVoxelsOrAbandon<std::int16_t>(
                    file, vol, box, ScaleRoundSaturateToInt16{factor, &clipped}, extremes)
              : writeVoxelsOrAbandon<std::int16_t>(
                    file, vol, box, ScaleSaturateToInt16{factor, &clipped}, extremes);
  // After a failed write seen covers only part of the slabs, so the extremes then come from a
  // separate pass over the volume.
  const VolumeExtremes unscaled =
      wholeVolume && written ? seen.finish(vol.data, whole.count()) : volumeExtremes(vol);
  // Scaling the two extremes gives the scaled range without another pass over the voxels.
  const VolumeExtremes scaled = unscaled.scaled(factor);
  std::printf("\nwrite_bin_ssi() : ");
  printExtremes(unscaled);
  std::printf("normalized\n:");
  printExtremes(scaled);
  typeLine("WRITE: signed short: ", 2);
  // A failure is acted on only after the extremes are printed, and before the header is begun.
  if (!written) Tessary::outputFailed(imageFile.c_str());
  reportClipped(clipped, imageFile);
  writeSignedHeader(headerFile, *grid, scaled.min, scaled.max);
}

void FileIO_3D::make_header_ssi(const floatArray3D& vol, const std::string& headerFile,
                                Grid3D* grid) {
  float min = 0.0f, max = 0.0f;
  // The range is that of the values in vol as passed, with no factor applied, whereas
  // write_bin_ssi hands over scaled extremes.
  volumeRange(vol, min, max);
  writeSignedHeader(headerFile, *grid, min, max);
}

namespace {

void writeSignedHeader(const std::string& headerFile, const Grid3D& g, float min, float max) {
  dsr h = typedHeader("SHORT");
  // The pads are also the indices of the first voxel written, the lower corner of gridBox.
  recordGridStart(h, g, g.xPad, g.yPad, g.zPad, headerFile);
  std::FILE* file = createHeader(headerFile);
  std::printf("intensity range: %f %f\n", min, max);
  const Grid3D* grid = &g;
  setSizes(h, grid->m - 2 * grid->xPad, grid->n - 2 * grid->yPad, grid->p - 2 * grid->zPad);
  setSteps(h, grid->dx, grid->dy, grid->dz);
  // Rounded outward so that the integer range encloses the real one: -1.2 to 3.4 is recorded as -2
  // to 4.
  setRange(h, clampToInt32(std::ceil(max)), clampToInt32(std::floor(min)));
  writeHeader(file, headerFile, h);
}

}  // namespace

void FileIO_3D::write_bin_usi(const floatArray3D& vol, const std::string& imageFile,
                              const std::string& headerFile, long scale, Grid3D* grid) {
  // Box and header both start from the volume's dimensions less twice the pads, not from the
  // grid's m, n and p; change them together.
  writeUnsigned(vol, imageFile, scale, volumeBox(vol, grid->xPad, grid->yPad, grid->zPad));
  make_header2(vol, headerFile, grid);
}

void FileIO_3D::make_header2(const floatArray3D& vol, const std::string& headerFile, Grid3D* grid) {
  dsr h = typedHeader("SHORT");
  setSizes(h, vol.extent[0] - 2 * grid->xPad, vol.extent[1] - 2 * grid->yPad,
           vol.extent[2] - 2 * grid->zPad);
  setSteps(h, grid->dx, grid->dy, grid->dz);
  // A fixed range; the voxels are not scanned for it.
  setRange(h, 65536, 0);
  recordGridStart(h, *grid, grid->xPad, grid->yPad, grid->zPad, headerFile);
  writeHeaderFile(headerFile, h);
}

void FileIO_3D::write_bin_uc(const floatArray3D& vol, const std::string& imageFile,
                             const std::string& headerFile, Grid3D* grid) {
  std::printf("writing image\n");
  // Pushes the message out before the writing, which may take a while, even when stdout is
  // buffered.
  std::fflush(stdout);
  std::FILE* file = openImageForWriting(imageFile);
  // The pads are included here, so make_header_uc records the full m, n and p and a start of 0, 0,
  // 0.
  const Box box = {{0, 0, 0}, {grid->m - 1, grid->n - 1, grid->p - 1}};
  GYRANT_CHECK(covers(vol, box));
  // Stores a mask: 1 for values above zero, 0 for zero and negative ones. NaN is tested separately
  // because it compares false, and it counts as 1.
  writeVoxels<std::uint8_t>(file, imageFile, vol, box, eachValue([](float v) {
                              return static_cast<std::uint8_t>(v > 0.0f || std::isnan(v) ? 1 : 0);
                            }));
  std::printf("writing header\n");
  make_header_uc(vol, headerFile, grid);
}

void FileIO_3D::make_header_uc(const floatArray3D&, const std::string& headerFile, Grid3D* grid) {
  dsr h = typedHeader("CHAR");
  setSizes(h, grid->m, grid->n, grid->p);
  setSteps(h, grid->dx, grid->dy, grid->dz);
  setRange(h, 255, 0);
  recordGridStart(h, *grid, 0, 0, 0, headerFile);
  writeHeaderFile(headerFile, h);
}

// ---- the further members ----

void FileIO_3D::write_bin_usi(const floatArray3D& vol, const std::string& imageFile,
                              const std::string& headerFile, Grid3D* grid) {
  writeUnsigned(vol, imageFile, 1, volumeBox(vol, grid->xPad, grid->yPad, grid->zPad));
  make_header2(vol, headerFile, grid);
}

// Four arguments also fit the overload taking k and scale; the type of the last one, grid pointer
// or number, decides between them.
void FileIO_3D::write_bin_usi(const floatArray3D& vol, const std::string& base, long scale,
                              Grid3D* grid) {
  writeUnsigned(vol, base + ".img", scale, volumeBox(vol, grid->xPad, grid->yPad, grid->zPad));
  make_header2(vol, base + ".hdr", grid);
}

void FileIO_3D::write_bin_usi(const floatArray3D& vol, const std::string& base, const long& k,
                              long scale, Grid3D* grid) {
  writeUnsigned(vol, numbered(base, k, ".img"), scale,
                volumeBox(vol, grid->xPad, grid->yPad, grid->zPad));
  make_header2(vol, numbered(base, k, ".hdr"), grid);
}

void FileIO_3D::write_bin_usi(const floatArray3D& vol, const std::string& base) {
  writeUnsignedReported(vol, base + ".img", 1, volumeBox(vol, 0, 0, 0), "In write_bin_usi() : ");
  // Takes the bare base name, since make_header appends ".hdr" itself; make_header2 expects the
  // complete file name.
  make_header(vol, base);
}

void FileIO_3D::write_bin_usi(const floatArray3D& vol, const std::string& base, long scale) {
  writeUnsignedReported(vol, base + ".img", scale, volumeBox(vol, 0, 0, 0), "write_bin_usi() : ");
  make_header(vol, base);
}

void FileIO_3D::write_bin_usi(const floatArray3D& vol, const std::string& base, const long& k,
                              long scale) {
  const std::string name = base + std::to_string(k);
  writeUnsignedReported(vol, name + ".img", scale, volumeBox(vol, 0, 0, 0), "write_bin_usi() : ");
  make_header(vol, name);
}

// Has one number more than the overload without k. Leaving one out still compiles, but k is then
// taken as the scale and the scale as the first pad.
void FileIO_3D::write_bin_usi(const floatArray3D& vol, const std::string& base, const long& k,
                              long scale, long xPad, long yPad, long zPad) {
  const std::string name = base + std::to_string(k);
  writeUnsigned(vol, name + ".img", scale, volumeBox(vol, xPad, yPad, zPad));
  make_header(vol, name, xPad, yPad, zPad);
}

void FileIO_3D::write_bin_usi(const floatArray3D& vol, const std::string& base, long scale,
                              long xPad, long yPad, long zPad) {
  writeUnsigned(vol, base + ".img", scale, volumeBox(vol, xPad, yPad, zPad));
  make_header(vol, base, xPad, yPad, zPad);
}

void FileIO_3D::write_bin_ssi(const floatArray3D& vol, const std::string& base, long scale) {
  const std::string imageFile = base + ".img";
  std::FILE* file = openImageForWriting(imageFile);
  std::printf("\nwrite_bin_ssi() : ");
  findMaxMin(vol);
  typeLine("WRITE: signed short: ", 2);
  // The scale alone is the factor; no voxel size enters, unlike in the overload that takes a grid.
  const float factor = static_cast<float>(scale);
  long clipped = 0;
  writeVoxels<std::int16_t>(file, imageFile, vol, volumeBox(vol, 0, 0, 0),
                            ScaleSaturateToInt16{factor, &clipped});
  reportClipped(clipped, imageFile);
  make_header_ssi(vol, base);
}

void FileIO_3D::write_bin_uc(const floatArray3D& vol, const std::string& base) {
  const std::string imageFile = base + ".img";
  std::FILE* file = openImageForWriting(imageFile);
  std::printf("\nIn write_bin_uc() : ");
  findMaxMin(vol);
  typeLine("WRITE: unsigned char: ", 1);
  writeVoxels<std::uint8_t>(file, imageFile, vol, volumeBox(vol, 0, 0, 0), eachValue([](float v) {
                              // Keeps the low 8 bits of the truncated value, so 300 is stored as
                              // 44 and -1 as 255. The overload taking a grid writes a mask of 0
                              // and 1 instead.
                              return static_cast<std::uint8_t>(truncateToInt32(v));
                            }));
  make_header_uc(vol, base);
}

void FileIO_3D::write_bin_int(const floatArray3D& vol, const std::string& imageFile,
                              const std::string& headerFile, Grid3D* grid) {
  std::FILE* file = openImageForWriting(imageFile);
  typeLine("WRITE: int: ", 4);
  const Box box = gridBox(*grid);
  GYRANT_CHECK(covers(vol, box));
  writeVoxels<std::int32_t>(file, imageFile, vol, box, eachValue([](float v) {
                              // Stored in units of 1/256, so 1.5 becomes 384.
                              return static_cast<std::int32_t>(round_to_int(256.0f * v));
                            }));
  make_header_int(vol, headerFile, grid);
}

void FileIO_3D::write_bin_double(const floatArray3D& vol, const std::string& imageFile,
                                 const std::string& headerFile, Grid3D* grid) {
  std::FILE* file = openImageForWriting(imageFile);
  typeLine("WRITE: double: ", 8);
  const Box box = volumeBox(vol, grid->xPad, grid->yPad, grid->zPad);
  GYRANT_CHECK(covers(vol, box));
  // Each float converts to double exactly, so no scaling, rounding or clipping takes place.
  writeVoxels<double>(file, imageFile, vol, box,
                      eachValue([](float v) { return static_cast<double>(v); }));
  make_header_double(vol, headerFile, grid);
}

void FileIO_3D::write_bin(const floatArray3D& vol, const std::string& base) {
  const std::string imageFile = base + ".img";
  std::FILE* file = openImageForWriting(imageFile);
  typeLine("WRITE: double: ", 8);
  writeVoxels<double>(file, imageFile, vol, volumeBox(vol, 0, 0, 0),
                      eachValue([](float v) { return static_cast<double>(v); }));
  make_header_double(vol, base);
}

void FileIO_3D::make_header(const floatArray3D& vol, const std::string& headerFile) {
  make_header(vol, headerFile, 0, 0, 0);
}

void FileIO_3D::make_header(const floatArray3D& vol, const std::string& headerFile,
                            const long& xPad, const long& yPad, const long& zPad) {
  dsr h = typedHeader("SHORT");
  setSizes(h, vol.extent[0] - 2 * xPad, vol.extent[1] - 2 * yPad, vol.extent[2] - 2 * zPad);
  // No grid is passed in, so unit steps are recorded.
  setSteps(h, 1.0f, 1.0f, 1.0f);
  setRange(h, 65536, 0);
  writeHeaderFile(headerFile + ".hdr", h);
}

void FileIO_3D::make_header_ssi(const floatArray3D& vol, const std::string& headerFile) {
  dsr h = typedHeader("SHORT");
  setSizes(h, vol.extent[0], vol.extent[1], vol.extent[2]);
  setSteps(h, 1.0f, 1.0f, 1.0f);
  // Constants, independent of the voxels and of any scale used for the image.
  setRange(h, 32768, -32767);
  writeHeaderFile(headerFile + ".hdr", h);
}

void FileIO_3D::make_header_uc(const floatArray3D& vol, const std::string& headerFile) {
  dsr h = typedHeader("CHAR");
  std::printf("in header\n");
  // Printed after typedHeader has set the type, so these are the values that go into the file. The
  // sizes below are likewise shown as narrowed to 16 bits.
  std::printf("%i %i\n", h.dime.datatype, h.dime.bitpix);
  setSizes(h, vol.extent[0], vol.extent[1], vol.extent[2]);
  std::printf("%i %i %i\n", h.dime.dim[1], h.dime.dim[2], h.dime.dim[3]);
  std::printf("about to set steps\n");
  std::printf("%lf %lf %lf\n", vol.spacing[0], vol.spacing[1], vol.spacing[2]);
  // The steps come from the volume's own spacing, while make_header and make_header_ssi without a
  // grid record 1.
  setSteps(h, static_cast<float>(vol.spacing[0]), static_cast<float>(vol.spacing[1]),
           static_cast<float>(vol.spacing[2]));
  setRange(h, 255, 0);
  std::printf("about to write\n");
  writeHeaderFile(headerFile + ".hdr", h);
  std::printf("done");
}

void FileIO_3D::make_header_int(const floatArray3D&, const std::string& headerFile, Grid3D* grid) {
  dsr h = blankHeader();
  h.dime.datatype = 8;
  // Must agree with the 4-byte integers of write_bin_int. The type fields are set directly here
  // rather than by name through typedHeader.
  h.dime.bitpix = 32;
  setSizes(h, grid->m - 2 * grid->xPad, grid->n - 2 * grid->yPad, grid->p - 2 * grid->zPad);
  setSteps(h, grid->dx, grid->dy, grid->dz);
  setRange(h, 1000, -1000);
  recordGridStart(h, *grid, grid->xPad, grid->yPad, grid->zPad, headerFile);
  writeHeaderFile(headerFile, h);
}

void FileIO_3D::make_header_double(const floatArray3D& vol, const std::string& headerFile,
                                   Grid3D* grid) {
  dsr h = blankHeader();
  h.dime.datatype = 64;
  // Matches the 8-byte values of write_bin_double.
  h.dime.bitpix = 64;
  // The sizes of the voxels written: the volume inset by the grid's pads.
  setSizes(h, vol.extent[0] - 2 * grid->xPad, vol.extent[1] - 2 * grid->yPad,
           vol.extent[2] - 2 * grid->zPad);
  setSteps(h, grid->dx, grid->dy, grid->dz);
  setRange(h, 1000, -1000);
  recordGridStart(h, *grid, grid->xPad, grid->yPad, grid->zPad, headerFile);
  writeHeaderFile(headerFile, h);
}

// Serves write_bin, which writes the volume without pads, so the full extents are recorded. It
// appends ".hdr" to the name, unlike the overload with a grid.
void FileIO_3D::make_header_double(const floatArray3D& vol, const std::string& headerFile) {
  dsr h = blankHeader();
  h.dime.datatype = 64;
  h.dime.bitpix = 64;
  setSizes(h, vol.extent[0], vol.extent[1], vol.extent[2]);
  setSteps(h, 1.0f, 1.0f, 1.0f);
  setRange(h, 1000, -1000);
  writeHeaderFile(headerFile + ".hdr", h);
}

// Writes nothing: each call is refused with a message naming the calls to use instead.
void FileIO_3D::writeImageSeg3D(const floatArray3D&, long) {
  refuseInput(
      "Use  write_ascii( A, str ) or write_ascii( A, str, number ) with str = \"u_seg\" "
      "\nExiting...\n");
}

}  // namespace Tessary

/*
 * Converts between the bytes of an AIR record and a 4 x 4 float transform with its two grids, and
 * samples that transform as a displacement field. Reading checks the record, then fills the grids
 * and the transform from it. Matrix2Air goes the other way but fills the record alone, so a write
 * has to follow it to reach a file, and process goes on using the transform already held. Both
 * writers start from the same record; the 728-byte one rebuilds it field by field.
 */
#include "volume/Air2Field.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"

namespace Tessary {

namespace {

// Offsets of the record's fields; each image has the same block of fields
// at its own start.
constexpr int kMatrix = 0;
// The first block follows the 16 doubles of the matrix, 16 * 8 = 128 bytes. A block is 128 bytes
// of name, 4 of bits, 12 of counts and 24 of sizes, 168 in all, so the second starts at 128 + 168
// = 296.
constexpr int kStandard = 128;
constexpr int kReslice = 296;
constexpr int kName = 0, kBits = 128, kDims = 132, kSizes = 144;
constexpr int kNameField = 128;
constexpr int kStandardHash = 592, kResliceHash = 596;
constexpr int kStandardVolume = 600, kResliceVolume = 602;

template <typename T>
T get(const unsigned char* record, int offset) {
  T value;
  // Copying the bytes avoids a misaligned or wrongly typed access to the byte array. They are
  // taken in the machine's own order, without swapping.
  std::memcpy(&value, record + offset, sizeof(T));
  return value;
}

template <typename T>
void put(unsigned char* record, int offset, T value) {
  std::memcpy(record + offset, &value, sizeof(T));
}

// The counts and steps of one image's block.
void gridFromRecord(const unsigned char* record, int block, Grid3D& grid) {
  grid.m = get<std::uint32_t>(record, block + kDims);
  grid.n = get<std::uint32_t>(record, block + kDims + 4);
  grid.p = get<std::uint32_t>(record, block + kDims + 8);
  grid.dx = static_cast<float>(get<double>(record, block + kSizes));
  grid.dy = static_cast<float>(get<double>(record, block + kSizes + 8));
  grid.dz = static_cast<float>(get<double>(record, block + kSizes + 16));
}

void gridToRecord(unsigned char* record, int block, const Grid3D& grid) {
  put<std::uint32_t>(record, block + kBits, 16);
  put(record, block + kDims, static_cast<std::uint32_t>(grid.m));
  put(record, block + kDims + 4, static_cast<std::uint32_t>(grid.n));
  put(record, block + kDims + 8, static_cast<std::uint32_t>(grid.p));
  put(record, block + kSizes, static_cast<double>(grid.dx));
  put(record, block + kSizes + 8, static_cast<double>(grid.dy));
  put(record, block + kSizes + 16, static_cast<double>(grid.dz));
}

// At most kNameLength bytes of the name, up to its zero, then a zero; the
// rest of the field zero.
void nameToRecord(unsigned char* record, int block, const char* name, std::size_t available) {
  unsigned char* field = record + block + kName;
  std::memset(field, 0, kNameField);
  std::size_t length = 0;
  // The test against available comes before the byte is looked at, so a source field filled to its
  // end without a zero is not read past.
  while (length < available && length < static_cast<std::size_t>(Air2Field::kNameLength) &&
         name[length] != '\0')
    ++length;
  std::memcpy(field, name, length);
}

void sharedFields(unsigned char* record) {
  put<std::uint32_t>(record, kStandardHash, 0);
  put<std::uint32_t>(record, kResliceHash, 0);
  put<std::uint16_t>(record, kStandardVolume, 1);
  put<std::uint16_t>(record, kResliceVolume, 1);
}

std::FILE* createRecordFile(const char* path) {
  std::FILE* file = openOutput(path, "wb");
  if (file == nullptr) Tessary::refuseInput("ERROR: Can't open file %s\n", path);
  return file;
}

template <std::size_t N>
void writeRecord(std::FILE* file, const char* path, const std::array<unsigned char, N>& bytes) {
  const bool written = std::fwrite(bytes.data(), 1, N, file) == N;
  if (!written) abandonOutput(file);
  // After a failed write the || skips closeOutput, since the file is abandoned already. A failed
  // close counts as a failed write, because buffered bytes may be written out only then.
  if (!written || !closeOutput(file)) Tessary::outputFailed(path);
}

// A record whose matrix holds a number that is not finite, or whose voxel
// sizes are not positive finite numbers (as the single-precision grids hold
// them), has no transform: it ends the run naming the file.
void refuseUnusableRecord(const unsigned char* record, const char* path) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(get<double>(record, kMatrix + 8 * i)))
      Tessary::refuseInput("air file %s: its matrix holds a number that is not finite\n", path);
  for (int block : {kStandard, kReslice}) {
    // The sizes are tested after narrowing because readAir divides by them in float: 1e-60 is
    // positive as a double but becomes 0 here and is refused.
    float size[3];
    for (int k = 0; k < 3; ++k)
      size[k] = static_cast<float>(get<double>(record, block + kSizes + 8 * k));
    for (float v : size)
      if (!(v > 0.0f) || !std::isfinite(v))
        Tessary::refuseInput("air file %s: the %s image has voxel sizes %g %g %g\n", path,
                             block == kStandard ? "standard" : "reslice", size[0], size[1],
                             size[2]);
  }
}

bool isTextByte(unsigned char c) { return (c >= 0x20 && c < 0x7f) || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string Air2Field::standardName() const {
  const char* name = reinterpret_cast<const char*>(record.data() + kStandard + kName);
  // A record that was read may fill its name field with no zero at the end, so the field's length
  // bounds the scan.
  std::size_t length = 0;
  while (length < static_cast<std::size_t>(kNameField) && name[length] != '\0') ++length;
  return std::string(name, length);
}

void Air2Field::readAir(const char* path) {
  std::FILE* file = openInputFile(path);
  if (file == nullptr) {
    // Saved at once, since the calls that follow may change errno.
    const int why = errno;
    // A file the input check refused has been named with its reason already.
    if (inputFileProblem(path) != nullptr) endRun(1);
    Tessary::refuseInput("%s\n", openCause(path, why).c_str());
  }
  if (fileIsEmpty(file)) {
    std::fclose(file);
    Tessary::refuseInput("%s\n", fileIs(path, "empty").c_str());
  }
  std::printf("air opened\n");
  const std::size_t got = std::fread(record.data(), 1, kRecordSize, file);
  std::fclose(file);
  // A longer file is accepted, and the bytes past kRecordSize are not looked at.
  if (got != static_cast<std::size_t>(kRecordSize))
    Tessary::refuseInput("air file %s is shorter than %d bytes\n", path, kRecordSize);
  // A record's counts and numbers always hold bytes that are not text; a
  // mesh or matrix text given in its place would read as a nonsense grid.
  if (std::all_of(record.begin(), record.end(), isTextByte))
    Tessary::refuseInput("%s\n",
                         fileIs(path, "not an AIR record (its first 720 bytes are text)").c_str());
  std::printf("air read\n");
  // Has to come before the conversion below, which divides by the smallest standard voxel size.
  refuseUnusableRecord(record.data(), path);
  const char* reslice = reinterpret_cast<const char*>(record.data() + kReslice + kName);
  const char* standard = reinterpret_cast<const char*>(record.data() + kStandard + kName);
  std::printf("reslice file: %.*s\n", kNameField, reslice);
  std::printf("standard file: %.*s\n", kNameField, standard);

  gridFromRecord(record.data(), kStandard, standard_grid);
  gridFromRecord(record.data(), kReslice, reslice_grid);
  std::printf("grid transcribed\n");
  standard_grid.print();
  std::printf("now, reslice grid\n");
  reslice_grid.print();

  Matrix4x4 E;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      E[i][j] = static_cast<float>(get<double>(record.data(), kMatrix + 8 * (4 * i + j)));
  const float s = std::min({standard_grid.dx, standard_grid.dy, standard_grid.dz});
  // Rows 0 to 2 of the record's matrix are divided by the smallest standard size, and after the
  // transpose each new row is multiplied by its reslice size. With s = 2 and a reslice dx of 3, a
  // record entry [0][0] of 1 becomes 0.5, then 1.5. Row 3 is not divided and turns into column 3,
  // which process adds as the offset: an entry [3][0] of 10 becomes 30 at [0][3].
  for (int i = 0; i < 3; ++i) E[i] /= s;
  E.transpose();
  E[0] *= reslice_grid.dx;
  E[1] *= reslice_grid.dy;
  E[2] *= reslice_grid.dz;
  transform = E;
  transform.output();
}

void Air2Field::writeAir(const char* path) { writeRecord(createRecordFile(path), path, record); }

void Air2Field::Matrix2Air(const Grid3D& reslice, const Grid3D& standard, const Matrix4x4& M,
                           const char* reslice_name, const char* standard_name) {
  // The object's own grids and transform keep their values, and bytes 464 to 591 keep whatever the
  // record held before.
  unsigned char* r = record.data();
  gridToRecord(r, kStandard, standard);
  gridToRecord(r, kReslice, reslice);
  sharedFields(r);
  nameToRecord(r, kReslice, reslice_name, std::strlen(reslice_name));
  nameToRecord(r, kStandard, standard_name, std::strlen(standard_name));

  Matrix4x4 A = M;
  // Undoes the steps of readAir in reverse order, so the reslice sizes are divided out before the
  // transpose and s is multiplied in after it. With a reslice dx of 3 and s = 2, an entry [0][0]
  // of 1.5 becomes 0.5, then 1. The reslice sizes must not be zero.
  A[0] /= reslice.dx;
  A[1] /= reslice.dy;
  A[2] /= reslice.dz;
  A.transpose();
  const float s = std::min({standard.dx, standard.dy, standard.dz});
  for (int i = 0; i < 3; ++i) A[i] *= s;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) put(r, kMatrix + 8 * (4 * i + j), static_cast<double>(A[i][j]));
}

void Air2Field::writeAir728(const char* path) {
  std::FILE* file = createRecordFile(path);
  // Cleared first, so bytes that are not set below, 464 to 591 among them, go out as zero.
  record728.fill(0);
  const unsigned char* from = record.data();
  unsigned char* to = record728.data();
  std::memcpy(to + kMatrix, from + kMatrix, 16 * sizeof(double));
  for (int block : {kStandard, kReslice}) {
    nameToRecord(to, block, reinterpret_cast<const char*>(from + block + kName), kNameField);
    put<std::uint32_t>(to, block + kBits, 16);
    std::memcpy(to + block + kDims, from + block + kDims, 3 * sizeof(std::uint32_t));
    std::memcpy(to + block + kSizes, from + block + kSizes, 3 * sizeof(double));
  }
  sharedFields(to);
  writeRecord(file, path, record728);
}

void Air2Field::process(const Grid3D& g, floatArray3D& ux, floatArray3D& uy, floatArray3D& uz) {
  // The result is dropped, as the call serves just as a check. It stands before the resizes so
  // that the output arrays are untouched when it throws.
  Matrix4x4::inverse(transform);  // a singular transform throws here
  // A negative count is taken as zero and gives empty arrays.
  const long m = std::max(0L, g.m), n = std::max(0L, g.n), p = std::max(0L, g.p);
  ux.resize(m, n, p);
  uy.resize(m, n, p);
  uz.resize(m, n, p);
  const Matrix4x4& T = transform;
  for (long i = 0; i < m; ++i)
    for (long j = 0; j < n; ++j)
      for (long k = 0; k < p; ++k) {
        const float x = static_cast<float>(i) * g.dx + g.xMin;
        const float y = static_cast<float>(j) * g.dy + g.yMin;
        const float z = static_cast<float>(k) * g.dz + g.zMin;
        float q[4];
        for (int r = 0; r < 4; ++r) q[r] = T[r][0] * x + T[r][1] * y + T[r][2] * z + T[r][3];
        // The field is the point minus its image, after division by the fourth coordinate. A
        // transform that only adds 2 to x gives ux = x - (x + 2) = -2 at each sample, with uy and
        // uz zero.
        ux(i, j, k) = static_cast<float>(static_cast<double>(x) - q[0] / q[3]);
        uy(i, j, k) = static_cast<float>(static_cast<double>(y) - q[1] / q[3]);
        uz(i, j, k) = static_cast<float>(static_cast<double>(z) - q[2] / q[3]);
      }
}

}  // namespace Tessary

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "LaneRange.h"
#include "VoxelTransfer.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/RunEnd.h"
#include "volume/AnalyzeHeader.h"
#include "volume/FileIO_3D.h"
#include "volume/INIT_img3D.h"
#include "volume/VoxelOperations.h"

namespace Tessary {

namespace {

std::FILE* openImageForReading(const std::string& path) {
  // A device, pipe or folder is refused (status 1) apart from a missing file.
  if (!checkInputFile(path.c_str())) endRun(1);
  std::FILE* file = openInputFile(path.c_str());
  if (file == nullptr) refuseInput("Error reading %s!!!\n", openCause(path, errno).c_str());
  return file;
}

template <typename T>
void swapAll(T* values, std::size_t count) {
  for (T* at = values; at != values + count; ++at) {
    T& v = *at;
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    std::reverse(b, b + sizeof(T));
    std::memcpy(&v, b, sizeof(T));
  }
}

void typeLine(const char* label, int bytes, const char* ending) {
  std::printf("%s%d byte ( %d bit ) %s\n", label, bytes, 8 * bytes, ending);
}

// Where an image's voxels start in its file and what turns a stored value
// into the value its writer meant (stored x slope + intercept when on).
struct ReadPlan {
  long long lead = 0;
  bool scaled = false;
  double slope = 1.0;
  double inter = 0.0;
  LaneRange* range = nullptr;
};

// Opens, reads the volume's voxels as T (swapped on request) from the plan's
// lead on and stores them, scaled as the plan says, adding them to its range
// when one is given. The file is read in checked slabs of z planes through
// one buffer of a few megabytes, so that no second copy of a large image is
// made and each slab is still in the cache when it is moved into the volume;
// a short file ends the run before its missing voxels are used.
template <typename T>
void readVoxels(const std::string& path, floatArray3D& volume, bool swap, const char* label,
                const char* ending, const ReadPlan& plan = ReadPlan()) {
  std::FILE* file = openImageForReading(path);
  refuseCompressedData(file, path,
                       plan.lead + static_cast<long long>(volume.extent[0]) * volume.extent[1] *
                                       volume.extent[2] * static_cast<long long>(sizeof(T)));
  if (plan.lead > 0 && std::fseek(file, static_cast<long>(plan.lead), SEEK_SET) != 0)
    Tessary::refuseInput("image file %s is shorter than its lead\n", path.c_str());
  if (label != nullptr) typeLine(label, static_cast<int>(sizeof(T)), ending);
  const transfer::Box box = transfer::wholeVolume(volume);
  const std::size_t plane = static_cast<std::size_t>(box.size(0)) * box.size(1);
  const long slab = std::max(
      1L,
      std::min(box.size(2), transfer::kSlabValues / std::max<long>(1, static_cast<long>(plane))));
  // Not zeroed: every value is read before it is used.
  const std::unique_ptr<T[]> values(new T[plane * static_cast<std::size_t>(slab)]);
  std::size_t got = 0;
  for (long z0 = 0; z0 < box.size(2) && plane > 0; z0 += slab) {
    const long planes = std::min(slab, box.size(2) - z0);
    const std::size_t want = plane * static_cast<std::size_t>(planes);
    const std::size_t read = std::fread(values.get(), sizeof(T), want, file);
    got += read;
    if (read != want) break;
    if (swap && sizeof(T) > 1) swapAll(values.get(), want);
    transfer::Box part_box = box;
    part_box.lo[2] = box.lo[2] + z0;
    part_box.hi[2] = part_box.lo[2] + planes - 1;
    if (plan.scaled) {
      const double slope = plan.slope, inter = plan.inter;
      transfer::fileToVolume(
          values.get(), volume, part_box,
          [slope, inter](T v) {
            return static_cast<float>(static_cast<double>(v) * slope + inter);
          },
          plan.range);
    } else {
      transfer::fileToVolume(
          values.get(), volume, part_box, [](T v) { return static_cast<float>(v); }, plan.range);
    }
  }
  std::fclose(file);
  if (got != box.count())
    Tessary::refuseInput("image file %s holds %zu of the %zu voxels its volume needs\n",
                         path.c_str(), got, box.count());
}

const char* const kData = "data.";
const char* const kDataReading = "data reading.";

// The readers of the members below, which read_img also calls with the
// image's lead and scale, taking the range of the values as they are stored.
void readSignedShort(const std::string& path, floatArray3D& volume, bool swap,
                     const ReadPlan& plan) {
  std::printf("begin: %li %li %li\n", volume.lower[0], volume.lower[1], volume.lower[2]);
  readVoxels<std::int16_t>(path, volume, swap, "READ: signed short int: ", kData, plan);
}

void readUnsignedShort(const std::string& path, floatArray3D& volume, bool swap,
                       const ReadPlan& plan) {
  readVoxels<std::uint16_t>(path, volume, swap, "READ: unsigned short int: ", kData, plan);
}

void readSignedChar(const std::string& path, floatArray3D& volume, const ReadPlan& plan) {
  readVoxels<std::int8_t>(path, volume, false, "READ: signed char: ", kDataReading, plan);
}

void readUnsignedChar(const std::string& path, floatArray3D& volume, const ReadPlan& plan) {
  readVoxels<std::uint8_t>(path, volume, false, "READ: unsigned char: ", kDataReading, plan);
}

void readInt(const std::string& path, floatArray3D& volume, bool swap, const ReadPlan& plan) {
  readVoxels<std::int32_t>(path, volume, swap, "READ: int: ", kData, plan);
}

void readFloat(const std::string& path, floatArray3D& volume, bool swap, const ReadPlan& plan) {
  std::printf("in read bin float\n");
  std::printf("name = %s\n", path.c_str());
  readVoxels<float>(path, volume, swap, nullptr, nullptr, plan);
}

void readDouble(const std::string& path, floatArray3D& volume, bool swap, const ReadPlan& plan) {
  readVoxels<double>(path, volume, swap, "READ: double: ", kDataReading, plan);
}

}  // namespace

void FileIO_3D::read_bin_signed_short_int(std::string path, floatArray3D& volume, bool swap) {
  readSignedShort(path, volume, swap, ReadPlan());
}

void FileIO_3D::read_bin_unsigned_short_int(std::string path, floatArray3D& volume, bool swap) {
  readUnsignedShort(path, volume, swap, ReadPlan());
}

void FileIO_3D::read_bin_signed_char(std::string path, floatArray3D& volume) {
  readSignedChar(path, volume, ReadPlan());
}

void FileIO_3D::read_bin_unsigned_char(std::string path, floatArray3D& volume) {
  readUnsignedChar(path, volume, ReadPlan());
}

void FileIO_3D::read_bin_int(std::string path, floatArray3D& volume, bool swap) {
  readInt(path, volume, swap, ReadPlan());
}

void FileIO_3D::read_bin_float(std::string path, floatArray3D& volume, bool swap) {
  readFloat(path, volume, swap, ReadPlan());
}

void FileIO_3D::read_bin_double(std::string path, floatArray3D& volume, bool swap) {
  readDouble(path, volume, swap, ReadPlan());
}

void FileIO_3D::read_bin(std::string path, floatArray3D& volume) {
  readDouble(path, volume, false, ReadPlan());
}

void FileIO_3D::read_bin_header_info(std::string path, floatArray3D& volume) {
  std::FILE* file = openImageForReading(path);
  std::int32_t lead[6];
  if (std::fread(lead, sizeof(std::int32_t), 6, file) != 6)
    Tessary::refuseInput("image file %s is shorter than its lead\n", path.c_str());
  std::fclose(file);
  std::printf("x0 = %" PRId32 " y0 = %" PRId32 " z0 = %" PRId32 "\n", lead[0], lead[1], lead[2]);
  std::printf("xf = %" PRId32 " yf = %" PRId32 " zf = %" PRId32 "\n", lead[3], lead[4], lead[5]);
  if (lead[3] != volume.upper[0] + 1 || lead[4] != volume.upper[1] + 1 ||
      lead[5] != volume.upper[2] + 1)
    Tessary::refuseInput("Grid Dimensions mismatch!!! %s holds a grid of %" PRId32 " x %" PRId32
                         " x %" PRId32 ", the volume is %ld x %ld x %ld\n",
                         path.c_str(), lead[3], lead[4], lead[5], volume.upper[0] + 1,
                         volume.upper[1] + 1, volume.upper[2] + 1);
  ReadPlan afterLead;
  afterLead.lead = static_cast<long long>(sizeof lead);
  readVoxels<double>(path, volume, false, "READ: double: ", kDataReading, afterLead);
}

namespace {

// Short and Char are signed or not by the header's range; the others are
// what they say.
enum class VoxelType {
  Short,
  SignedShort,
  UnsignedShort,
  Char,
  SignedChar,
  UnsignedChar,
  Int,
  Float,
  Double,
  NotRead,
  Unsupported
};

bool typeNameIs(const dsr& h, const char* name) {
  const std::size_t len = std::strlen(name);
  return std::memcmp(h.hk.data_type, name, len) == 0 && h.hk.data_type[len] == '\0';
}

// The datatype codes of the format that name a type this reader does not
// read, with what each is.
const char* typeNotRead(int code) {
  switch (code) {
    case 1: return "1-bit";
    case 32: return "complex of two 32-bit floats";
    case 128: return "RGB, three 8-bit values";
    case 768: return "32-bit unsigned integer";
    case 1024: return "64-bit integer";
    case 1280: return "64-bit unsigned integer";
    case 1536: return "128-bit float";
    case 1792: return "complex of two 64-bit floats";
    case 2048: return "complex of two 128-bit floats";
    case 2304: return "RGBA, four 8-bit values";
    default: return nullptr;
  }
}

// Bits a voxel of a datatype code holds, or 0 for a code the format does
// not define.
int bitsOfCode(int code) {
  switch (code) {
    case 1: return 1;
    case 2:
    case 256: return 8;
    case 4:
    case 512: return 16;
    case 128: return 24;
    case 8:
    case 16:
    case 768:
    case 2304: return 32;
    case 32:
    case 64:
    case 1024:
    case 1280: return 64;
    case 1536:
    case 1792: return 128;
    case 2048: return 256;
    default: return 0;
  }
}

// The header's tests, in the order that decides between them. A NIfTI-1
// header is read by its datatype code alone, which defines each type with
// its signedness. In a plain Analyze header one of the old type names
// decides as it says; otherwise the datatype code decides before the bit
// count: unsigned 16-bit and signed 8-bit data are read as such, and a code
// of a type not read is refused rather than read as another type of its bit
// count.
VoxelType voxelType(const dsr& h) {
  const auto& d = h.dime;
  if (isNiftiHeader(h)) {
    switch (d.datatype) {
      case 2: return VoxelType::UnsignedChar;
      case 4: return VoxelType::SignedShort;
      case 8: return VoxelType::Int;
      case 16: return VoxelType::Float;
      case 64: return VoxelType::Double;
      case 256: return VoxelType::SignedChar;
      case 512: return VoxelType::UnsignedShort;
      default:
        return typeNotRead(d.datatype) != nullptr ? VoxelType::NotRead : VoxelType::Unsupported;
    }
  }
  if (typeNameIs(h, "SHORT") || d.datatype == 4) return VoxelType::Short;
  const bool named = typeNameIs(h, "CHAR") || typeNameIs(h, "INT") || typeNameIs(h, "float") ||
                     typeNameIs(h, "double");
  if (!named) {
    if (d.datatype == 512) return VoxelType::UnsignedShort;
    if (d.datatype == 256) return VoxelType::SignedChar;
    if (typeNotRead(d.datatype) != nullptr) return VoxelType::NotRead;
  }
  if (d.bitpix == 16) return VoxelType::Short;
  if (typeNameIs(h, "CHAR") || d.datatype == 2) return VoxelType::Char;
  if (typeNameIs(h, "INT") || d.datatype == 8) return VoxelType::Int;
  if (typeNameIs(h, "float") || d.datatype == 16) return VoxelType::Float;
  if (typeNameIs(h, "double") || d.datatype == 64 || d.bitpix == 64) return VoxelType::Double;
  return VoxelType::Unsupported;
}

long long bytesPerVoxel(VoxelType t) {
  switch (t) {
    case VoxelType::Short:
    case VoxelType::SignedShort:
    case VoxelType::UnsignedShort: return 2;
    case VoxelType::Char:
    case VoxelType::SignedChar:
    case VoxelType::UnsignedChar: return 1;
    case VoxelType::Int: return 4;
    case VoxelType::Float: return 4;
    case VoxelType::Double: return 8;
    default: return 0;
  }
}

// Size of an image file in bytes, or -1 when it cannot be opened; data
// that are a compressed stream end the run, unless the file is `needed`
// bytes long, the image its header gives.
long long imageFileSize(const char* path, long long needed) {
  if (!checkInputFile(path)) endRun(1);
  std::FILE* file = openInputFile(path);
  if (file == nullptr) return -1;
  refuseCompressedData(file, path, needed);
  long long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::fclose(file);
  return size;
}

// A header's number as %g prints it.
std::string formatNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The byte of the image file where the voxels start: vox_offset, taken as
// a whole number of bytes as other readers of the format take it.
long long dataOffset(const dsr& h, const std::string& headerFile) {
  const float offset = h.dime.vox_offset;
  if (!std::isfinite(offset) || offset < 0.0f || offset > 1e15f)
    Tessary::refuseInput("%s\n", fileCause(headerFile, "vox_offset " + formatNumber(offset) +
                                                           " is not a byte of the image file")
                                     .c_str());
  return static_cast<long long>(offset);
}

// The scale factors the header's writer stored: NIfTI's scl_slope and
// scl_inter, and in an Analyze header SPM's scale factor in funused1 with
// SPM2's intercept in funused2, in the same places. A slope of 0 or one that
// is not finite means none, intercept included; headers this system writes
// hold 0.
ReadPlan scalingOf(const dsr& h, const std::string& headerFile) {
  ReadPlan plan;
  const bool nifti = isNiftiHeader(h);
  const double slope = h.dime.funused1;
  const double inter = h.dime.funused2;
  if (!std::isfinite(slope) || slope == 0.0) return plan;
  if (!std::isfinite(inter))
    Tessary::refuseInput(
        "%s\n",
        fileCause(headerFile, std::string(nifti ? "scl_slope " : "funused1 (scale) ") +
                                  formatNumber(slope) +
                                  (nifti ? " with scl_inter " : " with funused2 (intercept) ") +
                                  formatNumber(inter) + ", which is not a number")
            .c_str());
  if (slope == 1.0 && inter == 0.0) return plan;
  plan.scaled = true;
  plan.slope = slope;
  plan.inter = inter;
  return plan;
}

// "5 x 4 x 3 x 2": the header's sizes along its dim[0] dimensions.
std::string sizesText(const dsr& h) {
  std::string text;
  for (int a = 1; a <= h.dime.dim[0]; ++a)
    text += (a > 1 ? " x " : "") + std::to_string(h.dime.dim[a]);
  return text;
}

}  // namespace

floatArray3D INIT_img3D::read_img(const std::string& headerFile, const char* imageFile,
                                  Grid3D* grid, bool headerRange, StoredValues* stored) {
  std::FILE* file = openInputFile(headerFile.c_str());
  if (file == nullptr) {
    const int err = errno;
    refuseCompressedInPlaceOf(headerFile);
    std::printf("img: %s\n", imageFile);
    std::printf("hdr: %s\n", headerFile.c_str());
    std::fflush(stdout);
    Tessary::tellInputProblem("source header file: %s\n", openCause(headerFile, err).c_str());
    endRun(1);
  }
  dsr h;
  const bool swapped = readHeaderRecord(file, headerFile.c_str(), h);
  std::fclose(file);
  std::printf(swapped ? "header byte-swapped\n" : "header NOT swapped\n");
  gridFromHeader(h, *grid, swapped);
  grid->print();

  // The dimensions, the type, the start and the size of the image are
  // checked before anything is made.
  for (int a = 4; a <= h.dime.dim[0]; ++a)
    if (h.dime.dim[a] > 1)
      Tessary::refuseInput(
          "%s\n", fileCause(headerFile, "a " + std::to_string(h.dime.dim[0]) + "-D image (" +
                                            sizesText(h) + "), where a 3-D image is read")
                      .c_str());
  const int bits = bitsOfCode(h.dime.datatype);
  if (bits != 0 && h.dime.bitpix != 0 && h.dime.bitpix != bits)
    Tessary::refuseInput(
        "%s\n", fileCause(headerFile, "datatype " + std::to_string(h.dime.datatype) +
                                          " needs bitpix " + std::to_string(bits) +
                                          ", the header says " + std::to_string(h.dime.bitpix))
                    .c_str());
  const VoxelType type = voxelType(h);
  if (type == VoxelType::NotRead || type == VoxelType::Unsupported) {
    const char* what = typeNotRead(h.dime.datatype);
    Tessary::refuseInput(
        "%s\n", fileCause(imageFile, "datatype " + std::to_string(h.dime.datatype) + " (" +
                                         (what != nullptr ? what : "not a type of the format") +
                                         ") is not read")
                    .c_str());
  }
  ReadPlan plan = scalingOf(h, headerFile);
  plan.lead = dataOffset(h, headerFile);
  const long long voxels = static_cast<long long>(grid->m) * grid->n * grid->p;
  const long long needed = plan.lead + voxels * bytesPerVoxel(type);
  refuseCompressedInPlaceOf(imageFile);
  const long long size = imageFileSize(imageFile, needed);
  if (size == 0) Tessary::refuseInput("%s\n", fileIs(imageFile, "empty").c_str());
  if (size >= 0 && size < needed)
    Tessary::refuseInput("image file %s holds %lld bytes, fewer than the %lld its header needs\n",
                         imageFile, size, needed);
  if (stored != nullptr) {
    stored->integer = type != VoxelType::Float && type != VoxelType::Double;
    stored->scaled = plan.scaled;
  }

  floatArray3D volume;
  transfer::makeUnfilled(volume, grid->m, grid->n, grid->p);
  std::printf("reading...\n");
  const bool negative = h.dime.glmin < 0;
  // 16-bit data are signed, as the format defines them, unless the header
  // gives a range that is not negative (the unsigned images this system
  // writes carry glmax 65536); other tools leave the range at 0.
  const bool noRange = h.dime.glmin == 0 && h.dime.glmax == 0;
  // The range of the values is taken as they are stored, not by a second
  // pass over the volume.
  LaneRange range;
  plan.range = headerRange ? nullptr : &range;
  switch (type) {
    case VoxelType::Short:
      std::printf("about to read SHORT\n");
      if (negative || noRange)
        readSignedShort(imageFile, volume, swapped, plan);
      else
        readUnsignedShort(imageFile, volume, swapped, plan);
      break;
    case VoxelType::SignedShort:
      std::printf("about to read SHORT\n");
      readSignedShort(imageFile, volume, swapped, plan);
      break;
    case VoxelType::UnsignedShort:
      std::printf("about to read SHORT\n");
      readUnsignedShort(imageFile, volume, swapped, plan);
      break;
    case VoxelType::Char:
      std::printf("about to read CHAR\n");
      if (negative)
        readSignedChar(imageFile, volume, plan);
      else
        readUnsignedChar(imageFile, volume, plan);
      break;
    case VoxelType::SignedChar:
      std::printf("about to read CHAR\n");
      readSignedChar(imageFile, volume, plan);
      break;
    case VoxelType::UnsignedChar:
      std::printf("about to read CHAR\n");
      readUnsignedChar(imageFile, volume, plan);
      break;
    case VoxelType::Int:
      std::printf("about to read INT\n");
      readInt(imageFile, volume, swapped, plan);
      break;
    case VoxelType::Float:
      std::printf("about to read float\n");
      readFloat(imageFile, volume, swapped, plan);
      break;
    case VoxelType::Double:
      std::printf("about to read double\n");
      readDouble(imageFile, volume, swapped, plan);
      break;
    default: break;
  }
  std::printf("done reading\n");

  if (headerRange) {
    volume.maxValue = static_cast<float>(h.dime.glmax);
    volume.minValue = static_cast<float>(h.dime.glmin);
    grid->glmax = volume.maxValue;
    grid->glmin = volume.minValue;
  } else {
    range.finish(volume.data, transfer::wholeVolume(volume).count(), false, volume.minValue,
                 volume.maxValue);
    std::printf("intensity range: %f %f\n", volume.minValue, volume.maxValue);
  }
  return volume;
}

floatArray3D INIT_img3D::readImageNamed(const std::string& given, Grid3D* grid, bool headerRange,
                                        StoredValues* stored) {
  const ImageFiles files = imageFilesOf(given);
  return read_img(files.header, files.image.c_str(), grid, headerRange, stored);
}

}  // namespace Tessary

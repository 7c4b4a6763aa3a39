#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "LaneRange.h"
#include "VoxelTransfer.h"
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
  if (file == nullptr) {
    std::printf("Error reading %s!!!\n", path.c_str());
    endRun(255);
  }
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

// Opens, reads the volume's voxels as T (swapped on request) and stores them,
// adding them to `range` when one is given. The file is read in checked slabs
// of z planes through one buffer of a few megabytes, so that no second copy of
// a large image is made and each slab is still in the cache when it is moved
// into the volume; a short file ends the run before its missing voxels are
// used.
template <typename T>
void readVoxels(const std::string& path, floatArray3D& volume, bool swap, const char* label,
                const char* ending, long lead = 0, LaneRange* range = nullptr) {
  std::FILE* file = openImageForReading(path);
  if (lead > 0 && std::fseek(file, lead, SEEK_SET) != 0)
    failRun(1, stdout, "image file %s is shorter than its lead\n", path.c_str());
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
    transfer::fileToVolume(
        values.get(), volume, part_box, [](T v) { return static_cast<float>(v); }, range);
  }
  std::fclose(file);
  if (got != box.count())
    failRun(1, stdout, "image file %s holds %zu of the %zu voxels its volume needs\n", path.c_str(),
            got, box.count());
}

const char* const kData = "data.";
const char* const kDataReading = "data reading.";

// The readers of the members below, which read_img also calls to take the
// range of the values as they are stored.
void readSignedShort(const std::string& path, floatArray3D& volume, bool swap, LaneRange* range) {
  std::printf("begin: %li %li %li\n", volume.lower[0], volume.lower[1], volume.lower[2]);
  readVoxels<std::int16_t>(path, volume, swap, "READ: signed short int: ", kData, 0, range);
}

void readUnsignedShort(const std::string& path, floatArray3D& volume, bool swap, LaneRange* range) {
  readVoxels<std::uint16_t>(path, volume, swap, "READ: unsigned short int: ", kData, 0, range);
}

void readSignedChar(const std::string& path, floatArray3D& volume, LaneRange* range) {
  readVoxels<std::int8_t>(path, volume, false, "READ: signed char: ", kDataReading, 0, range);
}

void readUnsignedChar(const std::string& path, floatArray3D& volume, LaneRange* range) {
  readVoxels<std::uint8_t>(path, volume, false, "READ: unsigned char: ", kDataReading, 0, range);
}

void readInt(const std::string& path, floatArray3D& volume, bool swap, LaneRange* range) {
  readVoxels<std::int32_t>(path, volume, swap, "READ: int: ", kData, 0, range);
}

void readFloat(const std::string& path, floatArray3D& volume, bool swap, LaneRange* range) {
  std::printf("in read bin float\n");
  std::printf("name = %s\n", path.c_str());
  readVoxels<float>(path, volume, swap, nullptr, nullptr, 0, range);
}

void readDouble(const std::string& path, floatArray3D& volume, bool swap, LaneRange* range) {
  readVoxels<double>(path, volume, swap, "READ: double: ", kDataReading, 0, range);
}

}  // namespace

void FileIO_3D::read_bin_signed_short_int(std::string path, floatArray3D& volume, bool swap) {
  readSignedShort(path, volume, swap, nullptr);
}

void FileIO_3D::read_bin_unsigned_short_int(std::string path, floatArray3D& volume, bool swap) {
  readUnsignedShort(path, volume, swap, nullptr);
}

void FileIO_3D::read_bin_signed_char(std::string path, floatArray3D& volume) {
  readSignedChar(path, volume, nullptr);
}

void FileIO_3D::read_bin_unsigned_char(std::string path, floatArray3D& volume) {
  readUnsignedChar(path, volume, nullptr);
}

void FileIO_3D::read_bin_int(std::string path, floatArray3D& volume, bool swap) {
  readInt(path, volume, swap, nullptr);
}

void FileIO_3D::read_bin_float(std::string path, floatArray3D& volume, bool swap) {
  readFloat(path, volume, swap, nullptr);
}

void FileIO_3D::read_bin_double(std::string path, floatArray3D& volume, bool swap) {
  readDouble(path, volume, swap, nullptr);
}

void FileIO_3D::read_bin(std::string path, floatArray3D& volume) {
  readDouble(path, volume, false, nullptr);
}

void FileIO_3D::read_bin_header_info(std::string path, floatArray3D& volume) {
  std::FILE* file = openImageForReading(path);
  std::int32_t lead[6];
  if (std::fread(lead, sizeof(std::int32_t), 6, file) != 6)
    failRun(1, stdout, "image file %s is shorter than its lead\n", path.c_str());
  std::fclose(file);
  std::printf("x0 = %" PRId32 " y0 = %" PRId32 " z0 = %" PRId32 "\n", lead[0], lead[1], lead[2]);
  std::printf("xf = %" PRId32 " yf = %" PRId32 " zf = %" PRId32 "\n", lead[3], lead[4], lead[5]);
  if (lead[3] != volume.upper[0] + 1 || lead[4] != volume.upper[1] + 1 ||
      lead[5] != volume.upper[2] + 1)
    failRun(1, stdout, "Grid Dimensions mismatch!!!\n");
  readVoxels<double>(path, volume, false, "READ: double: ", kDataReading,
                     static_cast<long>(sizeof lead));
}

namespace {

enum class VoxelType { Short, Char, Int, Float, Double, Unsupported };

bool typeNameIs(const dsr& h, const char* name) {
  const std::size_t len = std::strlen(name);
  return std::memcmp(h.hk.data_type, name, len) == 0 && h.hk.data_type[len] == '\0';
}

// The header's tests, in the order that decides between them.
VoxelType voxelType(const dsr& h) {
  const auto& d = h.dime;
  if (typeNameIs(h, "SHORT") || d.datatype == 4 || d.bitpix == 16) return VoxelType::Short;
  if (typeNameIs(h, "CHAR") || d.datatype == 2) return VoxelType::Char;
  if (typeNameIs(h, "INT") || d.datatype == 8) return VoxelType::Int;
  if (typeNameIs(h, "float") || d.datatype == 16) return VoxelType::Float;
  if (typeNameIs(h, "double") || d.datatype == 64 || d.bitpix == 64) return VoxelType::Double;
  return VoxelType::Unsupported;
}

long long bytesPerVoxel(VoxelType t) {
  switch (t) {
    case VoxelType::Short: return 2;
    case VoxelType::Char: return 1;
    case VoxelType::Int: return 4;
    case VoxelType::Float: return 4;
    case VoxelType::Double: return 8;
    default: return 0;
  }
}

// Size of a file in bytes, or -1 when it cannot be opened.
long long fileSize(const char* path) {
  if (!checkInputFile(path)) endRun(1);
  std::FILE* file = openInputFile(path);
  if (file == nullptr) return -1;
  long long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::fclose(file);
  return size;
}

}  // namespace

floatArray3D INIT_img3D::read_img(const std::string& headerFile, const char* imageFile,
                                  Grid3D* grid, bool headerRange) {
  std::FILE* file = openInputFile(headerFile.c_str());
  if (file == nullptr) {
    std::printf("img: %s\n", imageFile);
    std::printf("hdr: %s\n", headerFile.c_str());
    std::fflush(stdout);
    std::perror("source header file:");
    endRun(1);
  }
  dsr h;
  const bool swapped = readHeaderRecord(file, headerFile.c_str(), h);
  std::fclose(file);
  std::printf(swapped ? "header byte-swapped\n" : "header NOT swapped\n");
  gridFromHeader(h, *grid, swapped);
  grid->print();

  // The voxel count is checked against the image before anything is made.
  const VoxelType type = voxelType(h);
  if (type == VoxelType::Unsupported)
    failRun(1, stdout, "unsupported data type in file %s\n", imageFile);
  const long long voxels = static_cast<long long>(grid->m) * grid->n * grid->p;
  const long long needed = voxels * bytesPerVoxel(type);
  const long long size = fileSize(imageFile);
  if (size >= 0 && size < needed)
    failRun(1, stdout, "image file %s holds %lld bytes, fewer than the %lld its header needs\n",
            imageFile, size, needed);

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
  LaneRange* taken = headerRange ? nullptr : &range;
  switch (type) {
    case VoxelType::Short:
      std::printf("about to read SHORT\n");
      if (negative || noRange)
        readSignedShort(imageFile, volume, swapped, taken);
      else
        readUnsignedShort(imageFile, volume, swapped, taken);
      break;
    case VoxelType::Char:
      std::printf("about to read CHAR\n");
      if (negative)
        readSignedChar(imageFile, volume, taken);
      else
        readUnsignedChar(imageFile, volume, taken);
      break;
    case VoxelType::Int:
      std::printf("about to read INT\n");
      readInt(imageFile, volume, swapped, taken);
      break;
    case VoxelType::Float:
      std::printf("about to read float\n");
      readFloat(imageFile, volume, swapped, taken);
      break;
    case VoxelType::Double:
      std::printf("about to read double\n");
      readDouble(imageFile, volume, swapped, taken);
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

}  // namespace Tessary

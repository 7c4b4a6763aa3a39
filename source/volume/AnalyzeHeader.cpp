#include "volume/AnalyzeHeader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Compression.h"
#include "core/FileMessages.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"

namespace Tessary {

namespace {

// One field at its offset in the on-disk record.
template <typename T>
void load(const unsigned char* bytes, int offset, T& field) {
  std::memcpy(&field, bytes + offset, sizeof(T));
}
template <typename T>
void store(unsigned char* bytes, int offset, const T& field) {
  std::memcpy(bytes + offset, &field, sizeof(T));
}

// Reverses the bytes of one multi-byte field in place.
template <typename T>
void reverseBytes(T& field) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &field, sizeof(T));
  std::reverse(b, b + sizeof(T));
  std::memcpy(&field, b, sizeof(T));
}

// Offsets of the published format.
struct Layout {
  static constexpr int sizeof_hdr = 0, data_type = 4, db_name = 14, extents = 32,
                       session_error = 36, regular = 38, hkey_un0 = 39;
  static constexpr int dim = 40, vox_units = 56, cal_units = 60, unused1 = 68, datatype = 70,
                       bitpix = 72, dim_un0 = 74, pixdim = 76, vox_offset = 108, funused1 = 112,
                       funused2 = 116, funused3 = 120, cal_max = 124, cal_min = 128,
                       compressed = 132, verified = 136, glmax = 140, glmin = 144;
  static constexpr int descrip = 148, aux_file = 228, orient = 252, originator = 253,
                       generated = 263, scannum = 273, patient_id = 283, exp_date = 293,
                       exp_time = 303, hist_un0 = 313, views = 316, vols_added = 320,
                       start_field = 324, field_skip = 328, omax = 332, omin = 336, smax = 340,
                       smin = 344;
};

// Both directions of the record walk the same list of fields.
template <typename Bytes, typename Visit>
void eachField(dsr& h, Bytes bytes, Visit visit) {
  using L = Layout;
  header_key& k = h.hk;
  visit(bytes, L::sizeof_hdr, k.sizeof_hdr);
  visit(bytes, L::data_type, k.data_type);
  visit(bytes, L::db_name, k.db_name);
  visit(bytes, L::extents, k.extents);
  visit(bytes, L::session_error, k.session_error);
  visit(bytes, L::regular, k.regular);
  visit(bytes, L::hkey_un0, k.hkey_un0);
  image_dimension& d = h.dime;
  visit(bytes, L::dim, d.dim);
  visit(bytes, L::vox_units, d.vox_units);
  visit(bytes, L::cal_units, d.cal_units);
  visit(bytes, L::unused1, d.unused1);
  visit(bytes, L::datatype, d.datatype);
  visit(bytes, L::bitpix, d.bitpix);
  visit(bytes, L::dim_un0, d.dim_un0);
  visit(bytes, L::pixdim, d.pixdim);
  visit(bytes, L::vox_offset, d.vox_offset);
  visit(bytes, L::funused1, d.funused1);
  visit(bytes, L::funused2, d.funused2);
  visit(bytes, L::funused3, d.funused3);
  visit(bytes, L::cal_max, d.cal_max);
  visit(bytes, L::cal_min, d.cal_min);
  visit(bytes, L::compressed, d.compressed);
  visit(bytes, L::verified, d.verified);
  visit(bytes, L::glmax, d.glmax);
  visit(bytes, L::glmin, d.glmin);
  data_history& s = h.hist;
  visit(bytes, L::descrip, s.descrip);
  visit(bytes, L::aux_file, s.aux_file);
  visit(bytes, L::orient, s.orient);
  visit(bytes, L::originator, s.originator);
  visit(bytes, L::generated, s.generated);
  visit(bytes, L::scannum, s.scannum);
  visit(bytes, L::patient_id, s.patient_id);
  visit(bytes, L::exp_date, s.exp_date);
  visit(bytes, L::exp_time, s.exp_time);
  visit(bytes, L::hist_un0, s.hist_un0);
  visit(bytes, L::views, s.views);
  visit(bytes, L::vols_added, s.vols_added);
  visit(bytes, L::start_field, s.start_field);
  visit(bytes, L::field_skip, s.field_skip);
  visit(bytes, L::omax, s.omax);
  visit(bytes, L::omin, s.omin);
  visit(bytes, L::smax, s.smax);
  visit(bytes, L::smin, s.smin);
}

}  // namespace

const char DataTypes[9][12] = {"UNKNOWN", "BINARY",  "CHAR",   "SHORT", "INT",
                               "FLOAT",   "COMPLEX", "DOUBLE", "RGB"};
const int DataTypeSizes[9] = {0, 1, 8, 16, 32, 32, 64, 64, 24};

dsr decodeHeader(const unsigned char* bytes) {
  dsr h;
  eachField(h, bytes,
            [](const unsigned char* b, int offset, auto& field) { load(b, offset, field); });
  return h;
}

void encodeHeader(const dsr& h, unsigned char* bytes) {
  std::memset(bytes, 0, kAnalyzeHeaderSize);
  dsr copy = h;
  eachField(copy, bytes,
            [](unsigned char* b, int offset, auto& field) { store(b, offset, field); });
}

bool headerIsSwapped(const dsr& h) { return static_cast<std::uint16_t>(h.dime.dim[0]) > 15; }

void swap_hdr(dsr* h) {
  reverseBytes(h->hk.sizeof_hdr);
  reverseBytes(h->hk.extents);
  reverseBytes(h->hk.session_error);
  image_dimension& d = h->dime;
  for (auto& v : d.dim) reverseBytes(v);
  reverseBytes(d.datatype);
  reverseBytes(d.bitpix);
  reverseBytes(d.dim_un0);
  for (auto& v : d.pixdim) reverseBytes(v);
  reverseBytes(d.vox_offset);
  reverseBytes(d.funused1);
  reverseBytes(d.funused2);
  reverseBytes(d.cal_max);
  reverseBytes(d.cal_min);
  reverseBytes(d.compressed);
  reverseBytes(d.verified);
  reverseBytes(d.glmax);
  reverseBytes(d.glmin);
}

void swap_long(unsigned char* b) {
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
}

void swap_short(unsigned char* b) { std::swap(b[0], b[1]); }

void setHeaderType(dsr& h, const char* typeName) {
  h.dime.datatype = -1;
  h.dime.bitpix = 0;
  for (int i = 1; i <= 8; ++i)
    if (std::strcmp(typeName, DataTypes[i]) == 0) {
      h.dime.datatype = static_cast<std::int16_t>(1 << (i - 1));
      h.dime.bitpix = static_cast<std::int16_t>(DataTypeSizes[i]);
      return;
    }
}

dsr blankHeader() {
  dsr h;
  h.hk.sizeof_hdr = kAnalyzeHeaderSize;
  h.hk.regular = 'r';
  h.dime.dim[0] = 4;
  h.dime.dim[4] = 1;
  return h;
}

std::string image(const std::string& name) {
  std::string s = name;
  s.erase(s.size() - 3);  // std::out_of_range for names under three characters
  return s + "img";
}

std::string header(const std::string& name) {
  std::string s = name;
  s.erase(s.size() - 3);
  return s + "hdr";
}

void refuseCompressedData(std::FILE* file, const std::string& path, long long imageBytes) {
  struct stat info;
  if (imageBytes >= 0 && ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size == imageBytes)
    return;
  unsigned char bytes[32];
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_SET) != 0) return;
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
  if (const char* how = compressionOfStream(bytes, got))
    Tessary::refuseInput("%s\n", compressedText(path, how).c_str());
  std::clearerr(file);
  std::fseek(file, at, SEEK_SET);
}

bool readHeaderRecord(std::FILE* file, const char* path, dsr& h) {
  if (fileIsEmpty(file)) Tessary::refuseInput("%s\n", fileIs(path, "empty").c_str());
  unsigned char bytes[kAnalyzeHeaderSize];
  const std::size_t got = std::fread(bytes, 1, kAnalyzeHeaderSize, file);
  // A compressed file is named as such whatever its length.
  if (const char* how = compressionOfBytes(bytes, got))
    Tessary::refuseInput("%s\n", compressedText(path, how).c_str());
  if (got != static_cast<std::size_t>(kAnalyzeHeaderSize))
    Tessary::refuseInput("header file %s is shorter than %d bytes\n", path, kAnalyzeHeaderSize);
  // The record's own size, in either byte order, says what the bytes are
  // before any other field is believed. NIfTI-2 keeps its sizes as 64-bit
  // numbers at other places.
  std::int32_t size = 0;
  std::memcpy(&size, bytes, sizeof size);
  std::int32_t swappedSize = size;
  reverseBytes(swappedSize);
  if (size == 540 || swappedSize == 540)
    Tessary::refuseInput(
        "%s\n", fileCause(path, "a NIfTI-2 header (540 bytes), which is not read").c_str());
  if (size != kAnalyzeHeaderSize && swappedSize != kAnalyzeHeaderSize)
    Tessary::refuseInput("%s\n", fileCause(path, "sizeof_hdr is " + std::to_string(size) +
                                                     ", not 348: not an Analyze or NIfTI-1 header")
                                     .c_str());
  h = decodeHeader(bytes);
  // The size tells the byte order as dim[0] does in a sound header; where
  // the two differ dim[0] is no count of dimensions and is refused below.
  const bool swapped = size != kAnalyzeHeaderSize;
  if (swapped) swap_hdr(&h);
  if (h.dime.dim[0] < 0 || h.dime.dim[0] > 7)
    Tessary::refuseInput("%s\n", fileCause(path, "dim[0] is " + std::to_string(h.dime.dim[0]) +
                                                     ", not a count of dimensions (0 to 7)")
                                     .c_str());
  const std::int16_t* dim = h.dime.dim;
  if (dim[1] < 1 || dim[2] < 1 || dim[3] < 1)
    Tessary::refuseInput("header file %s: image dimensions %d %d %d must each be at least 1\n",
                         path, dim[1], dim[2], dim[3]);
  const float* pixdim = h.dime.pixdim;
  for (int a = 1; a <= 3; ++a)
    if (!std::isfinite(pixdim[a]) || pixdim[a] == 0.0f)
      Tessary::refuseInput("header file %s: voxel sizes %g %g %g must be finite and non-zero\n",
                           path, pixdim[1], pixdim[2], pixdim[3]);
  return swapped;
}

void refuseCompressedInPlaceOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) return;
  for (const CompressionKind& k : kCompressionKinds) {
    const std::string packed = path + k.extension;
    if (::stat(packed.c_str(), &info) == 0)
      Tessary::refuseInput(
          "%s\n", fileCause(path, "not there, but " + printableText(packed) + " is, compressed (" +
                                      k.name + "): decompress it first")
                      .c_str());
  }
}

bool isNiftiHeader(const dsr& h) {
  // The magic lies in smin, which no byte-order repair touches.
  char magic[4];
  std::memcpy(magic, &h.hist.smin, sizeof magic);
  return (std::memcmp(magic, "ni1", 4) == 0 || std::memcmp(magic, "n+1", 4) == 0);
}

namespace {

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The name's last four characters, in lower case.
std::string extensionOf(const std::string& name) {
  return lowerCase(name.size() >= 4 ? name.substr(name.size() - 4) : std::string());
}

// `name` with its last three characters replaced by `partner` (given in
// lower case), each letter in the case of the one it replaces: X.HDR pairs
// with X.IMG.
std::string matchedPartner(const std::string& name, const std::string& partner) {
  std::string out = name.substr(0, name.size() - 3);
  for (std::size_t i = 0; i < 3; ++i) {
    const bool upper = std::isupper(static_cast<unsigned char>(name[name.size() - 3 + i])) != 0;
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(partner[i])))
                 : partner[i];
  }
  return out;
}

// The partner file of an image name as read: the matched name, or where no
// such file exists but the partner in lower or upper case does, that one.
std::string partnerOf(const std::string& name, const std::string& partner) {
  const std::string matched = matchedPartner(name, partner);
  struct stat info;
  if (::stat(matched.c_str(), &info) == 0) return matched;
  const std::string stem = name.substr(0, name.size() - 3);
  std::string upper = partner;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& other : {stem + partner, stem + upper})
    if (::stat(other.c_str(), &info) == 0) return other;
  return matched;
}

}  // namespace

ImageFiles imageFilesOf(const std::string& given) {
  if (const char* how = compressionOfName(given))
    Tessary::refuseInput("%s\n", compressedText(given, how).c_str());
  const std::string e = extensionOf(given);
  if (e == ".nii") return {given, given};
  if (e != ".img" && e != ".hdr")
    Tessary::refuseInput(
        "%s\n",
        fileIs(given, "not an Analyze image (an image is given as its .img or .hdr)").c_str());
  const bool isHeader = e == ".hdr";
  return {isHeader ? given : partnerOf(given, "hdr"), isHeader ? partnerOf(given, "img") : given};
}

bool imageFilesNamed(const std::string& given, ImageFiles* files) {
  if (compressionOfName(given) != nullptr) return false;
  const std::string e = extensionOf(given);
  if (e == ".nii") {
    *files = {given, given};
    return true;
  }
  if (e != ".img" && e != ".hdr") return false;
  const bool isHeader = e == ".hdr";
  *files = {isHeader ? given : partnerOf(given, "hdr"), isHeader ? partnerOf(given, "img") : given};
  return true;
}

namespace {

// Where a symbolic link at `path` leads (through every link on the way, to a
// file that may not be there yet); "" when `path` is no link.
std::string linkTarget(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::string();
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(at.c_str(), &target[0], target.size());
    if (n <= 0) break;
    target.resize(static_cast<std::size_t>(n));
    const std::size_t slash = at.rfind('/');
    at = target[0] == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
  }
  return at;
}

// A name without its last extension, in lower case where the folder
// ignores it not: "img" for "img.HDR".
std::string stemOf(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// Why writing the pair would split it: one of its names is a symbolic link
// and the other does not lead to the partner of the file it leads to, so
// that the header and the voxels would be written to two pairs.
std::string splitPairProblem(const ImageFiles& files) {
  const std::string header = linkTarget(files.header);
  const std::string image = linkTarget(files.image);
  if (header.empty() && image.empty()) return std::string();
  const std::string headerAt = header.empty() ? files.header : header;
  const std::string imageAt = image.empty() ? files.image : image;
  if (stemOf(headerAt) == stemOf(imageAt)) return std::string();
  const bool headerLinked = !header.empty();
  const std::string& linked = headerLinked ? files.header : files.image;
  const std::string& other = headerLinked ? files.image : files.header;
  const std::string& target = headerLinked ? header : image;
  const std::string partner = stemOf(target) + (headerLinked ? ".img" : ".hdr");
  return printableText(linked) + " is a link to " + printableText(target) + ", but " +
         printableText(other) + " does not lead to " + printableText(partner) +
         ": the pair would be split; name the image by " + printableText(target) +
         ", or link both of its files";
}

// Why the existing `path` (through links) cannot be one file of an image
// pair, or "": a device, a pipe, a socket, a folder or an open descriptor
// (/dev/stdout) is no place for a pair's file, and the name given must not
// turn into new files beside one.
std::string nonRegularProblem(const std::string& path) {
  const int fd = descriptorNamed(path);
  if (fd >= 0)
    return printableText(path) + " leads to " + descriptorText(fd) +
           ", and an image is written as two regular files, its .hdr and its .img";
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::string();
  const char* what = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                     : S_ISFIFO(info.st_mode)                       ? "a pipe"
                     : S_ISSOCK(info.st_mode)                       ? "a socket"
                     : S_ISDIR(info.st_mode)                        ? "a folder"
                                                                    : "no regular file";
  struct stat link;
  const bool linked = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  return printableText(path) + (linked ? " leads to " : " is ") + what +
         ", and an image is written as two regular files, its .hdr and its .img";
}

}  // namespace

std::string imageOutputProblem(const std::string& given, ImageFiles* files) {
  const std::size_t slash = given.rfind('/');
  const std::string leaf = slash == std::string::npos ? given : given.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return "it names a folder, not an image";
  if (const char* how = compressionOfName(given))
    return std::string("a compressed image (") + how +
           ") is not written: an output image is an Analyze pair, named .img or .hdr";
  const std::size_t dot = leaf.rfind('.');
  // A leading dot marks a hidden file, not an extension.
  const bool extended = dot != std::string::npos && dot > 0;
  const std::string e = lowerCase(dot == std::string::npos ? std::string() : leaf.substr(dot));
  if (!extended && (e == ".img" || e == ".hdr")) return "it names no file before its extension";
  if (e == ".nii")
    return "a NIfTI image (.nii) is not written: an output image is an Analyze pair, named .img "
           "or .hdr";
  if (extended && e != ".img" && e != ".hdr")
    return "an output image is an Analyze pair, named .img or .hdr (or with no extension, to "
           "which both are added), not " +
           printableText(leaf.substr(dot));
  ImageFiles pair;
  if (e == ".img" || e == ".hdr") {
    // /dev/null.img is the device's name with an extension: a slip for the
    // device itself, which would leave new files beside it.
    const std::string stem = given.substr(0, given.size() - e.size());
    struct stat info;
    if ((::stat(stem.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) ||
        descriptorNamed(stem) >= 0) {
      const std::string placed = nonRegularProblem(stem);
      return placed.substr(0, placed.find(", and ")) + ", and an image named after it, " +
             printableText(leaf) + ", would be two new files beside it";
    }
    pair.header = e == ".hdr" ? given : matchedPartner(given, "hdr");
    pair.image = e == ".img" ? given : matchedPartner(given, "img");
  } else {
    pair.header = given + ".hdr";
    pair.image = given + ".img";
  }
  for (const std::string& file : {given, pair.header, pair.image}) {
    const std::string placed = nonRegularProblem(file);
    if (!placed.empty()) return placed;
  }
  const std::string split = splitPairProblem(pair);
  if (!split.empty()) return split;
  if (files != nullptr) *files = pair;
  return std::string();
}

ImageFiles imageOutputFilesOf(const std::string& given) {
  ImageFiles files;
  const std::string why = imageOutputProblem(given, &files);
  if (!why.empty()) refuseInput("%s\n", fileCause("cannot write " + given, why).c_str());
  return files;
}

namespace {

// The three origin numbers of the originator field, as stored.
void originVoxels(const dsr& h, bool swapped, std::int16_t origin[3]) {
  for (int a = 0; a < 3; ++a) {
    std::memcpy(&origin[a], h.hist.originator + 2 * a, sizeof origin[a]);
    if (swapped) reverseBytes(origin[a]);
  }
}

}  // namespace

void gridFromHeader(const dsr& h, Grid3D& grid, bool swapped) {
  std::int16_t origin[3];
  originVoxels(h, swapped, origin);
  const bool recorded = !isNiftiHeader(h) && (origin[0] != 0 || origin[1] != 0 || origin[2] != 0);
  grid.fromHeader = 1;
  grid.m = h.dime.dim[1];
  grid.n = h.dime.dim[2];
  grid.p = h.dime.dim[3];
  grid.dx = std::fabs(h.dime.pixdim[1]);
  grid.dy = std::fabs(h.dime.pixdim[2]);
  grid.dz = std::fabs(h.dime.pixdim[3]);
  // The start as a whole number of voxels times the step, the product the
  // writer recorded.
  auto start = [&](int a, float step) {
    return recorded ? static_cast<float>(1 - static_cast<long>(origin[a])) * step : 0.0f;
  };
  grid.xMin = start(0, grid.dx);
  grid.yMin = start(1, grid.dy);
  grid.zMin = start(2, grid.dz);
  grid.xMax = grid.xMin + static_cast<float>(grid.m - 1) * grid.dx;
  grid.yMax = grid.yMin + static_cast<float>(grid.n - 1) * grid.dy;
  grid.zMax = grid.zMin + static_cast<float>(grid.p - 1) * grid.dz;
}

void recordGridStart(dsr& h, const Grid3D& grid, long xPad, long yPad, long zPad,
                     const std::string& path) {
  const double starts[3] = {grid.xMin, grid.yMin, grid.zMin};
  const double steps[3] = {grid.dx, grid.dy, grid.dz};
  const long pads[3] = {xPad, yPad, zPad};
  // A grid at the origin writes the header it always has.
  if (starts[0] == 0.0 && starts[1] == 0.0 && starts[2] == 0.0) return;
  // The 1-based index of the world origin from the first voxel written. A
  // start read from a header, or laid on whole voxels, is a whole number of
  // voxels up to the rounding of its product.
  std::int16_t origin[3];
  bool fits = true;
  for (int a = 0; a < 3; ++a) {
    const double voxels = starts[a] / steps[a];
    const double whole = std::nearbyint(voxels);
    const double o = 1.0 - (whole + static_cast<double>(pads[a]));
    fits = fits && std::fabs(voxels - whole) <= 1e-4 && o >= INT16_MIN && o <= INT16_MAX;
    origin[a] = fits ? static_cast<std::int16_t>(o) : 0;
  }
  if (!fits)
    refuseInput(
        "cannot write %s: its first voxel at %g %g %g is not a whole number of voxels from "
        "the origin within the header's range\n",
        path.c_str(), starts[0], starts[1], starts[2]);
  if (origin[0] == 1 && origin[1] == 1 && origin[2] == 1) return;
  if (origin[0] == 0 && origin[1] == 0 && origin[2] == 0)
    refuseInput(
        "cannot write %s: a first voxel one voxel from the origin along every axis cannot be "
        "recorded in its header\n",
        path.c_str());
  for (int a = 0; a < 3; ++a) std::memcpy(h.hist.originator + 2 * a, &origin[a], sizeof origin[a]);
}

}  // namespace Tessary

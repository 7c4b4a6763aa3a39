#ifndef GYRANT_VOLUME_ANALYZEHEADER_H
#define GYRANT_VOLUME_ANALYZEHEADER_H

// The 348-byte Analyze 7.5 header. The record on disk is read and written
// field by field at the format's byte offsets (never through this struct's
// memory layout), in the machine's byte order; swap_hdr repairs a header
// written in the other order.

#include <cstdint>
#include <cstdio>
#include <string>

#include "volume/Grid3D.h"

namespace Tessary {

constexpr int kAnalyzeHeaderSize = 348;

struct header_key {
  std::int32_t sizeof_hdr = 0;
  char data_type[10] = {};
  char db_name[18] = {};
  std::int32_t extents = 0;
  std::int16_t session_error = 0;
  char regular = 0;
  char hkey_un0 = 0;
};

struct image_dimension {
  std::int16_t dim[8] = {};
  char vox_units[4] = {};
  char cal_units[8] = {};
  std::int16_t unused1 = 0;
  std::int16_t datatype = 0;
  std::int16_t bitpix = 0;
  std::int16_t dim_un0 = 0;
  float pixdim[8] = {};
  float vox_offset = 0.0f;
  float funused1 = 0.0f;
  float funused2 = 0.0f;
  float funused3 = 0.0f;
  float cal_max = 0.0f;
  float cal_min = 0.0f;
  float compressed = 0.0f;
  float verified = 0.0f;
  std::int32_t glmax = 0;
  std::int32_t glmin = 0;
};

struct data_history {
  char descrip[80] = {};
  char aux_file[24] = {};
  char orient = 0;
  char originator[10] = {};
  char generated[10] = {};
  char scannum[10] = {};
  char patient_id[10] = {};
  char exp_date[10] = {};
  char exp_time[10] = {};
  char hist_un0[3] = {};
  std::int32_t views = 0;
  std::int32_t vols_added = 0;
  std::int32_t start_field = 0;
  std::int32_t field_skip = 0;
  std::int32_t omax = 0;
  std::int32_t omin = 0;
  std::int32_t smax = 0;
  std::int32_t smin = 0;
};

// Every field zero on construction.
struct dsr {
  header_key hk;
  image_dimension dime;
  data_history hist;
};

// The record's fields from its 348 bytes, multi-byte fields taken in the
// machine's byte order.
dsr decodeHeader(const unsigned char* bytes);
// The 348 bytes of the record, multi-byte fields in the machine's byte order.
void encodeHeader(const dsr& h, unsigned char* bytes);

// True when dim[0], taken as an unsigned 16-bit number, exceeds 15: the
// header was written in the other byte order.
bool headerIsSwapped(const dsr& h);

// Reverses the byte order of sizeof_hdr, extents, session_error, dim[0..7],
// datatype, bitpix, dim_un0, pixdim[0..7], vox_offset, funused1, funused2,
// cal_max, cal_min, compressed, verified, glmax and glmin; character fields,
// unused1, funused3 and the integers of data_history stay as stored.
void swap_hdr(dsr* h);
// b[0..3] reversed in place.
void swap_long(unsigned char* b);
// b[0] and b[1] exchanged.
void swap_short(unsigned char* b);

// The type-name tables of the header makers: entry i of 1..8 is written as
// datatype 2^(i-1) with bitpix DataTypeSizes[i].
extern const char DataTypes[9][12];
extern const int DataTypeSizes[9];
// Sets datatype and bitpix from a type name; an unknown name gives -1 and 0.
void setHeaderType(dsr& h, const char* typeName);

// A header as the makers start it: sizeof_hdr 348, regular 'r', dim[0] 4,
// dim[4] 1, everything else zero.
dsr blankHeader();

// `name` with its last three characters replaced by "img" / "hdr"; a name
// shorter than three characters throws std::out_of_range.
std::string image(const std::string& name);
std::string header(const std::string& name);

// What both header readers do after opening a header: reads the 348 bytes
// from `file` (named `path` in messages), checks that they are a header,
// repairs the byte order (true when it did) and checks the sizes. The record
// is believed only when its sizeof_hdr is 348 in one byte order or the
// other, which then is the header's order. An empty file ("n.hdr is
// empty"), compressed bytes ("x.nii is compressed (gzip): decompress it
// first"), a short record, a NIfTI-2 header, another sizeof_hdr, a dim[0]
// outside 0..7, a dimension below 1 or a voxel size that is zero or not
// finite ends the run with a message naming the file and status 1.
bool readHeaderRecord(std::FILE* file, const char* path, dsr& h);

// Where `path` does not exist but a compressed copy beside it does
// (path.gz, .bz2, .xz, .Z, ...: core/Compression.h), ends the run naming
// both (status 1).
void refuseCompressedInPlaceOf(const std::string& path);

// Where the image data in `file` (named `path`) begin with the header of a
// compressed stream (compressionOfStream in core/Compression.h: a pair whose
// .img was compressed beside a plain header), ends the run: "a.img is
// compressed (gzip): decompress it first" on standard error, status 1. A
// file of exactly `imageBytes`, the size its header gives the image, is
// that image whatever its first voxels hold (an int16 image may begin with
// -29921, 8: the bytes of a gzip header). The stream's position is kept.
void refuseCompressedData(std::FILE* file, const std::string& path, long long imageBytes = -1);

// True when the header carries NIfTI-1's magic, "ni1" (a header and image
// pair) or "n+1" (one .nii file), at byte 344. Such a header is read as the
// Analyze header it also is, except where NIfTI gave a field another
// meaning: bytes 252-347 hold its orientation (qform, sform), not an
// originator, and funused1 / funused2 are its scl_slope / scl_inter.
bool isNiftiHeader(const dsr& h);

// The two files of the image that a command argument names: for a name
// ending in .img or .hdr (in any case), the name and its partner, whose
// extension has the case of the one given (X.HDR pairs with X.IMG; where
// no such file is there but the partner in lower or upper case is, that
// one); for a single-file NIfTI image (.nii), the file itself twice, its
// voxels starting at its vox_offset. A compressed name (.gz, .bz2, .xz, .Z, ...)
// ends the run: "x.nii.gz is compressed (gzip): decompress it first"; any
// other name (a mesh given where an image belongs): "<name> is not an
// Analyze image (an image is given as its .img or .hdr)"; status 1.
struct ImageFiles {
  std::string header;
  std::string image;
};
ImageFiles imageFilesOf(const std::string& given);
// The files imageFilesOf finds for `given`, without refusing anything:
// false (and `files` untouched) for a name it refuses.
bool imageFilesNamed(const std::string& given, ImageFiles* files);

// The pair an output image name gives: a name ending in .img or .hdr (in any
// case) names the pair, the partner's extension in the same case; a name
// with no extension gets .hdr and .img added. Why another name is not an
// output image (a NIfTI or compressed name, which are not written, another
// extension, a folder; a name, or a file of the pair, that is a device, a
// pipe or no regular file, which is not written through nor given files
// beside it), or empty when it is one, `files` then filled.
std::string imageOutputProblem(const std::string& given, ImageFiles* files = nullptr);
// The same, a name that is no output image ending the run before anything
// is written: "cannot write x.nii: <why>", status 1.
ImageFiles imageOutputFilesOf(const std::string& given);

// Where an image's first voxel lies is kept in the originator field as the
// format's convention has it: three signed 16-bit numbers (in the header's
// byte order), the 1-based voxel index of the world origin along x, y and z,
// so that voxel i (from 0) lies at (i + 1 - origin) x step. A field of zeros
// records nothing: the first voxel lies at the world origin, as in headers
// that predate the convention.
//
// Fills the header-derived fields of a grid: counts dim[1..3], steps
// |pixdim[1..3]|, minima (1 - origin) step from the originator field (0 when
// it records nothing, and for a NIfTI header, whose first voxel is placed at
// the origin: its qform and sform are not read), maxima minimum + (count - 1)
// step, in single precision.
// `swapped` says the header was written in the other byte order.
void gridFromHeader(const dsr& h, Grid3D& grid, bool swapped = false);

// Records in h's originator field where the voxels written from `grid` start:
// grid voxel (xPad, yPad, zPad). Nothing is recorded (the field stays zero)
// for a grid that starts at the world origin, whatever its pads, nor when the
// first voxel written lies there. A start that is not a whole number of
// voxels from the origin, lies beyond the field's range, or is one voxel along
// every axis (which the convention's zeros cannot tell from none) ends the run
// with a message naming `path` and status 1.
void recordGridStart(dsr& h, const Grid3D& grid, long xPad, long yPad, long zPad,
                     const std::string& path);

}  // namespace Tessary

#endif

#ifndef GYRANT_VOLUME_FILEIO_3D_H
#define GYRANT_VOLUME_FILEIO_3D_H

// Volume files: raw Analyze image readers, the Analyze pair writers with their
// header makers, and plain-text volume files. Voxels on disk run x fastest,
// then y, then z, with no header; volume element (x, y, z) is addressed
// through the volume's own index ranges.
//
// Ending the run: an image or text file that cannot be opened prints "Error
// reading " / "Error opening  " with its name and "!!!" and ends with status
// 255 (an image's name is followed by ": " and the reason); a header that cannot be created prints
// "unable to create: %s\n" and ends with status 1; an image shorter than its volume, or a write
// that does not reach the disk, ends with a message naming the file and status 1.

#include <string>

#include "core/DenseArrays.h"
#include "volume/Grid3D.h"

namespace Tessary {

class FileIO_3D {
 public:
  // Raw readers: one value per voxel of the volume's existing index ranges,
  // read in one checked block. `swap` reverses the bytes of every value
  // (headers written in the other byte order). Each prints its type line.
  // A file whose bytes are a compressed stream is refused naming the
  // compression (refuseCompressedData in volume/AnalyzeHeader.h).
  static void read_bin_signed_short_int(std::string path, floatArray3D& volume, bool swap);
  static void read_bin_unsigned_short_int(std::string path, floatArray3D& volume, bool swap);
  static void read_bin_signed_char(std::string path, floatArray3D& volume);
  static void read_bin_unsigned_char(std::string path, floatArray3D& volume);
  static void read_bin_int(std::string path, floatArray3D& volume, bool swap = false);
  static void read_bin_float(std::string path, floatArray3D& volume, bool swap = false);
  static void read_bin_double(std::string path, floatArray3D& volume, bool swap = false);
  static void read_bin(std::string path, floatArray3D& volume);
  // Doubles after a lead of six int32 (x0 y0 z0 xf yf zf); xf, yf, zf must
  // equal the volume's sizes ("Grid Dimensions mismatch!!!", status 1).
  static void read_bin_header_info(std::string path, floatArray3D& volume);

  // The writers the commands use. The grid gives the header's voxel sizes,
  // the pad voxels left out at both ends of every axis, and where the first
  // voxel written lies, which the header records (recordGridStart in
  // volume/AnalyzeHeader.h) unless it is the world origin.
  //
  // Signed 16-bit: each voxel times scale / (smallest voxel size), truncated
  // toward zero (with `nearest`, rounded to the nearest integer, halves to
  // the even one) and saturated at the 16-bit range (one line counts the
  // clipped values). The caller's volume is not changed. A smallest voxel
  // size that is not positive is refused with a message and status 1.
  static void write_bin_ssi(floatArray3D& vol, const std::string& imageFile,
                            const std::string& headerFile, long scale, Grid3D* grid,
                            bool nearest = false);
  // Unsigned 16-bit: scale times each voxel, truncated toward zero, low 16
  // bits (so -1 is stored as 65535); header glmax 65536, glmin 0.
  static void write_bin_usi(const floatArray3D& vol, const std::string& imageFile,
                            const std::string& headerFile, long scale, Grid3D* grid);
  // One byte per voxel of the grid: 1 where the voxel is positive or NaN.
  static void write_bin_uc(const floatArray3D& vol, const std::string& imageFile,
                           const std::string& headerFile, Grid3D* grid);

  static void make_header_ssi(const floatArray3D& vol, const std::string& headerFile, Grid3D* grid);
  static void make_header2(const floatArray3D& vol, const std::string& headerFile, Grid3D* grid);
  static void make_header_uc(const floatArray3D& vol, const std::string& headerFile, Grid3D* grid);

  // Further members. "Base" forms take one name and write name.img and
  // name.hdr; forms with a number k write name<k>.img and name<k>.hdr.
  static void write_bin_usi(const floatArray3D& vol, const std::string& imageFile,
                            const std::string& headerFile, Grid3D* grid);
  static void write_bin_usi(const floatArray3D& vol, const std::string& base, long scale,
                            Grid3D* grid);
  static void write_bin_usi(const floatArray3D& vol, const std::string& base, const long& k,
                            long scale, Grid3D* grid);
  static void write_bin_usi(const floatArray3D& vol, const std::string& base);
  static void write_bin_usi(const floatArray3D& vol, const std::string& base, long scale);
  static void write_bin_usi(const floatArray3D& vol, const std::string& base, const long& k,
                            long scale);
  static void write_bin_usi(const floatArray3D& vol, const std::string& base, const long& k,
                            long scale, long xPad, long yPad, long zPad);
  static void write_bin_usi(const floatArray3D& vol, const std::string& base, long scale, long xPad,
                            long yPad, long zPad);
  static void write_bin_ssi(const floatArray3D& vol, const std::string& base, long scale);
  static void write_bin_uc(const floatArray3D& vol, const std::string& base);
  // round_to_int(256 x voxel) as int32 over the grid's sizes inset by its pads.
  static void write_bin_int(const floatArray3D& vol, const std::string& imageFile,
                            const std::string& headerFile, Grid3D* grid);
  static void write_bin_double(const floatArray3D& vol, const std::string& imageFile,
                               const std::string& headerFile, Grid3D* grid);
  static void write_bin(const floatArray3D& vol, const std::string& base);

  static void make_header(const floatArray3D& vol, const std::string& headerFile);
  static void make_header(const floatArray3D& vol, const std::string& headerFile, const long& xPad,
                          const long& yPad, const long& zPad);
  static void make_header_ssi(const floatArray3D& vol, const std::string& headerFile);
  static void make_header_uc(const floatArray3D& vol, const std::string& headerFile);
  static void make_header_int(const floatArray3D& vol, const std::string& headerFile, Grid3D* grid);
  static void make_header_double(const floatArray3D& vol, const std::string& headerFile,
                                 Grid3D* grid);
  static void make_header_double(const floatArray3D& vol, const std::string& headerFile);

  // Prints where to write segmentations instead and ends the run (status 1).
  static void writeImageSeg3D(const floatArray3D& vol, long number);

  // Text volume files. Sized file: a line of the three sizes, then one line
  // per run of the first index. Value files: "%-10.5e " per value, a newline
  // after each run of the first index and another after each slice.
  static void writeDAT3D(const floatArray3D& volume, std::string path);
  static void write_ascii(const floatArray3D& volume, const std::string& name);
  static void write_ascii(const floatArray3D& volume, const std::string& name, const long& number);
  static void write_ascii(const floatArray3D& volume, const std::string& name, const long& number,
                          const long& margin);
  static void write_ascii(const DoubleArray1D& array, const std::string& name);
  static void write_ascii(const DoubleArray1D& array, const std::string& name, const long& number);
  static void getDAT3DInfo(std::string path, long& size0, long& size1, long& size2);
  // Reads a sized file into a volume already sized to hold it; sizes in the
  // file beyond the volume's end the run with a message and status 1.
  static void readDAT3D(floatArray3D& volume, std::string path);
  static void readDAT3D(floatArray3D& volume, long size0, long size1, long size2, std::string path);
  static void readDAT1D(DoubleArray1D& array, std::string path);
};

}  // namespace Tessary

#endif

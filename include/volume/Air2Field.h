#ifndef GYRANT_VOLUME_AIR2FIELD_H
#define GYRANT_VOLUME_AIR2FIELD_H

// AIR registration records and the displacement fields of transforms.
//
// The 720-byte record (machine byte order): matrix e (16 doubles, row after
// row) at 0; the standard image's name (char[128]) at 128, bits per voxel,
// x, y, z dimensions (uint32) at 256..268 and voxel sizes (doubles) at
// 272..288; the reslice image's fields alike from 296; a comment at 464; the
// two hashes (uint32) at 592 and 596; the two volume numbers (uint16) at 600
// and 602; reserved bytes to 719. The 728-byte form shares bytes 0..603 and
// ends in 124 bytes the system does not fill.

#include <array>
#include <string>

#include "core/DenseArrays.h"
#include "core/Matrix4x4.h"
#include "volume/Grid3D.h"

namespace Tessary {

class Air2Field {
 public:
  static constexpr int kRecordSize = 720;
  static constexpr int kLongRecordSize = 728;
  // Longest name kept in a record's name field, before its terminating zero.
  static constexpr int kNameLength = 127;

  // The transform in physical units, on column vectors: q = transform (x, y, z, 1).
  Matrix4x4 transform;
  Grid3D reslice_grid;
  Grid3D standard_grid;
  std::array<unsigned char, kRecordSize> record{};
  std::array<unsigned char, kLongRecordSize> record728{};

  // Reads a 720-byte record (the first 720 bytes of a longer file), sets the
  // counts and steps of both grids and computes `transform`, printing its
  // progress. A file that cannot be opened ("<path>: <the system's reason>",
  // standard error), is empty ("<path> is empty"), is shorter than 720 bytes,
  // is text, holds a matrix number that is not finite or a voxel size that is
  // not a positive finite number ends the run with status 1; a smallest
  // standard voxel size not above 1e-10 throws std::domain_error.
  void readAir(const char* path);
  // The name of the standard image that the record read names (its name
  // field up to its first zero).
  std::string standardName() const;
  // Writes `record` as a 720-byte file.
  void writeAir(const char* path);
  // Fills `record` from a transform M in physical units and the grids and
  // names of the reslice and the standard image (the exact inverse of the
  // conversion of readAir). Names are cut to 127 bytes and end in a zero. A
  // reslice voxel step not above 1e-10 throws std::domain_error.
  void Matrix2Air(const Grid3D& reslice, const Grid3D& standard, const Matrix4x4& M,
                  const char* reslice_name, const char* standard_name);
  // Builds `record728` from `record` and writes it as a 728-byte file.
  void writeAir728(const char* path);
  // ux, uy, uz over the grid g (positions xMin + i dx, yMin + j dy,
  // zMin + k dz) such that transform(p) = p - u(p). A singular
  // transform throws std::domain_error("matrix operation error").
  void process(const Grid3D& g, floatArray3D& ux, floatArray3D& uy, floatArray3D& uz);
};

}  // namespace Tessary

#endif

#ifndef GYRANT_CLI_FILEKINDS_H
#define GYRANT_CLI_FILEKINDS_H

#include <string>

#include "cli/ArgumentDecl.h"
#include "core/FileContent.h"

// The kinds of file a word's arguments declare (FileKind, ArgumentDecl.h):
// what they are called in messages, which an output may replace, and which
// extensions an output of each may carry.
//
// An extension is what follows the last dot of a path's last name (a
// leading dot marks a hidden file, not an extension), in either case; a
// name ending in .nii.gz is a compressed NIfTI image. The known ones:
//   .m .byu .ply .off .obj   meshes (.obj also names a polygon object file)
//   .ucf                     curve sets
//   .raw                     raw arrays (every array kind, binary kernels)
//   .hdr .img .nii .nii.gz   images
//   .air .lmw .bmp .npy      AIR records, landmark warps, BMP pictures,
//                            NumPy arrays
// A name with no known extension suits every output (.txt is none: the
// text kinds have no extension of their own). A known one must be of the
// kind and format written there: .m or .byu for a mesh or a warp field
// (written as .m text, which the readers read as such under either name),
// .byu for a BYU mesh, .obj for a polygon object, .ucf for a curve set,
// .raw for an array or a kernel, .air for an AIR record, .hdr or .img for
// an image (whose other names imageOutputProblem refuses).
namespace gyrant {

// "a mesh", "a per-vertex array", ... for messages.
const char* fileKindName(FileKind kind);

// What an output of `kind` is written as, for messages: "a mesh as .m
// text", "a BYU mesh", ... (the kind's name where its format goes without
// saying).
const char* writtenAs(FileKind kind);

// Whether an output of kind `written` may replace an input of kind `read`:
// they are one kind (a BYU mesh is a mesh).
bool sameFileKind(FileKind read, FileKind written);

// Whether an output of kind `written` may replace the existing file that
// holds `held` (core/FileContent.h): whether that file reads as what the
// output writes there, so that a rerun replaces the last run's output and a
// slip of the name costs no file of another kind. An empty file (or a
// placeholder of a few blanks and line ends: FileContent.h), and one that is
// no regular file (a device, a pipe: written straight through), read as
// anything. Otherwise:
//   - a mesh or a sphere warp field (.m text): a mesh in a format the mesh
//     readers read (.m, PLY, OFF, OBJ, Gmsh, Medit), not a BYU surface or a
//     polygon object, whose readers read no .m text; a BYU mesh: any of
//     those and a BYU surface; a polygon object: any surface;
//   - a curve set: a UCF curve set; an image: an image header for the
//     header, and for the voxels raw values, binary data or what 16-bit
//     values may read as (UTF-16 text), or anything beside an image header;
//   - an array of any kind: raw values (a whole number of 4-byte values, in
//     no format of its own); a connectivity kernel: a binary kernel's
//     records (raw values of two whole ids from 1 and a weight) or a text
//     kernel (lines of two whole ids and a weight);
//   - a matrix: a text of 16 numbers; Euler angles: one line of 3 numbers;
//     an ends file: a text of 8 numbers;
//     a list of numbers: numbers one a line; a list of vertex ids: whole
//     numbers one a line; a landmark list: lines of an id and a number; a
//     list of points: lines of three numbers; a list of files: one name a
//     line; an AIR record: an AIR record;
//   - a text of results (a measure, a table, an account of the run): text
//     that is none of the formats above nor one of its own (a script,
//     markup, JSON: FileContent.h), one line of numbers (a measure written
//     alone), or lines of five numbers or more, wider than any list of
//     numbers read; but not the 3 numbers of one line, the 8 or the 16
//     numbers that Euler angles, an ends file or a matrix hold.
// `voxels` says the file is the voxel file of an image pair.
bool writtenOver(FileKind written, const Tessary::FileContent& held, bool voxels = false);

// What a refusal says an output of `written` would be over a file that
// holds `held`: over a surface of another format the format written ("a
// mesh as .m text", writtenAs), else the kind's name.
const char* writtenOverText(FileKind written, const Tessary::FileContent& held);

// Whether a mesh-or-curve-set argument names a curve set: a path ending in
// "ucf" (as the words that take either read it).
bool namesCurveSet(const std::string& path);

// The kind an argument declared `declared` has for `path`: a mesh or a
// curve set for MeshOrCurveSet, else the kind declared.
FileKind kindOfPath(FileKind declared, const std::string& path);

// The known extension `path` carries, lower-cased and without its dot
// ("nii.gz" for a compressed NIfTI image), or "" for none.
std::string knownExtension(const std::string& path);

// What a known extension names: "a .m mesh", "a curve set", ...
const char* extensionMeaning(const std::string& extension);

// Whether an output of `kind` may carry the known `extension`.
bool writtenUnder(FileKind kind, const std::string& extension);

}  // namespace gyrant

#endif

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

// Whether an output of kind `written` may replace a file that holds `held`
// (core/FileContent.h): a mesh of any format where a surface is written (a
// mesh, a BYU mesh, a warp field, a polygon object), but a BYU surface only
// where one is written (its readers read no .m text); an image header where
// an image is, a curve set, a matrix or a list of files where the same is
// written; and anything where nothing sure is known of the file.
bool writtenOver(FileKind written, Tessary::ContentKind held);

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

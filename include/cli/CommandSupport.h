#ifndef GYRANT_CLI_COMMANDSUPPORT_H
#define GYRANT_CLI_COMMANDSUPPORT_H

// Small pieces the command bodies share: files opened with a check, raw float
// arrays read and written whole, mesh output that reports its file, and the
// pairing of vertices between two meshes. Every failure prints one line on
// standard error naming the file and ends the run with status 1.

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/ArrayFiles.h"
#include "core/OutputFile.h"
#include "mesh/Solid.h"

namespace gyrant {

class Args;
struct CommandContext;

// True when the command word as typed is `word` (family bodies tell their
// variants apart with it).
bool commandIs(const CommandContext& context, const char* word);

// A stdio stream opened by a command body. One opened for writing goes to a
// temporary file that takes the target's place when it is closed (see
// core/OutputFile.h). close() checks that everything written reached the
// file; the destructor closes too, reading without a check, writing with one
// (an output being unwound by an exception is dropped).
class OpenFile {
 public:
  OpenFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  OpenFile(Tessary::OutputFile output, std::string path)
      : output_(std::move(output)), path_(std::move(path)) {}
  OpenFile(OpenFile&& other) noexcept
      : file_(other.file_), output_(std::move(other.output_)), path_(std::move(other.path_)) {
    other.file_ = nullptr;
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile& operator=(OpenFile&&) = delete;
  ~OpenFile();

  std::FILE* get() const { return output_.isOpen() ? output_.get() : file_; }
  const char* path() const { return path_.c_str(); }

  // "can't write %s\n" and status 1 when the file did not take everything.
  void close();

 private:
  std::FILE* file_ = nullptr;
  Tessary::OutputFile output_;
  std::string path_;
};

// fopen, or "can't open file %s\n" and status 1; an input goes through
// openInputFile (core/InputFile.h). Writing and appending modes
// give an output written whole or not at all.
OpenFile openFile(const char* path, const char* mode);

// The number of 4-byte values the open file holds (its size / 4); the file
// is left at its start. A file whose size is no multiple of 4 ends the run:
// "array file a.raw holds 1,035 bytes, not a whole number of 4-byte values".
std::size_t rawValueCount(OpenFile& file);

// The `count` floats from the file's current position to its end; a file
// holding any other number of values (or none) ends the run before reading,
// as requireRawCount in core/ArrayFiles.h says ("array file %s holds fewer
// than %zu values\n" for a short one), status 1.
std::vector<float> readFloats(OpenFile& file, std::size_t count,
                              RawCount origin = RawCount::Derived);

// The `count` floats of the raw file at `path`, which holds exactly those.
std::vector<float> readRawFile(const char* path, std::size_t count);

// Writes the values; "can't write %s\n" and status 1 when that fails.
void writeFloats(OpenFile& file, const float* values, std::size_t count);

// Creates `path` and writes the values to it as raw floats; a file that
// cannot be created or written ends the run with status 1.
void writeRawFile(const char* path, const std::vector<float>& values);

// Solid::write(path); a file it cannot create or write ends the run with
// "can't write %s\n" and status 1.
void writeMesh(Tessary::Solid& mesh, const char* path);

// A result whose arithmetic overflowed (an argument far past any sensible
// size) is no result: "%s is not finite at vertex %d\n" with `what` and the
// first such vertex's id, status 1, before anything is written.
void requireFiniteMesh(const Tessary::Solid& mesh, const char* what);

// What needs the inside of a surface (signed distances, masks, medial curves,
// the deepest point) refuses an open one: "%s: not a closed surface (%ld
// boundary edges)" with the path, status 1.
void requireClosedSurface(Tessary::Solid& mesh, const char* path);
// Measures that still mean something on an open surface say on standard
// error that it is open.
void noteOpenSurface(Tessary::Solid& mesh, const char* path);

// An iteration or pass count (argument i) whose run, at `secondsEach` a
// count on the input at hand, is estimated past a day ends the run before
// any work, naming the argument (core/TimeBudget.h): "argument 4 (steps)
// '2147483647' would run for about 41 days on this input; ...", status 1.
void requireCountTime(const Args& args, int i, double secondsEach);

// What divides by a face's area or measures its angles refuses a mesh with
// faces of no area (mesh/FacesOfNoArea.h), before any work: "d.m has 2
// faces of no area (faces 1, 3): " and `why`, a line, status 1 ("1 face",
// "face 7" for one; the first eight ids, then "...").
void refuseFacesOfNoArea(const Tessary::Solid& mesh, const char* path, const char* why);

// One float per vertex of the mesh.
inline std::vector<float> perVertexArray(const Tessary::Solid& mesh) {
  return std::vector<float>(static_cast<std::size_t>(mesh.numVertices()), 0.0f);
}

// The vertex of `other` with the id of v (read from `path`); when `other`,
// read from `otherPath`, has none: "vertex %d of %s has no partner in %s\n"
// and status 1.
Tessary::Vertex* partnerVertex(const Tessary::Solid& other, const Tessary::Vertex& v,
                               const char* path, const char* otherPath);

// Calls visit(face) once for every face around v, from its most clockwise
// outgoing halfedge turning counter-clockwise to its most counter-clockwise
// one; nothing for a vertex without halfedges.
template <class Visit>
void forEachFaceAround(Tessary::Vertex* v, Visit visit) {
  Tessary::HalfEdge* const first = v->most_clw_out_halfedge();
  if (first == nullptr) return;
  Tessary::HalfEdge* const last = v->most_ccw_out_halfedge();
  Tessary::HalfEdge* he = first;
  while (he != nullptr) {
    visit(he->face());
    if (he == last) break;
    he = he->ccw_rotate_about_source();
    // A fan that closes without meeting `last` has been walked once.
    if (he == first) break;
  }
}

// printf-style formatting into a string of any length.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The whole of a text file's first line, however long, with its end (a line
// feed, CR LF or a lone carriage return); false at the end of the file.
bool skipLine(std::FILE* file);

}  // namespace gyrant

#endif

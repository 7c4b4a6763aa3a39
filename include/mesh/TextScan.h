#ifndef GYRANT_MESH_TEXTSCAN_H
#define GYRANT_MESH_TEXTSCAN_H

// Line and number scanning shared by the mesh file readers (.m, BYU, OFF,
// PLY, OBJ). A file is read whole into memory and walked as lines of any
// length; tokens and numbers are views into it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Point.h"
#include "core/WholeFile.h"

namespace Tessary {

class Face;
class MeshBuilder;
class Solid;
class Vertex;

// readWholeFile for the path readers of meshes: a file that cannot be read is
// reported as "Error is opening file <path>" on standard error. A `banner` is
// first printed as a line on standard output, flushed.
bool readMeshFile(const char* path, std::string& contents, const char* banner = nullptr);

// A path whose last three characters are "ply", "off" or "obj" read into
// `mesh` by that format's reader, with the reader's result; nothing for any
// other path (the caller reads it as .m).
std::optional<bool> readForeignMesh(Solid& mesh, const char* path);

// Walks the lines of a text: each line without its line feed; the last line
// counts even without one.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  // The next line; false at the end of the text.
  bool next(std::string_view& line);
  // 1-based number of the line last returned.
  long number() const { return number_; }
  // Back to the first line.
  void rewind() {
    pos_ = 0;
    number_ = 0;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  long number_ = 0;
};

// Blank, tab, carriage return, line feed, vertical tab, form feed.
inline bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Splits a line at white space (empty tokens vanish) into `tokens`.
void splitBlanks(std::string_view line, std::vector<std::string_view>& tokens);
// The first token of a line (empty when the line holds none).
std::string_view firstToken(std::string_view line);

// A whole token as a decimal integer with an optional sign; false when the
// token holds anything else or the value does not fit in a long long.
bool parseInteger(std::string_view token, long long& value);
// The integer a token starts with, as atoi reads it (a sign and decimal
// digits; reading stops at the first other character); false when the token
// does not start with one or the value does not fit in a long long.
bool scanInteger(std::string_view token, long long& value);
// The number a token starts with, as atof reads it (decimal, exponent,
// inf, nan, a leading sign); false when the token does not start with one.
bool scanNumber(std::string_view token, double& value);

// Reads up to `wanted` leading numbers of `tokens`, from `first` on, stopping
// at the first token that does not start with a number (as sscanf does);
// returns how many were read. values[] beyond that are left as they were.
int scanNumbers(const std::vector<std::string_view>& tokens, size_t first, int wanted,
                double* values);

// Faces a reader leaves out, reported once per kind at the end of a read.
struct DroppedFaces {
  int outOfRange = 0;  // a corner outside the vertex list
  int malformed = 0;   // too few corners, or a corner that is not a number
  int degenerate = 0;  // a repeated corner
  int sameWay = 0;     // a side run the same way by a face already built
  // One line on standard error per kind that occurred, naming the file.
  void report(const char* source, int vertexCount) const;
};

// True when a side of the triangle (a, b, c) is a boundary edge already run
// the same way by a face made through `builder`: building it would give that
// edge two halfedges in one direction, which no navigation can follow. (A
// side that already has two faces is left to createFace, which refuses it.)
bool runsAlongABuiltSide(MeshBuilder& builder, Vertex* a, Vertex* b, Vertex* c);

// Splits a polygon into a fan of triangles from its first corner. A triangle
// with a repeated corner is counted in `dropped` and left out; for every other
// one, take(0, i, i + 1) gets its corners' positions in `corners`.
template <class Corner, class Take>
void fanTriangles(const std::vector<Corner>& corners, DroppedFaces& dropped, Take take) {
  for (size_t i = 1; i + 1 < corners.size(); ++i) {
    const Corner& a = corners[0];
    const Corner& b = corners[i];
    const Corner& c = corners[i + 1];
    if (a == b || a == c || b == c) {
      ++dropped.degenerate;
      continue;
    }
    take(size_t{0}, i, i + 1);
  }
}

// Builds a polygon of vertices as a fan (fanTriangles) through `builder`,
// leaving out, counted in `dropped`, also every triangle with a side already
// run the same way (runsAlongABuiltSide). The faces take the ids after `lastId`,
// which ends as the last id given.
void buildFan(MeshBuilder& builder, const std::vector<Vertex*>& polygon, int& lastId,
              DroppedFaces& dropped);

// The face on a triple of 1-based positions in `made`, the form in which the
// filtered readers hold their faces.
Face* buildTriple(MeshBuilder& builder, const std::vector<Vertex*>& made, const Point& triple,
                  int id);

// "<source>: the file ends after <got> of <announced> <what>" on standard error.
void reportShortFile(const char* source, long long got, long long announced, const char* what);

}  // namespace Tessary

#endif

#ifndef GYRANT_MESH_IO_MESHREADING_H
#define GYRANT_MESH_IO_MESHREADING_H

// What the mesh file readers share besides scanning text: reading a file
// whole, counting and reporting the faces they leave out, and building
// polygons as fans of triangles.

#include <cstddef>
#include <ios>
#include <string>
#include <string_view>
#include <vector>

#include "core/Point.h"

namespace Tessary {

class Face;
struct FilteredFaces;
class MeshBuilder;
class Solid;
class Vertex;

// readWholeFile for the path readers of meshes: a file that cannot be read is
// reported as "Error is opening file <path>: <cause>" (reportUnopenedMesh),
// and a file with nothing but blanks in it as empty (refuseEmptyText), on
// standard error. A `banner` is first printed as a line on standard output,
// flushed.
bool readMeshFile(const char* path, std::string& contents, const char* banner = nullptr);

// "Error is opening file <path>: <the reason for errno err>" on standard
// error.
void reportUnopenedMesh(const char* path, int err);

// True when `text` holds a byte other than a blank or a line end. A mesh file
// without one (0 bytes: the usual product of a failed earlier step) is no
// mesh at all: "<source> is empty" on standard error, and false.
bool refuseEmptyText(const char* source, std::string_view text);

// Whether a line holds a byte other than a blank or a line end.
bool holdsText(std::string_view line);

// Why the file at `path` is not .m text for a word that reads .m text only:
// a compressed file, or a PLY, OFF or OBJ mesh (by its first lines or its
// extension): "-cgconformal reads .m text: convert x.ply with -readtest";
// "" otherwise (a file that cannot be opened included).
std::string notMText(const char* path);

// The .m stream reader (Solid::read(std::istream&)) over the file at `path`,
// opened with `mode`; false when it is not .m text (notMText, said on
// standard error), cannot be opened (reportUnopenedMesh) or the reader
// refuses it (the reader has said why).
bool readMStreamFile(Solid& mesh, const char* path, std::ios::openmode mode = std::ios::in);

// Faces a reader leaves out, reported once per kind at the end of a read.
struct DroppedFaces {
  int degenerate = 0;  // a repeated corner
  int sameWay = 0;     // a side run the same way by a face already built
  // One line on standard error per kind that occurred, naming the file.
  void report(const char* source) const;
};

// True when a side of the triangle (a, b, c) is a boundary edge already run
// the same way by a face made through `builder`: building it would give that
// edge two halfedges in one direction, which no navigation can follow. (A
// side that already has two faces is left to createFace, which refuses it.)
bool runsAlongABuiltSide(MeshBuilder& builder, Vertex* a, Vertex* b, Vertex* c);

// True when a face with the corners (a, b, c) in this cyclic order has already
// been made through `builder`: the same face again would double its area.
bool sameFaceBuilt(MeshBuilder& builder, Vertex* a, Vertex* b, Vertex* c);

// A line whose loss would leave the mesh short of what the file holds (a
// vertex or face line cut or damaged, a face naming a vertex the file does
// not hold) refuses the whole file: "<source>:<line>: <what>; file refused"
// on standard error.
void refuseLine(const char* source, long line, const char* what);

// "field <n> '<text>' is not a number" (or "... a whole number" when
// `whole`), for the field of a line given by its 1-based place on the line;
// control characters of the text are shown as '?'.
std::string fieldNotANumber(size_t field, std::string_view text, bool whole);

// The three coordinates of a vertex line, tokens[first], [first + 1] and
// [first + 2] (tokens after them are not looked at), into xyz. False, the
// file refused with a message naming the line, when the line holds fewer,
// when one of them is not wholly a number (naming the field) or when one is
// not finite (finitePosition).
bool vertexCoordinates(const std::vector<std::string_view>& tokens, size_t first,
                       const char* source, long line, double* xyz);

// A whole token as an index or count: a decimal integer with an optional
// sign; digits beyond a long long read as its largest (or smallest) value,
// which no range of indices holds. False for anything else.
bool parseIndex(std::string_view token, long long& value);

// tokens[i] as parseIndex reads it; false, the file refused naming the line
// and the field, when it is not an integer.
bool wholeInteger(const std::vector<std::string_view>& tokens, size_t i, const char* source,
                  long line, long long& value);

// The kinds of face line that refuse a file.
constexpr const char* kTooFewCorners =
    "a face line with fewer than three corners, or a corner that is not a number";
void refuseCornerOutside(const char* source, long line, long long vertexCount);

// What a filtered reader (PLY, OBJ, .m through the filter) says of the faces
// label_non_manifold_faces left out (FilteredFaces::report). When it left
// none of them, the file is no mesh: "<source>: none of its <n> faces is
// left; file refused" on standard error, and false.
bool reportFilteredFaces(const char* source, const FilteredFaces& dropped);

// A read that leaves the mesh without a face of its own (`built` faces made
// by it) has read no surface, whatever dropped its faces: "<source>: none of
// its <faces> faces is left; file refused" for a file of face lines, "<source>:
// <vertices> vertices and no face; file refused" for one of vertices only,
// on standard error, and false. True when a face was made.
bool refuseFaceless(const char* source, long long built, long long faces, long long vertices);

// Readers drop the vertices that no face uses (stored files, and the
// per-vertex arrays beside them, count on it); "<source>: <n> vertices
// dropped: no face uses them" on standard error says how many, when any.
void reportUnusedVertices(const char* source, int dropped);

// Whether the three coordinates of a vertex are finite; otherwise "mesh file
// <source> holds a number that is not finite (line <n>)" on standard error,
// and the file is refused.
bool finitePosition(const char* source, long line, const double* xyz);

// "<source>: not a mesh file of this format: no vertex, and <n> lines this
// reader does not recognise" on standard error; for a source named as a curve
// set (".ucf"), "<source>: a UCF curve file, not a mesh".
void reportForeignFile(const char* source, long unrecognised);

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

// "<source>: the file ends after <got> of <announced> <what>; file refused" on
// standard error: a file shorter than its header says is damaged, and is read
// not at all rather than in part.
void reportShortFile(const char* source, long long got, long long announced, const char* what);

}  // namespace Tessary

#endif

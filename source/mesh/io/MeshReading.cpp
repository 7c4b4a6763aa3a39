/*
 * Opens mesh files, checks what they hold, turns their fields into numbers and builds faces
 * through a MeshBuilder. Text enters either whole, through readMeshFile, or as a stream, through
 * readMStreamFile, which first looks at the head of the file for another format. The parsing
 * helpers return false once they have printed the reason, so a caller needs only to stop. Faces
 * that cannot be built are counted rather than fatal, and a file is refused over them only when no
 * face is left. Solid::finishReading belongs after the last face, since it treats a vertex without
 * a half-edge as dangling.
 */
#include "mesh/io/MeshReading.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/Compression.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/MessageText.h"
#include "core/RawFormat.h"
#include "core/RunEnd.h"
#include "core/TextBytes.h"
#include "core/WholeFile.h"
#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"
#include "mesh/io/NonManifoldFilter.h"
#include "mesh/io/TextScan.h"

namespace Tessary {

void Solid::finishReading(bool closed) {
  if (!closed) labelBoundaryEdges();
  // One walk numbers id2 and looks for dangling vertices; only when there are
  // some do they go and the numbering run again.
  bool dangling = false;
  int next = 1;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    it.value()->id2 = next++;
    dangling = dangling || !it.value()->halfedge();
  }
  // The walk numbered the dangling vertices too, so their removal leaves gaps: of 1, 2, 3 with 2
  // gone, 1 and 3 remain until the numbering is redone.
  if (dangling) {
    removeDanglingVertices();
    reset_id2s();
  }
}

bool readMeshFile(const char* path, std::string& contents, const char* banner) {
  if (banner) {
    std::printf("%s\n", banner);
    // Flushed so that the banner is out before the read begins, even where stdout is buffered.
    std::fflush(stdout);
  }
  if (!readWholeFile(path, contents)) {
    // errno must be passed on straight after the failed read, because another library call in
    // between could overwrite it.
    reportUnopenedMesh(path, errno);
    return false;
  }
  return refuseEmptyText(path, contents);
}

void reportUnopenedMesh(const char* path, int err) {
  Tessary::tellInputProblem("Error is opening file %s\n", openCause(path, err).c_str());
}

bool holdsText(std::string_view line) {
  return line.find_first_not_of(" \t\n\r\v\f") != std::string_view::npos;
}

// True means the text may be read, false that it was refused and the message printed. A byte order
// mark is skipped first, so a file of just that mark and blank lines counts as empty.
bool refuseEmptyText(const char* source, std::string_view text) {
  if (holdsText(text.substr(byteOrderMarkLength(text)))) return true;
  Tessary::tellInputProblem("%s\n", fileIs(source, "empty").c_str());
  return false;
}

// Returns the complaint to print, or an empty string when there is none. A file that cannot be
// opened also gives an empty string: readMStreamFile then fails on its own open and reports the
// cause from there.
std::string notMText(const char* path) {
  std::FILE* file = openInputFile(path, "rb");
  if (file == nullptr) return std::string();
  unsigned char head[4096];
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // Compression is tested before the format, so a compressed file is named as such whatever its
  // first bytes or extension would suggest.
  if (const char* how = compressionOfName(path)) return compressedText(path, how);
  if (const char* how = compressionOfBytes(head, got)) return compressedText(path, how);
  // Another format by its first lines (binary data after a PLY header
  // included), or by the extension its reader goes by.
  const std::string_view text(reinterpret_cast<const char*>(head), got);
  const std::string kind = rawformat::textKindOf(text.substr(byteOrderMarkLength(text)), false);
  const std::size_t length = std::strlen(path);
  std::string extension = length >= 3 ? std::string(path + length - 3) : std::string();
  // tolower is undefined for negative values other than EOF, hence the cast for bytes from 0x80
  // up.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The contents outrank the extension: .m text in a file ending in "obj" is not taken for another
  // format.
  const bool otherKind = kind == "a PLY mesh" || kind == "an OFF mesh" || kind == "an OBJ mesh" ||
                         ((extension == "ply" || extension == "off" || extension == "obj") &&
                          kind != "a mesh in .m text");
  // Text saved as UTF-16, binary data: named as such (core/TextBytes.h).
  if (!otherKind) return notTextProblem(head, got, got < sizeof head, path);
  const std::string word = runWord();
  return (word.empty() ? std::string("this word") : word) + " reads .m text: convert " +
         printableText(path) + " with -readtest";
}

bool readMStreamFile(Solid& mesh, const char* path, std::ios::openmode mode) {
  const std::string other = notMText(path);
  if (!other.empty()) {
    Tessary::tellInputProblem("%s\n", other.c_str());
    return false;
  }
  std::ifstream in;
  if (!openInputStream(in, path, mode)) {
    reportUnopenedMesh(path, errno);
    return false;
  }
  return mesh.read(in, path);
}

void DroppedFaces::report(const char* source) const {
  if (degenerate > 0)
    Tessary::tellInputProblem("%s: %d faces dropped: a repeated corner\n", source, degenerate);
  if (sameWay > 0)
    Tessary::tellInputProblem(
        "%s: %d faces dropped: a side that runs the same way as the face already on it\n", source,
        sameWay);
}

// Looks for an edge with one face whose half-edge runs the same way as a side of the new triangle.
// With (1, 2, 3) built, (1, 2, 4) gives true because both run 1 to 2, while (2, 1, 4) runs against
// it and passes.
bool runsAlongABuiltSide(MeshBuilder& builder, Vertex* a, Vertex* b, Vertex* c) {
  Vertex* const from[3] = {a, b, c};
  Vertex* const to[3] = {b, c, a};
  for (int i = 0; i < 3; ++i) {
    const Edge* e = builder.findEdge(from[i], to[i]);
    // Edges that already carry two half-edges are passed over: only a side with one face is judged
    // here.
    if (!e || e->halfedge(1)) continue;
    const HalfEdge* h = e->halfedge(0);
    if (h && h->target() == to[i] && h->source() == from[i]) return true;
  }
  return false;
}

// Finds the triangle in any rotation, since (a, b, c), (b, c, a) and (c, a, b) all hold a
// half-edge from a to b followed by one to c. The reversed triangle runs from b to a and does not
// match.
bool sameFaceBuilt(MeshBuilder& builder, Vertex* a, Vertex* b, Vertex* c) {
  const Edge* e = builder.findEdge(a, b);
  if (!e) return false;
  for (int i = 0; i < 2; ++i) {
    const HalfEdge* h = e->halfedge(i);
    if (h && h->source() == a && h->target() == b && h->next() && h->next()->target() == c)
      return true;
  }
  return false;
}

void refuseLine(const char* source, long line, const char* what) {
  Tessary::tellInputProblem("%s:%ld: %s; file refused\n", source, line, what);
}

std::string fieldNotANumber(size_t field, std::string_view text, bool whole) {
  std::string shown = clippedText(text);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return "field " + std::to_string(field) + " '" + shown + "' is not " +
         (whole ? "a whole number" : "a number");
}

// A run of digits that parseInteger refuses is clamped instead of rejected, so that a range check
// can refuse it as an index. "99999999999999999999" gives LLONG_MAX, the same with a minus
// LLONG_MIN; "12x" and a lone "+" give false.
bool parseIndex(std::string_view token, long long& value) {
  if (parseInteger(token, value)) return true;
  const size_t sign = !token.empty() && (token[0] == '+' || token[0] == '-') ? 1 : 0;
  if (token.size() == sign || token.find_first_not_of("0123456789", sign) != std::string_view::npos)
    return false;
  value = token[0] == '-' ? LLONG_MIN : LLONG_MAX;
  return true;
}

// Reads three tokens from index `first` and ignores later ones. On failure xyz may be partly
// written. Messages count fields from 1: in "v 1 abc 3" with `first` 1, the bad token has index 2
// and is called field 3.
bool vertexCoordinates(const std::vector<std::string_view>& tokens, size_t first,
                       const char* source, long line, double* xyz) {
  if (tokens.size() < first + 3) {
    refuseLine(source, line, "a vertex line with fewer than three coordinates");
    return false;
  }
  for (size_t i = 0; i < 3; ++i) {
    if (!parseNumber(tokens[first + i], xyz[i])) {
      refuseLine(source, line, fieldNotANumber(first + i + 1, tokens[first + i], false).c_str());
      return false;
    }
  }
  return finitePosition(source, line, xyz);
}

// The caller must make sure that i is below tokens.size(); it is not checked here.
bool wholeInteger(const std::vector<std::string_view>& tokens, size_t i, const char* source,
                  long line, long long& value) {
  if (parseIndex(tokens[i], value)) return true;
  refuseLine(source, line, fieldNotANumber(i + 1, tokens[i], true).c_str());
  return false;
}

// The causes are printed even when the file goes on to be refused. With 12 faces and drops of 5
// and 7, kept() is 0 and the result false; a list of no faces passes.
bool reportFilteredFaces(const char* source, const FilteredFaces& dropped) {
  dropped.report(source);
  if (dropped.faces == 0 || dropped.kept() > 0) return true;
  Tessary::tellInputProblem("%s: none of its %d faces is left; file refused\n", source,
                            dropped.faces);
  return false;
}

bool refuseFaceless(const char* source, long long built, long long faces, long long vertices) {
  if (built > 0) return true;
  if (faces > 0)
    Tessary::tellInputProblem("%s: none of its %lld faces is left; file refused\n", source, faces);
  else
    Tessary::tellInputProblem("%s: %lld vertices and no face; file refused\n", source, vertices);
  return false;
}

void reportUnusedVertices(const char* source, int dropped) {
  if (dropped > 0)
    Tessary::tellInputProblem("%s: %d vertices dropped: no face uses them\n", source, dropped);
}

void refuseCornerOutside(const char* source, long line, long long vertexCount) {
  Tessary::tellInputProblem(
      "%s:%ld: a face with a corner outside the %lld vertices read; file refused\n", source, line,
      vertexCount);
}

bool finitePosition(const char* source, long line, const double* xyz) {
  if (std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2])) return true;
  Tessary::tellInputProblem("mesh file %s holds a number that is not finite (line %ld)\n", source,
                            line);
  return false;
}

void reportForeignFile(const char* source, long unrecognised) {
  // A curve set given where a mesh belongs is told as such: its header lines
  // are no mesh lines of any format.
  const size_t length = std::strlen(source);
  // The length test keeps the pointer from starting before the string.
  if (length >= 4 && std::strcmp(source + length - 4, ".ucf") == 0) {
    Tessary::tellInputProblem("%s\n", fileCause(source, "a UCF curve file, not a mesh").c_str());
    return;
  }
  Tessary::tellInputProblem(
      "%s: not a mesh file of this format: no vertex, and %ld lines this reader does "
      "not recognise\n",
      source, unrecognised);
}

// lastId rises only for a triangle that is built, so drops leave no gaps: from 10, three triangles
// with the second dropped get 11 and 12. The side test runs just before each build and so sees the
// faces built by earlier calls.
void buildFan(MeshBuilder& builder, const std::vector<Vertex*>& polygon, int& lastId,
              DroppedFaces& dropped) {
  fanTriangles(polygon, dropped, [&](size_t i, size_t j, size_t k) {
    if (runsAlongABuiltSide(builder, polygon[i], polygon[j], polygon[k])) {
      ++dropped.sameWay;
      return;
    }
    builder.face(polygon[i], polygon[j], polygon[k], ++lastId);
  });
}

// The triple holds vertex numbers from 1 stored as doubles, so 3.0 picks made[2]. Each must lie in
// 1..made.size(): nothing is checked here, and 0 would wrap round to a huge index.
Face* buildTriple(MeshBuilder& builder, const std::vector<Vertex*>& made, const Point& triple,
                  int id) {
  const auto at = [&made](double position) { return made[static_cast<size_t>(position) - 1]; };
  return builder.face(at(triple.x), at(triple.y), at(triple.z), id);
}

void reportShortFile(const char* source, long long got, long long announced, const char* what) {
  Tessary::tellInputProblem("%s: the file ends after %lld of %lld %s; file refused\n", source, got,
                            announced, what);
}

}  // namespace Tessary

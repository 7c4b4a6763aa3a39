// ASCII PLY files: a header of elements and their properties, then one line
// per element. A vertex's position is read from the properties named x, y
// and z, wherever the header puts them among the others (normals, colours,
// quality) and whatever their type; face lines hold a list of 0-based vertex
// indices.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/FileMessages.h"
#include "core/RunEnd.h"
#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"
#include "mesh/io/MeshReading.h"
#include "mesh/io/NonManifoldFilter.h"
#include "mesh/io/TextScan.h"

namespace Tessary {

namespace {

struct PlyProperty {
  bool list = false;
  std::string_view name;
};

struct PlyElement {
  std::string_view name;
  long long count = -1;  // -1 when the header gives no usable count
  std::string_view countText;
  std::vector<PlyProperty> properties;
};

// What the two PLY readers share: the header checks, the vertex positions
// and the faces as triples of 1-based corners (polygons split into fans from
// their first corner).
struct PlyContents {
  std::vector<Point> positions;
  std::vector<Point> faces;
  long long faceLines = 0;  // the polygons of the file, before any is dropped
};

[[noreturn]] void refuse(const char* message) { Tessary::refuseInput("%s\n", message); }

// The header's faults, naming the file: "h.ply: invalid ply file: ...".
[[noreturn]] void refuseHeader(const char* path, const std::string& what) {
  refuse(fileCause(path, "invalid ply file: " + what).c_str());
}

// The element's count when it is one a mesh holds (a whole number from 0,
// at most the largest int for the vertices and faces), else the run ends
// naming the count and why.
long long checkedCount(const char* path, const PlyElement& e, bool meshCount) {
  const std::string what = "element " + std::string(e.name) + " count ";
  if (e.countText.empty()) refuseHeader(path, "element " + std::string(e.name) + " gives no count");
  long long count = 0;
  const std::string why = countProblem(e.countText, meshCount ? INT_MAX : LLONG_MAX,
                                       meshCount ? "a mesh" : nullptr, count);
  if (!why.empty()) refuseHeader(path, what + why);
  return count;
}

// Why a file given as PLY is not ASCII PLY text, naming the file: a binary
// PLY (the default of most writers) by its format, another format by what
// its first line shows; "" when its header has a "format ascii" line among
// its first four.
std::string notAsciiPly(const char* path, const std::string& text) {
  LineCursor lines(text);
  std::string_view line;
  std::vector<std::string_view> tokens;
  std::string_view first;
  while (lines.next(line)) {
    splitBlanks(line, tokens);
    if (tokens.empty()) continue;
    first = tokens[0];
    break;
  }
  if (first != "ply") {
    const std::string_view head(text.data(), std::min<std::size_t>(text.size(), 4096));
    if (head.find("<GIFTI") != std::string_view::npos)
      return fileCause(path, "GIfTI is not read: meshes are .m, .ply, .off, .obj, .byu");
    if (first.size() >= 3 && first.size() <= 6 && first.substr(first.size() - 3) == "OFF")
      return fileIs(path, "an OFF mesh, not a PLY file: name it .off");
    if (first == "Vertex" || first == "Face" || first == "#")
      return fileIs(path, "not a PLY file (its first line is not \"ply\"): .m text is named .m");
    if (first == "v" || first == "vn" || first == "vt" || first == "f")
      return fileIs(path, "a Wavefront OBJ mesh, not a PLY file: name it .obj");
    return fileIs(path, "not a PLY file: its first line is not \"ply\"");
  }
  lines.rewind();
  for (int i = 0; lines.next(line);) {
    splitBlanks(line, tokens);
    if (!tokens.empty() && tokens[0] == "end_header") break;
    if (tokens.size() >= 2 && tokens[0] == "format") {
      if (tokens[1] == "ascii")
        return i < 4 ? std::string()
                     : fileCause(path, "not an ascii ply file: this reader can only read ascii");
      return fileIs(path, "a binary PLY (" + std::string(tokens[1]) + "): write it as ASCII");
    }
    ++i;
  }
  return fileCause(path, "not an ascii ply file: this reader can only read ascii");
}

// Tokens to skip before the vertex-index list of a face line, and whether
// the list has its count in front. The list is the property named
// vertex_indices (or vertex_index), else the last list property; scalar
// properties before it take one token each.
struct FaceLayout {
  int listProperty = -1;
  const std::vector<PlyProperty>* properties = nullptr;
};

FaceLayout faceLayout(const PlyElement& face) {
  FaceLayout layout;
  layout.properties = &face.properties;
  for (size_t i = 0; i < face.properties.size(); ++i) {
    const PlyProperty& p = face.properties[i];
    if (p.list && (p.name == "vertex_indices" || p.name == "vertex_index")) {
      layout.listProperty = static_cast<int>(i);
      return layout;
    }
  }
  for (size_t i = 0; i < face.properties.size(); ++i)
    if (face.properties[i].list) layout.listProperty = static_cast<int>(i);
  return layout;
}

// Where a vertex line holds x, y and z: the vertex element's properties in
// header order, each scalar one token, each list its count and that many
// items.
struct VertexLayout {
  const std::vector<PlyProperty>* properties = nullptr;
  int xyz[3] = {-1, -1, -1};  // the properties named x, y, z
  // Their tokens, the same on every line when no list property comes
  // before them; else -1 and each line is walked.
  long long fixed[3] = {-1, -1, -1};
};

// The layout, or "" and the message naming what the header lacks.
std::string vertexLayout(const char* path, const PlyElement& vertex, VertexLayout& layout) {
  layout.properties = &vertex.properties;
  static const char* const kNames[3] = {"x", "y", "z"};
  for (size_t i = 0; i < vertex.properties.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (!vertex.properties[i].list && vertex.properties[i].name == kNames[k] && layout.xyz[k] < 0)
        layout.xyz[k] = static_cast<int>(i);
  std::string missing;
  for (int k = 0; k < 3; ++k)
    if (layout.xyz[k] < 0) missing += std::string(missing.empty() ? "" : ", ") + kNames[k];
  if (!missing.empty()) {
    std::string has;
    for (const PlyProperty& p : vertex.properties)
      has += std::string(has.empty() ? "" : " ") + std::string(p.name);
    return fileCause(path, "its vertex element has no property " + missing + " (its properties: " +
                               (has.empty() ? std::string("none") : has) + "); file refused");
  }
  long long at = 0;
  for (size_t i = 0; i < vertex.properties.size(); ++i) {
    if (vertex.properties[i].list) break;
    for (int k = 0; k < 3; ++k)
      if (layout.xyz[k] == static_cast<int>(i)) layout.fixed[k] = at;
    ++at;
  }
  return std::string();
}

// The tokens of x, y and z on one vertex line; false when the line ends
// before them or a list count on the way is not a whole number.
bool vertexTokens(const std::vector<std::string_view>& tokens, const VertexLayout& layout,
                  size_t at[3]) {
  if (layout.fixed[0] >= 0 && layout.fixed[1] >= 0 && layout.fixed[2] >= 0) {
    for (int k = 0; k < 3; ++k) at[k] = static_cast<size_t>(layout.fixed[k]);
  } else {
    size_t next = 0;
    for (size_t i = 0; i < layout.properties->size(); ++i) {
      for (int k = 0; k < 3; ++k)
        if (layout.xyz[k] == static_cast<int>(i)) at[k] = next;
      if (!(*layout.properties)[i].list) {
        ++next;
        continue;
      }
      long long n = 0;
      if (next >= tokens.size() || !parseIndex(tokens[next], n) || n < 0 ||
          n > static_cast<long long>(tokens.size() - next - 1))
        return false;
      next += 1 + static_cast<size_t>(n);
    }
  }
  for (int k = 0; k < 3; ++k)
    if (at[k] >= tokens.size()) return false;
  return true;
}

// The position of one vertex line, into xyz; false, the file refused naming
// the line, when the line does not hold it.
bool vertexPosition(const std::vector<std::string_view>& tokens, const VertexLayout& layout,
                    const char* path, long line, double* xyz) {
  size_t at[3] = {0, 0, 0};
  if (!vertexTokens(tokens, layout, at)) {
    refuseLine(path, line, "a vertex line with fewer than three coordinates");
    return false;
  }
  for (int k = 0; k < 3; ++k) {
    if (!parseNumber(tokens[at[k]], xyz[k])) {
      refuseLine(path, line, fieldNotANumber(at[k] + 1, tokens[at[k]], false).c_str());
      return false;
    }
  }
  return finitePosition(path, line, xyz);
}

// The corners of one face line (0-based); false when the line does not hold
// them. A count or an index that is there but not a whole integer is named
// in `notWhole` (its place on the line, from 1).
bool faceCorners(const std::vector<std::string_view>& tokens, const FaceLayout& layout,
                 std::vector<long long>& corners, size_t& notWhole) {
  notWhole = 0;
  const auto whole = [&tokens, &notWhole](size_t at, long long& value) {
    if (parseIndex(tokens[at], value)) return true;
    notWhole = at + 1;
    return false;
  };
  corners.clear();
  size_t at = 0;
  long long count = 3;
  if (layout.listProperty < 0) {
    // No list property: the indices follow one token per property.
    at = layout.properties->size();
  } else {
    for (int i = 0; i < layout.listProperty; ++i) {
      if (at >= tokens.size()) return false;
      if ((*layout.properties)[static_cast<size_t>(i)].list) {
        long long n = 0;
        if (!whole(at, n) || n < 0 || n > static_cast<long long>(tokens.size() - at - 1))
          return false;
        at += 1 + static_cast<size_t>(n);
      } else {
        at += 1;
      }
    }
    if (at >= tokens.size() || !whole(at, count)) return false;
    ++at;
  }
  if (count < 3 || count > static_cast<long long>(tokens.size()) - static_cast<long long>(at))
    return false;
  for (long long i = 0; i < count; ++i) {
    long long index = 0;
    if (!whole(at + static_cast<size_t>(i), index)) return false;
    corners.push_back(index);
  }
  return true;
}

// False, after the messages, when the file ends before the elements its header
// announces.
bool readPlyContents(const char* path, const std::string& text, PlyContents& out) {
  LineCursor lines(text);
  std::string_view line;
  std::vector<std::string_view> tokens;

  bool ascii = false;
  for (int i = 0; i < 4 && !ascii && lines.next(line); ++i) {
    splitBlanks(line, tokens);
    ascii = tokens.size() >= 2 && tokens[0] == "format" && tokens[1] == "ascii";
  }
  if (!ascii) refuse(notAsciiPly(path, text).c_str());

  lines.rewind();
  std::vector<PlyElement> elements;
  bool endHeader = false;
  while (lines.next(line)) {
    splitBlanks(line, tokens);
    if (tokens.empty()) continue;
    if (tokens[0] == "end_header") {
      endHeader = true;
      break;
    }
    if (tokens[0] == "element") {
      PlyElement e;
      if (tokens.size() > 1) e.name = tokens[1];
      if (tokens.size() > 2) e.countText = tokens[2];
      elements.push_back(e);
    } else if (tokens[0] == "property" && !elements.empty()) {
      PlyProperty p;
      p.list = tokens.size() > 1 && tokens[1] == "list";
      p.name = tokens.back();
      elements.back().properties.push_back(p);
    }
  }

  // The elements are read in the order the header declares them.
  size_t vertexElement = elements.size(), faceElement = elements.size();
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].name == "vertex" && vertexElement == elements.size()) vertexElement = i;
    if (elements[i].name == "face" && faceElement == elements.size()) faceElement = i;
  }
  if (vertexElement == elements.size()) refuseHeader(path, "no 'element vertex' key found");
  if (faceElement == elements.size()) refuseHeader(path, "no 'element face' key found");
  for (size_t i = 0; i < elements.size(); ++i)
    elements[i].count = checkedCount(path, elements[i], i == vertexElement || i == faceElement);
  if (!endHeader) refuseHeader(path, "no 'end_header' key found");

  const long long nV = elements[vertexElement].count;
  const long long nF = elements[faceElement].count;
  std::printf("%lld verts, %lld faces\n", nV, nF);
  std::printf("%i face properties\n", static_cast<int>(elements[faceElement].properties.size()));

  const auto nextData = [&]() {
    while (lines.next(line)) {
      splitBlanks(line, tokens);
      if (!tokens.empty()) return true;
    }
    return false;
  };
  const auto unexpectedEnd = [&](long long got, long long announced, const char* what) {
    std::printf("unexpected end of file in ply file\n");
    reportShortFile(path, got, announced, what);
  };

  VertexLayout vertexLayoutRead;
  const std::string noPosition = vertexLayout(path, elements[vertexElement], vertexLayoutRead);
  if (!noPosition.empty()) {
    Tessary::tellInputProblem("%s\n", noPosition.c_str());
    return false;
  }

  // The elements' lines in the header's order, up to the last of the
  // vertices and the faces; those of other elements are skipped. A face's
  // corners are checked against the vertices the header declares.
  const FaceLayout layout = faceLayout(elements[faceElement]);
  DroppedFaces dropped;
  std::vector<long long> corners;
  long long got = 0;
  bool ended = false, reported = false;
  const size_t last = std::max(vertexElement, faceElement);
  for (size_t i = 0; i <= last && !ended; ++i) {
    const long long count = elements[i].count;
    if (i == vertexElement) {
      long long read = 0;
      out.positions.reserve(static_cast<size_t>(std::min(count, 1LL << 22)));
      while (read < count && nextData()) {
        double p[3] = {0.0, 0.0, 0.0};
        if (!vertexPosition(tokens, vertexLayoutRead, path, lines.number(), p)) return false;
        out.positions.emplace_back(p[0], p[1], p[2]);
        ++read;
      }
      if (read < count) {
        unexpectedEnd(read, count, "vertices");
        ended = reported = true;
      }
      std::printf("verts read\n");
    } else if (i == faceElement) {
      out.faces.reserve(static_cast<size_t>(std::min(nF, 1LL << 22)));
      while (got < nF && nextData()) {
        ++got;
        // A face line that cannot be read whole refuses the file (a cut or
        // damaged file).
        size_t notWhole = 0;
        if (!faceCorners(tokens, layout, corners, notWhole)) {
          refuseLine(path, lines.number(),
                     notWhole ? fieldNotANumber(notWhole, tokens[notWhole - 1], true).c_str()
                              : kTooFewCorners);
          return false;
        }
        bool inRange = true;
        for (long long c : corners) inRange = inRange && c >= 0 && c < nV;
        if (!inRange) {
          refuseCornerOutside(path, lines.number(), nV);
          return false;
        }
        fanTriangles(corners, dropped, [&](size_t a, size_t b, size_t c) {
          out.faces.emplace_back(corners[a] + 1, corners[b] + 1, corners[c] + 1);
        });
      }
      if (got < nF) {
        unexpectedEnd(got, nF, "faces");
        ended = reported = true;
      }
    } else {
      long long skipped = 0;
      while (skipped < count && nextData()) ++skipped;
      ended = skipped < count;
    }
  }
  if (ended && !reported) {
    // Another element's lines ran out before those of the vertices or faces.
    const long long positions = static_cast<long long>(out.positions.size());
    if (positions < nV)
      unexpectedEnd(positions, nV, "vertices");
    else
      unexpectedEnd(got, nF, "faces");
  }
  if (ended) return false;
  out.faceLines = got;
  std::printf("faces read\n");
  dropped.report(path);
  return true;
}

// What both PLY readers read; false when the file cannot be read or is short.
bool readPly(const char* path, PlyContents& ply) {
  std::string text;
  if (!readMeshFile(path, text, "reading ascii ply file...")) return false;
  return readPlyContents(path, text, ply);
}

}  // namespace

bool Solid::readPLY_NM(const char* path) {
  // The faces this read makes, apart from those the mesh held before.
  const int facesBefore = numFaces();
  PlyContents ply;
  if (!readPly(path, ply)) return false;

  const int nV = static_cast<int>(ply.positions.size());
  const int nF = static_cast<int>(ply.faces.size());
  std::unique_ptr<bool[]> keep(new bool[static_cast<size_t>(nF) + 1]);
  FilteredFaces dropped;
  label_non_manifold_faces(ply.positions.data(), ply.faces.data(), keep.get(), nV, nF, &dropped);
  if (!reportFilteredFaces(path, dropped)) return false;

  MeshBuilder builder(*this);
  std::vector<Vertex*> made(static_cast<size_t>(nV));
  for (int k = 0; k < nV; ++k) made[k] = builder.vertex(k + 1, ply.positions[k]);
  std::printf("verts set\n");
  for (int k = 0; k < nF; ++k)
    if (keep[k]) buildTriple(builder, made, ply.faces[k], k + 1);
  std::printf("faces set\n");
  builder.finish();
  const int built = numVertices();
  finishReading();
  if (!refuseFaceless(path, numFaces() - facesBefore, ply.faceLines, nV)) return false;
  reportUnusedVertices(path, built - numVertices());
  return true;
}

bool Solid::readPLY(const char* path) {
  // The faces this read makes, apart from those the mesh held before.
  const int facesBefore = numFaces();
  PlyContents ply;
  if (!readPly(path, ply)) return false;

  MeshBuilder builder(*this);
  std::vector<Vertex*> made(ply.positions.size());
  for (size_t k = 0; k < ply.positions.size(); ++k)
    made[k] = builder.vertex(static_cast<int>(k) + 1, ply.positions[k]);
  DroppedFaces dropped;
  for (size_t k = 0; k < ply.faces.size(); ++k) {
    const Point& t = ply.faces[k];
    Vertex* a = made[static_cast<int>(t.x) - 1];
    Vertex* b = made[static_cast<int>(t.y) - 1];
    Vertex* c = made[static_cast<int>(t.z) - 1];
    if (runsAlongABuiltSide(builder, a, b, c)) {
      ++dropped.sameWay;
      continue;
    }
    builder.face(a, b, c, static_cast<int>(k) + 1);
  }
  dropped.report(path);
  builder.finish();
  const int built = numVertices();
  finishReading();
  if (!refuseFaceless(path, numFaces() - facesBefore, ply.faceLines,
                      static_cast<long long>(ply.positions.size())))
    return false;
  reportUnusedVertices(path, built - numVertices());
  return true;
}

}  // namespace Tessary

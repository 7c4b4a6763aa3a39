// OBJ files: "v", "vn", "vt" and "f" lines; everything else (groups,
// objects, materials, smoothing) is ignored. Faces go through the
// non-manifold face filter before the mesh is built.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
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

// One corner of a face line: "v", "v/vt", "v//vn" or "v/vt/vn", each index
// a whole integer. Negative indices count back from the last element read so
// far. `texture` is 0 when the corner names none.
bool parseCorner(std::string_view token, long long verticesSoFar, long long texturesSoFar,
                 long long& vertex, long long& texture) {
  const size_t slash = token.find('/');
  if (!parseIndex(token.substr(0, slash), vertex)) return false;
  if (vertex < 0) vertex += verticesSoFar + 1;
  texture = 0;
  if (slash != std::string_view::npos) {
    const std::string_view rest = token.substr(slash + 1);
    const size_t second = rest.find('/');
    const std::string_view field = rest.substr(0, second);
    if (!field.empty() && !parseIndex(field, texture)) return false;
    if (texture < 0) texture += texturesSoFar + 1;
    // The normal index is not used, but must be one.
    long long normal = 0;
    if (second != std::string_view::npos && !parseIndex(rest.substr(second + 1), normal) &&
        second + 1 != rest.size())
      return false;
  }
  return true;
}

// Keywords of OBJ lines this reader passes over, blank lines and comments.
bool isObjKeyword(std::string_view key) {
  static const char* const known[] = {"", "vp", "l", "p", "o", "g", "s", "mg", "usemtl", "mtllib"};
  if (!key.empty() && key[0] == '#') return true;
  for (const char* k : known)
    if (key == k) return true;
  return false;
}

}  // namespace

bool Solid::readOBJ(const char* path) {
  // The faces this read makes, apart from those the mesh held before.
  const int facesBefore = numFaces();
  std::string text;
  if (!readMeshFile(path, text, "reading ascii mtl obj file...")) return false;

  LineCursor lines(text);
  std::string_view line;
  int nv = 0, nvn = 0, nvt = 0, nf = 0;
  long unrecognised = 0;
  while (lines.next(line)) {
    const std::string_view key = firstToken(line);
    if (key == "v")
      ++nv;
    else if (key == "vn")
      ++nvn;
    else if (key == "vt")
      ++nvt;
    else if (key == "f")
      ++nf;
    else if (!isObjKeyword(key))
      ++unrecognised;
  }
  std::printf("Num v, vn, vt, f = %i %i %i %i\n", nv, nvn, nvt, nf);
  // No vertex, and lines that are not OBJ lines: another format, or damage.
  if (nv == 0 && unrecognised > 0) {
    // The polygon object format shares the name and not one line.
    std::string_view first;
    LineCursor head(text);
    while (head.next(first) && firstToken(first).empty()) {
    }
    if (firstToken(first) == "P") {
      tellInputProblem("%s\n",
                       fileIs(path,
                              "a polygon object (a P header line), not a Wavefront OBJ: -obj2mesh "
                              "reads it")
                           .c_str());
      return false;
    }
    reportForeignFile(path, unrecognised);
    return false;
  }

  std::vector<Point> positions, normals, textures;
  positions.reserve(static_cast<size_t>(nv));
  normals.reserve(static_cast<size_t>(nvn));
  textures.reserve(static_cast<size_t>(nvt));
  std::vector<Point> triples;
  std::vector<int> faceTexture;  // three texture indices per triangle, 0 for none
  triples.reserve(static_cast<size_t>(nf));
  faceTexture.reserve(3 * static_cast<size_t>(nf));
  std::vector<long long> vertexTexture(static_cast<size_t>(nv), 0);

  DroppedFaces dropped;
  std::vector<std::string_view> tokens;
  std::vector<long long> cornerVertex, cornerTexture;
  lines.rewind();
  while (lines.next(line)) {
    splitBlanks(line, tokens);
    if (tokens.empty()) continue;
    const std::string_view key = tokens[0];
    double x[3] = {0.0, 0.0, 0.0};
    // A vertex or face line that cannot be read whole refuses the file (a
    // cut or damaged file).
    if (key == "v") {
      if (!vertexCoordinates(tokens, 1, path, lines.number(), x)) return false;
      positions.emplace_back(x[0], x[1], x[2]);
    } else if (key == "vn" || key == "vt") {
      // The numbers the line holds (missing ones stay 0) must be numbers.
      const size_t wanted = key == "vn" ? 3 : 2;
      for (size_t i = 1; i <= wanted && i < tokens.size(); ++i) {
        if (!parseNumber(tokens[i], x[i - 1])) {
          refuseLine(path, lines.number(), fieldNotANumber(i + 1, tokens[i], false).c_str());
          return false;
        }
      }
      if (key == "vn")
        normals.emplace_back(x[0], x[1], x[2]);
      else
        textures.emplace_back(x[0], x[1], 0.0);
    } else if (key == "f") {
      cornerVertex.clear();
      cornerTexture.clear();
      for (size_t i = 1; i < tokens.size(); ++i) {
        long long v = 0, t = 0;
        if (!parseCorner(tokens[i], static_cast<long long>(positions.size()),
                         static_cast<long long>(textures.size()), v, t)) {
          refuseLine(path, lines.number(), fieldNotANumber(i + 1, tokens[i], true).c_str());
          return false;
        }
        cornerVertex.push_back(v);
        cornerTexture.push_back(t);
      }
      if (cornerVertex.size() < 3) {
        refuseLine(path, lines.number(), kTooFewCorners);
        return false;
      }
      bool inRange = true;
      for (long long v : cornerVertex) inRange = inRange && v >= 1 && v <= nv;
      if (!inRange) {
        refuseCornerOutside(path, lines.number(), nv);
        return false;
      }
      for (size_t i = 0; i < cornerVertex.size(); ++i)
        if (cornerTexture[i] != 0)
          vertexTexture[static_cast<size_t>(cornerVertex[i] - 1)] = cornerTexture[i];
      fanTriangles(cornerVertex, dropped, [&](size_t a, size_t b, size_t c) {
        triples.emplace_back(cornerVertex[a], cornerVertex[b], cornerVertex[c]);
        for (size_t j : {a, b, c}) {
          const long long t = cornerTexture[j];
          faceTexture.push_back(t >= 1 && t <= nvt ? static_cast<int>(t) : 0);
        }
      });
    }
  }
  std::printf("done reading\n");
  dropped.report(path);
  text.clear();
  text.shrink_to_fit();

  const int nF = static_cast<int>(triples.size());
  const std::vector<Point> asRead(triples);
  std::unique_ptr<bool[]> keep(new bool[static_cast<size_t>(nF) + 1]);
  FilteredFaces filtered;
  label_non_manifold_faces(positions.data(), triples.data(), keep.get(), nv, nF, &filtered);
  if (!reportFilteredFaces(path, filtered)) return false;

  MeshBuilder builder(*this);
  std::vector<Vertex*> made(static_cast<size_t>(nv));
  for (int k = 0; k < nv; ++k) {
    Vertex* v = builder.vertex(k + 1, positions[k]);
    made[k] = v;
    if (k < nvn) v->normal = normals[k];
    const long long t = vertexTexture[k];
    if (t >= 1 && t <= nvt) {
      v->set_scalar_attribute(textures[t - 1].x, "u_text");
      v->set_scalar_attribute(textures[t - 1].y, "v_text");
    }
  }
  std::printf("verts set\n");

  for (int k = 0; k < nF; ++k) {
    if (!keep[k]) continue;
    const double* now = &triples[k].x;
    const double* before = &asRead[k].x;
    Face* f = buildTriple(builder, made, triples[k], k + 1);
    // A face the filter turned round keeps each texture coordinate with its vertex.
    int t[3];
    bool textured = true;
    for (int i = 0; i < 3; ++i) {
      int j = 0;
      while (j < 2 && before[j] != now[i]) ++j;
      t[i] = faceTexture[3 * static_cast<size_t>(k) + j];
      textured = textured && t[i] != 0;
    }
    if (textured)
      f->set_UV_attribute(textures[t[0] - 1], textures[t[1] - 1], textures[t[2] - 1], "UV");
  }
  std::printf("faces set\n");
  builder.finish();
  const int built = numVertices();
  finishReading();
  if (!refuseFaceless(path, numFaces() - facesBefore, nf, nv)) return false;
  reportUnusedVertices(path, built - numVertices());
  return true;
}

}  // namespace Tessary

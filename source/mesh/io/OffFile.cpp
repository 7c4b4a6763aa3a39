// OFF files: a keyword line, the counts, vertex lines, then polygon lines of
// 0-based vertex indices. The keyword's prefixes say what a vertex line holds
// after x, y, z (ST, C, N: texture, colour, normal, not read); with "4" a
// fourth coordinate w comes first, by which the point is divided
// (homogeneous coordinates); "n" gives the dimension, of which 3 is read.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/FileMessages.h"
#include "core/RunEnd.h"
#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"
#include "mesh/io/MeshReading.h"
#include "mesh/io/TextScan.h"

namespace Tessary {

namespace {

bool isComment(const std::vector<std::string_view>& tokens) {
  return !tokens.empty() && tokens[0][0] == '#';
}

// Two decimal counts from tokens[first] on, each from 0 to INT_MAX. False
// when the line gives none (fewer than two fields; on the keyword's own line,
// where `countsLine` is false, a first one that is no number), or when a count
// it gives is none a mesh holds: `problem` then names it ("vertex count
// '4.0' is not a whole number as written: write 4").
bool readCounts(const std::vector<std::string_view>& tokens, size_t first, bool countsLine, int& nV,
                int& nF, std::string& problem) {
  double number = 0;
  if (tokens.size() < first + 2 || (!countsLine && !parseNumber(tokens[first], number)))
    return false;
  long long counts[2] = {0, 0};
  const char* const names[2] = {"vertex", "face"};
  for (size_t i = 0; i < 2; ++i) {
    const std::string why = countProblem(tokens[first + i], INT_MAX, "a mesh", counts[i]);
    if (why.empty()) continue;
    problem = std::string(names[i]) + " count " + why;
    return false;
  }
  nV = static_cast<int>(counts[0]);
  nF = static_cast<int>(counts[1]);
  return true;
}

// What the keyword line says of the vertex lines: whether it names the
// OFF family at all ([ST][C][N][4][n]OFF), and its 4 and n prefixes.
struct OffKeyword {
  bool named = false;
  bool homogeneous = false;  // "4": x y z w
  bool dimensioned = false;  // "n": the dimension follows the keyword
};

OffKeyword offKeyword(std::string_view token) {
  OffKeyword k;
  if (token.size() < 3 || token.substr(token.size() - 3) != "OFF") return k;
  std::string_view prefix = token.substr(0, token.size() - 3);
  for (const char* part : {"ST", "C", "N", "4", "n"}) {
    const std::string_view p(part);
    if (prefix.substr(0, p.size()) != p) continue;
    prefix.remove_prefix(p.size());
    if (p == "4") k.homogeneous = true;
    if (p == "n") k.dimensioned = true;
  }
  k.named = prefix.empty();
  return k;
}

}  // namespace

bool Solid::readOFF(const char* path) {
  // The faces this read makes, apart from those the mesh held before.
  const int facesBefore = numFaces();
  std::string contents;
  if (!readMeshFile(path, contents, "reading off file...")) return false;

  LineCursor lines(contents);
  std::string_view line;
  std::vector<std::string_view> tokens;

  // The keyword line may carry the counts itself ("OFF 8 6 0"), or be left
  // out; otherwise the counts are on the next line that is neither blank nor
  // a comment.
  int nV = 0, nF = 0;
  bool counted = false;
  std::string badCount;
  OffKeyword kind;
  if (lines.next(line)) {
    splitBlanks(line, tokens);
    double ignored = 0;
    const bool keyword = !tokens.empty() && !parseNumber(tokens[0], ignored);
    size_t first = keyword ? 1 : 0;
    if (keyword) kind = offKeyword(tokens[0]);
    if (kind.named && tokens.size() > 1 && tokens[1] == "BINARY") {
      Tessary::tellInputProblem("%s\n", fileIs(path, "a binary OFF: write it as ASCII").c_str());
      return false;
    }
    // nOFF: the dimension, on the keyword's line or the next one.
    long long dimension = 3;
    bool dimensionRead = !kind.dimensioned;
    if (!dimensionRead && tokens.size() > first) {
      dimensionRead = parseInteger(tokens[first], dimension);
      ++first;
    }
    counted = readCounts(tokens, first, false, nV, nF, badCount);
    while (!counted && badCount.empty() && lines.next(line)) {
      splitBlanks(line, tokens);
      if (tokens.empty() || isComment(tokens)) continue;
      if (!dimensionRead) {
        dimensionRead = parseInteger(tokens[0], dimension);
        if (tokens.size() < 3) continue;
        counted = readCounts(tokens, 1, true, nV, nF, badCount);
        break;
      }
      counted = readCounts(tokens, 0, true, nV, nF, badCount);
      break;
    }
    if (counted && dimension != 3) {
      Tessary::tellInputProblem(
          "%s: points of dimension %lld (nOFF): only points of dimension 3 are read\n", path,
          dimension);
      return false;
    }
  }
  if (!badCount.empty()) {
    Tessary::tellInputProblem("%s\n", fileCause(path, "invalid off file: " + badCount).c_str());
    return false;
  }
  if (!counted) {
    Tessary::tellInputProblem("%s: no valid vertex and face counts in the header\n", path);
    return false;
  }
  std::printf("%i verts, %i faces\n", nV, nF);

  // Data lines: neither blank nor comments.
  const auto nextData = [&]() {
    while (lines.next(line)) {
      splitBlanks(line, tokens);
      if (!tokens.empty() && !isComment(tokens)) return true;
    }
    return false;
  };

  MeshBuilder builder(*this);
  // The counts size the builder's tables, but no further than the text can
  // hold lines (a vertex line takes at least 6 bytes, a face line 8).
  builder.expect(std::min(static_cast<size_t>(nV), contents.size() / 6),
                 std::min(static_cast<size_t>(nF), contents.size() / 8));
  std::vector<Vertex*> made;
  made.reserve(static_cast<size_t>(std::min(nV, 1 << 22)));
  // A line that cannot be read whole refuses the file (a cut or damaged
  // file); what was built is finished, so the mesh stays sound.
  bool refused = false;
  while (static_cast<int>(made.size()) < nV && nextData()) {
    double p[3] = {0.0, 0.0, 0.0};
    if (!vertexCoordinates(tokens, 0, path, lines.number(), p)) {
      refused = true;
      break;
    }
    if (kind.homogeneous) {
      // 4OFF: (x, y, z, w) is the point (x/w, y/w, z/w); w = 0 is a point at
      // infinity, which no surface holds.
      double w = 0.0;
      if (tokens.size() < 4 || !parseNumber(tokens[3], w) || !std::isfinite(w) || w == 0.0) {
        refuseLine(path, lines.number(),
                   tokens.size() < 4 ? "a 4OFF vertex line without its w"
                                     : "a 4OFF vertex whose w is 0 or not a finite number");
        refused = true;
        break;
      }
      for (double& c : p) c /= w;
      if (!finitePosition(path, lines.number(), p)) {
        refused = true;
        break;
      }
    }
    made.push_back(builder.vertex(static_cast<int>(made.size()) + 1, Point(p[0], p[1], p[2])));
  }
  const long long vertexCount = static_cast<long long>(made.size());

  DroppedFaces dropped;
  int faceLines = 0;
  int faceId = 0;
  std::vector<Vertex*> polygon;
  while (!refused && faceLines < nF && nextData()) {
    ++faceLines;
    // Corner count, then that many indices; anything after them (colours) is ignored.
    long long k = 0;
    if (!wholeInteger(tokens, 0, path, lines.number(), k)) {
      refused = true;
      break;
    }
    const bool malformed = k < 3 || static_cast<long long>(tokens.size()) - 1 < k;
    polygon.clear();
    bool inRange = true;
    for (long long i = 1; i <= k && !malformed; ++i) {
      long long index = 0;
      if (!wholeInteger(tokens, static_cast<size_t>(i), path, lines.number(), index)) {
        refused = true;
        break;
      }
      if (index < 0 || index >= vertexCount) {
        inRange = false;
        continue;
      }
      polygon.push_back(made[static_cast<size_t>(index)]);
    }
    if (refused) break;
    if (malformed || !inRange) {
      if (malformed)
        refuseLine(path, lines.number(), kTooFewCorners);
      else
        refuseCornerOutside(path, lines.number(), vertexCount);
      refused = true;
      break;
    }
    buildFan(builder, polygon, faceId, dropped);
  }

  // The text is done with: it goes before the trees' nodes are made, which
  // are the last large allocation of the read.
  std::string().swap(contents);
  builder.finish();
  const int built = numVertices();
  finishReading(builder.builtClosedSurface());
  if (refused) return false;
  if (vertexCount < nV || faceLines < nF) {
    if (vertexCount < nV)
      reportShortFile(path, vertexCount, nV, "vertices");
    else
      reportShortFile(path, faceLines, nF, "faces");
    return false;
  }
  dropped.report(path);
  if (!refuseFaceless(path, numFaces() - facesBefore, faceLines, vertexCount)) return false;
  reportUnusedVertices(path, built - numVertices());
  return true;
}

}  // namespace Tessary

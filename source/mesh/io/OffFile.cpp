// OFF files: a keyword line, the counts, vertex lines, then polygon lines of
// 0-based vertex indices.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

// Two decimal counts from tokens[first] on, each from 0 to INT_MAX.
bool readCounts(const std::vector<std::string_view>& tokens, size_t first, int& nV, int& nF) {
  long long v = 0, f = 0;
  if (tokens.size() < first + 2 || !parseInteger(tokens[first], v) ||
      !parseInteger(tokens[first + 1], f))
    return false;
  if (v < 0 || f < 0 || v > 2147483647LL || f > 2147483647LL) return false;
  nV = static_cast<int>(v);
  nF = static_cast<int>(f);
  return true;
}

}  // namespace

bool Solid::readOFF(const char* path) {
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
  if (lines.next(line)) {
    splitBlanks(line, tokens);
    long long ignored = 0;
    const bool keyword = !tokens.empty() && !scanInteger(tokens[0], ignored);
    counted = readCounts(tokens, keyword ? 1 : 0, nV, nF);
    while (!counted && lines.next(line)) {
      splitBlanks(line, tokens);
      if (tokens.empty() || isComment(tokens)) continue;
      counted = readCounts(tokens, 0, nV, nF);
      break;
    }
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
  reportUnusedVertices(path, built - numVertices());
  return true;
}

}  // namespace Tessary

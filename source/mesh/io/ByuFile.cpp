// BYU surface files: one part of triangles, read and written through streams.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "../FormatText.h"
#include "core/RunEnd.h"
#include "core/TextBytes.h"
#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"
#include "mesh/io/MeshReading.h"
#include "mesh/io/TextScan.h"

namespace Tessary {

namespace {

// The part count of the header: a whole number from 0 to INT_MAX (any other
// number reads as one part).
bool headerCount(double x, int& count) {
  if (!(x >= 0.0 && x <= 2147483647.0) || x != std::floor(x)) return false;
  count = static_cast<int>(x);
  return true;
}

// A corner number of a face line: |x| as a whole number in 1..vertexCount.
bool cornerNumber(double x, int vertexCount, int& corner) {
  const double a = std::fabs(x);
  if (!(a >= 1.0 && a <= static_cast<double>(vertexCount)) || a != std::floor(a)) return false;
  corner = static_cast<int>(a);
  return true;
}

bool allNumbers(const std::vector<std::string_view>& tokens) {
  double x;
  for (const std::string_view token : tokens)
    if (!parseNumber(token, x)) return false;
  return true;
}

}  // namespace

bool Solid::readBYU(std::istream& in, const char* source) {
  // The faces this read makes, apart from those the mesh held before.
  const int facesBefore = numFaces();
  std::string contents;
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
    contents.append(chunk, static_cast<size_t>(in.gcount()));

  // A compressed file, text saved as UTF-16 or UTF-32, binary data: named as
  // every text reader names them, not as a header that is no BYU one.
  const std::string notText = notTextProblem(contents, source);
  if (!notText.empty()) {
    Tessary::tellInputProblem("%s\n", notText.c_str());
    return false;
  }
  if (!refuseEmptyText(source, contents)) return false;
  LineCursor lines(contents);
  std::string_view line;
  std::vector<std::string_view> tokens;
  double partsNumber = 0;

  // Line 1: parts, vertices, faces (and connectivity entries, unused). On a
  // line that starts with a number, a vertex or face count that is none a
  // mesh holds is named.
  int nV = 0, nF = 0;
  bool header = lines.next(line);
  if (header) {
    splitBlanks(line, tokens);
    header = tokens.size() >= 3 && parseNumber(tokens[0], partsNumber);
    for (int i = 1; header && i < 3; ++i) {
      long long count = 0;
      const std::string why = countProblem(tokens[i], INT_MAX, "a mesh", count);
      if (!why.empty()) {
        Tessary::tellInputProblem(
            "%s\n", fileCause(source, std::string("invalid BYU file: ") +
                                          (i == 1 ? "vertex" : "face") + " count " + why)
                        .c_str());
        return false;
      }
      (i == 1 ? nV : nF) = static_cast<int>(count);
    }
  }
  if (!header) {
    Tessary::tellInputProblem(
        "%s: not a BYU file: the first line must give the vertex and face counts\n", source);
    return false;
  }
  // The part table: one part's line (its face range) is passed over; the
  // table of two or more parts (a first and a last face number per part) is
  // read whole, on as many lines as its writer used. The faces of every part
  // follow the vertices as one list.
  int parts = 1;
  if (!headerCount(partsNumber, parts) || parts <= 1) {
    lines.next(line);
  } else {
    const std::string declared =
        "the part table of the " + std::to_string(parts) + " parts its header declares";
    long long read = 0;
    while (read < 2LL * parts) {
      if (!lines.next(line)) {
        Tessary::tellInputProblem("%s: the file ends inside %s\n", source, declared.c_str());
        return false;
      }
      splitBlanks(line, tokens);
      for (size_t i = 0; i < tokens.size() && read < 2LL * parts; ++i, ++read) {
        double x;
        if (!parseNumber(tokens[i], x) || x != std::floor(x)) {
          const std::string what = fieldNotANumber(i + 1, tokens[i], true) + " in " + declared;
          refuseLine(source, lines.number(), what.c_str());
          return false;
        }
      }
    }
  }

  MeshBuilder builder(*this);
  std::vector<Vertex*> made;
  made.reserve(static_cast<size_t>(std::min(nV, 1 << 22)));
  DroppedFaces dropped;
  int faceLines = 0;
  int faceId = 0;
  std::vector<double> corners;
  std::vector<Vertex*> polygon;
  // A line that cannot be read whole refuses the file (a cut or damaged
  // file); what was built is finished, so the mesh stays sound.
  bool refused = false;
  while (!refused && lines.next(line)) {
    splitBlanks(line, tokens);
    // Blank lines are passed over; every other line holds numbers only.
    if (tokens.empty()) continue;
    if (static_cast<int>(made.size()) < nV) {
      // Other writers put two vertices (six numbers) on a line; read as one
      // vertex a line, such a file would give other vertices and faces.
      if (tokens.size() > 3 && allNumbers(tokens)) {
        Tessary::tellInputProblem(
            "%s line %ld holds %zu numbers: this reader takes one vertex a line\n", source,
            lines.number(), tokens.size());
        refused = true;
        continue;
      }
      double p[3] = {0.0, 0.0, 0.0};
      if (vertexCoordinates(tokens, 0, source, lines.number(), p))
        made.push_back(builder.vertex(static_cast<int>(made.size()) + 1, Point(p[0], p[1], p[2])));
      else
        refused = true;
      continue;
    }
    // A face: its corners run to the first negative number; a line without
    // one (or with one among the first two numbers) gives its first three.
    // Numbers after the polygon's end are not looked at.
    corners.clear();
    size_t k = 3;
    bool closed = false;
    for (size_t i = 0; i < tokens.size() && !(closed && i >= k); ++i) {
      double x;
      if (!parseNumber(tokens[i], x)) {
        refuseLine(source, lines.number(), fieldNotANumber(i + 1, tokens[i], false).c_str());
        refused = true;
        break;
      }
      corners.push_back(x);
      if (x < 0.0 && !closed) {
        closed = true;
        k = std::max(k, i + 1);
      }
    }
    if (refused) continue;
    ++faceLines;
    if (corners.size() < k) {
      refuseLine(source, lines.number(), kTooFewCorners);
      refused = true;
      continue;
    }
    polygon.clear();
    bool inRange = true;
    for (size_t i = 0; i < k && inRange; ++i) {
      int c = 0;
      inRange = cornerNumber(corners[i], static_cast<int>(made.size()), c);
      if (inRange) polygon.push_back(made[static_cast<size_t>(c) - 1]);
    }
    if (!inRange) {
      refuseCornerOutside(source, lines.number(), static_cast<long long>(made.size()));
      refused = true;
      continue;
    }
    buildFan(builder, polygon, faceId, dropped);
  }

  builder.finish();
  const int built = numVertices();
  finishReading();
  if (refused) return false;
  if (static_cast<int>(made.size()) < nV || faceLines < nF) {
    if (static_cast<int>(made.size()) < nV)
      reportShortFile(source, static_cast<long long>(made.size()), nV, "vertices");
    else
      reportShortFile(source, faceLines, nF, "faces");
    return false;
  }
  dropped.report(source);
  if (!refuseFaceless(source, numFaces() - facesBefore, faceLines,
                      static_cast<long long>(made.size())))
    return false;
  reportUnusedVertices(source, built - numVertices());
  return true;
}

void Solid::writeBYU(std::ostream& out) {
  // Corners are written as positions in vertex order; id2 is that position
  // whenever it has been kept up to date, otherwise the positions are counted here.
  bool id2InOrder = true;
  int position = 0;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it)
    id2InOrder = id2InOrder && it.value()->id2 == ++position;
  std::unordered_map<const Vertex*, int> positions;
  if (!id2InOrder) {
    positions.reserve(static_cast<size_t>(numVertices()));
    position = 0;
    for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it)
      positions[it.value()] = ++position;
  }
  const auto index = [&](const Vertex* v) { return id2InOrder ? v->id2 : positions.at(v); };

  int nF = 0;
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) nF += it.value()->halfedge() ? 1 : 0;

  const int precision = static_cast<int>(out.precision());
  std::string block;
  block.reserve(65536 + 512);
  const auto flushFull = [&]() {
    if (block.size() < 65536) return;
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    block.clear();
  };

  appendFormatted(block, "1 %d %d %lld\n", numVertices(), nF, 3LL * nF);
  appendFormatted(block, "1 %d\n", nF);
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    const Point& p = it.value()->point;
    appendFormatted(block, "    %.*f    %.*f    %.*f\n", precision, p.x, precision, p.y, precision,
                    p.z);
    flushFull();
  }
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    const HalfEdge* h = it.value()->halfedge();
    if (!h) continue;
    appendFormatted(block, "    %d    %d    -%d\n", index(h->target()), index(h->next()->target()),
                    index(h->next()->next()->target()));
    flushFull();
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out.flush();
}

}  // namespace Tessary

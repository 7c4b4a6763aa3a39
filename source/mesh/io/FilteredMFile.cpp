// The .m reader that collects every face first and lets the non-manifold
// face filter choose the faces to build (the manifold-repair path).

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mesh/IdMap.h"
#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"
#include "mesh/io/MLines.h"
#include "mesh/io/MeshReading.h"
#include "mesh/io/NonManifoldFilter.h"
#include "mesh/io/ReaderChoice.h"
#include "mesh/io/TextScan.h"

namespace Tessary {

// Goes over the text four times: to count lines, then for vertices, for faces, and for Edge and
// Corner lines. The builder is created only after the filter has chosen, so a .m file refused
// before that point adds nothing to the mesh. The points and n arguments only decide which filter
// runs.
bool Solid::read_NM(const char* path, Point* points, int n) {
  if (const std::optional<bool> foreign = readForeignMesh(*this, path)) return *foreign;
  // Taken before anything is built, so that the final check for a file without faces does not
  // count faces the mesh already held.
  const int facesBefore = numFaces();

  std::string text;
  if (!readMeshFile(path, text)) return false;
  const MComplaints complain(path);
  LineCursor lines(text);
  std::string_view line;
  MLine m;

  size_t vertexLines = 0, faceLines = 0;
  long unrecognised = 0;
  while (lines.next(line)) {
    splitMLine(line, MTokens::File, m);
    vertexLines += m.kind == MLineKind::Vertex ? 1 : 0;
    faceLines += m.kind == MLineKind::Face ? 1 : 0;
    unrecognised += isForeignMLine(m, line) ? 1 : 0;
  }
  // No vertex, and lines that are not .m lines: another format, or damage.
  if (vertexLines == 0 && unrecognised > 0) {
    reportForeignFile(path, unrecognised);
    return false;
  }

  // Vertices in file order.
  std::vector<int> vertexIds;
  // These arrays run in parallel with vertexIds: index k is the same vertex in each, so they must
  // grow together.
  std::vector<Point> positions;
  // Views into text, copied into strings only when the elements are built; text must not change
  // before then.
  std::vector<std::string_view> vertexText;
  std::vector<char> vertexHasText;
  // File id -> 1-based position in file order, and the line that gave it.
  std::unordered_map<int, int> position;
  std::vector<long> lineOf;
  position.reserve(vertexLines);
  lineOf.reserve(vertexLines);
  vertexIds.reserve(vertexLines);
  positions.reserve(vertexLines);
  vertexText.reserve(vertexLines);
  vertexHasText.reserve(vertexLines);
  lines.rewind();
  while (lines.next(line)) {
    splitMLine(line, MTokens::File, m);
    if (m.kind != MLineKind::Vertex) continue;
    int id[4];
    if (!enoughMFields(m, lines.number(), complain)) return false;
    if (!mLineIds(m, id, lines.number(), complain)) return false;
    double xyz[3];
    if (!mPosition(m, path, lines.number(), xyz)) return false;
    // Positions start at 1, which leaves 0 free to mean "no such vertex" in the face pass. File
    // ids 10, 20, 30 get positions 1, 2, 3, so a face 10 30 20 is kept as the triple 1 3 2. A
    // repeated id is not inserted, and given.first then leads to the line that first used it.
    const auto given = position.emplace(id[0], static_cast<int>(vertexIds.size()) + 1);
    if (!given.second) {
      complain(lines.number(), "Vertex %d was given already on line %ld; file refused", id[0],
               lineOf[static_cast<size_t>(given.first->second) - 1]);
      return false;
    }
    lineOf.push_back(lines.number());
    if (m.unclosedText)
      complain(lines.number(), "attribute text without a closing brace; attributes ignored");
    vertexIds.push_back(id[0]);
    positions.emplace_back(xyz[0], xyz[1], xyz[2]);
    vertexText.push_back(m.text);
    vertexHasText.push_back(m.hasText ? 1 : 0);
  }
  std::printf("past vertex reading\n");

  // Faces in file order, as triples of vertex positions.
  std::vector<int> faceIds;
  std::vector<Point> triples;
  std::vector<std::string_view> faceText;
  std::vector<char> faceHasText;
  faceIds.reserve(faceLines);
  triples.reserve(faceLines);
  DroppedFaces dropped;
  int faceLine = 0;
  // A separate pass, so a face line may stand before the lines of its vertices in the file.
  lines.rewind();
  while (lines.next(line)) {
    splitMLine(line, MTokens::File, m);
    if (m.kind != MLineKind::Face) continue;
    // Counts dropped faces as well, so it can run ahead of faceIds.
    ++faceLine;
    int ids[4];
    if (!enoughMFields(m, lines.number(), complain)) return false;
    if (!mLineIds(m, ids, lines.number(), complain) ||
        moreThanThreeCorners(m, lines.number(), complain))
      return false;
    int corner[3];
    for (int i = 0; i < 3; ++i) {
      const auto found = position.find(ids[1 + i]);
      corner[i] = found == position.end() ? 0 : found->second;
      if (corner[i] == 0) {
        std::printf("orig_vids[%i] is 0, face %i\n", ids[1 + i], faceLine - 1);
        complain(lines.number(), "Face %d names vertex %d, which does not exist; file refused",
                 ids[0], ids[1 + i]);
        return false;
      }
    }
    // A repeated corner costs only this face, while an unknown vertex refuses the file. Skipping
    // before the push_back calls keeps the face arrays in step.
    if (corner[0] == corner[1] || corner[0] == corner[2] || corner[1] == corner[2]) {
      ++dropped.degenerate;
      continue;
    }
    if (m.unclosedText)
      complain(lines.number(), "attribute text without a closing brace; attributes ignored");
    faceIds.push_back(ids[0]);
    triples.emplace_back(corner[0], corner[1], corner[2]);
    faceText.push_back(m.text);
    faceHasText.push_back(m.hasText ? 1 : 0);
  }
  std::printf("past face reading\n");
  std::printf("verts, faces: \n");
  dropped.report(path);

  const int nV = static_cast<int>(positions.size());
  const int nF = static_cast<int>(triples.size());
  std::unique_ptr<bool[]> keep(new bool[static_cast<size_t>(nF) + 1]);
  // Without points, the filter's findings go into filtered, and reportFilteredFaces may still
  // refuse the file. With points, the other filter receives them and no such report is made.
  if (n < 1 || !points) {
    FilteredFaces filtered;
    label_non_manifold_faces(positions.data(), triples.data(), keep.get(), nV, nF, &filtered);
    if (!reportFilteredFaces(path, filtered)) return false;
  } else {
    label_non_manifold_faces_test(positions.data(), triples.data(), keep.get(), nV, nF, points, n);
  }

  MeshBuilder builder(*this);
  // made[k] is the vertex at position k + 1, the numbering that buildTriple expects in the
  // triples.
  std::vector<Vertex*> made(static_cast<size_t>(nV));
  for (int k = 0; k < nV; ++k) {
    made[k] = builder.vertex(vertexIds[k], positions[k]);
    if (vertexHasText[k]) made[k]->string = std::string(vertexText[k]);
  }
  IdMap<Face> faceById;
  for (int k = 0; k < nF; ++k) {
    // keep is indexed like triples, faceIds and faceText, so a face left out needs no renumbering
    // of the others.
    if (!keep[k]) continue;
    Face* f = buildTriple(builder, made, triples[k], faceIds[k]);
    if (faceHasText[k]) f->string = std::string(faceText[k]);
    faceById.put(faceIds[k], f);
  }

  // Edge and Corner lines name the elements by their file ids.
  lines.rewind();
  // Faults in this pass skip the line instead of refusing the file, because these lines only
  // attach text to elements already built.
  while (lines.next(line)) {
    splitMLine(line, MTokens::File, m);
    if (m.kind != MLineKind::Edge && m.kind != MLineKind::Corner) continue;
    int ids[4];
    if (!enoughMFields(m, lines.number(), complain) || !mLineIds(m, ids, lines.number(), complain))
      continue;
    if (m.unclosedText)
      complain(lines.number(), "attribute text without a closing brace; attributes ignored");
    if (m.kind == MLineKind::Edge) {
      // Both ends are checked before findEdge is asked. Even with two known vertices there may be
      // no edge between them, for instance when the filter left out the faces that would have made
      // it.
      Vertex* a = builder.findVertex(ids[0]);
      Vertex* b = builder.findVertex(ids[1]);
      Edge* e = (a && b) ? builder.findEdge(a, b) : nullptr;
      if (!e) {
        complain(lines.number(), "Edge %d %d names no edge of the mesh; line skipped", ids[0],
                 ids[1]);
        continue;
      }
      if (m.hasText) e->string = std::string(m.text);
    } else {
      Face* f = faceById.find(ids[1]);
      // Faces built by this read are tried first; the mesh's own lookup by id is the fallback.
      if (!f) f = idFace(ids[1]);
      if (!f) {
        complain(lines.number(), "Corner %d %d names face %d, which does not exist; line skipped",
                 ids[0], ids[1], ids[1]);
        continue;
      }
      Vertex* v = builder.findVertex(ids[0]);
      // This is a call, not the corner array of the face pass, whose scope has ended. A null
      // result means that the face does not use this vertex.
      HalfEdge* h = v ? corner(v, f) : nullptr;
      if (!h) {
        complain(lines.number(), "Corner %d %d: vertex %d is not a corner of face %d; line skipped",
                 ids[0], ids[1], ids[0], ids[1]);
        continue;
      }
      if (m.hasText) h->string = std::string(m.text);
    }
  }

  builder.finish();
  // Must be read between finish and finishReading: the drop in the vertex count across
  // finishReading is what is reported as unused. With 100 vertices before and 97 after, 3 are
  // reported.
  const int built = numVertices();
  finishReading();
  // A file without vertices skips this check and reads as a success with nothing added.
  if (nV > 0 && !refuseFaceless(path, numFaces() - facesBefore, faceLine, nV)) return false;
  reportUnusedVertices(path, built - numVertices());
  return true;
}

}  // namespace Tessary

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
#include "mesh/TextScan.h"

namespace Tessary {

namespace {

enum class Kind { Other, Vertex, Face, Edge, Corner };

// One .m line: its keyword, the number fields before any "{", and the
// attribute text between the first "{" and the next "}".
struct MLine {
  Kind kind = Kind::Other;
  // Views into the line's buffer, which must outlive them.
  std::vector<std::string_view> fields;
  // Kept apart from text so that an empty "{}" differs from a line without braces.
  bool hasText = false;
  bool unclosedText = false;
  // Meaningful only while hasText is set: parseLine does not clear it, so it may still show an
  // earlier line's text.
  std::string_view text;
};

void parseLine(std::string_view line, MLine& out) {
  out.kind = Kind::Other;
  out.fields.clear();
  out.hasText = out.unclosedText = false;
  const std::string_view keyword = firstToken(line);
  if (keyword == "Vertex")
    out.kind = Kind::Vertex;
  else if (keyword == "Face")
    out.kind = Kind::Face;
  else if (keyword == "Edge")
    out.kind = Kind::Edge;
  else if (keyword == "Corner")
    out.kind = Kind::Corner;
  else
    return;
  // The keyword is a view into the line, so pointer arithmetic gives the offset just past it. For
  // "Face 7 1 2 3 {rgb=(1 0 0)}", i = 4 and brace = 13: the fields come from " 7 1 2 3 " and the
  // text is "rgb=(1 0 0)".
  size_t i = static_cast<size_t>(keyword.data() + keyword.size() - line.data());
  const size_t brace = line.find('{', i);
  const std::string_view numbers =
      line.substr(i, brace == std::string_view::npos ? line.npos : brace - i);
  splitBlanks(numbers, out.fields);
  if (brace != std::string_view::npos) {
    const size_t close = line.find('}', brace + 1);
    if (close == std::string_view::npos) {
      out.unclosedText = true;
    } else {
      out.hasText = true;
      out.text = line.substr(brace + 1, close - brace - 1);
    }
  }
}

// An id as atoi reads it (no leading digits give 0), when it fits in an int.
bool parseId(std::string_view token, int& id) {
  long long v = 0;
  if (!scanInteger(token, v)) {
    // A failed scan of a token that starts with a digit, after an optional sign, is taken as a
    // number too large to hold. Other failures, such as "abc" or a lone "-", become id 0.
    const size_t digit = (!token.empty() && (token[0] == '+' || token[0] == '-')) ? 1 : 0;
    if (digit < token.size() && token[digit] >= '0' && token[digit] <= '9') return false;
    id = 0;
    return true;
  }
  if (v < -2147483648LL || v > 2147483647LL) return false;
  id = static_cast<int>(v);
  return true;
}

class Complaints {
 public:
  // Keeps the pointer, not a copy, so the name must outlive this object.
  explicit Complaints(const char* source) : source_(source) {}
  template <class... Args>
  void operator()(long number, const char* format, Args... args) const {
    std::fprintf(stderr, "%s:%ld: ", source_, number);
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
  }

 private:
  const char* source_;
};

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Vertex:
      return "Vertex";
    case Kind::Face:
      return "Face";
    case Kind::Edge:
      return "Edge";
    case Kind::Corner:
      return "Corner";
    case Kind::Other:
      break;
  }
  return "";
}

// The first `count` fields of a line as ids; false, with a message, when the
// line has fewer than `wanted` fields or an id does not fit in an int.
bool lineIds(const MLine& m, size_t wanted, size_t count, int* ids, long number,
             const Complaints& complain) {
  // wanted may exceed count, as for a Vertex line, which needs four fields but has one id; it must
  // not be less, or the loop below would read past the fields.
  if (m.fields.size() < wanted) {
    complain(number, "%s line with too few fields; line skipped", kindName(m.kind));
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!parseId(m.fields[i], ids[i])) {
      complain(number, "id %.*s does not fit in an int; line skipped",
               static_cast<int>(m.fields[i].size()), m.fields[i].data());
      return false;
    }
  }
  return true;
}

}  // namespace

// Works in passes over one text held in memory, so Vertex, Face, Edge and Corner lines may be
// mixed in any order in the file. Vertices and faces are first gathered in plain arrays, the
// filter marks the faces to keep, and then the mesh is built and the Edge and Corner attributes
// are attached.
bool Solid::read_NM(const char* path, Point* points, int n) {
  if (const std::optional<bool> foreign = readForeignMesh(*this, path)) return *foreign;

  std::string text;
  if (!readMeshFile(path, text)) return false;
  const Complaints complain(path);
  LineCursor lines(text);
  std::string_view line;
  MLine m;

  // This count just sizes the arrays; lines rejected later make it too high, which costs memory
  // but changes no result.
  size_t vertexLines = 0, faceLines = 0;
  while (lines.next(line)) {
    const std::string_view keyword = firstToken(line);
    vertexLines += keyword == "Vertex" ? 1 : 0;
    faceLines += keyword == "Face" ? 1 : 0;
  }

  // Vertices in file order.
  std::vector<int> vertexIds;
  std::vector<Point> positions;
  std::vector<std::string_view> vertexText;
  std::vector<char> vertexHasText;
  vertexIds.reserve(vertexLines);
  positions.reserve(vertexLines);
  vertexText.reserve(vertexLines);
  vertexHasText.reserve(vertexLines);
  lines.rewind();
  while (lines.next(line)) {
    parseLine(line, m);
    if (m.kind != Kind::Vertex) continue;
    int id = 0;
    if (!lineIds(m, 4, 1, &id, lines.number(), complain)) continue;
    double p[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) scanNumber(m.fields[1 + i], p[i]);
    if (m.unclosedText)
      complain(lines.number(), "attribute text without a closing brace; attributes ignored");
    vertexIds.push_back(id);
    positions.emplace_back(p[0], p[1], p[2]);
    // Stored even without text, to keep the four vertex arrays in step; vertexHasText tells
    // whether the view counts.
    vertexText.push_back(m.text);
    vertexHasText.push_back(m.hasText ? 1 : 0);
  }
  std::printf("past vertex reading\n");

  // File id -> 1-based position in file order (a repeated id: the later line).
  std::unordered_map<int, int> position;
  position.reserve(vertexIds.size());
  // Ids 10, 20, 10 give position[10] = 3 and position[20] = 2, so faces naming 10 use the third
  // vertex. Counting from 1 leaves 0 free to mark an unknown id below.
  for (size_t k = 0; k < vertexIds.size(); ++k) position[vertexIds[k]] = static_cast<int>(k) + 1;

  // Faces in file order, as triples of vertex positions.
  std::vector<int> faceIds;
  // A Point holds the three positions as doubles, which represent every int exactly, so the casts
  // back to int further down lose nothing.
  std::vector<Point> triples;
  std::vector<std::string_view> faceText;
  std::vector<char> faceHasText;
  faceIds.reserve(faceLines);
  triples.reserve(faceLines);
  DroppedFaces dropped;
  int unknownCorner = 0;
  int faceLine = 0;
  lines.rewind();
  while (lines.next(line)) {
    parseLine(line, m);
    if (m.kind != Kind::Face) continue;
    // Counted before the line is checked, so the index printed below includes rejected Face lines.
    ++faceLine;
    int ids[4];
    if (!lineIds(m, 4, 4, ids, lines.number(), complain)) {
      ++dropped.malformed;
      continue;
    }
    int corner[3];
    bool known = true;
    // Goes on after an unknown id so that each missing corner of the face is printed.
    for (int i = 0; i < 3; ++i) {
      const auto found = position.find(ids[1 + i]);
      corner[i] = found == position.end() ? 0 : found->second;
      if (corner[i] == 0) {
        std::printf("orig_vids[%i] is 0, face %i\n", ids[1 + i], faceLine - 1);
        known = false;
      }
    }
    if (!known) {
      ++unknownCorner;
      continue;
    }
    // Must follow the check for unknown ids: two unknown corners are both 0 and would be counted
    // as degenerate.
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
  if (unknownCorner > 0)
    std::fprintf(stderr, "%s: %d faces dropped: a corner id that no Vertex line carries\n", path,
                 unknownCorner);
  dropped.report(path, static_cast<int>(positions.size()));

  const int nV = static_cast<int>(positions.size());
  const int nF = static_cast<int>(triples.size());
  // The flags start out unset, so the filter has to write the first nF of them; the extra one
  // keeps the array from being empty when there are no faces.
  std::unique_ptr<bool[]> keep(new bool[static_cast<size_t>(nF) + 1]);
  // The caller's points matter only to the second filter, which needs both a non-null array and n
  // of at least 1.
  if (n < 1 || !points)
    label_non_manifold_faces(positions.data(), triples.data(), keep.get(), nV, nF);
  else
    label_non_manifold_faces_test(positions.data(), triples.data(), keep.get(), nV, nF, points, n);

  MeshBuilder builder(*this);
  std::vector<Vertex*> made(static_cast<size_t>(nV));
  // Vertices are made before the filter's flags are looked at, so those used just by dropped faces
  // are made too.
  for (int k = 0; k < nV; ++k) {
    made[k] = builder.vertex(vertexIds[k], positions[k]);
    if (vertexHasText[k]) made[k]->string = std::string(vertexText[k]);
  }
  // Dropped faces are not entered, so a Corner line that names one is not matched through this
  // map.
  IdMap<Face> faceById;
  for (int k = 0; k < nF; ++k) {
    if (!keep[k]) continue;
    const Point& t = triples[k];
    // Positions count from 1 and made from 0, hence the - 1.
    Face* f = builder.face(made[static_cast<int>(t.x) - 1], made[static_cast<int>(t.y) - 1],
                           made[static_cast<int>(t.z) - 1], faceIds[k]);
    if (faceHasText[k]) f->string = std::string(faceText[k]);
    faceById.put(faceIds[k], f);
  }

  // Edge and Corner lines name the elements by their file ids.
  lines.rewind();
  // Has to come after the faces are built, because the edges and halfedges looked up here belong
  // to them. A line about an edge that no kept face brought in is reported and skipped.
  while (lines.next(line)) {
    parseLine(line, m);
    if (m.kind != Kind::Edge && m.kind != Kind::Corner) continue;
    int ids[2];
    if (!lineIds(m, 2, 2, ids, lines.number(), complain)) continue;
    if (m.unclosedText)
      complain(lines.number(), "attribute text without a closing brace; attributes ignored");
    if (m.kind == Kind::Edge) {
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
      // The file's own ids take precedence; the mesh's id lookup is tried only when they give no
      // face.
      if (!f) f = idFace(ids[1]);
      if (!f) {
        complain(lines.number(), "Corner %d %d names face %d, which does not exist; line skipped",
                 ids[0], ids[1], ids[1]);
        continue;
      }
      Vertex* v = builder.findVertex(ids[0]);
      // A corner's attributes are stored on the halfedge that stands for this vertex in this face.
      HalfEdge* h = v ? corner(v, f) : nullptr;
      if (!h) {
        complain(lines.number(), "Corner %d %d: vertex %d is not a corner of face %d; line skipped",
                 ids[0], ids[1], ids[0], ids[1]);
        continue;
      }
      // An empty "{}" sets an empty string, while a line without braces leaves the string as it
      // is.
      if (m.hasText) h->string = std::string(m.text);
    }
  }

  builder.finish();
  finishReading();
  // Skipped lines and dropped faces do not make the read fail; they show up only in the messages.
  return true;
}

}  // namespace Tessary

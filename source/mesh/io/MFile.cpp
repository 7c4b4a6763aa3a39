// The .m mesh format: readers (file and stream) and writers.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/InputFile.h"
#include "core/OutputFile.h"
#include "core/ScratchArray.h"
#include "mesh/IdMap.h"
#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"
#include "mesh/io/MLines.h"
#include "mesh/io/MeshReading.h"
#include "mesh/io/ReaderChoice.h"
#include "mesh/io/TextScan.h"

namespace Tessary {

namespace {

// Reads the lines of one .m text and builds the mesh from them.
class MReader {
 public:
  MReader(Solid& mesh, const char* source, MTokens tokens, bool renumber, int vertexOffset,
          int faceOffset)
      : mesh_(mesh),
        source_(source),
        complain_(source),
        tokens_(tokens),
        renumber_(renumber),
        vertexOffset_(vertexOffset),
        faceOffset_(faceOffset),
        builder_(mesh),
        meshHadFaces_(mesh.numFaces() > 0) {}

  void line(std::string_view text, long number);
  // Puts everything read into the mesh's trees. The id tables go first: the
  // trees' nodes are the last large allocation of a read, and the peak of
  // the read is reached while they are made.
  void finish() {
    vertexMap_ = IdMap<Vertex>();
    faceMap_ = IdMap<Face>();
    vertexLines_ = IdMap<const long>();
    std::deque<long>().swap(lineNumbers_);
    builder_.finish();
  }
  // No vertex, and lines that are not .m lines: the text is some other
  // format (or damaged) rather than an empty mesh.
  bool foreign() const { return verticesMade_ == 0 && unrecognised_ > 0; }
  long unrecognised() const { return unrecognised_; }
  // Vertices read but no face made of the file's face lines (none there, or
  // every one skipped): no surface (refuseFaceless).
  bool faceless() const { return verticesMade_ > 0 && facesMade_ == 0; }
  long faceLines() const { return faceLines_; }
  int verticesMade() const { return verticesMade_; }
  bool closedSurface() const { return builder_.builtClosedSurface(); }
  // A Vertex or Face line that could not be read whole: the file is cut or
  // damaged, and what was read of it is not the mesh it holds. Lines after
  // it are not read.
  bool refused() const { return refused_; }
  // A hint from the size of the text: room for as many vertices and faces as
  // it can hold lines (a line takes at least a dozen bytes), within reason.
  // Only what is used is ever touched.
  void expectBytes(unsigned long long bytes) {
    const size_t lines = static_cast<size_t>(std::min(bytes / 12, 1ull << 24));
    builder_.expect(lines, lines);
    if (renumber_) vertexMap_.reserve(lines + 1);
    faceMap_.reserve(lines + 1);
    vertexLines_.reserve(lines + 1);
  }

 private:
  bool elementId(int fileId, int made, int offset, const char* kinds, int& id, long number) const;
  Vertex* cornerVertex(int fileId) const;
  Face* namedFace(int fileId) const;

  void vertexLine(int id, const Point& position, const std::string* text, long number);
  void faceLine(const int* ids, const std::string* text, long number);
  void edgeLine(const int* ids, const std::string* text, long number);
  void cornerLine(const int* ids, const std::string* text, long number);

  Solid& mesh_;
  const char* source_;
  const MComplaints complain_;
  const MTokens tokens_;
  bool renumber_;
  int vertexOffset_;
  int faceOffset_;
  int verticesMade_ = 0;
  int facesMade_ = 0;
  long faceLines_ = 0;
  long unrecognised_ = 0;
  bool refused_ = false;
  MeshBuilder builder_;
  const bool meshHadFaces_;
  // Renumbering: file id -> element made for it. Otherwise faceMap_ holds
  // id -> face made by this read (faces already in the mesh are found in its
  // tree).
  IdMap<Vertex> vertexMap_;
  IdMap<Face> faceMap_;
  // File vertex id -> the number of the line that gave it, kept in
  // lineNumbers_ (whose elements stay where they are as it grows).
  IdMap<const long> vertexLines_;
  std::deque<long> lineNumbers_;
  MLine m_;
  std::string text_;
};

// id + offset, when that fits in an int.
bool addOffset(int id, int offset, int& result) {
  const int64_t v = static_cast<int64_t>(id) + offset;
  if (v > INT_MAX || v < INT_MIN) return false;
  result = static_cast<int>(v);
  return true;
}

// The id a new element takes: its file id or, when renumbering, one more than
// the `made` elements of its kind so far; then shifted by the offset. False,
// with a message, when there is no such int.
bool MReader::elementId(int fileId, int made, int offset, const char* kinds, int& id,
                        long number) const {
  int newId = fileId;
  if (renumber_) {
    if (made == INT_MAX) {
      complain_(number, "too many %s; file refused", kinds);
      return false;
    }
    newId = made + 1;
  }
  if (addOffset(newId, offset, id)) return true;
  complain_(number, "id %d with offset %d does not fit in an int; file refused", newId, offset);
  return false;
}

Vertex* MReader::cornerVertex(int fileId) const {
  if (renumber_) return vertexMap_.find(fileId);
  int id;
  return addOffset(fileId, vertexOffset_, id) ? builder_.findVertex(id) : nullptr;
}

Face* MReader::namedFace(int fileId) const {
  if (renumber_) return faceMap_.find(fileId);
  int id;
  if (!addOffset(fileId, faceOffset_, id)) return nullptr;
  if (Face* f = faceMap_.find(id)) return f;
  return meshHadFaces_ ? mesh_.idFace(id) : nullptr;
}

void MReader::line(std::string_view line, long number) {
  if (refused_) return;
  splitMLine(line, tokens_, m_);
  if (m_.kind == MLineKind::Other) {
    if (isForeignMLine(m_, line)) ++unrecognised_;
    return;
  }
  if (!enoughMFields(m_, number, complain_)) {
    refused_ = carriesGeometry(m_.kind);
    return;
  }

  const std::string* text = nullptr;
  if (m_.hasText) {
    text_.assign(m_.text);
    text = &text_;
  } else if (m_.unclosedText) {
    complain_(number, "attribute text without a closing brace; attributes ignored");
  }

  int ids[4];
  if (!mLineIds(m_, ids, number, complain_) || moreThanThreeCorners(m_, number, complain_)) {
    refused_ = carriesGeometry(m_.kind);
    return;
  }

  switch (m_.kind) {
    case MLineKind::Vertex: {
      double xyz[3];
      if (!mPosition(m_, source_, number, xyz)) {
        refused_ = true;
        return;
      }
      vertexLine(ids[0], Point(xyz[0], xyz[1], xyz[2]), text, number);
      break;
    }
    case MLineKind::Face:
      ++faceLines_;
      faceLine(ids, text, number);
      break;
    case MLineKind::Edge: edgeLine(ids, text, number); break;
    case MLineKind::Corner: cornerLine(ids, text, number); break;
    case MLineKind::Other: break;
  }
}

void MReader::vertexLine(int id, const Point& position, const std::string* text, long number) {
  // A second line for one id would replace the first one's vertex.
  if (const long* first = vertexLines_.find(id)) {
    complain_(number, "Vertex %d was given already on line %ld; file refused", id, *first);
    refused_ = true;
    return;
  }
  lineNumbers_.push_back(number);
  vertexLines_.put(id, &lineNumbers_.back());
  int finalId;
  if (!elementId(id, verticesMade_, vertexOffset_, "vertices", finalId, number)) {
    refused_ = true;
    return;
  }
  Vertex* v = builder_.vertex(finalId, position);
  ++verticesMade_;
  if (text) v->string = *text;
  if (renumber_) vertexMap_.put(id, v);
}

void MReader::faceLine(const int* ids, const std::string* text, long number) {
  Vertex* corner[3];
  for (int i = 0; i < 3; ++i) {
    corner[i] = cornerVertex(ids[1 + i]);
    if (!corner[i]) {
      complain_(number, "Face %d names vertex %d, which does not exist; file refused", ids[0],
                ids[1 + i]);
      refused_ = true;
      return;
    }
  }
  if (sameFaceBuilt(builder_, corner[0], corner[1], corner[2])) {
    complain_(number, "Face %d repeats a face already read; line skipped", ids[0]);
    return;
  }
  int finalId;
  if (!elementId(ids[0], facesMade_, faceOffset_, "faces", finalId, number)) {
    refused_ = true;
    return;
  }
  Face* f = builder_.face(corner[0], corner[1], corner[2], finalId);
  ++facesMade_;
  if (text) f->string = *text;
  faceMap_.put(renumber_ ? ids[0] : finalId, f);
}

void MReader::edgeLine(const int* ids, const std::string* text, long number) {
  Vertex* a = cornerVertex(ids[0]);
  Vertex* b = cornerVertex(ids[1]);
  Edge* e = (a && b) ? builder_.findEdge(a, b) : nullptr;
  if (!e) {
    complain_(number, "Edge %d %d names no edge of the mesh; line skipped", ids[0], ids[1]);
    return;
  }
  if (text) e->string = *text;
}

void MReader::cornerLine(const int* ids, const std::string* text, long number) {
  Face* f = namedFace(ids[1]);
  if (!f) {
    complain_(number, "Corner %d %d names face %d, which does not exist; line skipped", ids[0],
              ids[1], ids[1]);
    return;
  }
  Vertex* v = cornerVertex(ids[0]);
  HalfEdge* h = v ? mesh_.corner(v, f) : nullptr;
  if (!h) {
    complain_(number, "Corner %d %d: vertex %d is not a corner of face %d; line skipped", ids[0],
              ids[1], ids[0], ids[1]);
    return;
  }
  if (text) h->string = *text;
}

// Output through our own 64 KiB block, filled through a cursor; write
// failures are remembered. Numbers go straight into the block: a line's
// numbers fit in the slack kept past the block's end.
class BlockWriter {
 public:
  explicit BlockWriter(std::FILE* file) : file_(file), buffer_(kBlock + kSlack) {}

  // The cursor, with at least kSlack bytes of room after it; advance() ends
  // what was written there.
  char* room() {
    if (used_ >= kBlock) flush();
    return buffer_.data() + used_;
  }
  void advance(char* end) { used_ = static_cast<size_t>(end - buffer_.data()); }

  void put(const char* s, size_t n) {
    if (used_ + n > buffer_.size()) {
      flush();
      if (n > buffer_.size()) {
        write(s, n);
        return;
      }
    }
    std::memcpy(buffer_.data() + used_, s, n);
    used_ += n;
  }
  void put(const std::string& s) { put(s.data(), s.size()); }

  void flush() {
    write(buffer_.data(), used_);
    used_ = 0;
  }
  bool failed() const { return failed_; }

 private:
  static constexpr size_t kSlack = 256;
  void write(const char* s, size_t n) {
    if (n && std::fwrite(s, 1, n, file_) != n) failed_ = true;
  }
  static constexpr size_t kBlock = 65536;
  std::FILE* file_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  bool failed_ = false;
};

// Writers of the fixed parts of a line at p; each returns the new end.
// A "%g" number takes at most 13 characters, an int 11.
char* putText(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// The "%g" form of x (what printf gives, via the exact fixed-precision
// conversion of the library).
char* putG(char* p, double x) {
  return std::to_chars(p, p + 32, x, std::chars_format::general, 6).ptr;
}

char* putInt(char* p, int v) { return std::to_chars(p, p + 16, v).ptr; }

}  // namespace

bool Solid::read(const char* path, bool renumber, int vertexOffset, int faceOffset) {
  if (const std::optional<bool> foreign = readForeignMesh(*this, path)) return *foreign;

  // Block by block rather than the whole file at once: a large mesh's text
  // would otherwise sit in memory next to the mesh it becomes. Lines are cut
  // as LineCursor cuts them (at '\n', or at a '\r' not followed by one; a
  // last line may lack either; a leading byte-order mark is skipped).
  std::FILE* file = openInputFile(path);
  if (!file) {
    reportUnopenedMesh(path, errno);
    return false;
  }
  MReader reader(*this, path, MTokens::File, renumber, vertexOffset, faceOffset);
  // A file smaller than a block is read in one block of its own size (one
  // byte more, so that the first read already meets the end): zero-filling
  // a megabyte for a small file costs more than reading it.
  size_t block = size_t(1) << 20;
  struct stat info;
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    const auto bytes = static_cast<unsigned long long>(info.st_size);
    if (bytes < block) block = static_cast<size_t>(bytes) + 1;
    reader.expectBytes(bytes);
  }
  // The bytes of a line cut by the end of a block are kept at the front of
  // the buffer for the next block; the buffer grows for a line longer than a
  // block.
  ScratchArray<char> buffer;
  buffer.resize(2 * block, '\0');
  size_t kept = 0;
  long number = 0;
  bool more = true;
  bool first = true;
  bool holdsAny = false;  // a byte other than a blank: an empty file is refused
  while (more && !reader.refused()) {
    if (buffer.size() < kept + block)
      buffer.resize(std::max(2 * buffer.size(), kept + block), '\0');
    char* const data = buffer.data();
    const size_t n = std::fread(data + kept, 1, block, file);
    const size_t size = kept + n;
    more = n == block;
    size_t start = 0;
    if (first) {
      start = byteOrderMarkLength(std::string_view(data, size));
      first = false;
    }
    // The next '\n' and '\r' at or after start (size when there is none),
    // each found once and kept until passed.
    const auto next = [data, size](char c, size_t from) {
      const void* at = std::memchr(data + from, c, size - from);
      return at ? static_cast<size_t>(static_cast<const char*>(at) - data) : size;
    };
    size_t lineFeed = next('\n', start), carriageReturn = next('\r', start);
    for (;;) {
      if (lineFeed < start) lineFeed = next('\n', start);
      if (carriageReturn < start) carriageReturn = next('\r', start);
      size_t end = lineFeed;
      // A '\r' that ends the block stays for the next one, where it may turn
      // out to be the first half of a CR LF.
      if (carriageReturn < lineFeed && carriageReturn + 1 != lineFeed)
        end = carriageReturn;
      else if (lineFeed == size)
        break;
      const std::string_view line(data + start, end - start);
      holdsAny = holdsAny || holdsText(line);
      reader.line(line, ++number);
      start = end + 1;
    }
    if (!more && start < size) {
      const std::string_view line(data + start, size - start);
      holdsAny = holdsAny || holdsText(line);
      reader.line(line, ++number);
    }
    kept = more ? size - start : 0;
    if (kept) std::memmove(data, data + start, kept);
  }
  buffer.release();
  const bool failed = std::ferror(file) != 0;
  const int readError = errno;
  std::fclose(file);
  if (failed) {
    reportUnopenedMesh(path, readError);
    return false;
  }
  if (!holdsAny) return refuseEmptyText(path, {});
  reader.finish();
  const int built = numVertices();
  finishReading(reader.closedSurface());
  if (reader.refused()) return false;
  if (reader.foreign()) {
    reportForeignFile(path, reader.unrecognised());
    return false;
  }
  if (reader.faceless() && !refuseFaceless(path, 0, reader.faceLines(), reader.verticesMade()))
    return false;
  reportUnusedVertices(path, built - numVertices());
  return true;
}

bool Solid::read(std::istream& in, const char* source) {
  MReader reader(*this, source, MTokens::Stream, false, 0, 0);
  std::string text;
  long number = 0;
  bool first = true;
  bool holdsAny = false;  // a byte other than a blank: an empty file is refused
  while (!reader.refused() && std::getline(in, text)) {
    std::string_view rest(text);
    if (first) {
      rest.remove_prefix(byteOrderMarkLength(rest));
      first = false;
    }
    holdsAny = holdsAny || holdsText(rest);
    // A '\r' ends a line too; the one before a '\n' is that line's end.
    for (;;) {
      const size_t carriageReturn = rest.find('\r');
      reader.line(rest.substr(0, carriageReturn), ++number);
      if (carriageReturn == std::string_view::npos || carriageReturn + 1 == rest.size()) break;
      rest.remove_prefix(carriageReturn + 1);
    }
  }
  if (!holdsAny && !in.bad()) return refuseEmptyText(source, {});
  reader.finish();
  const int built = numVertices();
  finishReading(reader.closedSurface());
  if (reader.refused()) return false;
  if (reader.foreign()) {
    reportForeignFile(source, reader.unrecognised());
    return false;
  }
  if (reader.faceless() && !refuseFaceless(source, 0, reader.faceLines(), reader.verticesMade()))
    return false;
  reportUnusedVertices(source, built - numVertices());
  return !in.bad();
}

namespace {

// The .m text of the mesh, with the vertices that pass (and the faces, edges
// and corners all of whose vertices do), into path.
template <class Passes>
void writeMFile(Solid& mesh, const char* path, Passes passes) {
  mesh.reset_id2s();
  OutputFile output;
  if (!output.open(path, "wb")) throw FException("failed to open file", path);
  std::FILE* file = output.get();
  if (std::setvbuf(file, nullptr, _IOFBF, 65536) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", 6381);

  BlockWriter out(file);
  out.put("# QELVA 1.0\n", 12);

  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    if (!passes(v)) continue;
    char* p = out.room();
    p = putText(p, "Vertex ");
    p = putInt(p, v->id);
    *p++ = ' ';
    p = putG(p, v->point.x);
    *p++ = ' ';
    p = putG(p, v->point.y);
    *p++ = ' ';
    p = putG(p, v->point.z);
    *p++ = ' ';
    out.advance(p);
    if (!v->string.empty()) {
      out.put("{", 1);
      out.put(v->string);
      out.put("}", 1);
    }
    out.put("\n", 1);
  }

  // A face's halfedges in creation order, when it has them and all its corners pass.
  const auto passingCorners = [&passes](const Face* f, HalfEdge* h[3]) {
    h[0] = f->halfedge();
    if (!h[0]) return false;
    h[1] = h[0]->next();
    h[2] = h[1]->next();
    return passes(h[0]->target()) && passes(h[1]->target()) && passes(h[2]->target());
  };

  // Corner texts are rare: the face walk notes whether a passing face has
  // one, so that the corner walk (a second pass over every face) runs only then.
  bool cornerText = false;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Face* f = it.value();
    HalfEdge* h[3];
    if (!passingCorners(f, h)) continue;
    char* p = out.room();
    p = putText(p, "Face ");
    p = putInt(p, f->id);
    for (int i = 0; i < 3; ++i) {
      *p++ = ' ';
      p = putInt(p, h[i]->target()->id);
      cornerText = cornerText || !h[i]->string.empty();
    }
    out.advance(p);
    if (!f->string.empty()) {
      out.put(" {", 2);
      out.put(f->string);
      out.put("}", 1);
    }
    out.put("\n", 1);
  }

  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    Edge* e = it.value();
    if (e->string.empty() || !e->halfedge(0)) continue;
    const Vertex* a = mesh.edgeVertex1(e);
    const Vertex* b = mesh.edgeVertex2(e);
    if (!passes(a) || !passes(b)) continue;
    char* p = out.room();
    p = putText(p, "Edge ");
    p = putInt(p, a->id);
    *p++ = ' ';
    p = putInt(p, b->id);
    p = putText(p, " {");
    out.advance(p);
    out.put(e->string);
    out.put("} \n", 3);
  }

  for (AVL::TreeIterator<Face> it(mesh.faces); cornerText && !it.end(); ++it) {
    const Face* f = it.value();
    HalfEdge* h[3];
    if (!passingCorners(f, h)) continue;
    for (int i = 0; i < 3; ++i) {
      if (h[i]->string.empty()) continue;
      char* p = out.room();
      p = putText(p, "Corner ");
      p = putInt(p, h[i]->target()->id);
      *p++ = ' ';
      p = putInt(p, f->id);
      p = putText(p, " {");
      out.advance(p);
      out.put(h[i]->string);
      out.put("}\n", 2);
    }
  }

  out.flush();
  if (out.failed() || !output.commit()) throw FException("failed to write file", path);
}

}  // namespace

void Solid::write(const char* path, float* mask, float threshold) {
  writeMFile(*this, path,
             [mask, threshold](const Vertex* v) { return mask[v->id2 - 1] > threshold; });
}

void Solid::write(const char* path) {
  writeMFile(*this, path, [](const Vertex*) { return true; });
}

void Solid::write(std::ostream& out) {
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    out << "Vertex " << v->id << " " << v->point.x << " " << v->point.y << " " << v->point.z;
    if (!v->string.empty()) out << " {" << v->string << "}";
    out << '\n';
  }
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    const Face* f = it.value();
    HalfEdge* h = f->halfedge();
    if (!h) continue;
    out << "Face " << f->id;
    for (int i = 0; i < 3; ++i, h = h->next()) out << " " << h->target()->id;
    if (!f->string.empty()) out << " {" << f->string << "}";
    out << '\n';
  }
  for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) {
    Edge* e = it.value();
    if (e->string.empty() || !e->halfedge(0)) continue;
    out << "Edge " << edgeVertex1(e)->id << " " << edgeVertex2(e)->id << " {" << e->string << "}"
        << '\n';
  }
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    const Face* f = it.value();
    HalfEdge* h = f->halfedge();
    if (!h) continue;
    for (int i = 0; i < 3; ++i, h = h->next()) {
      if (!h->string.empty())
        out << "Corner " << h->target()->id << " " << f->id << " {" << h->string << "}" << '\n';
    }
  }
  out.flush();
}

}  // namespace Tessary

// The .m mesh format: readers (file and stream) and writers.

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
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

// A line holding nothing, or a '#' comment.
bool isBlankOrComment(std::string_view line) {
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '#';
  }
  return true;
}

// Reads the lines of one .m text and builds the mesh from them.
class MReader {
 public:
  MReader(Solid& mesh, const char* source, MTokens tokens, bool renumber, int vertexOffset,
          int faceOffset)
      : mesh_(mesh),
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
    builder_.finish();
  }
  // No vertex, and lines that are not .m lines: the text is some other
  // format (or damaged) rather than an empty mesh.
  bool foreign() const { return verticesMade_ == 0 && unrecognised_ > 0; }
  long unrecognised() const { return unrecognised_; }

 private:
  bool elementId(int fileId, int made, int offset, const char* kinds, int& id, long number) const;
  Vertex* cornerVertex(int fileId) const;
  Face* namedFace(int fileId) const;

  void vertexLine(int id, const Point& position, const std::string* text, long number);
  void faceLine(const int* ids, const std::string* text, long number);
  void edgeLine(const int* ids, const std::string* text, long number);
  void cornerLine(const int* ids, const std::string* text, long number);

  Solid& mesh_;
  const MComplaints complain_;
  const MTokens tokens_;
  bool renumber_;
  int vertexOffset_;
  int faceOffset_;
  int verticesMade_ = 0;
  int facesMade_ = 0;
  long unrecognised_ = 0;
  MeshBuilder builder_;
  const bool meshHadFaces_;
  // Renumbering: file id -> element made for it. Otherwise faceMap_ holds
  // id -> face made by this read (faces already in the mesh are found in its
  // tree).
  IdMap<Vertex> vertexMap_;
  IdMap<Face> faceMap_;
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
      complain_(number, "too many %s; line skipped", kinds);
      return false;
    }
    newId = made + 1;
  }
  if (addOffset(newId, offset, id)) return true;
  complain_(number, "id %d with offset %d does not fit in an int; line skipped", newId, offset);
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
  splitMLine(line, tokens_, m_);
  if (m_.kind == MLineKind::Other) {
    if (!isBlankOrComment(line)) ++unrecognised_;
    return;
  }
  if (!enoughMFields(m_, number, complain_)) return;

  const std::string* text = nullptr;
  if (m_.hasText) {
    text_.assign(m_.text);
    text = &text_;
  } else if (m_.unclosedText) {
    complain_(number, "attribute text without a closing brace; attributes ignored");
  }

  int ids[4];
  if (!mLineIds(m_, ids, number, complain_)) return;

  switch (m_.kind) {
    case MLineKind::Vertex:
      vertexLine(
          ids[0],
          Point(mCoordinate(m_.fields[1]), mCoordinate(m_.fields[2]), mCoordinate(m_.fields[3])),
          text, number);
      break;
    case MLineKind::Face: faceLine(ids, text, number); break;
    case MLineKind::Edge: edgeLine(ids, text, number); break;
    case MLineKind::Corner: cornerLine(ids, text, number); break;
    case MLineKind::Other: break;
  }
}

void MReader::vertexLine(int id, const Point& position, const std::string* text, long number) {
  int finalId;
  if (!elementId(id, verticesMade_, vertexOffset_, "vertices", finalId, number)) return;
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
      complain_(number, "Face %d names vertex %d, which does not exist; line skipped", ids[0],
                ids[1 + i]);
      return;
    }
  }
  if (sameFaceBuilt(builder_, corner[0], corner[1], corner[2])) {
    complain_(number, "Face %d repeats a face already read; line skipped", ids[0]);
    return;
  }
  int finalId;
  if (!elementId(ids[0], facesMade_, faceOffset_, "faces", finalId, number)) return;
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

// Appends the "%g" form of x (what printf gives, via the exact shortest-free
// fixed-precision conversion of the library).
void appendG(std::string& out, double x) {
  char buffer[64];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 6);
  out.append(buffer, r.ptr);
}

void appendInt(std::string& out, int v) {
  char buffer[16];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, r.ptr);
}

// Output through our own 64 KiB block; write failures are remembered.
class BlockWriter {
 public:
  explicit BlockWriter(std::FILE* file) : file_(file) { buffer_.reserve(kBlock + 4096); }
  std::string& buffer() { return buffer_; }
  void maybeFlush() {
    if (buffer_.size() >= kBlock) flush();
  }
  void flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      failed_ = true;
    buffer_.clear();
  }
  bool failed() const { return failed_; }

 private:
  static constexpr size_t kBlock = 65536;
  std::FILE* file_;
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace

bool Solid::read(const char* path, bool renumber, int vertexOffset, int faceOffset) {
  if (const std::optional<bool> foreign = readForeignMesh(*this, path)) return *foreign;

  // Block by block rather than the whole file at once: a large mesh's text
  // would otherwise sit in memory next to the mesh it becomes. Lines are cut
  // as LineCursor cuts them (at '\n'; a last line may lack one).
  std::FILE* file = openInputFile(path);
  if (!file) {
    std::fprintf(stderr, "Error is opening file %s\n", path);
    return false;
  }
  MReader reader(*this, path, MTokens::File, renumber, vertexOffset, faceOffset);
  // A file smaller than a block is read in one block of its own size (one
  // byte more, so that the first read already meets the end): zero-filling
  // a megabyte for a small file costs more than reading it.
  size_t block = size_t(1) << 20;
  struct stat info;
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<unsigned long long>(info.st_size) < block)
    block = static_cast<size_t>(info.st_size) + 1;
  // The bytes of a line cut by the end of a block are kept at the front of
  // the buffer for the next block; the buffer grows for a line longer than a
  // block.
  ScratchArray<char> buffer;
  buffer.resize(2 * block, '\0');
  size_t kept = 0;
  long number = 0;
  bool more = true;
  while (more) {
    if (buffer.size() < kept + block)
      buffer.resize(std::max(2 * buffer.size(), kept + block), '\0');
    char* const data = buffer.data();
    const size_t n = std::fread(data + kept, 1, block, file);
    const size_t size = kept + n;
    more = n == block;
    size_t start = 0;
    for (;;) {
      const void* eol = std::memchr(data + start, '\n', size - start);
      if (!eol) break;
      const size_t end = static_cast<size_t>(static_cast<const char*>(eol) - data);
      reader.line(std::string_view(data + start, end - start), ++number);
      start = end + 1;
    }
    if (!more && start < size) reader.line(std::string_view(data + start, size - start), ++number);
    kept = more ? size - start : 0;
    if (kept) std::memmove(data, data + start, kept);
  }
  buffer.release();
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::fprintf(stderr, "Error is opening file %s\n", path);
    return false;
  }
  reader.finish();
  finishReading();
  if (reader.foreign()) {
    reportForeignFile(path, reader.unrecognised());
    return false;
  }
  return true;
}

bool Solid::read(std::istream& in) {
  MReader reader(*this, "(stream)", MTokens::Stream, false, 0, 0);
  std::string line;
  long number = 0;
  while (std::getline(in, line)) reader.line(line, ++number);
  reader.finish();
  finishReading();
  if (reader.foreign()) {
    reportForeignFile("(stream)", reader.unrecognised());
    return false;
  }
  return !in.bad();
}

void Solid::write(const char* path, float* mask, float threshold) {
  reset_id2s();
  OutputFile output;
  if (!output.open(path, "wb")) throw FException("failed to open file", path);
  std::FILE* file = output.get();
  if (std::setvbuf(file, nullptr, _IOFBF, 65536) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", 6381);

  const auto passes = [mask, threshold](const Vertex* v) { return mask[v->id2 - 1] > threshold; };
  BlockWriter writer(file);
  std::string& out = writer.buffer();
  out += "# QELVA 1.0\n";

  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    if (!passes(v)) continue;
    out += "Vertex ";
    appendInt(out, v->id);
    out += ' ';
    appendG(out, v->point.x);
    out += ' ';
    appendG(out, v->point.y);
    out += ' ';
    appendG(out, v->point.z);
    out += ' ';
    if (!v->string.empty()) {
      out += '{';
      out += v->string;
      out += '}';
    }
    out += '\n';
    writer.maybeFlush();
  }

  // A face's halfedges in creation order, when it has them and all its corners pass.
  const auto passingCorners = [&passes](const Face* f, HalfEdge* h[3]) {
    h[0] = f->halfedge();
    if (!h[0]) return false;
    h[1] = h[0]->next();
    h[2] = h[1]->next();
    return passes(h[0]->target()) && passes(h[1]->target()) && passes(h[2]->target());
  };

  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    const Face* f = it.value();
    HalfEdge* h[3];
    if (!passingCorners(f, h)) continue;
    out += "Face ";
    appendInt(out, f->id);
    for (int i = 0; i < 3; ++i) {
      out += ' ';
      appendInt(out, h[i]->target()->id);
    }
    if (!f->string.empty()) {
      out += " {";
      out += f->string;
      out += '}';
    }
    out += '\n';
    writer.maybeFlush();
  }

  for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) {
    Edge* e = it.value();
    if (e->string.empty() || !e->halfedge(0)) continue;
    const Vertex* a = edgeVertex1(e);
    const Vertex* b = edgeVertex2(e);
    if (!passes(a) || !passes(b)) continue;
    out += "Edge ";
    appendInt(out, a->id);
    out += ' ';
    appendInt(out, b->id);
    out += " {";
    out += e->string;
    out += "} \n";
    writer.maybeFlush();
  }

  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    const Face* f = it.value();
    HalfEdge* h[3];
    if (!passingCorners(f, h)) continue;
    for (int i = 0; i < 3; ++i) {
      if (h[i]->string.empty()) continue;
      out += "Corner ";
      appendInt(out, h[i]->target()->id);
      out += ' ';
      appendInt(out, f->id);
      out += " {";
      out += h[i]->string;
      out += "}\n";
    }
    writer.maybeFlush();
  }

  writer.flush();
  if (writer.failed() || !output.commit()) throw FException("failed to write file", path);
}

void Solid::write(const char* path) {
  std::vector<float> mask(static_cast<size_t>(numVertices()), 1.0f);
  write(path, mask.data(), 0.0f);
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

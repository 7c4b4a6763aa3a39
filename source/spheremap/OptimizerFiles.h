#ifndef GYRANT_SPHEREMAP_OPTIMIZERFILES_H
#define GYRANT_SPHEREMAP_OPTIMIZERFILES_H

// Text files of the optimizer's landmark and curvature tools (private to
// source/spheremap): 64 KiB stream buffers, and a file that cannot be
// opened, created or written throws std::runtime_error naming it.

#include <cerrno>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/InputFile.h"
#include "mesh/Solid.h"

namespace Tessary {

class BufferedOut {
 public:
  explicit BufferedOut(const char* path) : path_(path), buffer_(new char[65536]) {
    out.rdbuf()->pubsetbuf(buffer_.get(), 65536);
    out.open(path, std::ios::out | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + path_);
  }
  // Closes the file; throws when something could not be written.
  void finish() {
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path_);
  }
  std::ofstream out;

 private:
  std::string path_;
  std::unique_ptr<char[]> buffer_;
};

class BufferedIn {
 public:
  explicit BufferedIn(const char* path) : buffer_(new char[65536]) {
    in.rdbuf()->pubsetbuf(buffer_.get(), 65536);
    if (!openInputStream(in, path))
      throw std::runtime_error("cannot open " + openCause(path, errno));
  }
  std::ifstream in;

 private:
  std::unique_ptr<char[]> buffer_;
};

// The corners of a face in its own order (the order the .m writer gives):
// the targets of its halfedge, of the next and of the one after.
inline bool faceCorners(const Face* f, Vertex* c[3]) {
  HalfEdge* h = f->halfedge();
  if (!h) return false;
  for (int k = 0; k < 3; ++k, h = h->next()) c[k] = h->target();
  return true;
}

// "Face" + separator + id and the corner ids, each after one blank.
inline void writeFaceLines(std::ostream& out, Solid& mesh, const char* head) {
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    Vertex* c[3];
    if (!faceCorners(it.value(), c)) continue;
    out << head << it.value()->id << ' ' << c[0]->id << ' ' << c[1]->id << ' ' << c[2]->id << '\n';
  }
}

}  // namespace Tessary

#endif

#ifndef GYRANT_SOURCE_MESHPROC_LANDMARKSUPPORT_H
#define GYRANT_SOURCE_MESHPROC_LANDMARKSUPPORT_H

// Shared by the landmark-tracking classes: per-vertex traits attached for an
// object's lifetime, vertex attribute parsing, and the text files the
// tracking reads and writes. Failures with files end the run with a message
// naming the file and status 1.

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/OutputFile.h"
#include "mesh/Solid.h"

namespace Tessary {
namespace landmarks {

template <class T>
void attachToEveryVertex(Solid* mesh) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    attachTrait(it.value()->trait(), new T);
}

// Removes the newest T of every vertex; vertices made while the traits lived
// have none and are passed over.
template <class T>
void detachFromEveryVertex(Solid* mesh) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    for (Trait* t = v->trait(); t; t = t->next) {
      if (dynamic_cast<T*>(t)) {
        detachTrait(v->trait(), t);
        break;
      }
    }
  }
}

// The first `count` numbers of the key's value ("%f"), widened from single
// precision; false, with `out` untouched, when the value has fewer.
bool readFloats(const Vertex* v, const char* key, double* out, int count);

// The vertex with that id; ends the run naming `path` when there is none.
Vertex* vertexFromFile(Solid* mesh, int id, const char* path);

// Whitespace-separated numbers of a text file. Ends the run when the file
// cannot be opened, or when a number is asked for and the text
// has none ("can't read <path>: " and what stands there instead).
class NumberFile {
 public:
  explicit NumberFile(const char* path);
  int integer();
  double real();
  // True when only whitespace is left.
  bool atEnd();
  // A count, then that many pairs; the pairs are read one by one, so a
  // count larger than the file allocates nothing.
  std::vector<std::pair<int, int>> pairList();
  const char* path() const { return path_.c_str(); }

 private:
  // The next whitespace-separated field; the run ends when there is none.
  std::string field();
  [[noreturn]] void notNumber(const std::string& text, const char* what);
  std::string path_;
  std::ifstream in_;
};

// A text file replaced whole when close() succeeds; the run ends when the
// file cannot be created or written.
class TextOut {
 public:
  explicit TextOut(const char* path);
  std::ostream& stream() { return out_; }
  void close();

 private:
  std::string path_;
  OutputStream out_;
};

// Splits each edge (a, b) at its midpoint, in order, after the progress
// header, with one progress line per pair.
void splitMidpoints(Solid* mesh, const std::vector<std::pair<int, int>>& pairs);

// A .m mesh read with the stream reader; ends the run when the file cannot
// be opened.
void readMesh(Solid& mesh, const char* path);

}  // namespace landmarks
}  // namespace Tessary

#endif

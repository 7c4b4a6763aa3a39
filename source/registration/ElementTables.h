#ifndef GYRANT_REGISTRATION_ELEMENTTABLES_H
#define GYRANT_REGISTRATION_ELEMENTTABLES_H

// Id -> element tables built once per mesh, so that per-sample work never
// searches the mesh's trees.

#include <unordered_map>
#include <vector>

#include "core/AVL.h"
#include "mesh/Solid.h"

namespace Tessary {

template <class T>
class IdTable {
 public:
  IdTable() = default;
  explicit IdTable(const AVL::Tree<T>& tree) {
    int maxId = 0;
    int count = 0;
    for (AVL::TreeIterator<T> it(tree); !it.end(); ++it) {
      if (it.value()->id > maxId) maxId = it.value()->id;
      ++count;
    }
    dense_ = maxId <= 4 * count + 64;
    if (dense_) table_.assign(static_cast<size_t>(maxId) + 1, nullptr);
    for (AVL::TreeIterator<T> it(tree); !it.end(); ++it) {
      T* e = it.value();
      if (e->id < 0) continue;
      if (dense_) {
        if (!table_[e->id]) table_[e->id] = e;
      } else {
        sparse_.emplace(e->id, e);
      }
    }
  }
  // The element with this id, or null.
  T* operator[](int id) const {
    if (dense_) return (id >= 0 && static_cast<size_t>(id) < table_.size()) ? table_[id] : nullptr;
    auto it = sparse_.find(id);
    return it == sparse_.end() ? nullptr : it->second;
  }

 private:
  bool dense_ = true;
  std::vector<T*> table_;
  std::unordered_map<int, T*> sparse_;
};

using VertexTable = IdTable<Vertex>;
using FaceTable = IdTable<Face>;

// The vertices of a mesh in ascending id order.
inline std::vector<Vertex*> verticesInOrder(const Solid& mesh) {
  std::vector<Vertex*> out;
  out.reserve(static_cast<size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) out.push_back(it.value());
  return out;
}

}  // namespace Tessary

#endif

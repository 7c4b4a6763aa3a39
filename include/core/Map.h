#ifndef GYRANT_CORE_MAP_H
#define GYRANT_CORE_MAP_H

#include <type_traits>

#include "core/AVL.h"

namespace Tessary {

// A map entry, ordered by key alone (pointer keys as unsigned addresses).
template <class K, class V>
struct Pair {
  K key;
  V* value;

  Pair(K k, V* v) : key(k), value(v) {}

  auto orderKey() const {
    if constexpr (std::is_pointer_v<K>)
      return AVL::addressKey(key);
    else
      return key;
  }
};

}  // namespace Tessary

namespace AVL {
template <class K, class V>
struct Order<Tessary::Pair<K, V>> : LexOrder<Tessary::Pair<K, V>, &Tessary::Pair<K, V>::orderKey> {
};
}  // namespace AVL

namespace Tessary {

// Map from keys to pointers in a balanced tree; keys are expected unique.
template <class K, class V>
class Map {
 public:
  using Entry = Pair<K, V>;

  AVL::Tree<Entry> tree;

  Map() = default;
  ~Map() {
    for (AVL::TreeIterator<Entry> it(tree); !it.end(); ++it) delete it.value();
    tree.clear();
  }
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;

  void insert(K key, V* value) { tree.insert(new Entry(key, value)); }

  V* find(K key) const {
    Entry probe(key, nullptr);
    Entry* e = tree.find(&probe);
    return e ? e->value : nullptr;
  }

  // Deletes the pair, not the value.
  void remove(K key) {
    Entry probe(key, nullptr);
    Entry* e = tree.find(&probe);
    if (!e) return;
    tree.removeElement(e);
    delete e;
  }
};

}  // namespace Tessary

#endif

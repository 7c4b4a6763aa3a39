#ifndef GYRANT_CORE_EDGEKEY_H
#define GYRANT_CORE_EDGEKEY_H

#include <utility>

#include "core/AVL.h"

namespace Tessary {

// A pair of vertex ids, smaller first, with a payload (an edge or entry
// number) that takes no part in the order. Trees of EdgeKey admit equal pairs;
// a later one walks after the earlier ones.
struct EdgeKey {
  int first = 0;
  int second = 0;
  int value = 0;

  EdgeKey() = default;
  EdgeKey(int a, int b, int payload = 0)
      : first(a < b ? a : b), second(a < b ? b : a), value(payload) {}

  std::pair<int, int> key() const { return {first, second}; }
};

}  // namespace Tessary

namespace AVL {
template <>
struct Order<Tessary::EdgeKey> : LexOrder<Tessary::EdgeKey, &Tessary::EdgeKey::key> {};
}  // namespace AVL

#endif

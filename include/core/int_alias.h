#ifndef GYRANT_CORE_INT_ALIAS_H
#define GYRANT_CORE_INT_ALIAS_H

#include "core/AVL.h"

namespace Tessary {

// One int as a tree element (a face id in a per-vertex set). A new duplicate
// walks before the earlier ones.
struct int_alias {
  int value = 0;

  int_alias() = default;
  explicit int_alias(int v) : value(v) {}
};

}  // namespace Tessary

namespace AVL {
template <>
struct Order<Tessary::int_alias> : IdOrder<Tessary::int_alias, &Tessary::int_alias::value> {};
}  // namespace AVL

#endif

#include "mesh/Trait.h"

#include <cstdio>
#include <vector>

namespace Tessary {

void Trait::clear(Trait*& head) {
  if (!head) return;
  // Same order as a recursive clear (last first), without the recursion.
  std::vector<Trait*> chain;
  for (Trait* t = head; t; t = t->next) chain.push_back(t);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) delete *it;
  head = nullptr;
}

bool detachTrait(Trait*& head, Trait* t) {
  for (Trait** link = &head; *link; link = &(*link)->next) {
    if (*link == t) {
      *link = t->next;
      t->next = nullptr;
      delete t;
      return true;
    }
  }
  return false;
}

namespace {

// Start of the item for `key`: position 0 when the string begins with it,
// else the blank that precedes its first blank-led occurrence; npos if absent.
std::string::size_type findItem(const std::string& str, const std::string& key) {
  const std::string tail = key + "=(";
  const std::string::size_type p0 = str.find(tail);
  if (p0 == 0) return 0;
  return str.find(" " + tail);
}

}  // namespace

std::string Trait::getTraitValue(const std::string& str, const std::string& key) {
  const std::string::size_type start = findItem(str, key);
  if (start == std::string::npos) return std::string();
  const std::string::size_type open = str.find('(', start);
  const std::string::size_type close = str.find(')', start);
  if (close == std::string::npos) return str.substr(open + 1);
  return str.substr(open + 1, close - open - 1);
}

void Trait::updateTraitString(std::string& str, const std::string& key, const std::string& value) {
  const std::string::size_type start = findItem(str, key);
  if (start == std::string::npos) {
    if (str.empty())
      str = key + "=(" + value + ")";
    else
      str = key + "=(" + value + ") " + str;
    return;
  }
  const std::string::size_type open = str.find('(', start);
  const std::string::size_type close = str.find(')', start);
  if (open == std::string::npos || close == std::string::npos) {
    std::fprintf(stderr, "ERROR: Trait string missing parenthesis: %s\n", str.c_str());
    return;
  }
  str.replace(open + 1, close - open - 1, value);
}

}  // namespace Tessary

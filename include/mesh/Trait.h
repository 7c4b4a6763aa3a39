#ifndef GYRANT_MESH_TRAIT_H
#define GYRANT_MESH_TRAIT_H

#include <string>
#include <typeinfo>

#include "mesh/ElementString.h"

namespace Tessary {

// Base of every per-element working datum. Each mesh element heads a singly
// linked chain of traits, newest first; the element owns the chain and frees
// it (through the virtual destructor) when it goes.
class Trait {
 public:
  Trait() = default;
  virtual ~Trait() = default;
  Trait(const Trait&) = delete;
  Trait& operator=(const Trait&) = delete;

  virtual void read() {}
  virtual void write() {}

  // Most traits carry no text: one word, as on the elements.
  ElementString string;
  Trait* next = nullptr;

  // Deletes the whole chain, last trait first, and sets the head to null.
  static void clear(Trait*& head);
  static void clear(TraitHead head) {
    Trait* h = head;
    clear(h);
    head = nullptr;
  }

  // Value of the item key=(value) in a trait string, or "" when absent. An
  // item starts the string or follows a blank, so "gb" does not match "rgb".
  static std::string getTraitValue(const std::string& str, const std::string& key);
  // Sets the value of item `key`, or puts a new item at the front. An item
  // with incomplete parentheses is reported on standard error and left alone.
  static void updateTraitString(std::string& str, const std::string& key, const std::string& value);
};

// Attaches `t` at the front of an element's chain (`head` is the element's
// trait()); the chain takes ownership.
inline void attachTrait(Trait*& head, Trait* t) {
  t->next = head;
  head = t;
}
inline void attachTrait(TraitHead head, Trait* t) {
  t->next = head;
  head = t;
}

// Unlinks `t` from the chain and deletes it; returns false (and deletes
// nothing) when `t` is not in the chain.
bool detachTrait(Trait*& head, Trait* t);
inline bool detachTrait(TraitHead head, Trait* t) {
  Trait* h = head;
  const bool found = detachTrait(h, t);
  head = h;
  return found;
}

// The newest trait of class T (or derived) on element v; std::bad_cast when
// there is none.
template <class T, class V>
T& trait(V* v) {
  for (Trait* t = v->trait(); t; t = t->next) {
    if (T* found = dynamic_cast<T*>(t)) return *found;
  }
  throw std::bad_cast();
}

// The newest trait of class T (or derived) on the element, or null.
template <class T, class E>
T* findTrait(E* element) {
  for (Trait* t = element->trait(); t; t = t->next) {
    // The exact class first: much cheaper than the cast, same answer.
    if (typeid(*t) == typeid(T)) return static_cast<T*>(t);
    if (T* found = dynamic_cast<T*>(t)) return found;
  }
  return nullptr;
}

}  // namespace Tessary

#endif

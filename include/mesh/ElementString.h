#ifndef GYRANT_MESH_ELEMENTSTRING_H
#define GYRANT_MESH_ELEMENTSTRING_H

// The text an element carries from the .m format ({...} after a vertex,
// face, edge or corner), and the head of the element's trait chain, in one
// word. Nearly every element of a large mesh has neither, and a mesh holds
// millions of elements, so both live behind a single tagged pointer: null,
// the text alone, the first trait alone, or a small record holding both.
//
// The text reads and assigns like the std::string it stands for, and passes
// as one (std::string& or const std::string&) to code that edits or reads
// text; taking the mutable form makes the text exist, and once made it stays
// for the element's life, so references to it stay good. Copies and moves
// carry the text only: a trait chain belongs to its element.
//
// The trait head is reached through the element's trait() (see TraitHead).

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

namespace Tessary {

class Trait;

class ElementString {
 public:
  ElementString() = default;
  ElementString(const ElementString& o) { assign(o.str()); }
  ElementString(ElementString&& o) { take(o); }
  ~ElementString() {
    delete text();
    if (tag() == kBoth) delete both();
  }
  ElementString& operator=(const ElementString& o) {
    if (this != &o) assign(o.str());
    return *this;
  }
  ElementString& operator=(ElementString&& o) {
    if (this != &o) take(o);
    return *this;
  }
  ElementString& operator=(const std::string& s) {
    assign(s);
    return *this;
  }
  ElementString& operator=(std::string&& s) {
    if (std::string* t = text()) {
      *t = std::move(s);
    } else if (!s.empty()) {
      setText(new std::string(std::move(s)));
    }
    return *this;
  }
  ElementString& operator=(const char* s) {
    assign(std::string(s));
    return *this;
  }

  // The text itself; the mutable form creates an empty one when there is none.
  std::string& str() {
    if (std::string* t = text()) return *t;
    return *setText(new std::string);
  }
  const std::string& str() const {
    const std::string* t = text();
    return t ? *t : emptyText();
  }
  operator std::string&() { return str(); }
  operator const std::string&() const { return str(); }

  bool empty() const {
    const std::string* t = text();
    return !t || t->empty();
  }
  std::size_t size() const {
    const std::string* t = text();
    return t ? t->size() : 0;
  }
  std::size_t length() const { return size(); }
  const char* c_str() const { return str().c_str(); }
  // Keeps an existing text (emptied), so that a reference taken to it stays good.
  void clear() {
    if (std::string* t = text()) t->clear();
  }
  std::size_t find(const std::string& s, std::size_t pos = 0) const { return str().find(s, pos); }
  std::size_t find(const char* s, std::size_t pos = 0) const { return str().find(s, pos); }
  std::size_t find(char c, std::size_t pos = 0) const { return str().find(c, pos); }
  ElementString& operator+=(const std::string& s) {
    str() += s;
    return *this;
  }
  ElementString& operator+=(const char* s) {
    str() += s;
    return *this;
  }

  // The first trait of the element's chain (null: none), and its setting.
  Trait* traitHead() const {
    switch (tag()) {
      case kTrait: return reinterpret_cast<Trait*>(word_ & ~kMask);
      case kBoth: return both()->head;
      default: return nullptr;
    }
  }
  void setTraitHead(Trait* head) {
    switch (tag()) {
      case kBoth: both()->head = head; return;
      case kTrait: word_ = head ? tagged(head, kTrait) : 0; return;
      default:
        if (!head) return;
        if (std::string* t = text()) {
          word_ = tagged(new Both{t, head}, kBoth);
        } else {
          word_ = tagged(head, kTrait);
        }
    }
  }

 private:
  // Pointers from new (and traits, which hold pointers) are aligned to at
  // least 8 bytes, which leaves the two low bits for the tag.
  enum : std::uintptr_t { kText = 0, kTrait = 1, kBoth = 2, kMask = 3 };
  struct Both {
    std::string* text;
    Trait* head;
  };

  std::uintptr_t tag() const { return word_ & kMask; }
  template <class P>
  static std::uintptr_t tagged(P* p, std::uintptr_t t) {
    return reinterpret_cast<std::uintptr_t>(p) | t;
  }
  Both* both() const { return reinterpret_cast<Both*>(word_ & ~kMask); }
  std::string* text() const {
    switch (tag()) {
      case kText: return reinterpret_cast<std::string*>(word_);
      case kBoth: return both()->text;
      default: return nullptr;
    }
  }
  // Installs a new text on an element that has none; returns it.
  std::string* setText(std::string* t) {
    if (tag() == kTrait) {
      Trait* head = traitHead();
      try {
        word_ = tagged(new Both{t, head}, kBoth);
      } catch (...) {
        delete t;
        throw;
      }
    } else if (tag() == kBoth) {
      both()->text = t;
    } else {
      word_ = reinterpret_cast<std::uintptr_t>(t);
    }
    return t;
  }
  void assign(const std::string& s) {
    if (std::string* t = text()) {
      *t = s;
    } else if (!s.empty()) {
      setText(new std::string(s));
    }
  }
  // The text of o moves here; o keeps an empty one if it had one.
  void take(ElementString& o) {
    if (std::string* t = o.text()) {
      *this = std::move(*t);
      t->clear();
    } else {
      clear();
    }
  }
  static const std::string& emptyText() {
    static const std::string none;
    return none;
  }

  std::uintptr_t word_ = 0;
};

// What a mutable element's trait() returns: it reads as the Trait* at the
// head of the chain and assigns as one (v->trait() = t), so that code written
// for a plain Trait*& member works unchanged.
class TraitHead {
 public:
  explicit TraitHead(ElementString& holder) : holder_(&holder) {}
  TraitHead(const TraitHead&) = default;
  TraitHead& operator=(const TraitHead& o) {
    holder_->setTraitHead(o.get());
    return *this;
  }
  TraitHead& operator=(Trait* head) {
    holder_->setTraitHead(head);
    return *this;
  }
  Trait* get() const { return holder_->traitHead(); }
  operator Trait*() const { return get(); }
  Trait* operator->() const { return get(); }

 private:
  ElementString* holder_;
};

inline std::ostream& operator<<(std::ostream& os, const ElementString& s) { return os << s.str(); }
inline bool operator==(const ElementString& a, const std::string& b) { return a.str() == b; }
inline bool operator==(const ElementString& a, const char* b) { return a.str() == b; }
inline bool operator!=(const ElementString& a, const std::string& b) { return a.str() != b; }
inline bool operator!=(const ElementString& a, const char* b) { return a.str() != b; }
inline bool operator==(const ElementString& a, const ElementString& b) {
  return a.str() == b.str();
}
inline bool operator!=(const ElementString& a, const ElementString& b) {
  return a.str() != b.str();
}
inline bool operator==(const std::string& a, const ElementString& b) { return a == b.str(); }
inline bool operator==(const char* a, const ElementString& b) { return a == b.str(); }
inline bool operator!=(const std::string& a, const ElementString& b) { return a != b.str(); }
inline bool operator!=(const char* a, const ElementString& b) { return a != b.str(); }
inline std::string operator+(const char* a, const ElementString& b) { return a + b.str(); }
inline std::string operator+(const std::string& a, const ElementString& b) { return a + b.str(); }
inline std::string operator+(const ElementString& a, const char* b) { return a.str() + b; }
inline std::string operator+(const ElementString& a, const std::string& b) { return a.str() + b; }

}  // namespace Tessary

#endif

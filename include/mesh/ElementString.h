#ifndef GYRANT_MESH_ELEMENTSTRING_H
#define GYRANT_MESH_ELEMENTSTRING_H

// The text an element carries from the .m format ({...} after a vertex,
// face, edge or corner). Nearly every element of a large mesh has none, so
// the text lives on the heap and an element without one pays a single null
// pointer instead of a whole std::string (8 bytes, not 32, on millions of
// elements). It reads and assigns like the std::string it stands for, and
// passes as one (std::string& or const std::string&) to code that edits or
// reads text; taking the mutable form makes the text exist, and once made
// it stays for the element's life, so references to it stay good.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace Tessary {

class ElementString {
 public:
  ElementString() = default;
  ElementString(const ElementString& o) : text_(o.empty() ? nullptr : new std::string(*o.text_)) {}
  ElementString(ElementString&&) noexcept = default;
  ElementString& operator=(const ElementString& o) {
    if (this != &o) assign(o.str());
    return *this;
  }
  ElementString& operator=(ElementString&&) noexcept = default;
  ElementString& operator=(const std::string& s) {
    assign(s);
    return *this;
  }
  ElementString& operator=(std::string&& s) {
    if (text_) {
      *text_ = std::move(s);
    } else if (s.empty()) {
      return *this;
    } else {
      text_.reset(new std::string(std::move(s)));
    }
    return *this;
  }
  ElementString& operator=(const char* s) {
    assign(std::string(s));
    return *this;
  }

  // The text itself; the mutable form creates an empty one when there is none.
  std::string& str() {
    if (!text_) text_.reset(new std::string);
    return *text_;
  }
  const std::string& str() const { return text_ ? *text_ : emptyText(); }
  operator std::string&() { return str(); }
  operator const std::string&() const { return str(); }

  bool empty() const { return !text_ || text_->empty(); }
  std::size_t size() const { return text_ ? text_->size() : 0; }
  std::size_t length() const { return size(); }
  const char* c_str() const { return str().c_str(); }
  // Keeps an existing text (emptied), so that a reference taken to it stays good.
  void clear() {
    if (text_) text_->clear();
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

 private:
  void assign(const std::string& s) {
    if (text_) {
      *text_ = s;
    } else if (!s.empty()) {
      text_.reset(new std::string(s));
    }
  }
  static const std::string& emptyText() {
    static const std::string none;
    return none;
  }

  std::unique_ptr<std::string> text_;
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

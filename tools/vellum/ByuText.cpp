#include "ByuText.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/InputFile.h"
#include "core/TextFields.h"

bool ByuScanner::load(const char* path) {
  path_ = path;
  text_.clear();
  pos_ = 0;
  loadError_ = 0;
  std::FILE* f = Tessary::openInputFile(path);
  if (!f) {
    loadError_ = errno;
    return false;
  }
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text_.append(buffer, got);
  const bool ok = !std::ferror(f);
  if (!ok) loadError_ = errno;
  std::fclose(f);
  // A byte-order mark some editors put first is not part of the header.
  pos_ = Tessary::byteOrderMarkLength(text_);
  return ok;
}

// Line (1-based) of the byte at `at`: line feeds, CR LF pairs and lone
// carriage returns each end one.
long ByuScanner::lineAt(std::size_t at) const {
  long line = 1;
  for (std::size_t i = 0; i < at && i < text_.size(); ++i)
    if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n')))
      ++line;
  return line;
}

// A number must end where its field ends: "1,5" or "0.5x" is not read as its
// leading digits.
// A field where a whole number belongs that reads whole as a real (such as
// "-20.000000") is a number, but not an integer: the message says which.
bool ByuScanner::wholeField(const char* start, const char* end) {
  if (end != text_.c_str() + text_.size() && !std::isspace(static_cast<unsigned char>(*end))) {
    const char* from = start;
    while (std::isspace(static_cast<unsigned char>(*from))) ++from;
    const char* to = from;
    while (*to && !std::isspace(static_cast<unsigned char>(*to))) ++to;
    char* realEnd = nullptr;
    std::strtod(from, &realEnd);
    const bool real = realEnd == to;
    problem_ = path_ + ":" +
               std::to_string(lineAt(static_cast<std::size_t>(from - text_.c_str()))) + ": '" +
               Tessary::fieldText(std::string_view(from, static_cast<std::size_t>(to - from))) +
               (real ? "' is not an integer\n" : "' is not a number\n");
    return false;
  }
  return true;
}

// No number at `start`: the end of the file (nothing said, the caller
// knows what it lacks), or a field that is not a number, which is named.
bool ByuScanner::noNumberAt(const char* start) {
  const char* from = start;
  while (std::isspace(static_cast<unsigned char>(*from))) ++from;
  if (from == text_.c_str() + text_.size()) return false;
  const char* to = from;
  while (*to && !std::isspace(static_cast<unsigned char>(*to))) ++to;
  problem_ = path_ + ":" + std::to_string(lineAt(static_cast<std::size_t>(from - text_.c_str()))) +
             ": '" +
             Tessary::fieldText(std::string_view(from, static_cast<std::size_t>(to - from))) +
             "' is not a number\n";
  return false;
}

// Integers and reals are taken the way "%d" and "%lf" take them: leading
// white space skipped, then the longest number; an integer outside the range
// of int is refused rather than wrapped.
bool ByuScanner::readInt(int& value) {
  const char* start = text_.c_str() + pos_;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(start, &end, 10);
  if (end == start) return noNumberAt(start);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  if (!wholeField(start, end)) return false;
  value = static_cast<int>(v);
  pos_ += static_cast<std::size_t>(end - start);
  return true;
}

bool ByuScanner::readReal(double& value) {
  const char* start = text_.c_str() + pos_;
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  if (end == start) return noNumberAt(start);
  if (!wholeField(start, end)) return false;
  value = v;
  pos_ += static_cast<std::size_t>(end - start);
  return true;
}

// A vertex or polygon count of the header: a whole number a mesh holds,
// named as every reader of counts names one that is not (core/TextFields.h);
// false with nothing said at the end of the file.
bool ByuScanner::readCount(int& value, const char* what) {
  std::size_t from = pos_;
  while (from < text_.size() && std::isspace(static_cast<unsigned char>(text_[from]))) ++from;
  std::size_t to = from;
  while (to < text_.size() && !std::isspace(static_cast<unsigned char>(text_[to]))) ++to;
  if (from == to) return false;
  long long count = 0;
  const std::string why = Tessary::countProblem(std::string_view(text_).substr(from, to - from),
                                                INT_MAX, "a mesh", count);
  if (!why.empty()) {
    problem_ = path_ + ": invalid BYU file: " + what + " count " + why + "\n";
    return false;
  }
  value = static_cast<int>(count);
  pos_ = to;
  return true;
}

std::string ByuScanner::readHeader(int& parts, int& vertices, int& polygons, int& edges) {
  problem_.clear();
  if (!readInt(parts) || !readCount(vertices, "vertex") || !readCount(polygons, "polygon") ||
      !readInt(edges))
    return problem_.empty() ? "Could not read the header of " + path_ + "\n" : problem_;
  partTable_.clear();
  if (parts > 1) {
    // Each part's first and last polygon; a writer may give them on one line
    // or on several. Skipped as one line, a table of several lines would be
    // read as vertices.
    if (static_cast<std::size_t>(parts) > (text_.size() - pos_) / 4 + 1)
      return path_ + ": its header declares " + std::to_string(parts) +
             " parts, more than the file could hold\n";
    const std::string declared =
        "the part table of the " + std::to_string(parts) + " parts its header declares";
    for (long long k = 0; k < 2LL * parts; ++k) {
      int number = 0;
      if (readInt(number)) {
        partTable_.push_back(number);
        continue;
      }
      if (!problem_.empty())
        return problem_.substr(0, problem_.size() - 1) + " in " + declared + "\n";
      while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      if (pos_ == text_.size()) return path_ + ": the file ends inside " + declared + "\n";
      return path_ + ":" + std::to_string(lineAt(pos_)) + ": a polygon number out of range in " +
             declared + "\n";
    }
  } else {
    // The blanks after the header, then the part line.
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // The rest of the part table's last line.
  const std::size_t eol = text_.find_first_of("\r\n", pos_);
  pos_ = eol == std::string::npos ? text_.size() : eol + 1;
  return std::string();
}

bool ByuScanner::readVertex(double& x, double& y, double& z) {
  const std::size_t at = pos_;
  if (!(readReal(x) && readReal(y) && readReal(z))) return false;
  // A coordinate that is not finite is damage, not a position.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
    std::size_t from = at;
    while (from < text_.size() && std::isspace(static_cast<unsigned char>(text_[from]))) ++from;
    problem_ = "mesh file " + path_ + " holds a number that is not finite (line " +
               std::to_string(lineAt(from)) + ")\n";
    return false;
  }
  return true;
}

std::string ByuScanner::readEnd() {
  while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  if (pos_ == text_.size()) return std::string();
  return path_ + ":" + std::to_string(lineAt(pos_)) +
         ": more than the vertices and polygons its header announces; file refused\n";
}

std::string ByuScanner::readTriangle(int vertices, int index, int& k1, int& k2, int& k3) {
  if (!readInt(k1) || !readInt(k2) || !readInt(k3))
    return problem_.empty() ? shortOfTriangles() : problem_;
  // Anything else than two vertex numbers and a negated third one is either a
  // polygon of more corners or a broken file; reversing it would garble it.
  const bool triangle =
      k1 >= 1 && k1 <= vertices && k2 >= 1 && k2 <= vertices && k3 <= -1 && k3 >= -vertices;
  if (!triangle)
    return "Polygon " + std::to_string(index) + " of " + path_ +
           " is not a triangle of its vertices\n";
  return std::string();
}

std::string ByuScanner::shortOfVertices() const {
  if (!problem_.empty()) return problem_;
  return path_ + " holds fewer vertices than its header announces\n";
}

std::string ByuScanner::shortOfTriangles() const {
  return path_ + " holds fewer triangles than its header announces\n";
}

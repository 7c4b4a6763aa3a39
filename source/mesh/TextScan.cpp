/*
 * Groundwork for mesh text readers: loading a file, walking it line by line, cutting lines into
 * tokens, turning tokens into numbers and building faces from corners. Lines and tokens are views
 * into the loaded text, not copies, so that text must stay alive and unchanged while they are
 * used. Parsing an integer demands that the whole token be a number, while the scan functions
 * accept a number at its start and ignore what follows. Faces left out are tallied by cause in
 * DroppedFaces and reported together.
 */
#include "mesh/TextScan.h"

#include "mesh/MeshBuilder.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tessary {

bool readMeshFile(const char* path, std::string& contents, const char* banner) {
  if (banner) {
    std::printf("%s\n", banner);
    std::fflush(stdout);
  }
  if (readWholeFile(path, contents)) return true;
  std::fprintf(stderr, "Error is opening file %s\n", path);
  return false;
}

// Three outcomes: no value means the name has none of the three endings and the caller must read
// the file itself, while true or false is the result of the reader chosen here. The test looks at
// the last three characters only, without a dot, and is case-sensitive, so "PLY" does not match.
std::optional<bool> readForeignMesh(Solid& mesh, const char* path) {
  const size_t length = std::strlen(path);
  if (length < 3) return std::nullopt;
  const char* last3 = path + length - 3;
  if (std::strcmp(last3, "ply") == 0) return mesh.readPLY_NM(path);
  if (std::strcmp(last3, "off") == 0) return mesh.readOFF(path);
  if (std::strcmp(last3, "obj") == 0) return mesh.readOBJ(path);
  return std::nullopt;
}

bool LineCursor::next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  const char* begin = text_.data() + pos_;
  const size_t left = text_.size() - pos_;
  const void* eol = std::memchr(begin, '\n', left);
  const size_t length = eol ? static_cast<size_t>(static_cast<const char*>(eol) - begin) : left;
  line = std::string_view(begin, length);
  // Steps over the newline too. An unterminated last line leaves pos_ one past the size, which is
  // why the end test uses >=: for "a\nb" it goes 0, 2, 4 against a size of 3.
  pos_ += length + 1;
  ++number_;
  return true;
}

void splitBlanks(std::string_view line, std::vector<std::string_view>& tokens) {
  tokens.clear();
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    while (i < n && isBlank(line[i])) ++i;
    // Trailing blanks end here; without this test they would add an empty token.
    if (i == n) break;
    const size_t start = i;
    while (i < n && !isBlank(line[i])) ++i;
    tokens.push_back(line.substr(start, i - start));
  }
}

std::string_view firstToken(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  size_t j = i;
  while (j < line.size() && !isBlank(line[j])) ++j;
  return line.substr(i, j - i);
}

bool parseInteger(std::string_view token, long long& value) {
  const char* p = token.data();
  const char* end = p + token.size();
  if (p < end && *p == '+') ++p;
  if (p == end || (*p == '-' && p + 1 == end)) return false;
  const std::from_chars_result r = std::from_chars(p, end, value);
  return r.ec == std::errc() && r.ptr == end;
}

// Accepts digits followed by other text, so "12abc" gives 12, but "abc" and a lone sign fail. On
// failure value is left untouched.
bool scanInteger(std::string_view token, long long& value) {
  const char* p = token.data();
  const char* end = p + token.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
  if (p == end || *p < '0' || *p > '9') return false;
  unsigned long long magnitude = 0;
  const std::from_chars_result r = std::from_chars(p, end, magnitude);
  if (r.ec != std::errc()) return false;
  // The negative range reaches one further than the positive one, so the digits are read unsigned
  // and checked against a limit that depends on the sign. "-9223372036854775808" passes, the same
  // digits without the minus do not.
  const unsigned long long limit = 9223372036854775807ull + (negative ? 1 : 0);
  if (magnitude > limit) return false;
  value = negative ? static_cast<long long>(0ull - magnitude) : static_cast<long long>(magnitude);
  return true;
}

bool scanNumber(std::string_view token, double& value) {
  if (token.empty()) return false;
  const char* p = token.data();
  const char* end = p + token.size();
  // The common case without a copy; signs, hexadecimal and out-of-range
  // values go to the C library.
  if (*p != '+') {
    // On "0x1F" from_chars reads the 0 and stops at the x, which would pass for a valid zero; the
    // test on *r.ptr sends such tokens on to strtod.
    const std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec == std::errc() && (r.ptr == end || (*r.ptr != 'x' && *r.ptr != 'X'))) return true;
  }
  // strtod needs a terminating null, which a view into the middle of the text does not have.
  const std::string copy(token);
  char* stop = nullptr;
  value = std::strtod(copy.c_str(), &stop);
  return stop != copy.c_str();
}

// Returns how many numbers were read before the first bad token, the end of the tokens or the
// wanted count. After a bad token, the slot at that count may have been overwritten with 0.
int scanNumbers(const std::vector<std::string_view>& tokens, size_t first, int wanted,
                double* values) {
  int got = 0;
  for (size_t i = first; i < tokens.size() && got < wanted; ++i) {
    if (!scanNumber(tokens[i], values[got])) break;
    ++got;
  }
  return got;
}

void DroppedFaces::report(const char* source, int vertexCount) const {
  if (outOfRange > 0)
    std::fprintf(stderr, "%s: %d faces dropped: a corner outside the %d vertices read\n", source,
                 outOfRange, vertexCount);
  if (malformed > 0)
    std::fprintf(stderr,
                 "%s: %d faces dropped: fewer than three corners, or a corner that is not a "
                 "number\n",
                 source, malformed);
  if (degenerate > 0)
    std::fprintf(stderr, "%s: %d faces dropped: a repeated corner\n", source, degenerate);
  if (sameWay > 0)
    std::fprintf(stderr,
                 "%s: %d faces dropped: a side that runs the same way as the face already on it\n",
                 source, sameWay);
}

// Neighbouring faces must run along their shared side in opposite directions. With face 1 2 3
// built, a face 2 3 4 repeats 2 to 3 and gives true, while 3 2 4 gives false. Sides with no edge
// yet, or whose edge already has two half-edges, are passed over here.
bool runsAlongABuiltSide(MeshBuilder& builder, Vertex* a, Vertex* b, Vertex* c) {
  Vertex* const from[3] = {a, b, c};
  Vertex* const to[3] = {b, c, a};
  for (int i = 0; i < 3; ++i) {
    const Edge* e = builder.findEdge(from[i], to[i]);
    if (!e || e->halfedge(1)) continue;
    const HalfEdge* h = e->halfedge(0);
    if (h && h->target() == to[i] && h->source() == from[i]) return true;
  }
  return false;
}

void buildFan(MeshBuilder& builder, const std::vector<Vertex*>& polygon, int& lastId,
              DroppedFaces& dropped) {
  fanTriangles(polygon, dropped, [&](size_t i, size_t j, size_t k) {
    if (runsAlongABuiltSide(builder, polygon[i], polygon[j], polygon[k])) {
      ++dropped.sameWay;
      return;
    }
    // The id advances only for a triangle that is handed to the builder, so skipped ones leave no
    // gap in the numbering.
    builder.face(polygon[i], polygon[j], polygon[k], ++lastId);
  });
}

Face* buildTriple(MeshBuilder& builder, const std::vector<Vertex*>& made, const Point& triple,
                  int id) {
  // The triple holds 1-based positions into made, stored as doubles, not vertex ids. They are not
  // checked here, so each must lie in 1..made.size().
  const auto at = [&made](double position) { return made[static_cast<size_t>(position) - 1]; };
  return builder.face(at(triple.x), at(triple.y), at(triple.z), id);
}

void reportShortFile(const char* source, long long got, long long announced, const char* what) {
  std::fprintf(stderr, "%s: the file ends after %lld of %lld %s\n", source, got, announced, what);
}

}  // namespace Tessary

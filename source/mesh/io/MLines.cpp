#include "mesh/io/MLines.h"

#include <climits>
#include <cstdint>

#include "core/MessageText.h"
#include "mesh/io/TextScan.h"

namespace Tessary {

namespace {

bool separates(char c, MTokens tokens) {
  return c == ' ' || c == '\n' || (tokens == MTokens::File && (c == '\t' || c == '\r'));
}

std::string_view keywordOf(std::string_view line, MTokens tokens) {
  size_t i = 0;
  while (i < line.size() && separates(line[i], tokens)) ++i;
  size_t j = i;
  while (j < line.size() && !separates(line[j], tokens)) ++j;
  return line.substr(i, j - i);
}

MLineKind kindOf(std::string_view keyword) {
  if (keyword == "Vertex") return MLineKind::Vertex;
  if (keyword == "Face") return MLineKind::Face;
  if (keyword == "Edge") return MLineKind::Edge;
  if (keyword == "Corner") return MLineKind::Corner;
  return MLineKind::Other;
}

size_t neededFields(MLineKind kind) {
  return (kind == MLineKind::Vertex || kind == MLineKind::Face) ? 4 : 2;
}

// atoi on a token: leading white space, a sign, the digits that follow; false
// when the value does not fit in an int.
bool parseId(std::string_view token, int& value) {
  const char* p = token.data();
  const char* const end = p + token.size();
  while (p < end && isBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
  int64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > static_cast<int64_t>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

MLineKind mLineKind(std::string_view line, MTokens tokens) {
  return kindOf(keywordOf(line, tokens));
}

void splitMLine(std::string_view line, MTokens tokens, MLine& out) {
  out.keyword = keywordOf(line, tokens);
  out.kind = kindOf(out.keyword);
  out.fields.clear();
  out.hasText = out.unclosedText = false;
  out.text = std::string_view();
  if (out.kind == MLineKind::Other) return;

  const size_t start = static_cast<size_t>(out.keyword.data() + out.keyword.size() - line.data());
  const size_t brace = line.find('{', start);
  const size_t stop = brace == std::string_view::npos ? line.size() : brace;
  size_t i = start;
  while (i < stop) {
    while (i < stop && separates(line[i], tokens)) ++i;
    if (i == stop) break;
    const size_t first = i;
    while (i < stop && !separates(line[i], tokens)) ++i;
    out.fields.push_back(line.substr(first, i - first));
  }
  if (brace == std::string_view::npos) return;
  const size_t close = line.find('}', brace + 1);
  if (close == std::string_view::npos) {
    out.unclosedText = true;
  } else {
    out.hasText = true;
    out.text = line.substr(brace + 1, close - brace - 1);
  }
}

bool enoughMFields(const MLine& m, long number, const MComplaints& complain) {
  if (m.fields.size() >= neededFields(m.kind)) return true;
  complain(number, "%.*s line with too few fields; line skipped",
           static_cast<int>(m.keyword.size()), m.keyword.data());
  return false;
}

bool mLineIds(const MLine& m, int* ids, long number, const MComplaints& complain) {
  const size_t count = m.kind == MLineKind::Vertex ? 1 : neededFields(m.kind);
  for (size_t i = 0; i < count; ++i) {
    if (!parseId(m.fields[i], ids[i])) {
      complain(number, "id %s does not fit in an int; line skipped",
               Tessary::clippedText(m.fields[i]).c_str());
      return false;
    }
  }
  return true;
}

double mCoordinate(std::string_view field) {
  double value = 0.0;
  scanNumber(field, value);
  return value;
}

}  // namespace Tessary

#ifndef GYRANT_MESH_IO_MLINES_H
#define GYRANT_MESH_IO_MLINES_H

// The lines of the .m format as its three readers (file, stream and
// filtered) see them: keyword, number fields, attribute text, ids.

#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

#include "core/FileMessages.h"

namespace Tessary {

enum class MLineKind { Other, Vertex, Face, Edge, Corner };

// What ends a token: blanks, line feeds, tabs and carriage returns for the
// file readers; blanks and line feeds only for the stream reader.
enum class MTokens { File, Stream };

// One .m line: its keyword, the number fields before the first "{", and the
// attribute text strictly between that "{" and the next "}".
struct MLine {
  MLineKind kind = MLineKind::Other;
  std::string_view keyword;
  std::vector<std::string_view> fields;
  bool hasText = false;
  bool unclosedText = false;  // a "{" without a "}" after it
  std::string_view text;
};

// The kind a line's first token gives it (Other for anything but the four keywords).
MLineKind mLineKind(std::string_view line, MTokens tokens);
// Splits a line into `out`; for a line of kind Other nothing else is filled.
void splitMLine(std::string_view line, MTokens tokens, MLine& out);

// "<source>:<line number>: " and a printf-style message on standard error,
// led by the run's name as every refusal and note of a reader is
// ("gyrant -printarea: cut.m:4: ..."). Of each message (each format) the
// first kShown are printed; the others are counted and the count printed
// when the complaints end.
class MComplaints {
 public:
  explicit MComplaints(const char* source) : source_(source) {}
  MComplaints(const MComplaints&) = delete;
  MComplaints& operator=(const MComplaints&) = delete;
  ~MComplaints() {
    for (const auto& kind : counts_)
      if (kind.second > kShown)
        std::fprintf(stderr, "%s%s: (%ld more such lines not shown)\n", inputRefusalLead(), source_,
                     kind.second - kShown);
  }
  template <class... Args>
  void operator()(long number, const char* format, Args... args) const {
    if (++counts_[format] > kShown) return;
    // What was printed before goes out first, so a terminal shows the two in
    // order.
    std::fflush(stdout);
    std::fprintf(stderr, "%s%s:%ld: ", inputRefusalLead(), source_, number);
    if constexpr (sizeof...(Args) == 0)
      std::fputs(format, stderr);
    else
      std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
  }

 private:
  static constexpr long kShown = 10;
  const char* source_;
  mutable std::map<const char*, long> counts_;  // messages given, per format
};

// Whether losing a line of this kind loses part of the mesh: a Vertex or Face
// line that cannot be read refuses the whole file (a cut or damaged file is
// not read as whole), while Edge and Corner lines, which carry only text, are
// skipped.
inline bool carriesGeometry(MLineKind kind) {
  return kind == MLineKind::Vertex || kind == MLineKind::Face;
}

// Whether the line has the fields its kind needs (four for Vertex and Face,
// two for Edge and Corner); otherwise says so ("...; file refused" for the
// kinds that carry geometry, "...; line skipped" for the others) and gives
// false.
bool enoughMFields(const MLine& m, long number, const MComplaints& complain);
// The id fields of a line with enough fields (the vertex id of a Vertex line,
// every needed field of the others) into ids[0..3]. Each must be a whole
// decimal integer (an optional sign, then digits) that fits in an int;
// otherwise the line's field is named ("field <n> '<text>' is not a whole
// number", the keyword being field 1) or the id ("id <text> does not fit in
// an int"), with "; file refused" for the kinds that carry geometry and
// "; line skipped" for the others, and the result is false.
bool mLineIds(const MLine& m, int* ids, long number, const MComplaints& complain);
// Whether a Face line names a fourth corner (a fifth field that is an
// integer): the format holds triangles, and a polygon read as its first
// three corners would be a different surface. Says so ("Face <id> has more
// than three corners; file refused") when it does.
bool moreThanThreeCorners(const MLine& m, long number, const MComplaints& complain);
// A coordinate field as a whole number (decimal, exponent, hexadecimal, inf,
// nan, a leading sign); false when any part of it is not part of the number.
bool mCoordinate(std::string_view field, double& value);
// The three coordinates of a Vertex line with enough fields into xyz; false
// when one is not a number ("<source>:<n>: field <k> '<text>' is not a
// number; file refused") or not finite ("mesh file <source> holds a number
// that is not finite (line <n>)"), on standard error.
bool mPosition(const MLine& m, const char* source, long number, double* xyz);
// A line that is neither a line of the four kinds, nor blank, nor a '#'
// comment: a file of such lines and no vertex is not a .m file.
bool isForeignMLine(const MLine& m, std::string_view line);

}  // namespace Tessary

#endif

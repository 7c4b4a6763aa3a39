/*
 * Reads number files, vertex traits and meshes for landmark work, writes text files and splits
 * edges at their midpoints. NumberFile builds on field, which takes one blank-separated word;
 * integer and real convert that word whole, and pairList is made of integer calls. Input that
 * cannot be used goes to refuseInput with the file's path in the message.
 */
#include "LandmarkSupport.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "meshproc/AnchorLocating.h"

namespace Tessary {
namespace landmarks {

// count may be at most 3, the size of x. With fewer numbers than that out is left untouched;
// further ones are ignored. Values pass through float, so 0.1 arrives as about 0.1000000015.
bool readFloats(const Vertex* v, const char* key, double* out, int count) {
  const std::string value = Trait::getTraitValue(v->string, key);
  float x[3] = {0.0f, 0.0f, 0.0f};
  const int got = std::sscanf(value.c_str(), "%f %f %f", &x[0], &x[1], &x[2]);
  if (got < count) return false;
  for (int i = 0; i < count; ++i) out[i] = x[i];
  return true;
}

Vertex* vertexFromFile(Solid* mesh, int id, const char* path) {
  Vertex* v = mesh->idVertex(id);
  if (v == nullptr) Tessary::refuseInput("%s has no vertex %d\n", path, id);
  return v;
}

NumberFile::NumberFile(const char* path) : path_(path) {
  if (!openInputStream(in_, path)) {
    // errno is saved at once because the calls that follow may change it.
    const int why = errno;
    // A file the input check refused was named with its reason already.
    if (inputFileProblem(path) != nullptr) endRun(1);
    Tessary::refuseInput("ERROR: Can't open file %s\n", openCause(path, why).c_str());
  }
}

std::string NumberFile::field() {
  std::string text;
  if (!(in_ >> text))
    Tessary::refuseInput("can't read %s: it ends before the numbers it gives\n", path_.c_str());
  return text;
}

void NumberFile::notNumber(const std::string& text, const char* what) {
  Tessary::refuseInput("can't read %s: '%s' is not %s\n", path_.c_str(),
                       printableText(text, 40).c_str(), what);
}

// Each number is a whole field: "7,8" or "3x" is refused, never read in part.
int NumberFile::integer() {
  const std::string text = field();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long x = std::strtol(text.c_str(), &end, 10);
  // The int limits matter where long is wider: 3000000000 fits a 64-bit long but is refused here.
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || x < INT_MIN || x > INT_MAX)
    notNumber(text, "an integer");
  return static_cast<int>(x);
}

double NumberFile::real() {
  const std::string text = field();
  char* end = nullptr;
  const double x = std::strtod(text.c_str(), &end);
  // Overflow makes strtod return infinity, so the finite test catches 1e999 as well as the words
  // "inf" and "nan".
  if (end == text.c_str() || *end != '\0' || !std::isfinite(x)) notNumber(text, "a finite number");
  return x;
}

bool NumberFile::atEnd() {
  // Skipping blanks first lets a file that ends in a newline count as finished; the blanks are
  // consumed.
  in_ >> std::ws;
  return in_.eof();
}

// Reads a count and then that many pairs: "2 5 6 7 8" gives (5, 6) and (7, 8). The list grows as
// numbers arrive, so a count larger than the file runs into the end-of-file refusal in field.
// Whatever follows the last pair is left for atEnd.
std::vector<std::pair<int, int>> NumberFile::pairList() {
  const int count = integer();
  if (count < 0) Tessary::refuseInput("can't read %s: a count of %d\n", path_.c_str(), count);
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < count; ++i) {
    const int a = integer();
    const int b = integer();
    pairs.emplace_back(a, b);
  }
  return pairs;
}

TextOut::TextOut(const char* path) : path_(path) {
  out_.open(path);
  if (!out_) refuseInput("ERROR: Can't open file %s\n", path);
}

// Call this when writing is done: the result of the commit is checked here and nowhere else in the
// class's methods.
void TextOut::close() {
  if (!out_.commit()) refuseInput("ERROR: Can't write file %s\n", path_.c_str());
}

void splitMidpoints(Solid* mesh, const std::vector<std::pair<int, int>>& pairs) {
  std::printf("Variational: Edge Splitting\n\nEdge Splitting for landmark...\n\n");
  AnchorLocating anchor(mesh);
  int i = 0;
  for (const auto& pq : pairs) {
    // One AnchorLocating serves the whole list, and the pairs are handled in their given order;
    // 0.5 asks for the midpoint.
    anchor.AddVertexTracking(pq.first, pq.second, 0.5);
    // The number printed is the index from 0, so three pairs end with 2.
    std::printf("%d edge splitted!\n", i++);
  }
  std::fflush(stdout);
}

void readMesh(Solid& mesh, const char* path) {
  std::ifstream in;
  if (!openInputStream(in, path)) Tessary::refuseInput("ERROR: Can't open file %s\n", path);
  if (!mesh.read(in, path)) Tessary::refuseInput("can't read %s\n", path);
}

}  // namespace landmarks
}  // namespace Tessary

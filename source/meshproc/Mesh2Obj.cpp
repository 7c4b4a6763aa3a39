/*
 * Converts between a mesh and a text object file whose data starts after a 'P', in the direction
 * picked by a key. Both directions follow one layout: five header numbers and a vertex count,
 * points, normals, a triangle count, a colour flag (0 for one shared colour, 2 for one per vertex)
 * with its colours, running corner totals, then corner indices from 0. Writing walks a Solid's
 * trees straight into the output. Reading takes the text apart in that same order through
 * ObjectReader, then prints Vertex and Face lines numbered from 1. A file that cannot be opened,
 * parsed or written ends the run.
 */
#include "meshproc/Mesh2Obj.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/InputFile.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"

namespace Tessary {

namespace {

constexpr std::size_t kBuffer = 65536;

// Reports a fault of the input or of the call and ends the run. No system
// reason is added: none applies, and errno would only say "Success".
[[noreturn]] void systemFailure(const char* text) { refuseInput("%s", text); }

// Three numbers from a trait value ("%lf %lf %lf"); the numbers not found
// keep the values given.
void parseTriple(const std::string& value, double (&x)[3]) {
  // Scanning stops at the first field that is no number, so "0.2 0.4" replaces x[0] and x[1] and
  // leaves x[2].
  std::sscanf(value.c_str(), "%lf %lf %lf", &x[0], &x[1], &x[2]);
}

// Whitespace-separated numbers after the header's 'P'.
class ObjectReader {
 public:
  // Only a reference is kept, so the string must outlive the reader.
  ObjectReader(const std::string& text) : text_(text) {}

  // Skips through the first 'P'; false when there is none.
  bool findHeader() {
    const std::size_t at = text_.find('P');
    if (at == std::string::npos) return false;
    pos_ = at + 1;
    return true;
  }
  // The position moves only on success. A number too large for a double, such as 1e999, counts as
  // read and comes back as infinity.
  bool number(double& value) {
    const char* start = skip();
    if (!start) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(start, &end);
    if (end == start) return false;
    pos_ += static_cast<std::size_t>(end - start);
    return true;
  }
  // Out-of-range digits are refused, since strtol would otherwise pass off its clamped limit as
  // the value. Reading stops at the first non-digit: "2.5" gives 2 and leaves ".5" for the next
  // call.
  bool integer(long& value) {
    const char* start = skip();
    if (!start) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE) return false;
    pos_ += static_cast<std::size_t>(end - start);
    return true;
  }
  std::size_t size() const { return text_.size(); }

 private:
  const char* skip() {
    // strchr also matches the terminator of its own list, so the extra test keeps a zero byte in
    // the text from being skipped as whitespace.
    while (pos_ < text_.size() && std::strchr(" \t\r\n\v\f", text_[pos_]) && text_[pos_] != '\0')
      ++pos_;
    return pos_ < text_.size() ? text_.c_str() + pos_ : nullptr;
  }

  const std::string& text_;
  std::size_t pos_ = 0;
};

}  // namespace

void Mesh2Obj::Convert(const char* key, const char* in, const char* out, Solid* m) {
  if (std::strcmp(key, "-mesh2obj") == 0) {
    mesh = m;
    writeObject(out);
  } else if (std::strcmp(key, "-obj2mesh") == 0) {
    readObject(in, out);
  } else {
    systemFailure("invalid convert key\n");
  }
}

void Mesh2Obj::writeObject(const char* path) {
  OutputStream out(path);
  if (!out) refuseInput("ERROR: Can't open file %s\n", path);

  // The corner indices at the end are id2 - 1, so the renumbering has to come before them.
  mesh->reset_id2s();
  out << "P 0.3 0.7 0.5 100 1 " << mesh->numVertices() << "\n";
  std::vector<bool> hasNormal;
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    // Noted before UpdateNormals runs, in the tree order that k follows below.
    hasNormal.push_back(!Trait::getTraitValue(v->string, "normal").empty());
    out << v->point.x << " " << v->point.y << " " << v->point.z << "\n";
  }

  mesh->UpdateNormals();
  std::string firstRgb;
  std::size_t k = 0;
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it, ++k) {
    const Vertex* v = it.value();
    double n[3] = {v->normal.x, v->normal.y, v->normal.z};
    // A normal of the vertex's own overrides the computed one; if it has fewer than three numbers,
    // the computed components fill the rest.
    if (hasNormal[k]) parseTriple(Trait::getTraitValue(v->string, "normal"), n);
    // The first vertex alone decides whether colours are written per vertex or as one shared
    // colour.
    if (k == 0) firstRgb = Trait::getTraitValue(v->string, "rgb");
    out << n[0] << " " << n[1] << " " << n[2] << "\n";
  }

  out << "\n";
  const int faces = mesh->numFaces();
  out << " " << faces << "\n";
  if (!firstRgb.empty()) {
    double rgb[3] = {0.0, 0.0, 0.0};
    bool first = true;
    for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
      // A vertex without a readable colour repeats the last one read.
      parseTriple(Trait::getTraitValue(it.value()->string, "rgb"), rgb);
      // The flag 2 stands once, ahead of the first colour; the closing 1 is the opacity that
      // readObject reads and drops.
      out << (first ? "2 " : " ") << rgb[0] << " " << rgb[1] << " " << rgb[2] << " 1 \n";
      first = false;
    }
  } else {
    out << " 0 1 0.7 0.5 1\n";
  }

  out << "\n";
  for (int i = 1; i <= faces; ++i) {
    // Running corner total after each triangle: 3, 6, 9 and so on. With 10 faces, 24 ends the
    // first line and the check after the loop closes the second.
    out << " " << 3 * i;
    if (i % 8 == 0) out << "\n";
  }
  if (faces % 8 != 0) out << "\n";
  out << "\n";

  long written = 0;
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    const HalfEdge* h = it.value()->halfedge();
    for (int c = 0; c < 3; ++c, h = h->next()) {
      out << " " << h->target()->id2 - 1;
      if (++written % 8 == 0) out << "\n";
    }
  }
  // A file cut short (disk full) must not pass for a finished one.
  if (!out.commit()) refuseInput("ERROR: Can't write file %s\n", path);
}

void Mesh2Obj::readObject(const char* inPath, const char* outPath) {
  std::FILE* in = openInputFile(inPath);
  if (!in) Tessary::refuseInput("ERROR: Can't open file %s\n", openCause(inPath, errno).c_str());
  // The buffer has to be set before the first read; if that fails, reading goes on with a message.
  if (std::setvbuf(in, nullptr, _IOFBF, kBuffer) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", 234);
  std::string text;
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
    text.append(chunk, got);
  std::fclose(in);

  // The whole object is parsed before the output is created, so a malformed
  // file leaves no empty mesh behind.
  auto invalid = [&]() { refuseInput("invalid obj file %s\n", inPath); };

  ObjectReader reader(text);
  if (!reader.findHeader()) invalid();
  double ignored = 0.0;
  long ignoredInt = 0, vertices = 0, items = 0, flag = 0;
  for (int i = 0; i < 3; ++i)
    if (!reader.number(ignored)) invalid();
  for (int i = 0; i < 2; ++i)
    if (!reader.integer(ignoredInt)) invalid();
  // Counts beyond what the file could hold are not believed.
  if (!reader.integer(vertices) || vertices < 0 ||
      static_cast<std::size_t>(vertices) > reader.size())
    invalid();
  // Three values per vertex; normals can take its size from points because declarators are
  // initialised in order.
  std::vector<double> points(static_cast<std::size_t>(vertices) * 3), normals(points.size());
  for (double& x : points) {
    if (!reader.number(x)) invalid();
    // strtod accepts "nan" and "inf" as well as overflowing numbers, so parsing alone does not
    // keep them out.
    if (!std::isfinite(x))
      Tessary::refuseInput("object file %s holds a number that is not finite\n", inPath);
  }
  for (double& x : normals)
    if (!reader.number(x)) invalid();
  if (!reader.integer(items) || items < 0 || static_cast<std::size_t>(items) > reader.size())
    invalid();
  if (!reader.integer(flag) || (flag != 0 && flag != 2)) invalid();
  // With flag 2 and 4 vertices this holds 12 values and the loop consumes 16 numbers, as each
  // opacity is read to keep the position but not stored. With flag 0 one colour is read.
  std::vector<double> colours(flag == 2 ? points.size() : 3);
  for (std::size_t i = 0; i < colours.size(); i += 3) {
    double opacity = 0.0;
    if (!reader.number(colours[i]) || !reader.number(colours[i + 1]) ||
        !reader.number(colours[i + 2]) || !reader.number(opacity))
      invalid();
  }
  // The running totals are dropped, so each item is taken to be a triangle with three corners.
  for (long i = 0; i < items; ++i)
    if (!reader.integer(ignoredInt)) invalid();
  std::vector<long> corners(static_cast<std::size_t>(items) * 3);
  for (long& c : corners)
    if (!reader.integer(c) || c < 0 || c >= vertices) invalid();

  OutputFile output;
  if (!output.open(outPath, "w")) refuseInput("ERROR: Can't open file %s\n", outPath);
  std::FILE* out = output.get();
  if (std::setvbuf(out, nullptr, _IOFBF, kBuffer) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", 238);

  std::fprintf(out, "# QELVA 1.0\n");
  for (long i = 0; i < vertices; ++i) {
    const double* p = &points[static_cast<std::size_t>(i) * 3];
    const double* n = &normals[static_cast<std::size_t>(i) * 3];
    const double* c = flag == 2 ? &colours[static_cast<std::size_t>(i) * 3] : colours.data();
    // %lf prints six decimals, so finer digits of the input are lost.
    std::fprintf(out, "Vertex %li  %lf %lf %lf {normal=(%lf %lf %lf) rgb=(%lf %lf %lf)}\n", i + 1,
                 p[0], p[1], p[2], n[0], n[1], n[2], c[0], c[1], c[2]);
  }
  for (long j = 0; j < items; ++j) {
    const long* c = &corners[static_cast<std::size_t>(j) * 3];
    // Corners count from 0 in the object file and vertex ids from 1 here, so 0 1 2 becomes 1 2 3.
    std::fprintf(out, "Face %li %li %li %li\n", j + 1, c[0] + 1, c[1] + 1, c[2] + 1);
  }
  // The fprintf results are not looked at; a failed write ends the run here.
  if (!output.commit()) refuseInput("ERROR: Can't write file %s\n", outPath);
}

}  // namespace Tessary

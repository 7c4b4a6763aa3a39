// vellum: writes a BYU surface back with the orientation of every triangle
// reversed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "ByuText.h"
#include "core/Compression.h"
#include "core/FileContent.h"
#include "core/FileExtensions.h"
#include "core/FileMessages.h"
#include "core/OutputFile.h"
#include "core/TextBytes.h"

namespace {

int fail(const std::string& message) {
  std::fputs(Tessary::inputRefusalLead(), stderr);
  std::fputs(message.c_str(), stderr);
  return 1;
}

int reverseSurface(const char* inPath, const char* outPath) {
  // An output named as, or holding, a file of another kind would lose it:
  // a BYU surface goes under a .byu name or one of no known extension, over
  // a surface (a BYU or another mesh), an empty file or no regular file.
  const std::string extension = Tessary::knownExtensionOf(outPath);
  if (!extension.empty() && extension != "byu")
    return fail("argument 2 '" + Tessary::printableText(outPath) + "' ends in ." + extension +
                ", which names " + Tessary::knownExtensionMeaning(extension) +
                ", but vellum writes a BYU mesh there\n");
  const Tessary::FileContent held = Tessary::existingContent(outPath);
  using Tessary::ContentKind;
  if (held.kind != ContentKind::Unknown && held.kind != ContentKind::Empty &&
      held.kind != ContentKind::Mesh && held.kind != ContentKind::ByuMesh)
    return fail("argument 2 '" + Tessary::printableText(outPath) + "' holds " + held.what +
                "; vellum would write a BYU mesh there\n");
  ByuScanner in;
  if (!in.load(inPath)) {
    std::fprintf(stderr, "%sCould not open file %s: %s\n", Tessary::inputRefusalLead(), inPath,
                 std::strerror(in.loadError()));
    return 1;
  }
  // A compressed surface, text saved as UTF-16 or binary data are named as
  // such, not as a header that is no BYU one.
  const std::string notText =
      Tessary::notTextProblem(in.head(), in.headSize(), in.headSize() < 512, inPath);
  if (!notText.empty()) return fail(notText + "\n");
  int parts = 0, vertices = 0, polygons = 0, edges = 0;
  std::string message = in.readHeader(parts, vertices, polygons, edges);
  if (!message.empty()) return fail(message);

  // The whole surface is read and checked before the output is created: a
  // short file leaves no half-written output, and the output may be the input.
  std::vector<double> coords;
  for (int i = 0; i < vertices; ++i) {
    double x, y, z;
    if (!in.readVertex(x, y, z)) return fail(in.shortOfVertices());
    coords.insert(coords.end(), {x, y, z});
  }
  std::vector<int> corners;
  for (int j = 0; j < polygons; ++j) {
    int k1, k2, k3;
    message = in.readTriangle(vertices, j + 1, k1, k2, k3);
    if (!message.empty()) return fail(message);
    corners.insert(corners.end(), {k1, k2, k3});
  }
  message = in.readEnd();
  if (!message.empty()) return fail(message);

  Tessary::OutputFile output;
  std::FILE* out = output.open(outPath, "w") ? output.get() : nullptr;
  if (!out) {
    std::fprintf(stderr, "%sCould not open file %s: %s\n", Tessary::inputRefusalLead(), outPath,
                 std::strerror(errno));
    return 1;
  }
  std::fprintf(out, "%d %d %d %d\n", parts, vertices, polygons, edges);
  // One part's line is written anew from the counts; a table of several
  // parts is written as read, on one line.
  if (in.partTable().empty()) {
    std::fprintf(out, "%d %d\n", parts, polygons);
  } else {
    const std::vector<int>& table = in.partTable();
    for (std::size_t k = 0; k < table.size(); ++k)
      std::fprintf(out, k + 1 < table.size() ? "%d " : "%d\n", table[k]);
  }
  for (std::size_t i = 0; i < coords.size(); i += 3)
    std::fprintf(out, "%4.15f %4.15f %4.15f\n", coords[i], coords[i + 1], coords[i + 2]);
  // The end mark moves with the corners: (k1, k2, -k3) becomes (k3, k2, -k1).
  for (std::size_t j = 0; j < corners.size(); j += 3)
    std::fprintf(out, "%d %d %d\n", -corners[j + 2], corners[j + 1], -corners[j]);
  if (!output.commit()) {
    std::fprintf(stderr, "%sCould not write file %s: %s\n", Tessary::inputRefusalLead(), outPath,
                 std::strerror(errno));
    return 1;
  }
  return 0;
}

// A run whose printed lines were lost has failed.
int finish(int status) {
  if (Tessary::standardOutputWritten()) return status;
  std::fprintf(stderr, "%sstandard output cannot be written: %s\n", Tessary::inputRefusalLead(),
               std::strerror(errno));
  return status == 0 ? 1 : status;
}

int run(int argc, char** argv, const char* program) {
  // Every refusal names the run it belongs to.
  Tessary::setRunName("vellum");
  if (argc != 3) {
    // The usage on standard output, what the line lacks on standard error.
    std::printf("Usage: %s infile.byu outfile.byu\n", program);
    std::fflush(stdout);
    if (argc < 2) return fail("no arguments given; the usage on standard output lists them\n");
    if (argc == 2) return fail("argument 2 (output BYU file) is missing\n");
    return fail(std::string("argument 3 '") + argv[3] + "' is more than vellum reads\n");
  }
  try {
    return reverseSurface(argv[1], argv[2]);
  } catch (const std::exception& e) {
    return fail(std::string(e.what()) + "\n");
  } catch (...) {
    return fail("unexpected failure\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Tessary::startRun();
  const char* program = argc > 0 ? argv[0] : "vellum";
  return finish(run(argc, argv, program));
}

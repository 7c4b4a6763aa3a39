/*
 * Gives command bodies shared helpers for opening files, moving raw float arrays and checking
 * meshes and arguments before costly work. An OpenFile from openFile holds either a plain stdio
 * stream or an output file that has to be committed, and its close() or destructor settles which
 * way it ends. Unusable input goes to refuseInput and failed writing to outputFailed instead of
 * coming back as a status, and the statements after such calls rely on them not returning. For a
 * raw array, rawValueCount comes before readFloats, because it leaves the stream at the first
 * value.
 */
#include "cli/CommandSupport.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <exception>

#include "cli/ArgumentDecl.h"
#include "cli/CommandContext.h"
#include "core/ArrayFiles.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/MessageText.h"
#include "core/RawFormat.h"
#include "core/RunEnd.h"
#include "core/TimeBudget.h"
#include "mesh/FacesOfNoArea.h"
#include "mesh/PartnerVertex.h"
#include "spheremap/MapChecks.h"

namespace gyrant {

using Tessary::refuseInput;

// Compares the whole word, so "-CC" does not match "-CC_bin". This lets one body, such as runCC,
// serve several words and branch on the one given.
bool commandIs(const CommandContext& context, const char* word) {
  return std::strcmp(context.args.str(1), word) == 0;
}

// A plain stream still open here is closed without a check for errors. An open output is committed
// through close() on a normal exit but abandoned while an exception unwinds, so a half-written
// result is not committed.
OpenFile::~OpenFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!output_.isOpen()) return;
  if (std::uncaught_exceptions() > 0)
    output_.abandon();
  else
    close();
}

void OpenFile::close() {
  if (output_.isOpen()) {
    if (!output_.commit()) Tessary::outputFailed(path_.c_str());
    return;
  }
  if (file_ == nullptr) return;
  // The error flag has to be read before fclose, which ends the stream. fclose can fail too, since
  // it flushes buffered data, so both results are gathered before either is reported.
  const bool failed = std::ferror(file_) != 0;
  const bool closed = std::fclose(file_) == 0;
  // With the pointer cleared, a second close() does nothing and the destructor does not close the
  // stream again.
  file_ = nullptr;
  if (failed || !closed) Tessary::outputFailed(path_.c_str());
}

OpenFile openFile(const char* path, const char* mode) {
  // Only the first letter of the mode decides: "w", "wb" and "a" go through OutputFile, while "rb"
  // opens a plain input stream.
  if (mode[0] == 'w' || mode[0] == 'a') {
    Tessary::OutputFile output;
    if (!output.open(path, mode)) refuseInput("can't open file %s\n", path);
    return OpenFile(std::move(output), path);
  }
  std::FILE* file = Tessary::openInputFile(path, mode);
  // errno is read straight after the failed open, before another library call can change it.
  if (file == nullptr)
    Tessary::refuseInput("can't open file %s\n", Tessary::openCause(path, errno).c_str());
  return OpenFile(file, path);
}

// Measures the file by seeking to its end, then counts 4-byte values: 40 bytes give 10, 42 bytes
// are refused, and an empty file gives 0.
std::size_t rawValueCount(OpenFile& file) {
  if (fseeko(file.get(), 0, SEEK_END) != 0) Tessary::refuseInput("can't read %s\n", file.path());
  const off_t size = ftello(file.get());
  // Going back to the start is part of the result: a readFloats that follows reads from the
  // current position and would otherwise find nothing.
  if (size < 0 || fseeko(file.get(), 0, SEEK_SET) != 0)
    Tessary::refuseInput("can't read %s\n", file.path());
  // A cut or foreign file's last bytes are no value to drop; a file of
  // another format is named as such first.
  if (size % 4 != 0) {
    const std::string format = Tessary::rawFormatProblem(file.get(), file.path());
    if (!format.empty()) Tessary::refuseInput("%s\n", format.c_str());
    Tessary::refuseInput("array file %s holds %s bytes, not a whole number of 4-byte values\n",
                         file.path(), Tessary::groupedDigits(static_cast<long long>(size)).c_str());
  }
  return static_cast<std::size_t>(size / 4);
}

std::vector<float> readFloats(OpenFile& file, std::size_t count, RawCount origin) {
  requireRawCount(file.get(), file.path(), count, origin);
  std::vector<float> values(count, 0.0f);
  if (count == 0) return values;
  const std::size_t got = std::fread(values.data(), sizeof(float), count, file.get());
  // A short read is refused, so a returned vector holds exactly count values from the file and not
  // the zeros it was filled with.
  if (got != count)
    Tessary::refuseInput("array file %s holds %s values, %s needed\n", file.path(),
                         Tessary::groupedDigits(static_cast<long long>(got)).c_str(),
                         Tessary::groupedDigits(static_cast<long long>(count)).c_str());
  return values;
}

std::vector<float> readRawFile(const char* path, std::size_t count) {
  return readRawValues(path, count);
}

void writeFloats(OpenFile& file, const float* values, std::size_t count) {
  // An empty array writes nothing and is no failure. Data still buffered when fwrite succeeds can
  // fail later, which is why OpenFile::close() checks again.
  if (count > 0 && std::fwrite(values, sizeof(float), count, file.get()) != count)
    Tessary::outputFailed(file.path());
}

void writeRawFile(const char* path, const std::vector<float>& values) {
  writeRawValues(path, values);
}

// Turns the mesh writer's FException into the same output failure as other writes; exceptions of
// other types pass through.
void writeMesh(Tessary::Solid& mesh, const char* path) {
  try {
    mesh.write(path);
  } catch (const Tessary::FException&) {
    Tessary::outputFailed(path);
  }
}

// Refuses at the first vertex, in tree order, with a NaN or infinite coordinate.
void requireFiniteMesh(const Tessary::Solid& mesh, const char* what) {
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Tessary::Point& p = it.value()->point;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      refuseInput("%s is not finite at vertex %d\n", what, it.value()->id);
  }
}

void refuseFacesOfNoArea(const Tessary::Solid& mesh, const char* path, const char* why) {
  const std::vector<int> ids = Tessary::facesOfNoArea(mesh);
  if (ids.empty()) return;
  // The first few ids say where; the count says how many.
  const std::size_t shown = std::min<std::size_t>(ids.size(), 8);
  std::string list = ids.size() == 1 ? "face " : "faces ";
  for (std::size_t i = 0; i < shown; ++i) list += (i ? ", " : "") + std::to_string(ids[i]);
  // Ten ids are listed as the first eight followed by ", ...", while exactly eight are listed in
  // full without dots.
  if (shown < ids.size()) list += ", ...";
  Tessary::refuseInput("%s has %zu face%s of no area (%s): %s\n", path, ids.size(),
                       ids.size() == 1 ? "" : "s", list.c_str(), why);
}

Tessary::Vertex* partnerVertex(const Tessary::Solid& other, const Tessary::Vertex& v,
                               const char* path, const char* otherPath) {
  return Tessary::partnerVertex(other, v, path, otherPath);
}

std::string formatString(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // vsnprintf uses up the list it is given, so the second pass needs its own copy, taken before
  // the first pass runs.
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  // The first pass only measures. A negative result (a formatting error) or zero leaves the string
  // empty.
  if (n > 0) {
    // The extra character is room for the terminating null, trimmed afterwards: for "abc" the size
    // goes to 4, then back to 3.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&out[0], out.size(), format, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

// Returns true once a line end is consumed, be it LF, CR LF or a lone CR. A last line without one
// gives false even if it had characters.
bool skipLine(std::FILE* file) {
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') return true;
    if (c == '\r') {
      const int after = std::fgetc(file);
      // After a lone CR this character already belongs to the next line: in "a\rb" the b is put
      // back.
      if (after != '\n' && after != EOF) std::ungetc(after, file);
      return true;
    }
  }
  return false;
}

// Estimates the run time as count times secondsEach, so 1000 steps at 0.5 give 500 seconds. The
// label numbers arguments from after the command word, so index 3 is shown as "argument 2", with
// its declared name if it has one.
void requireCountTime(const Args& args, int i, double secondsEach) {
  const Param* p = args.declared(i);
  const std::string name =
      p != nullptr && p->name != nullptr ? std::string(" (") + p->name + ")" : "";
  Tessary::requireRunTime(args.integer(i) * secondsEach,
                          "argument " + std::to_string(i - 1) + name + " '" + args.str(i) + "'");
}

void requireClosedSurface(Tessary::Solid& mesh, const char* path) {
  const Tessary::SurfaceTopology t = Tessary::surfaceTopology(mesh);
  if (t.boundaryEdges > 0)
    Tessary::refuseInput("%s: not a closed surface (%ld boundary edges)\n", path, t.boundaryEdges);
}

// Makes the same boundary edge test as requireClosedSurface, but passes the message to
// tellInputProblem instead of refusing the mesh.
void noteOpenSurface(Tessary::Solid& mesh, const char* path) {
  const Tessary::SurfaceTopology t = Tessary::surfaceTopology(mesh);
  if (t.boundaryEdges > 0)
    Tessary::tellInputProblem("%s: not a closed surface (%ld boundary edges)\n", path,
                              t.boundaryEdges);
}

}  // namespace gyrant

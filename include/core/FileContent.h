#ifndef GYRANT_CORE_FILECONTENT_H
#define GYRANT_CORE_FILECONTENT_H

// What an existing file holds, by its first bytes, for a writer about to
// replace it: a run whose output names a file of another kind (a matrix
// where a mesh is written, a mesh where a raw array is written) would lose
// that file, and a forgotten or mistyped output name is the usual cause.
// Only what the bytes say surely is told: a mesh (.m text, PLY, OFF, OBJ,
// BYU, Gmsh, Medit), an image header (Analyze, NIfTI), a curve set, a 4x4
// matrix, a list of files; a BYU surface apart from the other meshes, as
// its readers read no other format. Anything else (raw arrays, voxels, other text,
// a file not there, a device) is Unknown, which every writer may replace.
// Header only: the stand-alone programs use it too.
//
//   const Tessary::FileContent held = Tessary::existingContent("t.txt");
//   if (held.kind == Tessary::ContentKind::Matrix) ... // held.what: "a 4×4 matrix"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/RawFormat.h"

namespace Tessary {

enum class ContentKind { Unknown, Mesh, ByuMesh, ImageHeader, CurveSet, Matrix, FileList };

struct FileContent {
  ContentKind kind = ContentKind::Unknown;
  std::string what;  // "a mesh in .m text", "a 4×4 matrix", ... ("" for Unknown)
};

namespace filecontent {

// The non-blank lines of a text, without their line ends and leading or
// trailing blanks; `complete` false drops the last one (it may be cut).
inline std::vector<std::string_view> dataLines(std::string_view text, bool complete) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    const bool cut = end == std::string_view::npos;
    if (cut) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t first = line.find_first_not_of(" \t\v\f");
    if (first == std::string_view::npos) continue;
    const std::size_t last = line.find_last_not_of(" \t\v\f");
    line = line.substr(first, last - first + 1);
    if (cut && !complete) break;
    lines.push_back(line);
  }
  return lines;
}

// The blank-separated fields of a line.
inline std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    at = line.find_first_not_of(" \t\v\f", at);
    if (at == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t\v\f", at);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

inline bool isNumber(std::string_view field) {
  if (field.empty()) return false;
  const std::string text(field);
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

inline bool isWhole(std::string_view field) {
  if (field.empty()) return false;
  const std::size_t start = field[0] == '-' || field[0] == '+' ? 1 : 0;
  return start < field.size() &&
         field.find_first_not_of("0123456789", start) == std::string_view::npos;
}

// Four lines of four numbers, and nothing else: the transform files.
inline bool isMatrix(const std::vector<std::string_view>& lines) {
  if (lines.size() != 4) return false;
  for (std::string_view line : lines) {
    const std::vector<std::string_view> f = fields(line);
    if (f.size() != 4) return false;
    for (std::string_view x : f)
      if (!isNumber(x)) return false;
  }
  return true;
}

// A BYU surface's start: its four counts, the part table, then a vertex of
// three numbers.
inline bool isByu(const std::vector<std::string_view>& lines) {
  if (lines.size() < 3) return false;
  const std::vector<std::string_view> counts = fields(lines[0]);
  if (counts.size() != 4) return false;
  for (std::string_view c : counts)
    if (!isWhole(c)) return false;
  const std::vector<std::string_view> parts = fields(lines[1]);
  if (parts.size() < 2) return false;
  for (std::string_view p : parts)
    if (!isWhole(p)) return false;
  const std::vector<std::string_view> vertex = fields(lines[2]);
  if (vertex.size() < 3) return false;
  for (std::string_view x : vertex)
    if (!isNumber(x)) return false;
  return true;
}

// One file name a line: a single field that is not a number and carries an
// extension or a folder.
inline bool isFileList(const std::vector<std::string_view>& lines) {
  if (lines.empty()) return false;
  for (std::string_view line : lines) {
    if (fields(line).size() != 1 || isNumber(line)) return false;
    if (line.find('.') == std::string_view::npos && line.find('/') == std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace filecontent

// What the first bytes of a file show it holds (`whole`: all of it).
inline FileContent contentOfBytes(const unsigned char* b, std::size_t count, bool whole) {
  if (const char* header = rawformat::imageHeaderOf(b, count))
    return {ContentKind::ImageHeader, header};
  std::size_t start = count >= 3 && std::memcmp(b, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
  const std::string_view text(reinterpret_cast<const char*>(b) + start, count - start);
  // A PLY header is text even where binary data follow it.
  const std::string_view firstLine = text.substr(0, text.find_first_of("\r\n"));
  if (firstLine == "ply" || firstLine.substr(0, 4) == "ply ")
    return {ContentKind::Mesh, "a PLY mesh"};
  for (std::size_t i = start; i < count; ++i)
    if (!rawformat::isTextByte(b[i])) return {};
  if (start == count) return {};
  const std::string kind = rawformat::textKindOf(text, whole);
  if (kind == "a UCF curve set") return {ContentKind::CurveSet, kind};
  if (kind == "a PLY mesh" || kind == "an OFF mesh" || kind == "a mesh in .m text" ||
      kind == "an OBJ mesh" || kind == "a Gmsh mesh" || kind == "a Medit mesh")
    return {ContentKind::Mesh, kind};
  const std::vector<std::string_view> lines = filecontent::dataLines(text, whole);
  if (whole && filecontent::isMatrix(lines)) return {ContentKind::Matrix, "a 4×4 matrix"};
  if (filecontent::isByu(lines)) return {ContentKind::ByuMesh, "a BYU mesh"};
  if (whole && filecontent::isFileList(lines)) return {ContentKind::FileList, "a list of files"};
  return {};
}

// What the regular file at `path` (through links) holds; Unknown for a file
// not there, a device, a folder or one that cannot be read.
inline FileContent existingContent(const std::string& path) {
  // Opened without blocking, so that a FIFO waits for no writer; examined on
  // the descriptor read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  struct stat info;
  unsigned char head[rawformat::kHeadBytes];
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    got = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  if (got <= 0) return {};
  return contentOfBytes(head, static_cast<std::size_t>(got), got == info.st_size);
}

}  // namespace Tessary

#endif

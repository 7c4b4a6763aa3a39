#ifndef GYRANT_CORE_FILECONTENT_H
#define GYRANT_CORE_FILECONTENT_H

// What an existing file holds, for a writer about to replace it. An output
// replaces a file only when the file reads as what the output writes there
// (an empty file reads as anything): a forgotten or mistyped output name
// must not cost a file of another kind. So every regular file that is not
// empty is told as one kind below, by its first 4 KiB and its size:
//   - a mesh (.m text, PLY, OFF, OBJ, Gmsh, Medit), a BYU surface (its
//     counts, part table, vertices and polygons, each polygon closed by a
//     negative index), a polygon object ("P" and six numbers first), a UCF
//     curve set, an Analyze or NIfTI header, an AIR record (720 bytes or
//     more, not text, whose two images have counts and voxel sizes);
//   - a text of numbers alone, with its layout (how many lines, how many
//     numbers a line, whether all are whole), which is what tells a matrix
//     from three Euler angles, a list of vertex ids or a landmark list;
//   - a list of files (one name a line; a name with blanks where it names a
//     file that is there, from the working folder, as the list readers
//     take it), or other text (ASCII or UTF-8, or a single-byte encoding
//     such as Latin-1 in comments, names and notes);
//   - raw values: bytes in no format of their own, a whole number of 4-byte
//     values (a raw array, a binary kernel, voxels), or binary data of
//     another length;
//   - UTF-16 or UTF-32 text (which 16-bit voxels may read as);
//   - a format no word writes (NumPy, compressed data, XDMF, a BMP picture,
//     a binary format its signature announces (rawformat::signatureFormatOf:
//     pictures, documents, archives, databases, programs, other tools'
//     surfaces), a script, markup, JSON, a VTK or STL surface).
// A file of a few blanks and line ends (a placeholder) is Empty. No file, a
// file that is not regular (a device, a pipe, which are written
// straight through) and one that cannot be read are Unknown. The rules of
// which kind each output replaces are the callers' (cli/FileKinds.h;
// readsAsRawArray below for the array writers). Header only: the
// stand-alone programs use it too.
//
//   const Tessary::FileContent held = Tessary::existingContent("t.txt");
//   if (held.kind == Tessary::ContentKind::Numbers && held.numbers.numbers == 16) ...
//   // held.what: "a 4×4 matrix", "a text of 3 numbers on one line", ...

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/Compression.h"
#include "core/RawFormat.h"

namespace Tessary {

enum class ContentKind {
  Unknown,  // no file, not a regular file, or one that cannot be read
  Empty,
  Mesh,
  ByuMesh,
  PolygonObject,
  CurveSet,
  ImageHeader,
  AirRecord,
  Numbers,    // a text of numbers alone (FileContent::numbers)
  FileList,   // one name a line
  Text,       // any other text
  RawValues,  // no format of its own, a whole number of 4-byte values
  Binary,     // no format of its own, another length
  WideText,   // UTF-16 or UTF-32 text (or 16-bit values that read as such)
  Other,      // a format of its own that no word writes
};

// How the numbers of a text of numbers lie. Lines are the lines that hold
// numbers (blank lines and lines begun by '#' are not counted); numbers are
// separated by blanks, commas or semicolons.
struct NumberLayout {
  unsigned long long lines = 0;
  unsigned long long numbers = 0;
  std::size_t fewest = 0, most = 0;  // numbers on a line
  bool whole = true;                 // every number a whole number
  // The fewest numbers any line begins with that are whole and not negative
  // (ids), counted to 2.
  std::size_t leadingIds = 2;
  // The whole file was seen: the counts are the file's (else its start's).
  bool complete = false;
};

struct FileContent {
  ContentKind kind = ContentKind::Unknown;
  std::string what;  // "a mesh in .m text", "a 4×4 matrix", ... ("" for Unknown and Empty)
  unsigned long long size = 0;
  NumberLayout numbers;  // for Numbers
  // For RawValues: 12-byte records, each two whole ids from 1 and a weight
  // that is a number, as far as seen (a binary kernel's).
  bool kernelRecords = false;
};

namespace filecontent {

inline FileContent told(ContentKind kind, std::string what) {
  FileContent c;
  c.kind = kind;
  c.what = std::move(what);
  return c;
}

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

// The fields of a line, separated by `separators`.
inline std::vector<std::string_view> fields(std::string_view line,
                                            const char* separators = " \t\v\f") {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    at = line.find_first_not_of(separators, at);
    if (at == std::string_view::npos) break;
    std::size_t end = line.find_first_of(separators, at);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

inline bool isNumber(std::string_view field, double* value = nullptr) {
  if (field.empty()) return false;
  const std::string text(field);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (value != nullptr) *value = v;
  return end == text.c_str() + text.size();
}

inline bool isWhole(std::string_view field) {
  if (field.empty()) return false;
  const std::size_t start = field[0] == '-' || field[0] == '+' ? 1 : 0;
  return start < field.size() &&
         field.find_first_not_of("0123456789", start) == std::string_view::npos;
}

// Whether the bytes are text: printable ASCII, blanks and line ends, and
// UTF-8 sequences (a sequence cut by the end of bytes that are not the
// whole file included), with at least one blank or line end (a raw value's
// four bytes alone may all be printable).
inline bool isText(const unsigned char* b, std::size_t count, bool whole) {
  bool separated = false;
  for (std::size_t i = 0; i < count;) {
    const unsigned char c = b[i];
    if (rawformat::isTextByte(c)) {
      separated = separated || c == ' ' || c == '\t' || c == '\n' || c == '\r';
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      if (c == 0xe0) low = 0xa0;
      if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k == count) return !whole && separated;
      const unsigned char next = b[i + k];
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return false;
    }
    i += length;
  }
  return separated;
}

// Whether the bytes are text in a single-byte encoding (Latin-1 or
// Windows-1252, as older editors save accented names, comments and notes):
// printable ASCII, blanks and line ends and bytes from 0x80, no more of those
// than ASCII letters, in a file whose last byte (`last`) is a line end. A
// few float values, or many of one value, may hold only such bytes (0.455
// and 0.826 are "\x90\"\xe9>\tXS?", 0.89 is "\n\xd7c?"), but an array
// ends in its last value's sign and exponent byte, a line end only for
// values near 1e-32.
inline bool isSingleByteText(const unsigned char* b, std::size_t count, int last) {
  if (last != '\n' && last != '\r') return false;
  std::size_t high = 0, letters = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char c = b[i];
    if (c >= 0x80) {
      ++high;
      continue;
    }
    if (!rawformat::isTextByte(c)) return false;
    const unsigned char lower = static_cast<unsigned char>(c | 0x20);
    if (lower >= 'a' && lower <= 'z') ++letters;
  }
  return high <= letters;
}

// Whether a file of `size` bytes whose first `count` are `b` is a
// placeholder that holds nothing: at most 16 bytes of blanks and line ends
// (`echo > out.m`), or fewer than a 4-byte value of those or zero bytes.
inline bool isPlaceholder(const unsigned char* b, std::size_t count, unsigned long long size) {
  if (size > 16 || count != size) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char c = b[i];
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    if (!blank && !(c == 0 && size < 4)) return false;
  }
  return true;
}

// The numbers of the lines when every field of every line (but those begun
// by '#') is one; false otherwise or when there are none.
inline bool numberLines(const std::vector<std::string_view>& lines,
                        std::vector<std::vector<double>>* values, NumberLayout* layout) {
  bool first = true;
  for (std::string_view line : lines) {
    if (line[0] == '#') continue;
    const std::vector<std::string_view> f = fields(line, " \t\v\f,;");
    std::vector<double> row;
    std::size_t ids = 0;
    bool leading = true;
    for (std::string_view x : f) {
      double v = 0.0;
      if (!isNumber(x, &v)) return false;
      const bool whole = isWhole(x);
      layout->whole = layout->whole && whole;
      leading = leading && whole && v >= 0.0;
      if (leading && ids < 2) ++ids;
      row.push_back(v);
    }
    layout->fewest = first ? row.size() : std::min(layout->fewest, row.size());
    layout->most = std::max(layout->most, row.size());
    layout->leadingIds = std::min(layout->leadingIds, ids);
    layout->numbers += row.size();
    ++layout->lines;
    values->push_back(std::move(row));
    first = false;
  }
  return layout->lines > 0;
}

// A BYU surface: its counts (parts, vertices, polygons and edges, the first
// three at least 1), the part table (a line, or two numbers a part), three
// coordinates a vertex, then polygons of vertex indices 1..vertices, each
// closed by a negative one: as far as the numbers seen go, and with one
// polygon closed once 32 indices or the whole file are seen.
inline bool isByu(const std::vector<std::vector<double>>& rows, bool complete) {
  if (rows.empty() || rows[0].size() != 4) return false;
  for (double c : rows[0])
    if (c != std::floor(c)) return false;
  const double parts = rows[0][0], vertices = rows[0][1], polygons = rows[0][2];
  if (parts < 1 || vertices < 1 || polygons < 1 || rows[0][3] < 0) return false;
  std::vector<double> rest;
  for (std::size_t r = parts > 1 ? 1 : 2; r < rows.size(); ++r)
    rest.insert(rest.end(), rows[r].begin(), rows[r].end());
  if (rows.size() < 2) return !complete;
  std::size_t at = 0;
  if (parts > 1) {
    const double table = 2 * parts;
    for (; at < rest.size() && at < table; ++at)
      if (rest[at] != std::floor(rest[at])) return false;
    if (at < table) return !complete;
  }
  const double coordinates = 3 * vertices;
  if (static_cast<double>(rest.size() - at) <= coordinates) return !complete;
  at += static_cast<std::size_t>(coordinates);
  std::size_t indices = 0;
  bool closed = false;
  for (; at < rest.size(); ++at, ++indices) {
    const double k = rest[at];
    if (k == 0 || k != std::floor(k) || std::fabs(k) > vertices) return false;
    closed = closed || k < 0;
  }
  return closed || (!complete && indices < 32);
}

// A polygon object's first line: "P" and six numbers (three colour
// components, two properties and the vertex count).
inline bool isPolygonObject(const std::vector<std::string_view>& lines) {
  if (lines.empty()) return false;
  const std::vector<std::string_view> f = fields(lines[0]);
  if (f.size() != 7 || f[0] != "P") return false;
  for (std::size_t i = 1; i < f.size(); ++i)
    if (!isNumber(f[i])) return false;
  return true;
}

// Whether a line names a regular file that is there, looked up from the
// working folder as the list readers look up the names they read.
inline bool namesAFile(std::string_view line) {
  if (line.size() >= PATH_MAX) return false;
  struct stat info;
  return ::stat(std::string(line).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One name a line, as the list readers read names: a single field that is
// not a number nor numbers separated by commas or semicolons (a row of a
// table), or, with blanks in it, the name of a file that is there ("My
// Data/s.raw"). With `existing`, every line names a file that is there and
// is not numbers: whatever the names hold, even the first line of a format
// of its own ("Vertex 1.raw", "{a}.raw").
inline bool isFileList(const std::vector<std::string_view>& lines, bool existing = false) {
  if (lines.empty()) return false;
  for (std::string_view line : lines) {
    if (rawformat::numbersOnly(line)) return false;
    if (!(existing ? namesAFile(line) : fields(line).size() == 1 || namesAFile(line))) return false;
  }
  return true;
}

// The text format of its own a text's first line announces, of those users
// keep beside their outputs and no word writes (a script, markup, JSON, a
// VTK or STL surface), or null.
inline const char* textFormatOf(const std::vector<std::string_view>& lines) {
  if (lines.empty()) return nullptr;
  const std::string_view first = lines[0];
  const auto begins = [first](std::string_view prefix) {
    return first.substr(0, prefix.size()) == prefix;
  };
  if (begins("#!")) return "a script";
  if (begins("<?xml") || begins("<!DOCTYPE") || begins("<!doctype") || begins("<html") ||
      begins("<HTML"))
    return "an XML or HTML file";
  if (first[0] == '{' || (first[0] == '[' && !begins("[]"))) return "a JSON file";
  if (begins("# vtk DataFile")) return "a VTK file";
  if ((first == "solid" || begins("solid ")) && lines.size() > 1 && fields(lines[1]).size() > 0 &&
      fields(lines[1])[0] == "facet")
    return "an STL mesh";
  return nullptr;
}

// "a 4×4 matrix", "a text of 3 numbers on one line", "a text of 100 whole
// numbers, one a line", "a text of 3 lines of 4 numbers", "a text of 57
// numbers in lines of 1 to 4"; without the counts where only the file's
// start was seen.
inline std::string numbersText(const NumberLayout& n) {
  if (n.complete && n.lines == 4 && n.fewest == 4 && n.most == 4) return "a 4×4 matrix";
  const std::string numbers = n.whole ? "whole numbers" : "numbers";
  const std::string count = n.complete ? rawformat::groupedCount(n.numbers) + " " : "";
  const std::string lines = n.complete ? rawformat::groupedCount(n.lines) + " " : "";
  if (n.complete && n.numbers == 1)
    return n.whole ? "a text of one whole number" : "a text of one number";
  if (n.lines == 1) return "a text of " + count + numbers + " on one line";
  if (n.most == 1) return "a text of " + count + numbers + ", one a line";
  if (n.fewest == n.most)
    return "a text of " + lines + "lines of " + std::to_string(n.most) + " " + numbers;
  return "a text of " + count + numbers + " in lines of " + std::to_string(n.fewest) + " to " +
         std::to_string(n.most);
}

// The kind of a text (after any byte-order mark); `utf8` false for text in
// a single-byte encoding, which the list readers do not take as names.
inline FileContent textContent(std::string_view text, bool whole, bool utf8 = true) {
  // The .m writers' first line, alone in a mesh of no vertex.
  if (text.substr(0, 11) == "# QELVA 1.0" &&
      text.find_first_not_of(" \t\r\n", 11) == std::string_view::npos)
    return told(ContentKind::Mesh, "a mesh in .m text");
  const std::vector<std::string_view> lines = dataLines(text, whole);
  if (utf8 && isFileList(lines, true)) return told(ContentKind::FileList, "a list of files");
  const std::string kind = rawformat::textKindOf(text, whole);
  if (kind == "a UCF curve set") return told(ContentKind::CurveSet, kind);
  if (kind == "a PLY mesh" || kind == "an OFF mesh" || kind == "a mesh in .m text" ||
      kind == "an OBJ mesh" || kind == "a Gmsh mesh" || kind == "a Medit mesh")
    return told(ContentKind::Mesh, kind);
  if (kind == "an XDMF file") return told(ContentKind::Other, kind);
  if (const char* format = textFormatOf(lines)) return told(ContentKind::Other, format);
  if (isPolygonObject(lines)) return told(ContentKind::PolygonObject, "a polygon object");
  FileContent c;
  std::vector<std::vector<double>> rows;
  c.numbers.complete = whole;
  if (numberLines(lines, &rows, &c.numbers)) {
    if (isByu(rows, whole)) return told(ContentKind::ByuMesh, "a BYU mesh");
    c.kind = ContentKind::Numbers;
    c.what = numbersText(c.numbers);
    return c;
  }
  if (utf8 && isFileList(lines)) return told(ContentKind::FileList, "a list of files");
  return told(ContentKind::Text, "text");
}

// An AIR record: at least 720 bytes, not all text, whose matrix (16
// doubles at 0) is finite and whose standard and reslice images (at 128 and
// 296) have x, y and z counts of 1 to 2^20 and voxel sizes that are
// positive finite numbers in single precision, in this machine's order, as
// the record's reader takes them. (Small whole numbers stored as 32-bit
// integers, or the subnormal floats they read as, give counts in range but
// voxel sizes below single precision: an array, not a record.)
inline bool isAirRecord(const unsigned char* b, std::size_t count) {
  if (count < 720) return false;
  for (int i = 0; i < 16; ++i) {
    double e = 0.0;
    std::memcpy(&e, b + 8 * i, 8);
    if (!std::isfinite(e)) return false;
  }
  for (const std::size_t block : {std::size_t(128), std::size_t(296)}) {
    for (int k = 0; k < 3; ++k) {
      std::uint32_t n = 0;
      double size = 0.0;
      std::memcpy(&n, b + block + 132 + 4 * k, 4);
      std::memcpy(&size, b + block + 144 + 8 * k, 8);
      if (n < 1 || n > (1u << 20) || !(size > 0.0) || !(size <= FLT_MAX) ||
          !(static_cast<float>(size) > 0.0f))
        return false;
    }
  }
  for (std::size_t i = 0; i < 720; ++i)
    if (!rawformat::isTextByte(b[i])) return true;
  return false;
}

// Whether the 12-byte records seen are a binary kernel's.
inline bool kernelRecords(const unsigned char* b, std::size_t count) {
  if (count < 12) return false;
  for (std::size_t at = 0; at + 12 <= count; at += 12) {
    float rec[3];
    std::memcpy(rec, b + at, 12);
    for (int k = 0; k < 2; ++k)
      if (!(rec[k] >= 1.0f && rec[k] <= 16777216.0f) || rec[k] != std::trunc(rec[k])) return false;
    if (std::isnan(rec[2])) return false;
  }
  return true;
}

}  // namespace filecontent

// What a file of `size` bytes whose first `count` bytes are `b` holds;
// `last` is the file's last byte where those are not all of it (-1: not
// known).
inline FileContent contentOfBytes(const unsigned char* b, std::size_t count,
                                  unsigned long long size, int last = -1) {
  using namespace filecontent;
  if (size == 0) return told(ContentKind::Empty, "");
  const bool whole = count == size;
  if (whole && count > 0) last = b[count - 1];
  FileContent c;
  if (isPlaceholder(b, count, size)) {
    c = told(ContentKind::Empty, "");
    c.size = size;
    return c;
  }
  if (const char* header = rawformat::imageHeaderOf(b, count)) {
    c = told(ContentKind::ImageHeader, header);
  } else if (count >= 6 && std::memcmp(b, "\x93NUMPY", 6) == 0) {
    c = told(ContentKind::Other, "a NumPy .npy file");
  } else if (const char* how = compressionOfStream(b, count, whole)) {
    c = told(ContentKind::Other, std::string("compressed data (") + how + ")");
  } else if (const char* format = rawformat::signatureFormatOf(b, count)) {
    c = told(ContentKind::Other, format);
  } else {
    const std::size_t start = count >= 3 && std::memcmp(b, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
    const std::string_view text(reinterpret_cast<const char*>(b) + start, count - start);
    // A PLY header is text even where binary data follow it.
    const std::string_view firstLine = text.substr(0, text.find_first_of("\r\n"));
    std::string wide;
    if (firstLine == "ply" || firstLine.substr(0, 4) == "ply ") {
      c = told(ContentKind::Mesh, "a PLY mesh");
    } else if (start < count && isText(b + start, count - start, whole)) {
      c = textContent(text, whole);
    } else if (start < count && isSingleByteText(b + start, count - start, last)) {
      c = textContent(text, whole, false);
    } else if (const char* encoding = rawformat::wideTextOf(b, count, whole, wide);
               encoding != nullptr && wide.find_first_of(" \t\n\r") != std::string::npos) {
      // As for 8-bit text, a blank or line end: a raw value of a small whole
      // number alone reads as a UTF-32 character.
      c = told(ContentKind::WideText,
               std::string(rawformat::textKindOf(wide, whole)) + " in " + encoding);
    } else if (isAirRecord(b, count)) {
      c = told(ContentKind::AirRecord, "an AIR record");
    } else if (count >= 6 && b[0] == 'B' && b[1] == 'M' &&
               rawformat::word32(b + 2, false) == size) {
      c = told(ContentKind::Other, "a BMP image");
    } else if (size % 4 == 0) {
      c = told(ContentKind::RawValues,
               "raw binary values (" + rawformat::groupedCount(size) + " bytes)");
      c.kernelRecords = size % 12 == 0 && kernelRecords(b, count - count % 12);
    } else {
      c = told(ContentKind::Binary, "binary data (" + rawformat::groupedCount(size) +
                                        (size == 1 ? " byte" : " bytes") +
                                        ", not a whole number of 4-byte values)");
    }
  }
  c.size = size;
  return c;
}

// What the regular file at `path` (through links) holds; Unknown for a file
// not there, a device, a pipe, a folder or one that cannot be read.
inline FileContent existingContent(const std::string& path) {
  // Opened without blocking, so that a FIFO waits for no writer; examined on
  // the descriptor read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  struct stat info;
  unsigned char head[rawformat::kHeadBytes];
  ssize_t got = -1;
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && info.st_size > 0) got = ::pread(fd, head, sizeof head, 0);
  unsigned char last = 0;
  const bool tail = got > 0 && got < info.st_size && ::pread(fd, &last, 1, info.st_size - 1) == 1;
  ::close(fd);
  if (regular && info.st_size == 0) return filecontent::told(ContentKind::Empty, "");
  if (got <= 0) return {};
  return contentOfBytes(head, static_cast<std::size_t>(got),
                        static_cast<unsigned long long>(info.st_size), tail ? last : -1);
}

// Whether a raw array (32-bit values, no header) may be written over a file
// holding `held`: raw values, an empty file, or no regular file.
inline bool readsAsRawArray(const FileContent& held) {
  return held.kind == ContentKind::Unknown || held.kind == ContentKind::Empty ||
         held.kind == ContentKind::RawValues;
}

}  // namespace Tessary

#endif

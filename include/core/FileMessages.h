#ifndef GYRANT_CORE_FILEMESSAGES_H
#define GYRANT_CORE_FILEMESSAGES_H

// How every reader names a file it refuses: the file as the user gave it,
// then the true cause, in one of two forms:
//
//   fileCause("subject.air", "No such file or directory")
//       -> "subject.air: No such file or directory"
//   fileIs("empty.m", "empty")  -> "empty.m is empty"
//
// A reader whose message has a text of its own keeps it and puts the formed
// text after it ("can't open file " + openCause(path, errno)). The whole line
// is printed by Tessary::refuseInput (core/RunEnd.h), which begins it with
// the run's name (inputRefusalLead below). A name taken
// from inside a file (a list's line) is shown printable, so that a binary
// file given as a list prints no raw bytes. Header only: the stand-alone
// programs form their messages the same way without linking the repository.
//
//   std::FILE* f = Tessary::openInputFile(path);
//   if (f == nullptr) refuseInput("%s\n", Tessary::openCause(path, errno).c_str());
//   if (fileIsEmpty(f)) refuseInput("%s\n", Tessary::fileIs(path, "empty").c_str());

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace Tessary {

namespace detail {
inline std::string& inputRefusalLeadText() {
  static std::string lead;
  return lead;
}
}  // namespace detail

// Every refusal of an input file begins with the program and the word typed,
// so that in a script of many runs the line says which one failed:
// "gyrant -printvolume: nosuch.m: No such file or directory". The program's
// dispatch names the run once (setRunName("gyrant -printvolume")); where no
// run is named (the library's own tests) the lead is empty.
inline void setRunName(std::string_view name) {
  detail::inputRefusalLeadText() = name.empty() ? std::string() : std::string(name) + ": ";
}

// "<program> <word>: ", or "" before setRunName.
inline const char* inputRefusalLead() { return detail::inputRefusalLeadText().c_str(); }

// The word of the run ("-cgconformal" for "gyrant -cgconformal"), or "" where
// none is named.
inline std::string runWord() {
  const std::string& lead = detail::inputRefusalLeadText();
  const std::size_t space = lead.find(' ');
  if (space == std::string::npos || lead.size() < space + 3) return std::string();
  return lead.substr(space + 1, lead.size() - space - 3);
}

// `text` with every byte that is not printable ASCII written as \xNN, cut
// after `limit` characters ("..." added).
inline std::string printableText(std::string_view text, std::size_t limit = 200) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (out.size() >= limit) return out + "...";
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// "<path>: <cause>".
inline std::string fileCause(std::string_view path, std::string_view cause) {
  std::string out = printableText(path);
  out += ": ";
  out += cause;
  return out;
}

// "<path> is <what>" ("empty.m is empty", "x.m is not an Analyze image ...").
inline std::string fileIs(std::string_view path, std::string_view what) {
  std::string out = printableText(path);
  out += " is ";
  out += what;
  return out;
}

// "<path>: <the system's reason for errno `err`>", for a file that cannot
// be opened or read.
inline std::string openCause(std::string_view path, int err) {
  return fileCause(path, std::strerror(err));
}

// True when the open stream's file holds no byte at all (the usual product of
// a failed earlier step); a stream that cannot be examined is not called
// empty.
inline bool fileIsEmpty(std::FILE* file) {
  struct stat info;
  return file != nullptr && ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_size == 0;
}

// The same for a path; false when it cannot be examined.
inline bool pathIsEmptyFile(const char* path) {
  struct stat info;
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

}  // namespace Tessary

#endif

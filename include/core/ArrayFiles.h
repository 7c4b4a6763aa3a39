#ifndef GYRANT_CORE_ARRAYFILES_H
#define GYRANT_CORE_ARRAYFILES_H

// Raw array files (headerless 4-byte floats in machine byte order), list
// files (one raw array file named per line) and ends files (two lines of
// four numbers). Every failure prints one line naming the file on standard
// error and ends the run with status 1. Arrays returned belong to the
// caller (array new: the pointer array and each value array).

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Tessary {
class Vector4;
}

// The `count` floats of the raw file at `path`, which must hold exactly
// that many (requireRawCount); a file that cannot be opened: "can't open
// file <path>: <cause>".
std::vector<float> readRawValues(const char* path, std::size_t count);

// Why a raw file of `bytes` bytes does not hold one of the `accepted`
// counts of 32-bit floats, or "" when it does. `needed` names the counts
// for the message ("1,026 needed at bandwidth 16"):
//   "a.raw is empty"
//   "a.raw holds 4,107 bytes, not a whole number of 4-byte values (1,026
//    needed at bandwidth 16)"
//   "a.raw holds 1,000 values, 1,026 needed at bandwidth 16"
// and, for a file of exactly twice the bytes of an accepted count (numpy's
// default float64 written with tofile), ": a file of 64-bit floats holds
// twice the values needed (raw files hold 32-bit floats)" after it.
std::string rawCountProblem(const std::string& path, unsigned long long bytes,
                            const std::vector<unsigned long long>& accepted,
                            const std::string& needed);

// The bytes of the open file from its current position to its end, or -1
// when they cannot be told.
long long rawBytesLeft(std::FILE* file);

// Whether `count` is the vertex count of the open regular grid of some
// bandwidth (4 bw^2, bw >= 2). The closed grid's arrays hold the two pole
// values after those, so a reader needing such a count takes them too.
bool isOpenGridCount(unsigned long long count);

// Where a reader's count comes from. A count taken from a mesh, a curve set
// or a bandwidth may be an open grid's (isOpenGridCount), whose arrays are
// also kept with the closed grid's two pole values after them; a count typed
// on the command line or measured from another file is the count the files
// hold, exactly.
enum class RawCount { Derived, Exact };

// A reader that knows how many values it takes refuses, before reading, a
// file holding any other number (a longer one is as wrong as a short one:
// a float64 file, a text file given in a raw's place). Where `count` is
// Derived and an open grid count, a file of `count` + 2 values (the closed
// grid's array) is taken too, and its first `count` values are read. Ends
// the run with status 1 (on standard error) unless the open file, from its
// current position, holds such a count: "%s is empty\n", the refusal of a
// file of another format (rawFormatProblem in core/RawFormat.h: a .npy,
// NIfTI or Analyze file, a mesh, a curve set, text, a compressed stream,
// floats of the other byte order or 64-bit floats; a file of 64-bit floats
// holding the count is named by rawCountProblem, with both counts), "array
// file %s holds fewer than %zu values\n", or "array file " and
// rawCountProblem's line (a length of no whole number of values too).
void requireRawCount(std::FILE* file, const char* path, std::size_t count,
                     RawCount origin = RawCount::Derived);

// Creates `path` (whole or not at all) holding the values as raw floats
// ("can't open file %s\n", "can't write %s\n").
void writeRawValues(const char* path, const std::vector<float>& values);

// The whole file; n receives the value count (file size / 4). A file that
// cannot be opened: "can't open array file <path>: <cause>"; an empty
// one: "<path> is empty"; one that ends in a partial value: "array file
// <path> holds <n> bytes, not a whole number of 4-byte values".
float* read_array(const char* path, int& n);
// The file names of a list file whose text is `text`, one a line (a line's
// end is no part of a name; a blank line names no file), checked before any
// of them is read: a list with nothing but blanks in it ("list.txt is empty")
// or a line that is not a file name ("list.txt line 1 is not a file name":
// a byte no name is made of, or blank-separated fields that name no file, as
// a mesh or a raw array given in a list's place holds) ends the run with
// status 1, the message on standard error.
std::vector<std::string> checkedListNames(const char* listPath, std::string_view text);

// The file names of the list file at `listPath`, as checkedListNames reads
// them; a list that cannot be opened or read ends the run naming it.
std::vector<std::string> listedFileNames(const char* listPath);

// One array of `count` values per entry of the list; n receives the number
// of entries. With `count` 0 the first listed file's size decides it, and
// every other file holds exactly as many.
float** read_array_list(const char* listPath, int& n, int count);
// The two lists in step: entry i holds `count` values of list 1's i-th file,
// then `count` of list 2's. n receives the number of entries of list 1.
float** read_array_double_list(const char* listPath1, const char* listPath2, int& n, int count);
// Writes `count` values of arrays[j] to entry j of list 1 with `suffix`
// appended, and names the files written in list 2.
void write_array_list(const char* listPath1, const char* listPath2, float** arrays, int count,
                      const char* suffix);

void write_ends(const char* path, Tessary::Vector4 first, Tessary::Vector4 second);
// Eight numbers into values[0..7]. A file that cannot be opened ("<path>
// could not be read: <reason>"), is empty, holds a field that is not a
// number or fewer than eight numbers ends the run with status 1.
void read_ends(const char* path, float* values);

#endif

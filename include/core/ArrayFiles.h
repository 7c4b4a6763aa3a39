#ifndef GYRANT_CORE_ARRAYFILES_H
#define GYRANT_CORE_ARRAYFILES_H

// Raw array files (headerless 4-byte floats in machine byte order), list
// files (one raw array file named per line) and ends files (two lines of
// four numbers). Every failure prints one line naming the file on standard
// output and ends the run with status 1. Arrays returned belong to the
// caller (array new: the pointer array and each value array).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tessary {
class Vector4;
}

// The first `count` floats of the raw file at `path` ("can't open file %s\n",
// "array file %s holds fewer than %zu values\n").
std::vector<float> readRawValues(const char* path, std::size_t count);
// Creates `path` (whole or not at all) holding the values as raw floats
// ("can't open file %s\n", "can't write %s\n").
void writeRawValues(const char* path, const std::vector<float>& values);

// The whole file; n receives the value count (file size / 4).
float* read_array(const char* path, int& n);
// The file names of a list file whose text is `text`, one a line (a line's
// end is no part of a name; a blank line names no file), checked before any
// of them is read: a list with nothing but blanks in it ("list.txt is empty")
// or a line that is not a file name ("list.txt line 1 is not a file name":
// a byte no name is made of, or blank-separated fields that name no file, as
// a mesh or a raw array given in a list's place holds) ends the run with
// status 1, the message on standard output.
std::vector<std::string> checkedListNames(const char* listPath, std::string_view text);

// One array of `count` values per entry of the list; n receives the number
// of entries. With `count` 0 the first listed file's size decides it.
float** read_array_list(const char* listPath, int& n, int count);
// The two lists in step: entry i holds `count` values of list 1's i-th file,
// then `count` of list 2's. n receives the number of entries of list 1.
float** read_array_double_list(const char* listPath1, const char* listPath2, int& n, int count);
// Writes `count` values of arrays[j] to entry j of list 1 with `suffix`
// appended, and names the files written in list 2.
void write_array_list(const char* listPath1, const char* listPath2, float** arrays, int count,
                      const char* suffix);

void write_ends(const char* path, Tessary::Vector4 first, Tessary::Vector4 second);
// Eight numbers into values[0..7].
void read_ends(const char* path, float* values);

#endif

// Raw arrays, list files and ends files. The bytes up to the first NUL are
// the lines of a list file (entries name files of the fuzz folder only); the
// rest is a raw array named "a.raw" there, also read as an ends file.
#include <algorithm>
#include <string>

#include "../FuzzSupport.h"
#include "core/ArrayFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* cut = std::find(data, data + size, std::uint8_t{0});
  const std::string listText(reinterpret_cast<const char*>(data),
                             static_cast<std::size_t>(cut - data));
  const std::uint8_t* raw = cut == data + size ? cut : cut + 1;
  const std::string array =
      fuzzsupport::writeInput("a.raw", raw, static_cast<std::size_t>(data + size - raw));
  fuzzsupport::guarded([&] {
    int n = 0;
    delete[] read_array(array.c_str(), n);
  });
  fuzzsupport::guarded([&] {
    float values[8];
    read_ends(array.c_str(), values);
  });
  // Entries are taken relative to the folder; none may leave it.
  if (listText.find('/') != std::string::npos || listText.find("..") != std::string::npos) return 0;
  const std::string here = fuzzsupport::folder();
  std::string listed;
  for (std::size_t at = 0; at <= listText.size();) {
    std::size_t end = listText.find('\n', at);
    if (end == std::string::npos) end = listText.size();
    listed += here + "/" + listText.substr(at, end - at) + "\n";
    at = end + 1;
  }
  const std::string absolute = fuzzsupport::writeInput(
      "list-abs.txt", reinterpret_cast<const std::uint8_t*>(listed.data()), listed.size());
  for (int count : {0, 3}) {
    fuzzsupport::guarded([&] {
      int n = 0;
      float** arrays = read_array_list(absolute.c_str(), n, count);
      for (int i = 0; i < n; ++i) delete[] arrays[i];
      delete[] arrays;
    });
    fuzzsupport::guarded([&] {
      int n = 0;
      float** arrays = read_array_double_list(absolute.c_str(), absolute.c_str(), n, count);
      for (int i = 0; i < n; ++i) delete[] arrays[i];
      delete[] arrays;
    });
  }
  return 0;
}

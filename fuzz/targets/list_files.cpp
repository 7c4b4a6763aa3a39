// List files read by the command bodies (-curve_reg_list) and the raw files
// they name. The bytes up to the first NUL are the list's lines (names of
// files of the fuzz folder only); the rest is the function "f.raw" there.
// Inputs are kept small: registration time grows with the sample count.
#include <algorithm>
#include <string>

#include "../WordSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2048) return 0;
  const std::uint8_t* cut = std::find(data, data + size, std::uint8_t{0});
  const std::string listText(reinterpret_cast<const char*>(data),
                             static_cast<std::size_t>(cut - data));
  if (listText.find('/') != std::string::npos || listText.find("..") != std::string::npos) return 0;
  const std::uint8_t* raw = cut == data + size ? cut : cut + 1;
  fuzzsupport::writeInput("f.raw", raw, static_cast<std::size_t>(data + size - raw));
  std::string listed;
  for (std::size_t at = 0; at <= listText.size();) {
    std::size_t end = listText.find('\n', at);
    if (end == std::string::npos) end = listText.size();
    listed += fuzzsupport::inFolder(listText.substr(at, end - at)) + "\n";
    at = end + 1;
  }
  const std::string list = fuzzsupport::writeInput(
      "list.txt", reinterpret_cast<const std::uint8_t*>(listed.data()), listed.size());
  fuzzsupport::runWord({"-curve_reg_list", "1", "0.5", "0.01", list,
                        fuzzsupport::inFolder("o1.raw"), fuzzsupport::inFolder("o2.raw"),
                        fuzzsupport::inFolder("o3.raw")});
  return 0;
}

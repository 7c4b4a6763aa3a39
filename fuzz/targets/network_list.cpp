// Network lists of the connectivity words: two lists (one per hemisphere)
// naming raw network files, read in step, and the four lists the network
// matcher copies from. The bytes up to the first NUL are list R, up to the
// second list L (names of files of the fuzz folder only); the rest is the
// network file "n.raw" there.
#include <algorithm>
#include <string>

#include "../FuzzSupport.h"
#include "connectivity/CC.h"
#include "core/ArrayFiles.h"

namespace {

// One kernel object for every input: a new one sets up a 192 MiB weight table.
Tessary::CC& sharedKernel() {
  static Tessary::CC kernel(nullptr, nullptr);
  return kernel;
}

// The lines of `text` as absolute names in the fuzz folder, written as `name`.
std::string writeList(const std::string& name, const std::string& text) {
  std::string listed;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    listed += fuzzsupport::folder() + "/" + text.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return fuzzsupport::writeInput(name, reinterpret_cast<const std::uint8_t*>(listed.data()),
                                 listed.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* end = data + size;
  const std::uint8_t* cut1 = std::find(data, end, std::uint8_t{0});
  const std::uint8_t* next = cut1 == end ? end : cut1 + 1;
  const std::uint8_t* cut2 = std::find(next, end, std::uint8_t{0});
  const std::uint8_t* raw = cut2 == end ? end : cut2 + 1;
  const std::string textR(reinterpret_cast<const char*>(data),
                          static_cast<std::size_t>(cut1 - data));
  const std::string textL(reinterpret_cast<const char*>(next),
                          static_cast<std::size_t>(cut2 - next));
  // Names stay in the folder; a list naming the network thousands of times
  // would only measure the memory limit.
  for (const std::string* t : {&textR, &textL})
    if (t->find('/') != std::string::npos || t->find("..") != std::string::npos ||
        std::count(t->begin(), t->end(), '\n') > 64)
      return 0;
  fuzzsupport::writeInput("n.raw", raw, static_cast<std::size_t>(end - raw));
  const std::string listR = writeList("listR.txt", textR);
  const std::string listL = writeList("listL.txt", textL);
  for (int count : {0, 5}) {
    fuzzsupport::guarded([&] {
      int n = 0;
      float** arrays = read_array_double_list(listR.c_str(), listL.c_str(), n, count);
      for (int i = 0; i < n; ++i) delete[] arrays[i];
      delete[] arrays;
    });
  }
  Tessary::CC& kernel = sharedKernel();
  const std::string out = fuzzsupport::folder() + "/out";
  fuzzsupport::guarded([&] {
    kernel.m_match1.assign(3, 0);
    kernel.m_flip1.assign(3, false);
    kernel.m_lambda1.assign(3, 1.0f);
    kernel.m_lambda2.assign(3, 1.0f);
    kernel.write_matched_networks(listR.c_str(), listL.c_str(), listL.c_str(), listR.c_str(),
                                  (out + "1").c_str(), (out + "2").c_str(), (out + "3").c_str(),
                                  (out + "4").c_str(), (out + "w.raw").c_str());
  });
  return 0;
}

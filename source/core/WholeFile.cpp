#include "core/WholeFile.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "core/InputFile.h"

namespace Tessary {

namespace {

// The whole huge pages inside a large buffer are offered to the kernel as
// such: they take far fewer page faults than small pages.
void adviseHugePages(void* data, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (bytes < 2 * kHuge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) / kHuge * kHuge;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) / kHuge * kHuge;
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

template <class Bytes>
bool readInto(const char* path, Bytes& contents) {
  contents.clear();
  std::FILE* file = openInputFile(path);
  if (!file) return false;
  struct stat info;
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    contents.reserve(static_cast<size_t>(info.st_size) + 1);
    adviseHugePages(contents.data(), contents.capacity());
  }
  char chunk[1 << 16];
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, file);
    contents.insert(contents.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

}  // namespace

bool readWholeFile(const char* path, std::string& contents) { return readInto(path, contents); }

bool readWholeFile(const char* path, std::vector<unsigned char>& contents) {
  return readInto(path, contents);
}

}  // namespace Tessary

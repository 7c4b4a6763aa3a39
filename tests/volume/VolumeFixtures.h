/*
 * Gives the volume tests scratch folders, whole-file reads and writes, typed access to raw bytes,
 * and grids and volumes built from a few numbers or a formula. Printed output is checked in two
 * ways: printed() captures what a returning statement writes, while EXPECT_EXIT_SAYING runs a
 * statement that ends the process in a death-test child. That child sends its standard error to
 * the file named by childStdout(), and the parent reads it back with fileText() once the child has
 * exited.
 */
#ifndef GYRANT_TESTS_VOLUME_VOLUMEFIXTURES_H
#define GYRANT_TESTS_VOLUME_VOLUMEFIXTURES_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DenseArrays.h"
#include "volume/Grid3D.h"

namespace volfix {

// A fresh folder per test, removed with its files afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = ::testing::TempDir() + "volume_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp fills in the six X's in place, so it needs a writable buffer, and the string's
    // iterators do not copy a terminator.
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    if (made == nullptr) std::abort();
    path_ = made;
  }
  // The quotes keep a path with spaces one shell word.
  ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

template <typename T>
T valueAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
  // Copied rather than cast, since the offset need not be aligned for T. The caller keeps offset +
  // sizeof(T) within the bytes.
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

template <typename T>
void putAt(std::vector<unsigned char>& bytes, std::size_t offset, T v) {
  // T is deduced from v, so the argument's type decides how many bytes are overwritten.
  std::memcpy(bytes.data() + offset, &v, sizeof(T));
}

inline Tessary::Grid3D grid(long m, long n, long p, float dx = 1.0f, float dy = 1.0f,
                            float dz = 1.0f) {
  Tessary::Grid3D g;
  g.m = m;
  g.n = n;
  g.p = p;
  g.dx = dx;
  g.dy = dy;
  g.dz = dz;
  // Extents count the gaps between samples: 5 samples 0.5 apart span 2.0, and an axis with one
  // sample spans 0.
  g.xMax = static_cast<float>(m - 1) * dx;
  g.yMax = static_cast<float>(n - 1) * dy;
  g.zMax = static_cast<float>(p - 1) * dz;
  return g;
}

// A volume holding f(i, j, k) at element (i, j, k).
template <typename F>
Tessary::floatArray3D volumeOf(long m, long n, long p, F f) {
  Tessary::floatArray3D v(m, n, p);
  for (long i = 0; i < m; ++i)
    for (long j = 0; j < n; ++j)
      for (long k = 0; k < p; ++k) v(i, j, k) = static_cast<float>(f(i, j, k));
  return v;
}

// Standard output of a statement that returns.
template <typename F>
std::string printed(F statement) {
  ::testing::internal::CaptureStdout();
  // An exit in here would skip the call that ends the capture.
  statement();
  return ::testing::internal::GetCapturedStdout();
}

// The process id keeps test processes running side by side from sharing a file. Call it only
// inside a running test, as there is no current test info elsewhere.
inline std::string childStdout() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "volume_stdout_" + info->name() + "_" + std::to_string(getpid());
}

}  // namespace volfix

// Expects `statement` to end the run with `status` with `text` somewhere in
// what it printed on standard error (where a refusal goes).
#define EXPECT_EXIT_SAYING(statement, status, text)                         \
  do {                                                                      \
    const std::string out_ = volfix::childStdout();                         \
    std::remove(out_.c_str());                                              \
    EXPECT_EXIT(                                                            \
        {                                                                   \
          if (!std::freopen(out_.c_str(), "w", stderr)) std::abort();       \
          statement;                                                        \
          std::exit(99);                                                    \
        },                                                                  \
        ::testing::ExitedWithCode(status), "");                             \
    const std::string said_ = volfix::fileText(out_);                       \
    EXPECT_NE(said_.find(text), std::string::npos) << "printed: " << said_; \
    std::remove(out_.c_str());                                              \
  } while (0)

#endif

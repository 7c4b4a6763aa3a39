// The checked input refuses by size only what cannot fit in the machine's
// memory: there is no fixed limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/InputFile.h"
#include "core/MemoryBudget.h"
#include "support/TempFiles.h"

namespace inputFileTest {

namespace {

using namespace Tessary;

// A sparse file of `bytes` (no disk blocks used); false where the file
// system cannot make one.
bool makeSparse(const std::string& path, std::uint64_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool made = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
  ::close(fd);
  return made;
}

// A high-resolution volume over 4 GiB used to be refused whatever the
// machine; a file larger than the machine's memory is refused, naming both
// sizes, before anything is read.
TEST(InputFile, SizeIsRefusedOnlyBeyondTheMachinesMemory) {
  const std::uint64_t memory = physicalMemory();
  if (memory == 0) GTEST_SKIP() << "the machine's memory cannot be told";
  const std::string path = support::tempPath("sparse.img");
  const std::uint64_t fiveGiB = std::uint64_t(5) << 30;
  if (memory > fiveGiB) {
    if (!makeSparse(path, fiveGiB)) GTEST_SKIP() << "no sparse files here";
    EXPECT_EQ(inputFileProblem(path.c_str()), nullptr);
  }
  if (!makeSparse(path, memory + 4096)) GTEST_SKIP() << "no sparse files here";
  const char* problem = inputFileProblem(path.c_str());
  ASSERT_NE(problem, nullptr);
  const std::string why = problem;
  EXPECT_EQ(why, "a file of " + memoryText(static_cast<double>(memory + 4096)) +
                     ", larger than this machine's memory of " +
                     memoryText(static_cast<double>(memory)));
  testing::internal::CaptureStderr();
  errno = 0;
  EXPECT_EQ(openInputFile(path.c_str()), nullptr);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), path + ": " + why + "\n");
  std::remove(path.c_str());
}

}  // namespace

}  // namespace inputFileTest

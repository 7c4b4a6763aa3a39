#ifndef GYRANT_TESTS_CORE_CAPTUREDSTDOUT_H
#define GYRANT_TESTS_CORE_CAPTUREDSTDOUT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Routines that end the run print their message on standard output, which a
// death test does not match; the child sends it to a file the parent reads.
namespace captured {

inline std::string stdoutFile() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "stdout_" + info->test_suite_name() + "_" + info->name() + "_" +
         std::to_string(getpid()) + ".txt";
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace captured

// Expects `statement` to end the run with `status` after printing exactly
// `expected` on standard output.
#define EXPECT_EXIT_PRINTING(statement, status, expected)                                  \
  do {                                                                                     \
    const std::string capturedPath_ = captured::stdoutFile();                              \
    std::remove(capturedPath_.c_str());                                                    \
    EXPECT_EXIT(                                                                           \
        {                                                                                  \
          if (!std::freopen(capturedPath_.c_str(), "w", stdout)) std::abort();             \
          statement;                                                                       \
        },                                                                                 \
        ::testing::ExitedWithCode(status), "");                                            \
    EXPECT_EQ(captured::slurp(capturedPath_), std::string(expected));                      \
    std::remove(capturedPath_.c_str());                                                    \
  } while (0)

#endif

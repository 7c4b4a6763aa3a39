/*
 * Checks the text file that write_ends writes and read_ends reads back: two vectors, one a line,
 * as eight numbers with six decimals. The reader accepts other line breaks and spacing, but a
 * missing file, too few numbers or a malformed field ends the run with status 1 and a message
 * naming the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/ArrayFiles.h"
#include "core/Vector4.h"
#include "support/TempFiles.h"

namespace endsFileTest {

namespace {

using support::readFile;
using support::tempPath;

TEST(EndsFile, RoundTripToSixDecimals) {
  const std::string path = tempPath("ends.txt");
  const Tessary::Vector4 first(1.0f, 12.0f, 0.25f, 0.123456789f);
  const Tessary::Vector4 second(3.0f, -7.5f, 1e-7f, 1234.5f);
  write_ends(path.c_str(), first, second);
  EXPECT_EQ(readFile(path),
            "1.000000 12.000000 0.250000 0.123457\n3.000000 -7.500000 0.000000 1234.500000\n");
  float v[8];
  read_ends(path.c_str(), v);
  for (int i = 0; i < 4; ++i) {
    // Six decimals round by at most 5e-7, so 1e-7 may come back as 0. The first vector fills v[0]
    // to v[3], the second v[4] to v[7].
    EXPECT_NEAR(v[i], first[i], 5e-7) << i;
    EXPECT_NEAR(v[4 + i], second[i], 5e-7) << i;
  }
}

TEST(EndsFile, AnyWhiteSpaceBetweenTheNumbers) {
  const std::string path = tempPath("spaced.txt");
  std::ofstream(path) << "1 2\n3\t4 5\n\n6 7 8";
  float v[8];
  read_ends(path.c_str(), v);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], i + 1.0f);
}

// EXPECT_EXIT matches only what the child process writes to stderr, so stdout is sent there first;
// without that, a message printed to stdout would not be seen.
#define EXPECT_RUN_ENDS(statement, message)   \
  EXPECT_EXIT(                                \
      {                                       \
        dup2(fileno(stderr), fileno(stdout)); \
        statement;                            \
      },                                      \
      ::testing::ExitedWithCode(1), message)

TEST(EndsFileDeathTest, FailuresNameTheFile) {
  float v[8];
  const std::string missing = tempPath("missing.txt");
  EXPECT_RUN_ENDS(read_ends(missing.c_str(), v), missing + " could not be read");
  const std::string seven = tempPath("seven.txt");
  std::ofstream(seven) << "1 2 3 4\n5 6 7\n";
  EXPECT_RUN_ENDS(read_ends(seven.c_str(), v), seven + " does not hold eight numbers");
  const std::string words = tempPath("words.txt");
  std::ofstream(words) << "1 2 3 x 5 6 7 8\n";
  EXPECT_RUN_ENDS(read_ends(words.c_str(), v), words + ":1: 'x' is not a number");
  // A field is read whole, not as its leading digits.
  std::ofstream(words) << "1 2 3 4\n5 6,5 7 8\n";
  EXPECT_RUN_ENDS(read_ends(words.c_str(), v), words + ":2: '6,5' is not a number");
  const std::string noDir = tempPath("no_dir/ends.txt");
  EXPECT_RUN_ENDS(write_ends(noDir.c_str(), Tessary::Vector4(), Tessary::Vector4()),
                  noDir + " could not be opened");
}

}  // namespace

#undef EXPECT_RUN_ENDS

}  // namespace endsFileTest

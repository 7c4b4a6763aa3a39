#ifndef GYRANT_TESTS_CLI_SCANFIXTURE_H
#define GYRANT_TESTS_CLI_SCANFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/ArgvFixture.h"
#include "cli/CommandTable.h"
#include "core/RunEnd.h"

namespace clitest {

// What the argument scan told a line, run in-process: whether it refused it
// (ended the run) and what it printed on standard error ("" when it let the
// line through).
struct ScanTold {
  bool refused = false;
  std::string err;
};

struct ScanEnded {};
[[noreturn]] inline void throwScanEnded(int) { throw ScanEnded{}; }

inline ScanTold scanLine(const gyrant::CommandSpec& c, const std::vector<std::string>& words) {
  std::vector<std::string> argv = {"gyrant", c.word};
  argv.insert(argv.end(), words.begin(), words.end());
  Argv a(argv);
  gyrant::Args args(a.argc(), a.argv());
  args.setCommand(c);
  Tessary::setRunEndHook(throwScanEnded);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ScanTold told;
  try {
    args.place();
  } catch (const ScanEnded&) {
    told.refused = true;
  }
  testing::internal::GetCapturedStdout();
  told.err = testing::internal::GetCapturedStderr();
  Tessary::setRunEndHook(nullptr);
  return told;
}

}  // namespace clitest

#endif

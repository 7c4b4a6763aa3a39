#ifndef GYRANT_TESTS_CLI_RUNPROGRAM_H
#define GYRANT_TESTS_CLI_RUNPROGRAM_H

#include <string>
#include <vector>

namespace gyrant_test {

struct RunResult {
  int status;       // exit status, or -1 when the program did not exit normally
  int signal;       // the signal that ended it, or 0
  std::string out;  // everything written on standard output
  std::string err;  // everything written on standard error
};

// A fresh directory that disappears with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

// Runs `program` with exactly the given argument vector (argv[0] included,
// so a test can choose the program path the program sees) in `workDir`.
// With a positive `timeoutSeconds`, a program still running then is killed
// (SIGKILL, reported as its signal), so that a hang fails the test instead of
// stopping the suite.
RunResult runProgram(const std::string& program, const std::vector<std::string>& argv,
                     const std::string& workDir, double timeoutSeconds = 0);

// A sweep that starts a program once per word to check what it prints (not
// how it treats memory) may run the programs of a faster build of the same
// sources: GYRANT_MESSAGE_PROGRAMS, the Release build that scripts/test
// gives the sanitizer build. While a MessageSweep lives, every start but its
// first runs that build's copy of the program; the first keeps this build's
// own, so each sweep still runs once under this build's checks. Without a
// message build every start runs this build's program.
class MessageSweep {
 public:
  MessageSweep();
  ~MessageSweep();
  MessageSweep(const MessageSweep&) = delete;
  MessageSweep& operator=(const MessageSweep&) = delete;
};

}  // namespace gyrant_test

#endif

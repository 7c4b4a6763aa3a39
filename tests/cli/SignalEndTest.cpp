// A run ended by a signal leaves no temporary output file behind, and the
// file it was about to replace stays as it was. A SIGKILL cannot be caught:
// nothing is left behind only because the temporary file has no name, where
// the file system allows it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/SphereFixtures.h"

extern char** environ;

namespace signalEndTest {

namespace {

using namespace clitest;

// Whether the process `pid` holds a temporary file of `dir` open: a hidden
// one, or one with no name (shown as "#inode (deleted)").
bool holdsTemporaryOpen(pid_t pid, const TempDir& dir) {
  std::error_code error;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end;
       it.increment(error)) {
    char target[4096];
    const ssize_t n = readlink(it->path().c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string file(target, static_cast<std::size_t>(n));
    for (const char* start : {"/.", "/#"})
      if (file.rfind(dir.path() + start, 0) == 0) return true;
  }
  return false;
}

// Whether files with no name can be made in `dir` and linked in through
// /proc.
bool unnamedFilesWork(const TempDir& dir) {
#ifdef O_TMPFILE
  const int fd = open(dir.path().c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd < 0) return false;
  char target[4096];
  const bool named =
      readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target) > 0;
  close(fd);
  return named;
#else
  (void)dir;
  return false;
#endif
}

// gyrant started in `dir` with its standard output the write end `out`.
pid_t startGyrant(const TempDir& dir, const std::vector<std::string>& args, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  std::vector<std::string> argv = {GYRANT_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, GYRANT_BIN, &actions, nullptr, raw.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// -gausssmooth_attribute3 prints "array done" (flushed) with its output
// open. Its standard output is a pipe of one page that already holds all
// but the bytes printed before that line: the run stops there, in the
// middle of its output, until the signal comes.
TEST(SignalEnd, TerminatedOrKilledRunLeavesNoTemporaryFile) {
  TempDir dir;
  writeSphere(dir, "param.m", 4, true);
  writeFloats(dir, "z.raw", std::vector<float>(66, 1.0f));
  const std::vector<std::string> args = {
      "-gausssmooth_attribute3", "4", "param.m", "z.raw", "0.1", "back.raw"};
  const RunResult probe = gyrant(dir, args);
  ASSERT_EQ(probe.status, 0) << probe.out << probe.err;
  const std::size_t printedBefore = probe.out.find("array done\n");
  ASSERT_NE(printedBefore, std::string::npos) << probe.out;

  std::vector<int> signals = {SIGTERM, SIGINT, SIGHUP};
  if (unnamedFilesWork(dir)) signals.push_back(SIGKILL);
  for (int sig : signals) {
    // An earlier run's array, which the run may replace.
    writeFloats(dir, "back.raw", {1.5f, 2.5f});
    const std::string previous = readText(dir, "back.raw");
    const std::vector<std::string> before = entries(dir);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int size = fcntl(fds[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(size, static_cast<int>(printedBefore));
    const std::string filler(static_cast<std::size_t>(size) - printedBefore, '.');
    ASSERT_EQ(write(fds[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    const pid_t pid = startGyrant(dir, args, fds[1]);
    close(fds[1]);
    ASSERT_GT(pid, 0);

    // The temporary file is open once the output is; the run then waits on
    // the full pipe.
    bool seen = false;
    for (int k = 0; k < 6000 && !seen; ++k) {
      seen = holdsTemporaryOpen(pid, dir);
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, seen ? sig : SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(fds[0]);
    ASSERT_TRUE(seen) << "no temporary file was opened";
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(readText(dir, "back.raw"), previous) << sig;
    EXPECT_EQ(entries(dir), before) << sig;
  }
}

// A write past the file-size limit does not end the run with SIGXFSZ in the
// middle of its output: the write fails, named with its reason, and the run
// ends with status 1, leaving the previous file and no temporary file.
TEST(SignalEnd, FileSizeLimitRemovesTheTemporaryFile) {
  TempDir dir;
  writeSphere(dir, "sphere.m", 16);
  // An earlier run's surface, which the run may replace.
  const std::string previous = "1 3 1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n1 2 -3\n";
  writeText(dir, "out.byu", previous);
  const std::vector<std::string> before = entries(dir);
  const RunResult r = gyrant_test::runProgram("/bin/sh",
                                              {"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" \"$@\"",
                                               GYRANT_BIN, "-mesh2byu", "sphere.m", "out.byu"},
                                              dir.path());
  EXPECT_EQ(r.signal, 0) << r.out << r.err;
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("out.byu: File too large\n"), std::string::npos) << r.err;
  EXPECT_EQ(readText(dir, "out.byu"), previous);
  EXPECT_EQ(entries(dir), before);
}

}  // namespace

}  // namespace signalEndTest

// Runs started as scripts and batch systems start them: with a standard
// descriptor closed or on a full device, under a file-size limit, and beside
// other runs writing into the same folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/SphereFixtures.h"

extern char** environ;

namespace runConditionsTest {

namespace {

using namespace clitest;

// Every file of the folder with what it holds.
std::map<std::string, std::string> folderState(const TempDir& dir) {
  std::map<std::string, std::string> state;
  for (const std::string& name : entries(dir)) state[name] = readText(dir, name);
  return state;
}

// `program` with `args`, run in `dir` through the shell with `redirection`
// applied to it (standard output closed or sent to a full device).
RunResult runRedirected(const TempDir& dir, const std::string& redirection,
                        const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirection, program};
  argv.insert(argv.end(), args.begin(), args.end());
  return gyrant_test::runProgram("/bin/sh", argv, dir.path());
}

// Inputs for every run below, and a user's own file under the name of every
// output they write.
void writeInputs(const TempDir& dir) {
  writeText(dir, "cube.m", cubeText(2.0, {1, 2, 3}));
  writeFloats(dir, "a.raw", std::vector<float>(1000, 1.5f));
  writeFloats(dir, "b.raw", std::vector<float>(1000, 2.5f));
  const int bw = 8;
  std::vector<float> target, templ;
  for (int i = 0; i < 4 * bw * bw; ++i) {
    const Tessary::Point p = gridPoint(i, bw);
    target.push_back(static_cast<float>(p.x + 0.5 * p.z));
    templ.push_back(static_cast<float>(0.9 * p.x + 0.5 * p.z + 0.1 * p.y));
  }
  for (std::vector<float>* map : {&target, &templ}) map->insert(map->end(), {-0.5f, 0.5f});
  writeFloats(dir, "tar.raw", target);
  writeFloats(dir, "tmp.raw", templ);
  // Earlier runs' outputs, each of the kind written there, which a run may
  // replace.
  writeFloats(dir, "m.raw", {1.0f, 2.0f});
  writeText(dir, "M.txt", "1 0 0 0.5\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  writeText(dir, "vsh_test.txt", "an earlier run's account\n");
  for (const char* name : {"output_svf.m", "w.m", "f.m"})
    writeText(dir, name, std::string(kTetra) + "# " + name + "\n");
}

// A run that prints while its standard output is closed, or on a full
// device, fails, says so naming standard output, and changes no file: the
// printed lines never land in an output that took the descriptor, nor in a
// side file that received the rest of what was printed.
TEST(RunConditions, LostStandardOutputFailsTheRunAndChangesNoFile) {
  struct Redirection {
    std::string shell;
    std::string reason;
  };
  std::vector<Redirection> redirections = {{">&-", "Bad file descriptor"}};
  if (access("/dev/full", W_OK) == 0)
    redirections.push_back({">/dev/full", "No space left on device"});
  const std::vector<std::string> demons = {"8", "0.01", "tar.raw", "tmp.raw", "0.02",
                                           "2", "-1",   "w.m",     "f.m"};
  auto with = [](std::string word, std::vector<std::string> rest) {
    rest.insert(rest.begin(), word);
    return rest;
  };
  struct Case {
    std::string program;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {TABULO_BIN, {"-mean", "-float", "a.raw", "b.raw", "m.raw"}},
      {GYRANT_BIN, {"-mass_center_translation", "cube.m", "M.txt"}},
      {GYRANT_BIN, {"-mass_center_inv_trans", "cube.m", "M.txt"}},
      {GYRANT_BIN, with("-Demons_VSH_verb", demons)},
      {GYRANT_BIN, with("-Demons_spatial_verb", demons)},
  };
  for (const Redirection& redirection : redirections) {
    for (const Case& c : cases) {
      SCOPED_TRACE(redirection.shell + " " + join(c.args));
      TempDir dir;
      writeInputs(dir);
      const std::map<std::string, std::string> before = folderState(dir);
      const RunResult r = runRedirected(dir, redirection.shell, c.program, c.args);
      EXPECT_EQ(r.status, 1) << r.err;
      // Led by the program and the word, as every failure is.
      const std::string lead =
          std::string(c.program == TABULO_BIN ? "tabulo " : "gyrant ") + c.args[0] + ": ";
      EXPECT_NE(
          r.err.find(lead + "standard output cannot be written: " + redirection.reason + "\n"),
          std::string::npos)
          << r.err;
      EXPECT_EQ(r.err.find("vsh_test.txt"), std::string::npos) << r.err;
      EXPECT_EQ(folderState(dir), before);
    }
  }
}

// A run that prints nothing loses nothing with its standard output closed:
// its output is written whole, as with the descriptor open.
TEST(RunConditions, ClosedStandardOutputLeavesASilentRunsOutputWhole) {
  const std::string byu = "1 4 2 6\n1 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n1 2 -3\n2 4 -3\n";
  TempDir open, closed;
  for (const TempDir* dir : {&open, &closed}) writeText(*dir, "in.byu", byu);
  const RunResult plain =
      gyrant_test::runProgram(VELLUM_BIN, {"vellum", "in.byu", "out.byu"}, open.path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  const RunResult r = runRedirected(closed, ">&-", VELLUM_BIN, {"in.byu", "out.byu"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readText(closed, "out.byu"), readText(open, "out.byu"));
}

// A write past the file-size limit is a failed write like any other: the
// output named with the reason, status 1, the previous file whole and no
// temporary file left (not a bare SIGXFSZ).
TEST(RunConditions, FileSizeLimitIsAFailedWriteNamingTheOutput) {
  TempDir dir;
  writeSphere(dir, "s.m", 16);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-subdivision", "s.m", "big.m"},
        std::vector<std::string>{"-mesh2byu", "s.m", "big.byu"},
        std::vector<std::string>{"-regularsphere", "16", "big.m"}}) {
    SCOPED_TRACE(join(args));
    const std::string& output = args.back();
    // An earlier run's surface, which the run may replace.
    writeText(dir, output,
              output == "big.byu" ? "1 3 1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n1 2 -3\n" : kTetra);
    const std::map<std::string, std::string> before = folderState(dir);
    std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -f 8; exec \"$0\" \"$@\"",
                                     GYRANT_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = gyrant_test::runProgram("/bin/sh", argv, dir.path());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(output + ": File too large\n"), std::string::npos) << r.err;
    EXPECT_EQ(folderState(dir), before);
  }
}

// Whether the process `pid` waits for a lock (a "->" line of /proc/locks).
bool waitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string owner = " " + std::to_string(pid) + " ";
  while (std::getline(locks, line))
    if (line.find("->") != std::string::npos && line.find(owner) != std::string::npos) return true;
  return false;
}

// A run puts its outputs in place under a lock on their folder, so that runs
// writing the same names into one folder at once leave one run's whole set:
// while another holds the folder's lock, a finished run waits with none of
// its files in place, and puts them all there once the lock is free.
TEST(RunConditions, OutputsArePutInPlaceUnderTheFolderLock) {
  if (access("/proc/locks", R_OK) != 0) GTEST_SKIP() << "no /proc/locks";
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  if (flock(folder, LOCK_EX) != 0) {
    close(folder);
    GTEST_SKIP() << "the folder takes no lock";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, folder);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  std::vector<std::string> argv = {GYRANT_BIN, "-store_att_curv", "cube.m", "k1.raw", "k2.raw"};
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, GYRANT_BIN, &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);

  // The run either comes to wait for the lock or (wrongly) ends without it;
  // a run that does neither within a minute is stopped.
  int status = 0;
  bool ended = false, waiting = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ended && !waiting && std::chrono::steady_clock::now() < deadline) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    waiting = !ended && waitsForALock(pid);
    if (!ended && !waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(waiting) << (ended ? "the run ended while the folder was locked" : "no lock asked");
  EXPECT_FALSE(exists(dir, "k1.raw"));
  EXPECT_FALSE(exists(dir, "k2.raw"));
  if (!ended && !waiting) kill(pid, SIGKILL);
  flock(folder, LOCK_UN);
  close(folder);
  if (!ended) {
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"cube.m", "k1.raw", "k2.raw"}));
}

}  // namespace

}  // namespace runConditionsTest

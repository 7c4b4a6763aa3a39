#include "cli/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace gyrant_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "gyrant-cli-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary directory");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- Records of runs, for comparing two builds' behaviour ----
// With GYRANT_RECORD_RUNS naming a file, every run appends one line to it:
// the argument vector and the files of the work folder before the run, then
// the status, both streams and the files after it, as hashes, with the
// paths that differ between checkouts and runs (work folder, program, test
// data) replaced by placeholders. Two builds' records, sorted, compare
// their behaviour over the whole suite.

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

struct Normaliser {
  std::string workDir, program;
  std::string operator()(std::string text) const {
    replaceAll(text, workDir, "<dir>");
    replaceAll(text, program, "<program>");
#ifdef TEST_DATA_DIR
    replaceAll(text, TEST_DATA_DIR, "<data>");
#endif
    return text;
  }
};

std::string hashOf(const std::string& text) {
  unsigned long long h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", h);
  return buffer;
}

std::string folderState(const std::string& dir, const Normaliser& normalise) {
  std::vector<std::string> items;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string name = fs::relative(it->path(), dir).string();
    items.push_back(name + "=" + hashOf(normalise(readFile(it->path().string()))));
  }
  std::sort(items.begin(), items.end());
  std::string out;
  for (const std::string& item : items) out += item + " ";
  return out;
}

void recordRun(const char* recordPath, const std::vector<std::string>& argv,
               const Normaliser& normalise, const std::string& before, const RunResult& result,
               const std::string& after) {
  std::string line = "args:";
  for (const std::string& arg : argv) line += " " + normalise(arg);
  line += " | in: " + before + "| status " + std::to_string(result.status) + " signal " +
          std::to_string(result.signal) + " out " + hashOf(normalise(result.out)) + " err " +
          hashOf(normalise(result.err)) + " | files: " + after + "\n";
  const int fd = open(recordPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  if (write(fd, line.data(), line.size()) < 0) {
    // A record lost is a comparison short of one run, not a test failure.
  }
  close(fd);
}

// The sweep in progress, if any, and how many programs it has started.
int sweepsOpen = 0;
int sweepStarts = 0;

// The message build's copy of `program`, a program of this build, or
// `program` itself when there is no such copy or no sweep wants one.
std::string programToStart(const std::string& program) {
  if (sweepsOpen == 0 || sweepStarts++ == 0) return program;
#if defined(GYRANT_MESSAGE_PROGRAMS) && defined(GYRANT_BUILD_DIR)
  const std::string own = GYRANT_BUILD_DIR;
  const std::string messages = GYRANT_MESSAGE_PROGRAMS;
  if (messages.empty() || program.compare(0, own.size() + 1, own + "/") != 0) return program;
  const std::string copy = messages + program.substr(own.size());
  if (access(copy.c_str(), X_OK) == 0) return copy;
#endif
  return program;
}

}  // namespace

MessageSweep::MessageSweep() {
  if (sweepsOpen++ == 0) sweepStarts = 0;
}

MessageSweep::~MessageSweep() { --sweepsOpen; }

RunResult runProgram(const std::string& program, const std::vector<std::string>& argv,
                     const std::string& workDir, double timeoutSeconds) {
  const char* recordPath = std::getenv("GYRANT_RECORD_RUNS");
  const Normaliser normalise{workDir, program};
  const std::string before = recordPath != nullptr ? folderState(workDir, normalise) : "";
  TempDir capture;
  const std::string outPath = capture.path() + "/stdout";
  const std::string errPath = capture.path() + "/stderr";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  pid_t pid = 0;
  const std::string started = programToStart(program);
  const int spawned = posix_spawn(&pid, started.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  int status = 0;
  if (timeoutSeconds > 0) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0) throw std::runtime_error("lost " + program);
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("lost " + program);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else if (waitpid(pid, &status, 0) != pid) {
    throw std::runtime_error("lost " + program);
  }
  RunResult result{-1, 0, readFile(outPath), readFile(errPath)};
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  if (recordPath != nullptr) {
    recordRun(recordPath, argv, normalise, before, result, folderState(workDir, normalise));
  }
  return result;
}

}  // namespace gyrant_test

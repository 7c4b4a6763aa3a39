// Outputs written whole or not at all: a target changes only on a commit
// that reached the disk; a failed write, an abandoned output or a discarded
// held output leaves the target as it was and no temporary file behind.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/OutputFile.h"
#include "support/TempFiles.h"

namespace outputFileTest {

namespace {

namespace fs = std::filesystem;
using Tessary::OutputFile;
using Tessary::OutputStream;

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes past `limit` bytes fail as on a full disk (EFBIG rather than
// ENOSPC), for the life of the object.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// Whether this folder's file system makes files with no name that can be
// linked in through /proc.
bool unnamedFilesWork() {
#ifdef O_TMPFILE
  const int fd = open(".", O_TMPFILE | O_RDWR, 0600);
  if (fd < 0) return false;
  struct stat st;
  const bool named = stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &st) == 0;
  close(fd);
  return named;
#else
  return false;
#endif
}

// Lowers the number of open files allowed, for the life of the object.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// In a forked child: the rest of the run as an ordinary user, for whom the
// permission bits count (root may write anywhere); false when that fails.
bool becomeOrdinaryUser() {
  if (geteuid() != 0) return true;
  const gid_t nobody = 65534;
  return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0;
}

class OutputFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Tessary::discardOutputs();
    Tessary::holdOutputs(false);
  }
  support::InTempDir dir_;
};

TEST_F(OutputFileTest, CommitReplacesTheTargetAndKeepsItsPermissions) {
  support::writeFile("out.txt", "old contents");
  ASSERT_EQ(chmod("out.txt", 0640), 0);
  OutputFile out("out.txt", "w");
  ASSERT_TRUE(out.isOpen());
  std::fputs("new", out.get());
  // Until the commit the old file is what a reader sees.
  EXPECT_EQ(support::readFile("out.txt"), "old contents");
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(support::readFile("out.txt"), "new");
  struct stat st;
  ASSERT_EQ(stat("out.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(folderEntries("."), std::vector<std::string>{"out.txt"});
}

TEST_F(OutputFileTest, NewFileGetsTheUsualPermissions) {
  const mode_t mask = umask(022);
  OutputFile out("new.raw");
  ASSERT_TRUE(out.commit());
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat("new.raw", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(OutputFileTest, AbandonedOrForgottenOutputLeavesTheTargetAsItWas) {
  support::writeFile("keep.raw", "keep");
  {
    OutputFile out("keep.raw");
    std::fputs("partial", out.get());
    out.abandon();
  }
  {
    OutputFile out("keep.raw");
    std::fputs("partial", out.get());
  }
  EXPECT_EQ(support::readFile("keep.raw"), "keep");
  EXPECT_EQ(folderEntries("."), std::vector<std::string>{"keep.raw"});
}

TEST_F(OutputFileTest, WriteFailureIsReportedAndTheTargetSurvives) {
  // The old file is larger than the limit: only new writes are refused.
  const std::string old(10000, 'k');
  support::writeFile("keep.raw", old);
  const std::vector<char> big(1 << 20, 'x');
  OutputFile out("keep.raw");
  ASSERT_TRUE(out.isOpen());
  bool committed = true;
  {
    FileSizeLimit limit(4096);
    std::fwrite(big.data(), 1, big.size(), out.get());
    committed = out.commit();
  }
  EXPECT_FALSE(committed);
  EXPECT_EQ(support::readFile("keep.raw"), old);
  EXPECT_EQ(folderEntries("."), std::vector<std::string>{"keep.raw"});
}

// A write larger than the stream's buffer fails at once, and errno moves on
// with whatever the writer does next (here: a lookup of a missing file); the
// commit still gives the system's reason of the failed write, as errno and
// as the failure a program reports at its end.
TEST_F(OutputFileTest, FailedWriteKeepsItsReasonUntilTheCommit) {
  const std::vector<char> big(1 << 20, 'x');
  struct Case {
    const char* target;
    bool stream;
    int reason;
  };
  std::vector<Case> cases = {{"limited.raw", false, EFBIG}, {"limited.m", true, EFBIG}};
  if (access("/dev/full", W_OK) == 0) {
    cases.push_back({"/dev/full", false, ENOSPC});
    cases.push_back({"/dev/full", true, ENOSPC});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.stream ? " (stream)" : ""));
    std::string failedPath;
    int failedError = 0;
    Tessary::takeOutputFailure(failedPath, failedError);
    bool committed = true;
    int error = 0;
    {
      FileSizeLimit limit(4096);
      OutputFile file;
      OutputStream stream;
      if (c.stream) {
        ASSERT_TRUE(stream.open(c.target, true));
        stream.write(big.data(), static_cast<std::streamsize>(big.size()));
      } else {
        ASSERT_TRUE(file.open(c.target));
        std::fwrite(big.data(), 1, big.size(), file.get());
      }
      struct stat info;
      EXPECT_NE(stat("no such file", &info), 0);
      committed = c.stream ? stream.commit() : file.commit();
      error = errno;
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(error, c.reason) << std::strerror(error);
    ASSERT_TRUE(Tessary::takeOutputFailure(failedPath, failedError));
    EXPECT_EQ(failedPath, c.target);
    EXPECT_EQ(failedError, c.reason) << std::strerror(failedError);
  }
  EXPECT_TRUE(folderEntries(".").empty());
}

TEST_F(OutputFileTest, StreamWriteFailureIsReportedAndTheTargetSurvives) {
  support::writeFile("keep.m", "Vertex 1 0 0 0\n");
  OutputStream out("keep.m");
  ASSERT_TRUE(out);
  bool committed = true;
  {
    FileSizeLimit limit(4096);
    for (int i = 0; i < 100000; ++i) out << "Vertex " << i << " 0.5 0.25 0.125\n";
    committed = out.commit();
  }
  EXPECT_FALSE(committed);
  EXPECT_EQ(support::readFile("keep.m"), "Vertex 1 0 0 0\n");
  EXPECT_EQ(folderEntries("."), std::vector<std::string>{"keep.m"});
}

TEST_F(OutputFileTest, StreamWritesEverythingPastItsBuffer) {
  std::string expected;
  OutputStream out("big.txt");
  for (int i = 0; i < 50000; ++i) {
    out << i << ' ' << 0.5 * i << '\n';
    expected += std::to_string(i) + ' ' +
                (i % 2 ? std::to_string(i / 2) + ".5" : std::to_string(i / 2)) + '\n';
  }
  const std::string block(200000, 'b');
  out << block;
  expected += block;
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(support::readFile("big.txt"), expected);
}

TEST_F(OutputFileTest, OpenFailsAsFopenWould) {
  fs::create_directory("folder");
  struct Case {
    const char* path;
    int error;
  };
  for (const Case& c :
       {Case{"nodir/x.raw", ENOENT}, Case{"folder", EISDIR}, Case{"folder/", EISDIR}}) {
    OutputFile out;
    errno = 0;
    EXPECT_FALSE(out.open(c.path)) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
  if (geteuid() != 0) {
    support::writeFile("locked.raw", "locked");
    ASSERT_EQ(chmod("locked.raw", 0444), 0);
    OutputFile out;
    EXPECT_FALSE(out.open("locked.raw"));
    EXPECT_EQ(support::readFile("locked.raw"), "locked");
  }
  for (const std::string& name : folderEntries(".")) EXPECT_NE(name[0], '.') << name;
}

// The reasons name the folder or file at fault; open() refuses the same.
TEST_F(OutputFileTest, OutputProblemNamesWhatStopsTheWrite) {
  fs::create_directory("folder");
  support::writeFile("file.txt", "x");
  support::writeFile("folder/old.raw", "x");
  struct Case {
    const char* path;
    const char* problem;
  };
  const Case cases[] = {
      {"new.raw", ""},
      {"folder/old.raw", ""},
      {"/dev/null", ""},
      {"nodir/x.raw", "the folder nodir does not exist"},
      {"folder/nodir/x.raw", "the folder folder/nodir does not exist"},
      {"file.txt/x.raw", "file.txt is not a folder"},
      {"folder", "folder is a folder"},
      {"folder/", "folder/ is a folder"},
      {"", "the output has no name"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tessary::outputProblem(c.path), c.problem) << c.path;
    OutputFile out;
    EXPECT_EQ(out.open(c.path), c.problem[0] == '\0') << c.path;
  }
  for (const std::string& name : folderEntries(".")) EXPECT_NE(name[0], '.') << name;
}

// A writable file in a folder that takes no new names is refused, never
// rewritten in place (a failed or killed run would leave it cut short).
// Run as an ordinary user in a child process, so that root's right to
// write anywhere does not hide the folder's permissions.
TEST_F(OutputFileTest, FolderThatTakesNoNewFilesIsRefused) {
  ASSERT_EQ(chmod(".", 0755), 0);
  fs::create_directory("ro");
  support::writeFile("ro/out.raw", "precious");
  ASSERT_EQ(chmod("ro/out.raw", 0666), 0);
  ASSERT_EQ(chmod("ro", 0555), 0);
  EXPECT_EXIT(
      {
        if (!becomeOrdinaryUser()) std::_Exit(2);
        if (Tessary::outputProblem("ro/out.raw") != "the folder ro cannot be written")
          std::_Exit(3);
        if (Tessary::outputProblem("ro/new.raw") != "the folder ro cannot be written")
          std::_Exit(4);
        OutputFile out;
        errno = 0;
        if (out.open("ro/out.raw") || errno != EACCES) std::_Exit(5);
        if (Tessary::openOutput("ro/out.raw", "wb") != nullptr) std::_Exit(6);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(support::readFile("ro/out.raw"), "precious");
  EXPECT_EQ(folderEntries("ro"), std::vector<std::string>{"out.raw"});
  chmod("ro", 0755);
}

// Where the file system allows it, a temporary file has no name at all
// until it is put in place: a run killed outright leaves nothing.
TEST_F(OutputFileTest, TemporaryHasNoNameUntilPlaced) {
  if (!unnamedFilesWork()) GTEST_SKIP() << "no files without a name on this file system";
  support::writeFile("a.raw", "old");
  {
    OutputFile out("a.raw");
    std::fputs("new", out.get());
    EXPECT_EQ(folderEntries("."), std::vector<std::string>{"a.raw"});
    ASSERT_TRUE(out.commit());
  }
  OutputFile fresh("b.raw");
  std::fputs("fresh", fresh.get());
  EXPECT_EQ(folderEntries("."), std::vector<std::string>{"a.raw"});
  ASSERT_TRUE(fresh.commit());
  EXPECT_EQ(support::readFile("a.raw"), "new");
  EXPECT_EQ(support::readFile("b.raw"), "fresh");

  // Held files stay nameless until the command's outputs are committed;
  // their contents can be read back meanwhile.
  Tessary::holdOutputs(true);
  for (const char* name : {"a.raw", "c.raw"}) {
    OutputFile out(name);
    std::fputs("held", out.get());
    ASSERT_TRUE(out.commit());
  }
  EXPECT_EQ(folderEntries("."), (std::vector<std::string>{"a.raw", "b.raw"}));
  EXPECT_EQ(support::readFile(Tessary::writtenPath("a.raw")), "held");
  EXPECT_EQ(support::readFile("a.raw"), "new");
  ASSERT_TRUE(Tessary::commitHeldOutputs());
  EXPECT_EQ(support::readFile("a.raw"), "held");
  EXPECT_EQ(support::readFile("c.raw"), "held");
  EXPECT_EQ(folderEntries("."), (std::vector<std::string>{"a.raw", "b.raw", "c.raw"}));
}

// A command with more outputs than it may keep open gives the rest hidden
// names; all of them still appear together.
TEST_F(OutputFileTest, ManyHeldOutputsDoNotRunOutOfDescriptors) {
  std::vector<std::string> names;
  for (int k = 0; k < 40; ++k) names.push_back("out" + std::to_string(100 + k) + ".raw");
  {
    DescriptorLimit limit(32);
    Tessary::holdOutputs(true);
    for (const std::string& name : names) {
      OutputFile out(name);
      ASSERT_TRUE(out.isOpen()) << name;
      std::fputs(name.c_str(), out.get());
      ASSERT_TRUE(out.commit()) << name;
    }
    for (const std::string& name : folderEntries(".")) EXPECT_EQ(name[0], '.') << name;
    ASSERT_TRUE(Tessary::commitHeldOutputs());
  }
  EXPECT_EQ(folderEntries("."), names);
  for (const std::string& name : names) EXPECT_EQ(support::readFile(name), name);
}

// Standard output sent into an output: committed with the others, or on a
// failure dropped, with what was printed into it passed on to the real
// standard output.
TEST_F(OutputFileTest, RedirectedStandardOutputIsAnOutputLikeTheOthers) {
  support::writeFile("log.txt", "old log");
  for (const bool succeed : {false, true}) {
    EXPECT_EXIT(
        {
          // The real standard output, seen from here, is a file.
          const int real = open("real.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (real < 0 || dup2(real, 1) < 0) std::_Exit(2);
          std::printf("before\n");
          Tessary::holdOutputs(true);
          if (!Tessary::redirectStandardOutput("log.txt")) std::_Exit(3);
          std::printf("inside\n");
          if (support::readFile("log.txt") != "old log") std::_Exit(4);
          if (succeed) {
            if (!Tessary::commitHeldOutputs()) std::_Exit(5);
          } else {
            Tessary::discardOutputs();
          }
          std::printf("after\n");
          std::fflush(stdout);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << succeed;
    if (succeed) {
      EXPECT_EQ(support::readFile("log.txt"), "inside\n");
      EXPECT_EQ(support::readFile("real.txt"), "before\nafter\n");
    } else {
      EXPECT_EQ(support::readFile("log.txt"), "old log");
      EXPECT_EQ(support::readFile("real.txt"), "before\ninside\nafter\n");
    }
    EXPECT_EQ(folderEntries("."), (std::vector<std::string>{"log.txt", "real.txt"}));
  }
}

TEST_F(OutputFileTest, DevicesAreWrittenInPlace) {
  OutputFile out("/dev/null");
  ASSERT_TRUE(out.isOpen());
  std::fputs("anything", out.get());
  EXPECT_TRUE(out.commit());
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // A full device reports the failure at the commit.
  if (access("/dev/full", W_OK) == 0) {
    OutputFile full("/dev/full");
    ASSERT_TRUE(full.isOpen());
    std::fputs("anything", full.get());
    EXPECT_FALSE(full.commit());
  }
}

TEST_F(OutputFileTest, LinkIsFollowedAndKept) {
  fs::create_directory("data");
  support::writeFile("data/real.raw", "old");
  fs::create_symlink("data/real.raw", "link.raw");
  OutputFile out("link.raw");
  std::fputs("new", out.get());
  ASSERT_TRUE(out.commit());
  EXPECT_TRUE(fs::is_symlink("link.raw"));
  EXPECT_EQ(support::readFile("data/real.raw"), "new");
  EXPECT_EQ(folderEntries("data"), std::vector<std::string>{"real.raw"});
}

// A link to a file yet to be made gets that file as any new output does: it
// appears only at the commit, and a failed write makes nothing.
TEST_F(OutputFileTest, LinkToAFileYetToBeMadeGetsItOnlyAtTheCommit) {
  fs::create_directory("data");
  struct Case {
    const char* link;
    std::vector<const char*> chain;  // further links, each to the next name
    const char* made;
  };
  const Case cases[] = {
      {"dang.raw", {"made.raw"}, "made.raw"},
      {"sub.raw", {"data/made.raw"}, "data/made.raw"},
      {"two.raw", {"data/hop.raw", "made2.raw"}, "data/made2.raw"},
  };
  for (const Case& c : cases) {
    // Each link's text is relative to the folder holding it.
    std::string from = c.link;
    for (const char* to : c.chain) {
      fs::create_symlink(to, from);
      const std::size_t slash = from.rfind('/');
      from = (slash == std::string::npos ? "" : from.substr(0, slash + 1)) + to;
    }
    for (bool keep : {false, true}) {
      EXPECT_EQ(Tessary::outputProblem(c.link), "") << c.link;
      OutputFile out(c.link);
      ASSERT_TRUE(out.isOpen()) << c.link;
      std::fputs("new", out.get());
      EXPECT_FALSE(fs::exists(c.made)) << c.link;
      if (!keep) {
        out.abandon();
        EXPECT_FALSE(fs::exists(c.made)) << c.link;
        continue;
      }
      ASSERT_TRUE(out.commit()) << c.link;
      EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
      EXPECT_EQ(support::readFile(c.made), "new") << c.link;
      EXPECT_EQ(support::readFile(c.link), "new") << c.link;
    }
  }
  // A failed write through such a link makes nothing.
  fs::create_symlink("never.raw", "full.raw");
  {
    FileSizeLimit limit(2);
    OutputFile out("full.raw");
    ASSERT_TRUE(out.isOpen());
    std::fputs("more than two bytes", out.get());
    EXPECT_FALSE(out.commit());
  }
  EXPECT_FALSE(fs::exists("never.raw"));
  fs::create_symlink("loop2.raw", "loop1.raw");
  fs::create_symlink("loop1.raw", "loop2.raw");
  EXPECT_EQ(Tessary::outputProblem("loop1.raw"),
            "loop1.raw cannot be reached: Too many levels of symbolic links");
  for (const std::string& name : folderEntries(".")) EXPECT_NE(name[0], '.') << name;
  for (const std::string& name : folderEntries("data")) EXPECT_NE(name[0], '.') << name;
}

// Names the system refuses are refused with its reason.
TEST_F(OutputFileTest, OutputProblemGivesTheSystemsReason) {
  fs::create_directory("folder");
  const std::string longName(300, 'n');
  for (const std::string& path : {longName + ".raw", "folder/" + longName + "/x.raw"})
    EXPECT_EQ(Tessary::outputProblem(path), path + " cannot be reached: File name too long");
  OutputFile out;
  errno = 0;
  EXPECT_FALSE(out.open(longName + ".raw"));
  EXPECT_EQ(errno, ENAMETOOLONG);
}

// The replacement keeps the owner and group of the file it replaces (root
// may give them; an ordinary user keeps at least a group it belongs to).
TEST_F(OutputFileTest, ReplacementKeepsTheOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only the administrator may give a file to another user";
  for (bool hidden : {false, true}) {
    if (hidden) setenv("GYRANT_HIDDEN_TEMPORARIES", "1", 1);
    support::writeFile("theirs.raw", "theirs");
    ASSERT_EQ(chown("theirs.raw", 65533, 65532), 0);
    ASSERT_EQ(chmod("theirs.raw", 0640), 0);
    OutputFile out("theirs.raw");
    std::fputs("new", out.get());
    ASSERT_TRUE(out.commit());
    unsetenv("GYRANT_HIDDEN_TEMPORARIES");
    struct stat st;
    ASSERT_EQ(stat("theirs.raw", &st), 0);
    EXPECT_EQ(st.st_uid, 65533u) << hidden;
    EXPECT_EQ(st.st_gid, 65532u) << hidden;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << hidden;
    EXPECT_EQ(support::readFile("theirs.raw"), "new");
  }
}

// In a sticky folder only a file's owner (or the folder's, or the
// administrator) may replace it: anyone else is refused before any work.
TEST_F(OutputFileTest, StickyFolderRefusesAnotherUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs files of two other users";
  fs::create_directory("shared");
  ASSERT_EQ(chmod("shared", 01777), 0);
  support::writeFile("shared/theirs.raw", "theirs");
  ASSERT_EQ(chown("shared/theirs.raw", 65533, 65533), 0);
  ASSERT_EQ(chmod("shared/theirs.raw", 0666), 0);
  ASSERT_EQ(chmod(".", 0755), 0);
  struct Case {
    uid_t user;
    const char* path;
    const char* problem;
  };
  const Case cases[] = {
      {65534, "shared/theirs.raw",
       "shared/theirs.raw belongs to another user, and in the folder shared only its owner may "
       "replace it"},
      {65534, "shared/new.raw", ""},
      {65533, "shared/theirs.raw", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(c.user) != 0)
            std::_Exit(2);
          if (Tessary::outputProblem(c.path) != c.problem) std::_Exit(3);
          OutputFile out;
          errno = 0;
          const bool opened = out.open(c.path);
          if (opened != (c.problem[0] == '\0')) std::_Exit(4);
          if (!opened && errno != EPERM) std::_Exit(5);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << c.user << " " << c.path;
  }
  EXPECT_EQ(support::readFile("shared/theirs.raw"), "theirs");
  EXPECT_EQ(folderEntries("shared"), std::vector<std::string>{"theirs.raw"});
}

TEST_F(OutputFileTest, AppendStartsFromTheTarget) {
  support::writeFile("log.txt", "one\n");
  OutputFile out("log.txt", "a");
  std::fputs("two\n", out.get());
  EXPECT_EQ(support::readFile("log.txt"), "one\n");
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(support::readFile("log.txt"), "one\ntwo\n");
}

TEST_F(OutputFileTest, HeldOutputsAppearTogetherOrNotAtAll) {
  support::writeFile("a.raw", "old a");
  Tessary::holdOutputs(true);
  for (const char* name : {"a.raw", "b.raw"}) {
    OutputFile out(name);
    std::fputs("new", out.get());
    ASSERT_TRUE(out.commit());
  }
  // A target written twice keeps the last.
  {
    OutputFile again("b.raw");
    std::fputs("newer", again.get());
    ASSERT_TRUE(again.commit());
  }
  EXPECT_EQ(support::readFile("a.raw"), "old a");
  EXPECT_FALSE(fs::exists("b.raw"));
  ASSERT_TRUE(Tessary::commitHeldOutputs());
  EXPECT_EQ(support::readFile("a.raw"), "new");
  EXPECT_EQ(support::readFile("b.raw"), "newer");
  EXPECT_EQ(folderEntries("."), (std::vector<std::string>{"a.raw", "b.raw"}));

  // A failure later in the command: every output of it is dropped.
  OutputFile first("a.raw");
  std::fputs("third", first.get());
  ASSERT_TRUE(first.commit());
  OutputFile open("c.raw");
  std::FILE* stream = Tessary::openOutput("d.raw", "wb");
  ASSERT_NE(stream, nullptr);
  Tessary::discardOutputs();
  EXPECT_EQ(support::readFile("a.raw"), "new");
  EXPECT_EQ(folderEntries("."), (std::vector<std::string>{"a.raw", "b.raw"}));
}

TEST_F(OutputFileTest, StdioPairCommitsOnClose) {
  support::writeFile("m.txt", "old");
  std::FILE* f = Tessary::openOutput("m.txt", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("1 2 3\n", f);
  EXPECT_EQ(support::readFile("m.txt"), "old");
  ASSERT_TRUE(Tessary::closeOutput(f));
  EXPECT_EQ(support::readFile("m.txt"), "1 2 3\n");

  std::FILE* g = Tessary::openOutput("m.txt", "w");
  std::fputs("dropped", g);
  Tessary::abandonOutput(g);
  EXPECT_EQ(support::readFile("m.txt"), "1 2 3\n");
  EXPECT_EQ(Tessary::openOutput("nodir/m.txt", "w"), nullptr);
  EXPECT_EQ(folderEntries("."), std::vector<std::string>{"m.txt"});
}

// Every signal that would end the run removes the temporary files first,
// whether they have hidden names or none.
TEST_F(OutputFileTest, FatalSignalRemovesEveryTemporaryFile) {
  const int signals[] = {SIGHUP,  SIGINT,  SIGPIPE,   SIGTERM,  SIGXFSZ, SIGUSR1, SIGUSR2,
                         SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,  SIGABRT, SIGQUIT, SIGSYS,
                         SIGTRAP, SIGPWR,  SIGIO,     SIGRTMIN, SIGRTMAX};
  for (bool hidden : {true, false}) {
    for (int sig : signals) {
      support::writeFile("a.raw", "old a");
      EXPECT_EXIT(
          {
            rlimit noCore{};
            setrlimit(RLIMIT_CORE, &noCore);
            if (hidden) setenv("GYRANT_HIDDEN_TEMPORARIES", "1", 1);
            // Written and committed before the hold: stays.
            OutputFile done("done.raw");
            std::fputs("done", done.get());
            if (!done.commit()) std::_Exit(2);
            Tessary::holdOutputs(true);
            OutputFile held("a.raw");
            std::fputs("new", held.get());
            if (!held.commit()) std::_Exit(2);
            std::vector<OutputFile> open;
            for (int k = 0; k < 20; ++k) open.emplace_back("open" + std::to_string(k) + ".raw");
            open.erase(open.begin() + 3);  // abandoned
            if (Tessary::openOutput("stream.raw", "wb") == nullptr) std::_Exit(2);
            // Forced hidden names are there to be removed.
            if (hidden && folderEntries(".").size() < 20) std::_Exit(4);
            raise(sig);
            std::_Exit(3);
          },
          ::testing::KilledBySignal(sig), "")
          << sig << (hidden ? " hidden" : "");
      EXPECT_EQ(support::readFile("a.raw"), "old a") << sig;
      EXPECT_EQ(support::readFile("done.raw"), "done") << sig;
      EXPECT_EQ(folderEntries("."), (std::vector<std::string>{"a.raw", "done.raw"}))
          << sig << (hidden ? " hidden" : "");
      ASSERT_EQ(std::remove("done.raw"), 0);
    }
  }
}

// A run started with some of descriptors 0-2 closed: startRun() fills each
// closed one with a descriptor that can be neither printed on nor read, so
// that an output never takes its number and printing there is seen as lost;
// an open one stays as it was.
TEST_F(OutputFileTest, StartRunKeepsClosedStandardDescriptorsFromOutputs) {
  const std::vector<std::vector<int>> closings = {{0, 1, 2}, {1}, {0, 2}, {2}};
  for (const std::vector<int>& closed : closings) {
    EXPECT_EXIT(
        {
          std::fflush(nullptr);
          // What stays open is a file of its own, to be found unchanged.
          struct stat kept[3];
          for (int fd = 0; fd <= 2; ++fd) {
            const bool closing = std::find(closed.begin(), closed.end(), fd) != closed.end();
            if (closing) {
              close(fd);
              continue;
            }
            const int made =
                open(("kept" + std::to_string(fd)).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            if (made < 0 || dup2(made, fd) < 0 || fstat(fd, &kept[fd]) != 0) std::_Exit(2);
            close(made);
          }
          Tessary::startRun();
          OutputFile out("o.raw");
          if (!out.isOpen() || fileno(out.get()) <= 2) std::_Exit(3);
          for (int fd = 0; fd <= 2; ++fd) {
            struct stat now;
            if (fstat(fd, &now) != 0) std::_Exit(4);
            const bool closing = std::find(closed.begin(), closed.end(), fd) != closed.end();
            if (!closing) {
              if (now.st_ino != kept[fd].st_ino || write(fd, "k", 1) != 1) std::_Exit(5);
              continue;
            }
            char c;
            errno = 0;
            const ssize_t n = fd == 0 ? read(fd, &c, 1) : write(fd, "x", 1);
            if (n != -1 || errno != EBADF) std::_Exit(6);
          }
          std::printf("a line\n");
          const bool outClosed = std::find(closed.begin(), closed.end(), 1) != closed.end();
          errno = 0;
          const bool written = Tessary::standardOutputWritten();
          if (written == outClosed || (outClosed && errno != EBADF)) std::_Exit(7);
          std::fputs("data", out.get());
          if (!out.commit()) std::_Exit(8);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(support::readFile("o.raw"), "data");
    for (int fd = 0; fd <= 2; ++fd) {
      const std::string name = "kept" + std::to_string(fd);
      const bool closing = std::find(closed.begin(), closed.end(), fd) != closed.end();
      if (!closing) {
        EXPECT_EQ(support::readFile(name), fd == 1 ? "ka line\n" : "k") << name;
        ASSERT_EQ(std::remove(name.c_str()), 0);
      }
    }
    ASSERT_EQ(std::remove("o.raw"), 0);
  }
}

// Past the file-size limit a write fails with its reason instead of the
// signal ending the run, and the output is left as before.
TEST_F(OutputFileTest, StartRunMakesTheFileSizeLimitAFailedWrite) {
  support::writeFile("big.raw", "old");
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_DFL);
        Tessary::startRun();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
        OutputFile out("big.raw");
        const std::string text(1000, 'x');
        std::fputs(text.c_str(), out.get());
        errno = 0;
        std::_Exit(!out.commit() && errno == EFBIG ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(support::readFile("big.raw"), "old");
  EXPECT_EQ(folderEntries("."), std::vector<std::string>{"big.raw"});
}

// What was printed before standard output went into an output belongs to
// the real standard output: lost there, it fails the run even though the
// redirected output itself could be written.
TEST_F(OutputFileTest, PrintingLostBeforeARedirectionIsLost) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  support::writeFile("log.txt", "old log");
  EXPECT_EXIT(
      {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, 1) < 0) std::_Exit(2);
        std::printf("setup\n");
        Tessary::holdOutputs(true);
        if (!Tessary::redirectStandardOutput("log.txt")) std::_Exit(3);
        std::printf("inside\n");
        errno = 0;
        if (Tessary::standardOutputWritten() || errno != ENOSPC) std::_Exit(4);
        Tessary::discardOutputs();
        std::_Exit(Tessary::standardOutputWritten() ? 5 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(support::readFile("log.txt"), "old log");
  EXPECT_EQ(folderEntries("."), std::vector<std::string>{"log.txt"});
}

}  // namespace

}  // namespace outputFileTest

// Outputs written whole or not at all: a target changes only on a commit
// that reached the disk; a failed write, an abandoned output or a discarded
// held output leaves the target as it was and no temporary file behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/OutputFile.h"
#include "support/TempFiles.h"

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

TEST_F(OutputFileTest, FatalSignalRemovesEveryTemporaryFile) {
  for (int sig : {SIGHUP, SIGINT, SIGPIPE, SIGTERM, SIGXFSZ}) {
    support::writeFile("a.raw", "old a");
    EXPECT_EXIT(
        {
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
          raise(sig);
          std::_Exit(3);
        },
        ::testing::KilledBySignal(sig), "")
        << sig;
    EXPECT_EQ(support::readFile("a.raw"), "old a") << sig;
    EXPECT_EQ(support::readFile("done.raw"), "done") << sig;
    EXPECT_EQ(folderEntries("."), (std::vector<std::string>{"a.raw", "done.raw"})) << sig;
    ASSERT_EQ(std::remove("done.raw"), 0);
  }
}

}  // namespace

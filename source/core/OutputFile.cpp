#include "core/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

namespace Tessary {

namespace {

struct HeldFile {
  std::string temp;  // its hidden name, or empty when it has none
  int fd;            // the open file with no name, or -1
  std::string target;
  std::string requested;  // the path as the caller named it
};

struct Registry {
  std::vector<std::string> open;                     // temporary files still being written
  std::vector<std::unique_ptr<OutputFile>> streams;  // those of openOutput()
  std::vector<HeldFile> held;                        // committed, waiting for commitHeldOutputs()
  bool hold = false;
  // Standard output sent into an output, and the descriptor it had before
  // (-1 when it had none).
  std::unique_ptr<OutputFile> standardOutput;
  int savedStandardOutput = -1;
  // Why what was printed before a redirection was lost (an errno), or 0.
  int standardOutputLost = 0;
};

void discardAtExit() { discardOutputs(); }

// ---- Removal on a fatal signal ----
// A run ended by a signal (Ctrl-C, a kill, a closed pipe, a file-size or CPU
// limit, an abort) runs no exit handler; the handler below removes the
// temporary files first. It reads a plain array of names that is changed
// only while those signals are blocked, so it never sees the array
// half-changed.

// Every signal a handler may catch whose default action ends the process
// (the real-time signals are added at run time).
constexpr int kCleanedSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

struct LiveTemps {
  char** names;
  std::size_t count;
  std::size_t capacity;
};
LiveTemps liveTemps = {nullptr, 0, 0};  // grown, never freed: the handler may run at any time

sigset_t cleanedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanedSignals) sigaddset(&set, sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
  return set;
}

// Blocks the cleaned signals for its lifetime.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    const sigset_t set = cleanedSignals();
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

extern "C" void removeTempsAndDie(int sig) {
  for (std::size_t k = 0; k < liveTemps.count; ++k) ::unlink(liveTemps.names[k]);
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Blocked while the handler runs: the default action follows its return.
  raise(sig);
}

// Takes over the signals whose action is still the default (ending the
// process); one a program ignores or handles itself is left alone.
void installCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  const sigset_t all = cleanedSignals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&all, sig) != 1) continue;
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTempsAndDie;
    action.sa_mask = all;
    sigaction(sig, &action, nullptr);
  }
}

// Records a temporary file that now exists; false when out of memory.
bool addLive(const std::string& name) {
  installCleanup();
  char* copy = static_cast<char*>(std::malloc(name.size() + 1));
  if (copy == nullptr) return false;
  std::memcpy(copy, name.c_str(), name.size() + 1);
  char** grown = nullptr;
  if (liveTemps.count == liveTemps.capacity) {
    const std::size_t capacity = liveTemps.capacity == 0 ? 8 : 2 * liveTemps.capacity;
    grown = static_cast<char**>(std::malloc(capacity * sizeof(char*)));
    if (grown == nullptr) {
      std::free(copy);
      return false;
    }
    if (liveTemps.count > 0) std::memcpy(grown, liveTemps.names, liveTemps.count * sizeof(char*));
    char** old = liveTemps.names;
    {
      SignalsBlocked blocked;
      liveTemps.names = grown;
      liveTemps.capacity = capacity;
    }
    std::free(old);
  }
  SignalsBlocked blocked;
  liveTemps.names[liveTemps.count++] = copy;
  return true;
}

// Forgets a temporary file that has been renamed or removed.
void removeLive(const std::string& name) {
  char* gone = nullptr;
  {
    SignalsBlocked blocked;
    for (std::size_t k = 0; k < liveTemps.count; ++k) {
      if (std::strcmp(liveTemps.names[k], name.c_str()) != 0) continue;
      gone = liveTemps.names[k];
      liveTemps.names[k] = liveTemps.names[--liveTemps.count];
      break;
    }
  }
  std::free(gone);
}

// Never destroyed: the exit handler may run after static destructors began.
Registry& registry() {
  static Registry* const r = [] {
    auto* created = new Registry;
    std::atexit(discardAtExit);
    return created;
  }();
  return *r;
}

void forget(std::vector<std::string>& list, const std::string& name) {
  const auto at = std::find(list.begin(), list.end(), name);
  if (at != list.end()) list.erase(at);
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The folder part of `path` ("." when it has none) and its last name.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

bool copyInto(const std::string& from, int fd) {
  const int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) return false;
  std::vector<char> block(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, block.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  return ok;
}

// ---- What a target is ----

struct Target {
  int error = 0;         // why it cannot be written (an errno), or 0
  std::string problem;   // the same in words, naming the folder or file at fault
  bool inPlace = false;  // not a regular file: written straight through
  int descriptor = -1;   // the run's open descriptor it names (/dev/stdout), or -1
  bool exists = false;
  mode_t mode = 0;  // of the existing file
  uid_t owner = 0;  // of the existing file
  gid_t group = 0;
  std::string real;  // the file replaced or made: the target, links followed
  std::string folder, name;
};

Target refused(Target t, int error, std::string problem) {
  t.error = error;
  t.problem = std::move(problem);
  return t;
}

// `problem` followed by the system's own words for `error`.
std::string because(const std::string& problem, int error) {
  return problem + ": " + std::strerror(error);
}

// Whether `path` may be accessed as `how` asks; errno when it may not.
int accessError(const std::string& path, int how) {
  return ::access(path.c_str(), how) == 0 ? 0 : errno;
}

// Whether new names can be made in `folder`, and the existing file replaced
// there.
Target checkFolder(Target t) {
  struct stat st;
  if (::stat(t.folder.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT) return refused(t, error, "the folder " + t.folder + " does not exist");
    if (error == ENOTDIR) return refused(t, error, t.folder + " is not a folder");
    return refused(t, error, because("the folder " + t.folder + " cannot be reached", error));
  }
  if (!S_ISDIR(st.st_mode)) return refused(t, ENOTDIR, t.folder + " is not a folder");
  if (const int error = accessError(t.folder, W_OK | X_OK))
    return refused(t, error, "the folder " + t.folder + " cannot be written");
  // In a sticky folder (as the system's temporary folder is) a file may be
  // replaced only by its owner, the folder's owner or the administrator: the
  // rename at the commit would fail after all the work.
  const uid_t self = ::geteuid();
  if (t.exists && (st.st_mode & S_ISVTX) != 0 && self != 0 && self != t.owner && self != st.st_uid)
    return refused(t, EPERM,
                   t.real + " belongs to another user, and in the folder " + t.folder +
                       " only its owner may replace it");
  return t;
}

// The name a chain of links from `path` ends at when it names nothing yet;
// false, with `error` set, when the chain loops or cannot be read.
bool danglingEnd(const std::string& path, std::string& end, int& error) {
  end = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(end.c_str(), &st) != 0) {
      error = errno;
      return error == ENOENT;
    }
    if (!S_ISLNK(st.st_mode)) {
      // Made meanwhile by someone else: refused rather than guessed at.
      error = EEXIST;
      return false;
    }
    std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(end.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<std::size_t>(n) >= text.size()) {
      error = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    const std::string to(text.data(), static_cast<std::size_t>(n));
    if (to.empty()) {
      error = ENOENT;
      return false;
    }
    if (to[0] == '/') {
      end = to;
    } else {
      const std::size_t slash = end.rfind('/');
      end = slash == std::string::npos ? to : end.substr(0, slash + 1) + to;
    }
  }
  error = ELOOP;
  return false;
}

Target examine(const std::string& path) {
  Target t;
  t.real = path;
  if (path.empty()) return refused(t, ENOENT, "the output has no name");
  // A stream the run already has open is written through that descriptor,
  // so that what the run prints there afterwards follows it: replacing the
  // file behind `> out` would leave the shell's stream on the old one.
  t.descriptor = descriptorNamed(path);
  if (t.descriptor >= 0) {
    t.inPlace = true;
    t.exists = true;
    return t;
  }
  struct stat before;
  if (::stat(path.c_str(), &before) == 0) {
    t.exists = true;
    if (S_ISDIR(before.st_mode)) return refused(t, EISDIR, path + " is a folder");
    if (!S_ISREG(before.st_mode)) {
      t.inPlace = true;
      if (const int error = accessError(path, W_OK))
        return refused(t, error, path + " cannot be written");
      return t;
    }
    // A link is followed, so that the file it names is the one replaced.
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char* resolved = ::realpath(path.c_str(), nullptr);
      if (resolved == nullptr) {
        const int error = errno;
        return refused(t, error, because("the link " + path + " cannot be followed", error));
      }
      t.real = resolved;
      std::free(resolved);
    }
    if (const int error = accessError(t.real, W_OK))
      return refused(t, error, path + " cannot be written");
    t.mode = before.st_mode;
    t.owner = before.st_uid;
    t.group = before.st_gid;
  } else {
    const int error = errno;
    struct stat link;
    if (error == ENOENT && ::lstat(path.c_str(), &link) == 0) {
      // A link to a file yet to be made: that file is made as any new file
      // is, at the name the link points to, and only at the commit.
      int linkError = 0;
      if (!danglingEnd(path, t.real, linkError))
        return refused(t, linkError,
                       because("the link " + path + " cannot be followed", linkError));
    } else if (error != ENOENT && error != ENOTDIR && error != EACCES) {
      return refused(t, error, because(path + " cannot be reached", error));
    }
  }
  splitPath(t.real, t.folder, t.name);
  if (t.name.empty()) return refused(t, EISDIR, path + " is a folder");
  return checkFolder(t);
}

// ---- Temporary files with no name ----
// A file made with O_TMPFILE has no name until linkat() gives it one,
// through its /proc/self/fd entry (linking the descriptor itself needs a
// privilege). Old kernels and some file systems refuse O_TMPFILE; a system
// without /proc cannot name it. Both get a hidden file instead.

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Set in the environment, every temporary file gets a hidden name, as on a
// system without files with no name: that path can then be tried anywhere.
constexpr char kHiddenTemporariesVariable[] = "GYRANT_HIDDEN_TEMPORARIES";

// A file with no name in `folder`, or -1.
int openUnnamed(const std::string& folder) {
  const char* hidden = std::getenv(kHiddenTemporariesVariable);
  if (hidden != nullptr && hidden[0] != '\0') return -1;
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat made, seen;
  if (::fstat(fd, &made) == 0 && ::stat(descriptorPath(fd).c_str(), &seen) == 0 &&
      made.st_dev == seen.st_dev && made.st_ino == seen.st_ino)
    return fd;
  ::close(fd);
#else
  (void)folder;
#endif
  return -1;
}

// Six letters or digits, different on every call.
std::string uniqueSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::uint64_t state = 0;
  if (state == 0) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
            static_cast<std::uint64_t>(now.tv_sec) ^
            (static_cast<std::uint64_t>(::getpid()) << 40) ^ 0x9e3779b97f4a7c15ull;
  }
  std::string suffix(6, 'a');
  for (char& c : suffix) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = kLetters[state % (sizeof kLetters - 1)];
  }
  return suffix;
}

// Gives the unnamed file `fd` a hidden name beside `target`; false, with
// errno set, when it cannot.
bool linkHidden(int fd, const std::string& target, std::string& hidden) {
  std::string folder, name;
  splitPath(target, folder, name);
  if (name.size() > 200) name.resize(200);
  const std::string from = descriptorPath(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    hidden = folder + "/." + name + "." + uniqueSuffix();
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Puts the unnamed file `fd` in the place of `target`. A new target is
// linked at once; an existing one is replaced by a rename from a hidden name
// that exists only between the two calls, with the cleaned signals blocked
// (a link never replaces a name, and a rename needs one to move: a run killed
// outright in between leaves the hidden name, as the header says).
bool placeUnnamed(int fd, const std::string& target) {
  SignalsBlocked blocked;
  if (::linkat(AT_FDCWD, descriptorPath(fd).c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) ==
      0)
    return true;
  if (errno != EEXIST) return false;
  std::string hidden;
  if (!linkHidden(fd, target, hidden)) return false;
  if (std::rename(hidden.c_str(), target.c_str()) == 0) return true;
  const int error = errno;
  ::unlink(hidden.c_str());
  errno = error;
  return false;
}

// How many held files may stay open with no name; past it they are given
// hidden names, so that a command with many outputs cannot run out of
// descriptors.
std::size_t heldDescriptorBudget() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
  return std::min<std::size_t>(256, static_cast<std::size_t>(limit.rlim_cur / 4));
}

std::size_t heldDescriptors() {
  std::size_t n = 0;
  for (const HeldFile& file : registry().held) n += file.fd >= 0 ? 1 : 0;
  return n;
}

// Removes a held file.
void drop(const HeldFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  if (!file.temp.empty()) {
    ::unlink(file.temp.c_str());
    removeLive(file.temp);
  }
}

}  // namespace

namespace {

// The last output that could not be opened or committed, and why.
struct Failure {
  std::string path;
  int error = 0;
};
Failure& lastFailure() {
  static Failure* const failure = new Failure;  // never destroyed, as the registry
  return *failure;
}

void noteFailure(const std::string& path) {
  const int error = errno != 0 ? errno : EIO;
  lastFailure() = {path, error};
  errno = error;
}

// Why an earlier write to `fd` failed, its errno long gone (a stream keeps
// only that one failed): the write is tried again, as the cause lasts (a
// full disk or device, the file-size limit, a failing device). A temporary
// file (the one regular file an output writes to), which the failure
// discards, takes blocks of zeros until one fails; a device or pipe written
// in place is sent nothing (an empty write, which a full device refuses all
// the same). EIO when the cause has gone.
int repeatedWriteError(int fd) {
  struct stat info;
  errno = 0;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return ::write(fd, "", 0) < 0 && errno != 0 ? errno : EIO;
  static const char zeros[1 << 16] = {};
  for (int block = 0; block < 16; ++block)
    if (::write(fd, zeros, sizeof zeros) < 0) return errno != 0 ? errno : EIO;
  return EIO;
}

}  // namespace

bool takeOutputFailure(std::string& path, int& error) {
  Failure& failure = lastFailure();
  if (failure.error == 0) return false;
  path = failure.path;
  error = failure.error;
  failure = {};
  return true;
}

std::string outputProblem(const std::string& path) { return examine(path).problem; }

OutputFile::OutputFile(const std::string& path, const char* mode) { open(path, mode); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(other.file_),
      target_(std::move(other.target_)),
      destination_(std::move(other.destination_)),
      temp_(std::move(other.temp_)),
      unnamed_(other.unnamed_) {
  other.file_ = nullptr;
  other.temp_.clear();
  other.unnamed_ = false;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    abandon();
    file_ = other.file_;
    target_ = std::move(other.target_);
    destination_ = std::move(other.destination_);
    temp_ = std::move(other.temp_);
    unnamed_ = other.unnamed_;
    other.file_ = nullptr;
    other.temp_.clear();
    other.unnamed_ = false;
  }
  return *this;
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& path, const char* mode) {
  if (start(path, mode)) return true;
  noteFailure(path);
  return false;
}

bool OutputFile::commit() {
  const std::string target = target_;
  if (finish()) return true;
  noteFailure(target);
  return false;
}

bool OutputFile::start(const std::string& path, const char* mode) {
  abandon();
  target_ = path;
  const bool append = mode[0] == 'a';

  const Target t = examine(path);
  if (t.error != 0) {
    errno = t.error;
    return false;
  }
  if (t.descriptor >= 0) {
    // What was printed before the output comes before it.
    std::fflush(stdout);
    const int copy = ::fcntl(t.descriptor, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return false;
    file_ = ::fdopen(copy, mode);
    if (file_ == nullptr) ::close(copy);
    return file_ != nullptr;
  }
  if (t.inPlace) {
    file_ = std::fopen(path.c_str(), mode);
    return file_ != nullptr;
  }

  std::string temp;
  int fd = openUnnamed(t.folder);
  if (fd < 0) {
    // Room for the dot and the suffix within the longest name a folder holds.
    std::string name = t.name;
    if (name.size() > 200) name.resize(200);
    temp = t.folder + "/." + name + ".XXXXXX";
    // Made and recorded with no signal in between.
    SignalsBlocked blocked;
    fd = ::mkstemp(&temp[0]);
    if (fd < 0) return false;
    if (!addLive(temp)) {
      ::close(fd);
      ::unlink(temp.c_str());
      errno = ENOMEM;
      return false;
    }
  }
  // The replacement keeps the owner and group of the file it replaces where
  // this process may give them (before the mode: a change of owner clears
  // the set-id bits).
  if (t.exists) {
    struct stat made;
    if (::fstat(fd, &made) == 0 && (made.st_uid != t.owner || made.st_gid != t.group) &&
        ::fchown(fd, t.owner, t.group) != 0)
      (void)!::fchown(fd, static_cast<uid_t>(-1), t.group);
  }
  const mode_t permissions = t.exists ? (t.mode & 07777) : (0666 & ~currentUmask());
  bool ready = ::fchmod(fd, permissions) == 0 || errno == EPERM;
  if (ready && append && t.exists) ready = copyInto(t.real, fd);
  std::FILE* file = ready ? ::fdopen(fd, mode) : nullptr;
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    if (!temp.empty()) {
      ::unlink(temp.c_str());
      removeLive(temp);
    }
    errno = error;
    return false;
  }
  file_ = file;
  destination_ = t.real;
  temp_ = temp;
  unnamed_ = temp.empty();
  if (!temp_.empty()) registry().open.push_back(temp_);
  return true;
}

bool OutputFile::finish() {
  if (file_ == nullptr) {
    errno = EBADF;
    return false;
  }
  errno = 0;
  const bool flushed = std::fflush(file_) == 0;
  int error = !flushed                  ? (errno != 0 ? errno : EIO)
              : std::ferror(file_) != 0 ? repeatedWriteError(::fileno(file_))
                                        : 0;
  bool ok = error == 0;
  if (temp_.empty() && !unnamed_) {
    const bool closed = std::fclose(file_) == 0;
    if (ok && !closed) error = errno;
    file_ = nullptr;
    errno = error;
    return ok && closed;
  }
  if (ok && ::fsync(::fileno(file_)) != 0) {
    ok = false;
    error = errno;
  }
  Registry& r = registry();
  // An unnamed file is kept open while held (a copy of its descriptor), or
  // given a hidden name when too many are; placed now when not held.
  int keptFd = -1;
  if (ok && unnamed_) {
    const int fd = ::fileno(file_);
    bool placed = true;
    if (!r.hold) {
      placed = placeUnnamed(fd, destination_);
    } else if (heldDescriptors() < heldDescriptorBudget()) {
      keptFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
    if (placed && r.hold && keptFd < 0) {
      SignalsBlocked blocked;
      std::string hidden;
      placed = linkHidden(fd, destination_, hidden);
      if (placed && !addLive(hidden)) {
        ::unlink(hidden.c_str());
        placed = false;
        errno = ENOMEM;
      }
      if (placed) temp_ = hidden;
    }
    if (!placed) {
      ok = false;
      error = errno;
    }
  }
  const bool closed = std::fclose(file_) == 0;
  if (ok && !closed) {
    ok = false;
    error = errno;
  }
  file_ = nullptr;
  const bool wasUnnamed = unnamed_;
  unnamed_ = false;
  forget(r.open, temp_);
  if (ok && r.hold) {
    // A target written twice in one command keeps the last file.
    for (auto it = r.held.begin(); it != r.held.end(); ++it) {
      if (it->target == destination_) {
        drop(*it);
        r.held.erase(it);
        break;
      }
    }
    r.held.push_back({temp_, keptFd, destination_, target_});
    temp_.clear();
    return true;
  }
  if (keptFd >= 0) ::close(keptFd);
  if (ok && !wasUnnamed && std::rename(temp_.c_str(), destination_.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!temp_.empty()) {
    if (!ok) ::unlink(temp_.c_str());
    removeLive(temp_);
    temp_.clear();
  }
  errno = error;
  return ok;
}

void OutputFile::abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  unnamed_ = false;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    removeLive(temp_);
    forget(registry().open, temp_);
    temp_.clear();
  }
}

OutputStream::Buffer::Buffer(OutputFile& file) : file_(file), space_(1 << 16) { reset(); }

void OutputStream::Buffer::reset() { setp(space_.data(), space_.data() + space_.size()); }

bool OutputStream::Buffer::drain() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  reset();
  if (n == 0) return true;
  return file_.isOpen() && std::fwrite(space_.data(), 1, n, file_.get()) == n;
}

OutputStream::Buffer::int_type OutputStream::Buffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize OutputStream::Buffer::xsputn(const char* s, std::streamsize n) {
  if (n <= epptr() - pptr()) {
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  if (!drain()) return 0;
  if (n < epptr() - pptr()) return xsputn(s, n);
  return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file_.get()));
}

int OutputStream::Buffer::sync() { return drain() ? 0 : -1; }

OutputStream::OutputStream() : std::ostream(nullptr), buffer_(file_) { rdbuf(&buffer_); }

OutputStream::OutputStream(const std::string& path, bool binary) : OutputStream() {
  open(path, binary);
}

OutputStream::~OutputStream() { file_.abandon(); }

bool OutputStream::open(const std::string& path, bool binary) {
  buffer_.reset();
  if (file_.open(path, binary ? "wb" : "w")) {
    clear();
    return true;
  }
  setstate(std::ios::failbit);
  return false;
}

bool OutputStream::commit() {
  if (buffer_.pubsync() != 0) setstate(std::ios::badbit);
  if (fail()) {
    if (file_.isOpen()) {
      errno = std::ferror(file_.get()) != 0 ? repeatedWriteError(::fileno(file_.get())) : EIO;
      noteFailure(file_.path());
    }
    file_.abandon();
    return false;
  }
  if (!file_.commit()) {
    setstate(std::ios::badbit);
    return false;
  }
  return true;
}

void OutputStream::abandon() {
  buffer_.reset();
  file_.abandon();
}

namespace {

// The OutputFile of a stream from openOutput(), taken out of the registry.
std::unique_ptr<OutputFile> takeStream(std::FILE* file) {
  auto& streams = registry().streams;
  for (auto it = streams.begin(); it != streams.end(); ++it) {
    if ((*it)->get() == file) {
      std::unique_ptr<OutputFile> taken = std::move(*it);
      streams.erase(it);
      return taken;
    }
  }
  return nullptr;
}

}  // namespace

std::FILE* openOutput(const std::string& path, const char* mode) {
  auto output = std::make_unique<OutputFile>();
  if (!output->open(path, mode)) return nullptr;
  std::FILE* file = output->get();
  registry().streams.push_back(std::move(output));
  return file;
}

bool closeOutput(std::FILE* file) {
  std::unique_ptr<OutputFile> output = takeStream(file);
  if (output == nullptr) {
    errno = EBADF;
    return false;
  }
  return output->commit();
}

void abandonOutput(std::FILE* file) {
  std::unique_ptr<OutputFile> output = takeStream(file);
  if (output != nullptr) output->abandon();
}

void holdOutputs(bool hold) { registry().hold = hold; }

std::string writtenPath(const std::string& path) {
  const Registry& r = registry();
  for (auto it = r.held.rbegin(); it != r.held.rend(); ++it)
    if (it->requested == path || it->target == path)
      return it->fd >= 0 ? descriptorPath(it->fd) : it->temp;
  return path;
}

namespace {

// Copies what the file `fd` holds to the descriptor `to`.
void copyOut(int fd, int to) {
  std::vector<char> block(1 << 16);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, block.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      done += w;
    }
  }
}

// Gives the program its standard output back. A kept output is committed
// (held) and true returned when that succeeded; one not kept, or one that
// failed, is dropped after what was printed into it has been copied to the
// real standard output.
bool endRedirection(bool keep) {
  Registry& r = registry();
  if (r.standardOutput == nullptr) return true;
  bool ok = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  std::clearerr(stdout);
  std::unique_ptr<OutputFile> file = std::move(r.standardOutput);
  if (r.savedStandardOutput >= 0) {
    ::dup2(r.savedStandardOutput, STDOUT_FILENO);
    ::close(r.savedStandardOutput);
  } else {
    ::close(STDOUT_FILENO);
  }
  r.savedStandardOutput = -1;
  if (keep && ok) {
    const bool hold = r.hold;
    r.hold = true;
    ok = file->commit();
    r.hold = hold;
    if (ok) return true;
  }
  if (file->isOpen()) copyOut(::fileno(file->get()), STDOUT_FILENO);
  file->abandon();
  return !keep;
}

}  // namespace

bool redirectStandardOutput(const std::string& path) {
  Registry& r = registry();
  auto file = std::make_unique<OutputFile>();
  if (!file->open(path, "w")) return false;
  // A second redirection ends the first, as reopening the stream would.
  if (!endRedirection(true)) {
    errno = EIO;
    return false;
  }
  // What was printed so far belongs to the real standard output: when it
  // cannot take it, the run has lost it, whatever the output then receives.
  if (r.standardOutputLost == 0 && !standardOutputWritten()) r.standardOutputLost = errno;
  std::fflush(stdout);
  std::clearerr(stdout);
  int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 && errno != EBADF) return false;
  if (::dup2(::fileno(file->get()), STDOUT_FILENO) < 0) {
    const int error = errno;
    if (saved >= 0) ::close(saved);
    errno = error;
    return false;
  }
  r.standardOutput = std::move(file);
  r.savedStandardOutput = saved;
  return true;
}

bool standardOutputWritten() {
  const Registry& r = registry();
  if (r.standardOutputLost != 0) {
    errno = r.standardOutputLost;
    return false;
  }
  if (r.standardOutput != nullptr) return true;
  errno = 0;
  if (std::fflush(stdout) != 0) {
    if (errno == 0) errno = EIO;
    return false;
  }
  if (std::ferror(stdout) == 0) return true;
  // The write that failed went earlier; one more try tells why, where the
  // cause lasts (a full disk, a closed descriptor).
  std::clearerr(stdout);
  errno = 0;
  const int error = std::fflush(stdout) != 0 || ::write(STDOUT_FILENO, "", 0) < 0 ? errno : 0;
  errno = error != 0 ? error : EIO;
  return false;
}

namespace {

// An exclusive lock on each folder of `held`, taken in one order (by device
// and inode, each folder once) so that two runs never wait for each other
// in a circle, and released when this goes.
class FoldersLocked {
 public:
  explicit FoldersLocked(const std::vector<HeldFile>& held) {
    struct Locked {
      dev_t device;
      ino_t inode;
      int fd;
    };
    std::vector<Locked> folders;
    for (const HeldFile& file : held) {
      std::string folder, name;
      splitPath(file.target, folder, name);
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st;
      const bool known = ::fstat(fd, &st) != 0 ||
                         std::any_of(folders.begin(), folders.end(), [&st](const Locked& other) {
                           return other.device == st.st_dev && other.inode == st.st_ino;
                         });
      if (known) {
        ::close(fd);
        continue;
      }
      folders.push_back({st.st_dev, st.st_ino, fd});
    }
    std::sort(folders.begin(), folders.end(), [](const Locked& a, const Locked& b) {
      return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    });
    for (const Locked& folder : folders) {
      while (::flock(folder.fd, LOCK_EX) != 0 && errno == EINTR) {
      }
      fds_.push_back(folder.fd);
    }
  }
  ~FoldersLocked() {
    const int error = errno;
    for (const int fd : fds_) ::close(fd);
    errno = error;
  }
  FoldersLocked(const FoldersLocked&) = delete;
  FoldersLocked& operator=(const FoldersLocked&) = delete;

 private:
  std::vector<int> fds_;
};

}  // namespace

void startRun() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int direction = fd == STDIN_FILENO ? O_WRONLY : O_RDONLY;
    int opened = ::open("/dev/null", direction);
    // Without /dev/null, the root folder serves: it cannot be written
    // either, nor read as a file.
    if (opened < 0) opened = ::open("/", O_RDONLY | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

bool commitHeldOutputs(std::string* failed) {
  Registry& r = registry();
  bool ok = true;
  if (r.standardOutput != nullptr) {
    const std::string path = r.standardOutput->path();
    ok = endRedirection(true);
    if (!ok && failed != nullptr) *failed = path;
  }
  int error = ok ? 0 : errno;
  std::vector<HeldFile> held;
  held.swap(r.held);
  FoldersLocked locked(ok ? held : std::vector<HeldFile>());
  for (const HeldFile& file : held) {
    if (ok) {
      ok = file.fd >= 0 ? placeUnnamed(file.fd, file.target)
                        : std::rename(file.temp.c_str(), file.target.c_str()) == 0;
      if (!ok) error = errno;
      if (!ok && failed != nullptr) *failed = file.target;
    }
    if (file.fd >= 0) ::close(file.fd);
    if (!ok && !file.temp.empty()) ::unlink(file.temp.c_str());
    if (!file.temp.empty()) removeLive(file.temp);
  }
  if (!ok) errno = error != 0 ? error : EIO;
  return ok;
}

void discardOutputs() {
  Registry& r = registry();
  endRedirection(false);
  // Closed first: their temporary files leave the lists below as they go.
  std::vector<std::unique_ptr<OutputFile>> streams;
  streams.swap(r.streams);
  streams.clear();
  for (const std::string& temp : r.open) {
    ::unlink(temp.c_str());
    removeLive(temp);
  }
  for (const HeldFile& file : r.held) drop(file);
  r.open.clear();
  r.held.clear();
}

// ---- Names of open descriptors ----

namespace {

// Whether the real path `folder` holds a process's open descriptors:
// /proc/<pid>/fd, or /proc/<pid>/task/<tid>/fd.
bool isDescriptorFolder(const std::string& folder) {
  const std::string proc = "/proc/", fd = "/fd";
  if (folder.size() <= proc.size() + fd.size() || folder.compare(0, proc.size(), proc) != 0 ||
      folder.compare(folder.size() - fd.size(), fd.size(), fd) != 0)
    return false;
  const std::string middle = folder.substr(proc.size(), folder.size() - proc.size() - fd.size());
  const auto slashes = std::count(middle.begin(), middle.end(), '/');
  return slashes == 0 || (slashes == 2 && middle.find("/task/") != std::string::npos);
}

}  // namespace

int descriptorNamed(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    const std::size_t slash = at.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : at.substr(0, slash);
    const std::string name = slash == std::string::npos ? at : at.substr(slash + 1);
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
      const bool descriptors = isDescriptorFolder(real);
      std::free(real);
      if (descriptors && !name.empty() && name.size() < 10 &&
          name.find_first_not_of("0123456789") == std::string::npos)
        return std::atoi(name.c_str());
    }
    struct stat info;
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return -1;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(at.c_str(), &target[0], target.size());
    if (n <= 0) return -1;
    target.resize(static_cast<std::size_t>(n));
    at = target[0] == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
  }
  return -1;
}

std::string descriptorText(int fd) {
  switch (fd) {
    case 0: return "standard input";
    case 1: return "standard output";
    case 2: return "standard error";
    default: return "the open descriptor " + std::to_string(fd);
  }
}

}  // namespace Tessary

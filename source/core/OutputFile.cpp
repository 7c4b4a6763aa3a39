#include "core/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace Tessary {

namespace {

struct HeldFile {
  std::string temp, target;
  std::string requested;  // the path as the caller named it
};

struct Registry {
  std::vector<std::string> open;                     // temporary files still being written
  std::vector<std::unique_ptr<OutputFile>> streams;  // those of openOutput()
  std::vector<HeldFile> held;                        // committed, waiting for commitHeldOutputs()
  bool hold = false;
};

void discardAtExit() { discardOutputs(); }

// ---- Removal on a fatal signal ----
// A run ended by a signal (Ctrl-C, a kill, a closed pipe, a file-size limit)
// runs no exit handler; the handler below removes the temporary files first.
// It reads a plain array of names that is changed only while those signals
// are blocked, so it never sees the array half-changed.

constexpr int kCleanedSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM, SIGXFSZ};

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
  for (int sig : kCleanedSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTempsAndDie;
    action.sa_mask = cleanedSignals();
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

}  // namespace

OutputFile::OutputFile(const std::string& path, const char* mode) { open(path, mode); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(other.file_),
      target_(std::move(other.target_)),
      destination_(std::move(other.destination_)),
      temp_(std::move(other.temp_)) {
  other.file_ = nullptr;
  other.temp_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    abandon();
    file_ = other.file_;
    target_ = std::move(other.target_);
    destination_ = std::move(other.destination_);
    temp_ = std::move(other.temp_);
    other.file_ = nullptr;
    other.temp_.clear();
  }
  return *this;
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& path, const char* mode) {
  abandon();
  target_ = path;
  const bool append = mode[0] == 'a';

  std::string real = path;
  struct stat before;
  bool exists = ::stat(path.c_str(), &before) == 0;
  if (exists) {
    // A link is followed, so that the file it names is the one replaced.
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char* resolved = ::realpath(path.c_str(), nullptr);
      if (resolved == nullptr) return false;
      real = resolved;
      std::free(resolved);
    }
    if (S_ISDIR(before.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (!S_ISREG(before.st_mode)) {
      file_ = std::fopen(path.c_str(), mode);
      return file_ != nullptr;
    }
    if (::access(real.c_str(), W_OK) != 0) return false;
  } else if (errno != ENOENT) {
    return false;
  } else {
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0) {
      // A link to a file yet to be made: created where the link points.
      file_ = std::fopen(path.c_str(), mode);
      return file_ != nullptr;
    }
  }

  std::string folder, name;
  splitPath(real, folder, name);
  if (name.empty()) {
    errno = EISDIR;
    return false;
  }
  // Room for the dot and the suffix within the longest name a folder holds.
  if (name.size() > 200) name.resize(200);
  std::string temp = folder + "/." + name + ".XXXXXX";
  int fd;
  {
    // Made and recorded with no signal in between.
    SignalsBlocked blocked;
    fd = ::mkstemp(&temp[0]);
    if (fd >= 0 && !addLive(temp)) {
      ::close(fd);
      ::unlink(temp.c_str());
      errno = ENOMEM;
      return false;
    }
  }
  if (fd < 0) {
    // A writable file in a folder that takes no new names is written in
    // place, as before: better than refusing a run that used to work.
    if (errno == EACCES && exists) {
      file_ = std::fopen(path.c_str(), mode);
      return file_ != nullptr;
    }
    return false;
  }
  const mode_t permissions = exists ? (before.st_mode & 07777) : (0666 & ~currentUmask());
  bool ready = ::fchmod(fd, permissions) == 0 || errno == EPERM;
  if (ready && append && exists) ready = copyInto(real, fd);
  std::FILE* file = ready ? ::fdopen(fd, mode) : nullptr;
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    removeLive(temp);
    errno = error;
    return false;
  }
  file_ = file;
  destination_ = real;
  temp_ = temp;
  registry().open.push_back(temp_);
  return true;
}

bool OutputFile::commit() {
  if (file_ == nullptr) {
    errno = EBADF;
    return false;
  }
  bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  int error = ok ? 0 : (errno != 0 ? errno : EIO);
  if (temp_.empty()) {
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
  const bool closed = std::fclose(file_) == 0;
  if (ok && !closed) {
    ok = false;
    error = errno;
  }
  file_ = nullptr;
  Registry& r = registry();
  forget(r.open, temp_);
  if (ok && r.hold) {
    // A target written twice in one command keeps the last file.
    for (auto it = r.held.begin(); it != r.held.end(); ++it) {
      if (it->target == destination_) {
        ::unlink(it->temp.c_str());
        removeLive(it->temp);
        r.held.erase(it);
        break;
      }
    }
    r.held.push_back({temp_, destination_, target_});
    temp_.clear();
    return true;
  }
  if (ok && std::rename(temp_.c_str(), destination_.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) ::unlink(temp_.c_str());
  removeLive(temp_);
  temp_.clear();
  errno = error;
  return ok;
}

void OutputFile::abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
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
    if (it->requested == path || it->target == path) return it->temp;
  return path;
}

bool commitHeldOutputs(std::string* failed) {
  Registry& r = registry();
  std::vector<HeldFile> held;
  held.swap(r.held);
  bool ok = true;
  for (const HeldFile& file : held) {
    if (!ok || std::rename(file.temp.c_str(), file.target.c_str()) != 0) {
      if (ok && failed != nullptr) *failed = file.target;
      ok = false;
      ::unlink(file.temp.c_str());
    }
    removeLive(file.temp);
  }
  return ok;
}

void discardOutputs() {
  Registry& r = registry();
  // Closed first: their temporary files leave the lists below as they go.
  std::vector<std::unique_ptr<OutputFile>> streams;
  streams.swap(r.streams);
  streams.clear();
  for (const std::string& temp : r.open) {
    ::unlink(temp.c_str());
    removeLive(temp);
  }
  for (const HeldFile& file : r.held) {
    ::unlink(file.temp.c_str());
    removeLive(file.temp);
  }
  r.open.clear();
  r.held.clear();
}

}  // namespace Tessary

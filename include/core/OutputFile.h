#ifndef GYRANT_CORE_OUTPUTFILE_H
#define GYRANT_CORE_OUTPUTFILE_H

// Output files written whole or not at all. Data goes to a temporary file in
// the target's own folder; the target is replaced by a rename only once every
// byte has been written, flushed and synced, so a failure at any point leaves
// a file that existed before untouched and no partial file behind.
//
// While outputs are held (the programs hold them for the length of one
// command), a committed file waits beside its target until
// commitHeldOutputs(): a command that fails after writing some of its
// outputs then changes none of them.
//
// Targets that are not regular files (/dev/null, a pipe), and writable files
// in a folder where no new file may be made, are written in place.
//
// A run ended by SIGHUP, SIGINT, SIGPIPE, SIGTERM or SIGXFSZ removes its
// temporary files before it ends by that signal: while one exists, those
// signals that still have their default action get a handler that does so.
// The stand-alone programs compile this file in: it uses the standard and
// POSIX libraries only.

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace Tessary {

class OutputFile {
 public:
  OutputFile() = default;
  // open(path, mode); see isOpen().
  explicit OutputFile(const std::string& path, const char* mode = "wb");
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // An output neither committed nor abandoned is abandoned.
  ~OutputFile();

  // Prepares to replace `path`; `mode` is an fopen writing mode ("w", "wb",
  // "w+", "a"; append starts from a copy of the target). False, with errno
  // set, when fopen(path, mode) would fail: a missing folder, a folder or a
  // read-only file in the target's place.
  bool open(const std::string& path, const char* mode = "wb");

  bool isOpen() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }
  const std::string& path() const { return target_; }

  // Flushes, checks every write, syncs and closes, then puts the file in the
  // target's place (now, or at commitHeldOutputs()). False, with errno set,
  // when any of that failed; nothing is then left behind.
  bool commit();

  // Removes the temporary file; the target stays as it was.
  void abandon();

 private:
  std::FILE* file_ = nullptr;
  std::string target_;       // the path as given
  std::string destination_;  // the file replaced: the target, links followed
  std::string temp_;         // where it is written; empty when written in place
};

// An std::ostream onto an OutputFile, for writers built on streams.
class OutputStream : public std::ostream {
 public:
  OutputStream();
  explicit OutputStream(const std::string& path, bool binary = false);
  ~OutputStream() override;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // OutputFile::open; failbit set when it fails.
  bool open(const std::string& path, bool binary = false);
  bool is_open() const { return file_.isOpen(); }
  const std::string& path() const { return file_.path(); }

  // Flushes the stream and commits the file; false when the stream or the
  // file failed (the file is then abandoned).
  bool commit();
  void abandon();

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(OutputFile& file);
    void reset();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    bool drain();
    OutputFile& file_;
    std::vector<char> space_;
  };

  OutputFile file_;
  Buffer buffer_;
};

// fopen and fclose for writers built on stdio streams: the stream belongs to
// an OutputFile kept here. closeOutput() commits it (false as commit() is);
// abandonOutput() drops it. A stream never closed is removed at exit.
std::FILE* openOutput(const std::string& path, const char* mode);
bool closeOutput(std::FILE* file);
void abandonOutput(std::FILE* file);

// While held, commit() leaves files beside their targets until
// commitHeldOutputs() moves them, or discardOutputs() removes them.
void holdOutputs(bool hold);

// Where the contents last written to `path` in this run can be read now: its
// held file while outputs are held, else `path` itself. For commands that read
// back what they wrote.
std::string writtenPath(const std::string& path);

// Moves every held file over its target, in the order they were committed.
// False when one cannot be moved; `failed` then names its target, and the
// files not yet moved are removed.
bool commitHeldOutputs(std::string* failed = nullptr);

// Removes every temporary file, open or held; no target changes. Runs at
// exit, so a run that ends any other way than through a commit leaves none.
void discardOutputs();

}  // namespace Tessary

#endif

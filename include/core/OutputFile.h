#ifndef GYRANT_CORE_OUTPUTFILE_H
#define GYRANT_CORE_OUTPUTFILE_H

// Output files written whole or not at all. Data goes to a temporary file in
// the target's own folder; the target is replaced only once every byte has
// been written, flushed and synced, so a failure at any point leaves a file
// that existed before untouched and no partial file behind. Where the file
// system allows it the temporary file has no name (O_TMPFILE) until it is
// linked into place, so that a run killed outright leaves nothing behind;
// elsewhere it is a hidden file beside the target (".name.XXXXXX", the name
// cut to 200 bytes) renamed over it. A file with no name cannot be linked
// over an existing one: one that replaces a file gets the hidden name for
// the moment between the link and the rename (the catchable signals blocked),
// and a run killed outright (SIGKILL, a crash) in that moment leaves it,
// whole, beside the old target. So does a run killed outright while a
// hidden file waits for its commit: where O_TMPFILE is not had, and for the
// held files past those kept open (256, or a quarter of the open-file limit).
//
// While outputs are held (the programs hold them for the length of one
// command), a committed file waits unlinked (or under its hidden name) until
// commitHeldOutputs(): a command that fails after writing some of its
// outputs then changes none of them.
//
// Targets that are not regular files (/dev/null, a pipe) are written in
// place. A regular file is only ever replaced, never rewritten in place: in
// a folder where no new file may be made, or in a sticky folder where the
// file belongs to another user, it is refused (outputProblem()). The
// replacement keeps the replaced file's mode, and its owner and group where
// the process may give them. A link to an existing file stays and the file
// it names is replaced; a link to a file yet to be made gets that file, made
// as any new one is (it appears only at the commit). A file with several
// names gets a new file under the one written.
//
// A run ended by a signal whose default action ends the process (SIGHUP,
// SIGINT, SIGTERM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGABRT, ...)
// removes its named temporary files before it ends by that signal: while one
// exists, those signals that still have their default action get a handler
// that does so. Setting GYRANT_HIDDEN_TEMPORARIES in the environment gives
// every temporary file a hidden name, as where files with no name cannot be
// made. The stand-alone programs compile this file in: it uses the standard
// and POSIX (and Linux) libraries only.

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
  // set, when outputProblem(path) names a problem or the temporary file
  // cannot be made.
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
  bool start(const std::string& path, const char* mode);
  bool finish();

  std::FILE* file_ = nullptr;
  std::string target_;       // the path as given
  std::string destination_;  // the file replaced: the target, links followed
  std::string temp_;         // the hidden name it is written under, if any
  bool unnamed_ = false;     // written to a file with no name yet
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

// The first call of a program, before anything is opened. Each of the
// descriptors 0-2 that is closed (as a batch system may start a run) gets
// /dev/null open the wrong way round (standard input for writing, standard
// output and error for reading): no output ever takes its number, and what
// is printed there fails as on a closed descriptor, which
// standardOutputWritten() reports. A write past the file-size limit fails
// with EFBIG ("File too large"), reported as any failed write, instead of
// ending the run with SIGXFSZ and no word.
void startRun();

// fopen and fclose for writers built on stdio streams: the stream belongs to
// an OutputFile kept here. closeOutput() commits it (false as commit() is);
// abandonOutput() drops it. A stream never closed is removed at exit.
std::FILE* openOutput(const std::string& path, const char* mode);
bool closeOutput(std::FILE* file);
void abandonOutput(std::FILE* file);

// While held, commit() leaves files beside their targets until
// commitHeldOutputs() moves them, or discardOutputs() removes them.
void holdOutputs(bool hold);

// Names that stand for a stream this run already has open: /dev/stdout,
// /dev/fd/1 and /proc/self/fd/1 (or a link to any of them) all name
// descriptor 1, whatever it leads to now (a terminal, a pipe, or a regular
// file the shell opened for `> out`). Such a name is no folder's file: an
// output there is written through the descriptor, never replaced by a new
// file, which would leave the shell's stream on the old one. The descriptor
// of this run that `path` names, through its links, or -1.
int descriptorNamed(const std::string& path);

// "standard input", "standard output", "standard error" or "the open
// descriptor N".
std::string descriptorText(int fd);

// Why `path` cannot be written as an output, found without creating
// anything: empty when it can, else the reason, naming the folder or file at
// fault: "the folder out does not exist", "out is not a folder", "the folder
// ro cannot be written", "out.m is a folder", "out.m cannot be written"; where
// the words alone do not say why, the system's reason follows ("out.m cannot
// be reached: File name too long").
// OutputFile::open refuses what this names (with the errno of the failing
// check), so a program can check its outputs before any work.
std::string outputProblem(const std::string& path);

// The last output of this run that could not be opened or committed (by
// OutputFile, OutputStream or the stdio pair) and the errno that said why;
// false when there is none since the last call. For a program's closing
// report, where the writer's own message gave no reason.
bool takeOutputFailure(std::string& path, int& error);

// Sends standard output (file descriptor 1 and stdout) into a new output at
// `path` until the outputs are finished: commitHeldOutputs() commits it with
// the others and gives the program its standard output back; discardOutputs()
// drops it and copies what was printed meanwhile to the real standard
// output, so that a failed run's messages are not lost. False, with errno
// set, when the output cannot be opened.
bool redirectStandardOutput(const std::string& path);

// Flushes standard output and tells whether everything printed on it has
// been written: false, with errno set, when some of it was lost (a full
// disk, a closed descriptor). While standard output is redirected into an
// output, that output's own commit checks it, and this is true unless what
// was printed before the redirection was lost.
bool standardOutputWritten();

// Where the contents last written to `path` in this run can be read now: its
// held file while outputs are held, else `path` itself. For commands that read
// back what they wrote.
std::string writtenPath(const std::string& path);

// Moves every held file into its target's place, in the order they were
// committed (a redirected standard output last), holding a lock (flock) on
// each of their folders meanwhile: runs writing into one folder at once put
// their files in place one run at a time, so that a set of side files is
// always one run's. A folder that takes no lock (some network file systems)
// is written without one; the locks go with the moves or with the process. False, with errno set,
// when one cannot be moved; `failed` then names its target, and the files not yet moved are
// removed.
bool commitHeldOutputs(std::string* failed = nullptr);

// Removes every temporary file, open or held, and ends a redirection of
// standard output; no target changes. Runs at exit, so a run that ends any
// other way than through a commit leaves none.
void discardOutputs();

}  // namespace Tessary

#endif

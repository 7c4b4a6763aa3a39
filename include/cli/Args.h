#ifndef GYRANT_CLI_ARGS_H
#define GYRANT_CLI_ARGS_H

// Read access to the command line that never goes past its end: asking for
// an argument that is not there ends the run with status 1, after the
// command's usage text on standard output or, for a command without one, the
// line "usage: gyrant <word> <the names it reads>" on standard error. A number must be
// the whole argument (a decimal integer in the range of int, or a finite
// real); anything else ends the run with status 1 and a message naming the
// command, the argument's position after the command word and its text.
namespace gyrant {

struct CommandSpec;

class Args {
 public:
  Args(int argc, char** argv) : argc_(argc), argv_(argv) {}

  // The command whose usage text or usage line a missing argument prints.
  void setCommand(const CommandSpec& command) { command_ = &command; }

  int count() const { return argc_; }
  bool has(int i) const { return i >= 0 && i < argc_; }

  void require(int i) const;
  const char* str(int i) const;
  int integer(int i) const;
  double real(int i) const;

  char** argv() const { return argv_; }

 private:
  [[noreturn]] void missing() const;
  [[noreturn]] void notANumber(int i) const;

  int argc_;
  char** argv_;
  const CommandSpec* command_ = nullptr;
};

}  // namespace gyrant

#endif

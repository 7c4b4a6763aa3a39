#include "core/RunEnd.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Contract.h"
#include "core/FileMessages.h"
#include "core/OutputFile.h"

namespace Tessary {

void reportOutputFailure() {
  std::string path;
  int error = 0;
  if (!takeOutputFailure(path, error)) return;
  std::fflush(stdout);
  std::fprintf(stderr, "%scan't write %s: %s\n", inputRefusalLead(), path.c_str(),
               std::strerror(error));
}

namespace {

// "can't write %s: <reason>\n" on standard error. The writer's own record of
// the failure is surer than `error` (errno), which later calls may change.
void sayCannotWrite(const std::string& path, int error) {
  std::string noted;
  int notedError = 0;
  takeOutputFailure(noted, notedError);
  const int reason = notedError != 0 && noted == path ? notedError : error != 0 ? error : EIO;
  std::fflush(stdout);
  std::fprintf(stderr, "%scan't write %s: %s\n", inputRefusalLead(), path.c_str(),
               std::strerror(reason));
}

}  // namespace

void outputFailed(const std::string& path) {
  sayCannotWrite(path, errno);
  endRun(1);
}

int finishOutputs(int status) {
  if (status != 0) {
    reportOutputFailure();
    discardOutputs();
    return status;
  }
  // A run whose printed result was lost has failed: its files stay as they were.
  status = finishStandardOutput(status);
  if (status != 0) {
    discardOutputs();
    return status;
  }
  std::string failed;
  if (commitHeldOutputs(&failed)) return 0;
  sayCannotWrite(failed, errno);
  return 1;
}

int finishStandardOutput(int status) {
  static bool reported = false;
  if (standardOutputWritten()) return status;
  const int error = errno;
  if (!reported)
    std::fprintf(stderr, "%sstandard output cannot be written: %s\n", inputRefusalLead(),
                 std::strerror(error));
  reported = true;
  return status == 0 ? 1 : status;
}

namespace {
RunEndHook runEndHook = nullptr;
}  // namespace

void setRunEndHook(RunEndHook hook) { runEndHook = hook; }

void endRun(int status) {
  status = finishStandardOutput(finishOutputs(status));
  std::fflush(stderr);
  if (runEndHook) runEndHook(status);
  std::exit(status);
}

void failRun(int status, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fflush(stdout);
  std::vfprintf(stderr, format, args);
  va_end(args);
  endRun(status);
}

namespace {

// The run's name, then the message.
void printInputProblem(const char* format, std::va_list args) {
  std::fflush(stdout);
  std::fputs(inputRefusalLead(), stderr);
  std::vfprintf(stderr, format, args);
}

}  // namespace

void tellInputProblem(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  printInputProblem(format, args);
  va_end(args);
}

void refuseInput(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  printInputProblem(format, args);
  va_end(args);
  endRun(1);
}

void contractFailed(const char* condition, const char* file, int line, const char* function) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, condition);
  std::fflush(stderr);
  // abort() runs no exit handlers: the temporary outputs go here.
  discardOutputs();
  std::abort();
}

}  // namespace Tessary

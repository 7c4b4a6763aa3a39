#include "core/RunEnd.h"

#include <cstdarg>
#include <cstdlib>
#include <string>

#include "core/Contract.h"
#include "core/OutputFile.h"

namespace Tessary {

int finishOutputs(int status) {
  if (status != 0) {
    discardOutputs();
    return status;
  }
  std::string failed;
  if (commitHeldOutputs(&failed)) return 0;
  std::printf("can't write %s\n", failed.c_str());
  return 1;
}

namespace {
RunEndHook runEndHook = nullptr;
}  // namespace

void setRunEndHook(RunEndHook hook) { runEndHook = hook; }

void endRun(int status) {
  status = finishOutputs(status);
  std::fflush(stdout);
  std::fflush(stderr);
  if (runEndHook) runEndHook(status);
  std::exit(status);
}

void failRun(int status, std::FILE* stream, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
  endRun(status);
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

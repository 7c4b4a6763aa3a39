#include "core/RunEnd.h"

#include <cstdarg>
#include <cstdlib>

#include "core/Contract.h"

namespace Tessary {

namespace {
RunEndHook runEndHook = nullptr;
}  // namespace

void setRunEndHook(RunEndHook hook) { runEndHook = hook; }

void endRun(int status) {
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
  std::abort();
}

}  // namespace Tessary

#ifndef GYRANT_CORE_RUNEND_H
#define GYRANT_CORE_RUNEND_H

#include <cstdio>

// Routines whose documented behaviour is to end the run call these, so that
// every such exit flushes the output streams the same way and tests can
// observe it as a death test.
namespace Tessary {

// The end of a command's outputs: with status 0 the held outputs are moved
// into place ("can't write %s\n" and status 1 when one cannot be), with any
// other status they are all removed. Returns the status the run ends with.
int finishOutputs(int status);

// Finishes the outputs, flushes standard output and standard error, then
// exits with the resulting status.
[[noreturn]] void endRun(int status);

// Prints the printf-style message on `stream`, then ends the run with `status`.
[[noreturn]] void failRun(int status, std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// In-process drivers of the readers (the fuzz targets) learn of an end of the
// run through a hook instead of the process exiting: endRun calls it first.
// The hook must not return (it throws).
using RunEndHook = void (*)(int status);
void setRunEndHook(RunEndHook hook);

}  // namespace Tessary

#endif

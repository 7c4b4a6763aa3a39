#ifndef GYRANT_CORE_RUNEND_H
#define GYRANT_CORE_RUNEND_H

#include <cstdio>
#include <string>

// Routines whose documented behaviour is to end the run call these, so that
// every such exit flushes the output streams the same way and tests can
// observe it as a death test.
namespace Tessary {

// The end of a command's outputs: with status 0 the held outputs are moved
// into place ("can't write %s: <reason>\n" on standard error, led by the
// run's name as every failure is, and status 1 when one cannot be), with
// any other status, or when standard output lost
// what was printed, they are all removed. Returns the status the run ends
// with.
int finishOutputs(int status);

// When something printed on standard output was lost: "gyrant -printarea:
// standard output cannot be written: <reason>\n" on standard error (once,
// led by the run's name) and status 1 in place of 0. Else `status`.
int finishStandardOutput(int status);

// An output that could not be written: "can't write %s: <reason>\n" on
// standard error, the reason being errno's, then the end of the run with
// status 1.
[[noreturn]] void outputFailed(const std::string& path);

// When an output failed to open or commit and no message gave the reason
// yet: "can't write %s: <reason>\n" on standard error. finishOutputs does it
// for a failed run; a program's last resort (an exception) calls it too.
void reportOutputFailure();

// Finishes the outputs, checks standard output, flushes standard error, then
// exits with the resulting status.
[[noreturn]] void endRun(int status);

// Prints the printf-style message on standard error, then ends the run with
// `status`.
[[noreturn]] void failRun(int status, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A refusal, of an input file or of anything else that ends the run: the
// run's name (Tessary::inputRefusalLead, "gyrant -printvolume: "), then the
// printf-style message on standard error (standard output holds a run's
// results, and a refusal there would pass for one); the run ends with
// status 1. tellInputProblem prints the same line and goes on (a reader
// that reports and returns false). What was printed on standard output
// before goes out first, so that a terminal shows the two in order.
[[noreturn]] void refuseInput(const char* format, ...) __attribute__((format(printf, 1, 2)));
void tellInputProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));

// In-process drivers of the readers (the fuzz targets) learn of an end of the
// run through a hook instead of the process exiting: endRun calls it first.
// The hook must not return (it throws).
using RunEndHook = void (*)(int status);
void setRunEndHook(RunEndHook hook);

}  // namespace Tessary

#endif

#ifndef GYRANT_CORE_CONTRACT_H
#define GYRANT_CORE_CONTRACT_H

// Internal invariants that guard mesh integrity. Unlike assert() these stay
// active in Release builds: a violated contract prints where and what, then
// aborts, rather than letting a corrupt mesh reach an output file.

namespace Tessary {
[[noreturn]] void contractFailed(const char* condition, const char* file, int line,
                                 const char* function);
}

#define GYRANT_CHECK(condition)       \
  ((condition) ? static_cast<void>(0) \
               : ::Tessary::contractFailed(#condition, __FILE__, __LINE__, __func__))

#endif

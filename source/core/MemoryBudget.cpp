/*
 * Passes a shortfall message from memoryShortfall() to refuseInput(); an empty message means no
 * refusal.
 */
#include "core/MemoryBudget.h"

#include <cstdio>

#include "core/RunEnd.h"

namespace Tessary {

void requireMemory(double bytes, const std::string& what) {
  const std::string shortfall = memoryShortfall(bytes, what);
  if (!shortfall.empty()) refuseInput("%s\n", shortfall.c_str());
}

}  // namespace Tessary

#include "core/MemoryBudget.h"

#include <cstdio>

#include "core/RunEnd.h"

namespace Tessary {

void requireMemory(double bytes, const std::string& what) {
  const std::uint64_t physical = physicalMemory();
  if (physical == 0 || !(bytes > static_cast<double>(physical))) return;
  failRun(1, stdout, "%s would need about %s of memory; this machine has %s\n", what.c_str(),
          memoryText(bytes).c_str(), memoryText(static_cast<double>(physical)).c_str());
}

}  // namespace Tessary

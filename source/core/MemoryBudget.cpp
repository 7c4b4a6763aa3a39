#include "core/MemoryBudget.h"

#include <unistd.h>

#include <cstdio>

#include "core/RunEnd.h"

namespace Tessary {

std::uint64_t physicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

std::string memoryText(double bytes) {
  static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
  int unit = 0;
  while (bytes >= 1024.0 && unit < 5) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

void requireMemory(double bytes, const std::string& what) {
  const std::uint64_t physical = physicalMemory();
  if (physical == 0 || !(bytes > static_cast<double>(physical))) return;
  failRun(1, stdout, "%s would need about %s of memory; this machine has %s\n", what.c_str(),
          memoryText(bytes).c_str(), memoryText(static_cast<double>(physical)).c_str());
}

}  // namespace Tessary

/*
 * Ends the run with status 1 when runTimeShortfall returns a message, otherwise returns.
 */
#include "core/TimeBudget.h"

#include "core/RunEnd.h"

namespace Tessary {

void requireRunTime(double seconds, const std::string& what) {
  const std::string shortfall = runTimeShortfall(seconds, what);
  if (!shortfall.empty()) refuseInput("%s\n", shortfall.c_str());
}

}  // namespace Tessary

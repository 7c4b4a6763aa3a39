#ifndef GYRANT_CORE_TIMEBUDGET_H
#define GYRANT_CORE_TIMEBUDGET_H

// Counts that scale a run's time (iterations, smoothing passes, descent
// steps that all run whatever they reach) are checked against an estimate
// of what they cost before the work starts, as MemoryBudget.h checks the
// arguments that scale memory: a mistyped count (2147483647 steps) is
// refused at once rather than after days of work, while no run that ends
// within a day is. The estimate is the count times the elements each pass
// visits times the seconds an element takes: a third of the least
// measured on one core of the words' real runs (processor time, at two
// sizes each: bench/estimates.cpp prints every word's estimate beside its
// run), so that an estimate errs short, also on a machine up to twice as
// fast. A count that only limits a run that ends on its own (a tolerance
// reached, a fixed point found, a medial curve grown past its points) is
// not estimated.
//
//   Tessary::requireRunTime(steps * vertices * kScalarPassSecondsPerVertex,
//                           "steps " + std::to_string(steps));

#include <cstdio>
#include <string>

namespace Tessary {

// The longest run an estimate lets start: a day.
constexpr double kLongestRunSeconds = 86400.0;

// "5 hours", "3.5 days", "41 years"-style text of a duration.
inline std::string durationText(double seconds) {
  struct Unit {
    const char* name;
    double seconds;
  };
  static const Unit units[] = {{"minutes", 60.0},
                               {"hours", 3600.0},
                               {"days", 86400.0},
                               {"years", 31557600.0},
                               {"thousand years", 3.15576e10}};
  const Unit* unit = &units[0];
  for (const Unit& u : units)
    if (seconds >= 2.0 * u.seconds) unit = &u;
  char text[64];
  const double value = seconds / unit->seconds;
  std::snprintf(text, sizeof text, value < 10.0 ? "%.1f %s" : "%.0f %s", value, unit->name);
  return text;
}

// The rule of requireRunTime, in words: "%s would run for about %s; a run
// estimated past a day is refused" when `seconds` exceeds
// kLongestRunSeconds, else empty.
inline std::string runTimeShortfall(double seconds, const std::string& what) {
  if (seconds <= kLongestRunSeconds) return "";
  return what + " would run for about " + durationText(seconds) +
         " on this input; a run estimated past a day is refused";
}

// When `seconds` exceeds kLongestRunSeconds: "%s would run for about %s;
// a run estimated past a day is refused\n" on standard error and status 1.
// `what` names the argument ("steps 2147483647").
void requireRunTime(double seconds, const std::string& what);

}  // namespace Tessary

#endif

#ifndef GYRANT_REGISTRATION_DEMONSSTEPS_H
#define GYRANT_REGISTRATION_DEMONSSTEPS_H

// How the steps of a demons registration fared, and whether its warp is one
// to hand on. A step is judged by the energy measured after it: lowered when
// that is below the energy before it, refused when it rose or when the step
// left the field's valid range (a vector past the unit ball, a turn past
// pi/2) and was dropped. A step that changed nothing is neither: maps that
// already match need no step.
//
//   DemonsSteps steps = multiMapDemons(settings, input, warped, field);
//   const std::string why = demonsFailure(steps, warped);
//   if (!why.empty()) ... // no registration: end the run, write nothing

#include <string>

#include "mesh/Solid.h"

namespace Tessary {

struct DemonsSteps {
  int lowered = 0;
  int refused = 0;
  // A run whose first energy is at most this has maps that already match:
  // there is nothing to lower, and the rises its near-zero steps show are
  // rounding. Set by the registration (see matchedEnergy).
  double matched = 0.0;

  // Judges a step by the energies before and after it, relative to the
  // run's first energy.
  void judge(double before, double after, double start) {
    if (!(start > matched)) return;
    const double rel = (before - after) / start;
    if (rel > 0)
      ++lowered;
    else if (rel < 0)
      ++refused;
  }
  // Steps were tried and every one was refused: the result is the start.
  bool noneAccepted() const { return lowered == 0 && refused > 0; }

  // How the iteration ended: after `passes` force passes (one progress line
  // each) of the `planned` ones, for the reason `stop`. `before` and `after`
  // are the energies of the last two passes; `at` the id of the grid vertex
  // whose field vector left the unit ball.
  enum class Stop { Count, Tolerance, Rose, FieldLeftBall, QuarterTurn };
  Stop stop = Stop::Count;
  int passes = 0;
  int planned = 0;
  double before = 0.0, after = 0.0;
  int at = 0;
  // Records a stop on the relative decrease r = (before - after) / first:
  // a rise, or a fall of at most the tolerance.
  void stoppedOnDecrease(double r, double energyBefore, double energyAfter) {
    stop = r < 0 ? Stop::Rose : Stop::Tolerance;
    before = energyBefore;
    after = energyAfter;
  }
};

// Empty when the run did every iteration it was given; else one line (with
// its newline) telling after how many it stopped and why: the energy rose,
// fell by at most the tolerance (a share `toler` of the first energy), a
// field vector left the unit ball, or a step turned a point past 90 degrees.
std::string demonsEarlyStop(const DemonsSteps& steps, double toler);

// The energy at which a map pair of bandwidth bw (4 bw^2 + 2 values each,
// weighted by `weight`) counts as matched: a 1e-12 part of the pair's own
// energy, the sum over the grid of sin(theta) (T^2 + S^2), far below what
// single-precision maps can resolve.
double matchedEnergy(const float* target, const float* templ, int bw, double weight);

// Empty for a sound result; otherwise the message (one line) telling why
// there is no registration: no step accepted, or the warped sphere turns
// faces over. The warped sphere's points are first brought to the values
// its .m file holds, kept from turning faces where a written point near
// them allows (writeReadyMap without repair), and judged as written.
std::string demonsFailure(const DemonsSteps& steps, Solid& warped);

}  // namespace Tessary

#endif

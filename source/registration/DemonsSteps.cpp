/*
 * Supplies the numbers and messages that go with a spherical demons run. matchedEnergy() gives a
 * tiny energy scaled to the two maps; demonsFailure() and demonsEarlyStop() turn the counters and
 * stop reason kept in DemonsSteps into one line of text. Both return an empty string when there is
 * nothing to report.
 */
#include "registration/DemonsSteps.h"

#include <cmath>
#include <cstdio>

#include "spheremap/FoldRepair.h"

namespace Tessary {

// Sums the squares of both maps over the 4 * bw * bw grid samples, each weighted by sin(theta);
// with bw = 2 these are samples 0 to 15. Only the size of weight counts, not its sign, and two
// all-zero maps give 0.
double matchedEnergy(const float* target, const float* templ, int bw, double weight) {
  // The poles' sin(theta) is 0.
  double sum = 0.0;
  for (int i = 0; i < 4 * bw * bw; ++i) {
    const double t = target[i], s = templ[i];
    sum += std::sin(Solid::point_on_sphere(i, bw).theta()) * (t * t + s * s);
  }
  return 1e-12 * std::fabs(weight) * sum;
}

std::string demonsFailure(const DemonsSteps& steps, Solid& warped) {
  char line[200];
  // Tested first, so that a run without an accepted step is reported before its map is prepared
  // and judged.
  if (steps.noneAccepted()) {
    std::snprintf(line, sizeof line,
                  "spherical demons: no step was accepted (%i refused: the energy rose or the "
                  "field left its range); nothing written\n",
                  steps.refused);
    return line;
  }
  // Judged as its file will hold it: rounding to the written digits can
  // turn a sliver face that the unrounded warp turns out.
  const long turned = writeReadyMap(warped, false);
  if (turned > 0) {
    std::snprintf(line, sizeof line, "spherical demons: the warp turns %ld of %i faces over\n",
                  turned, warped.numFaces());
    return line;
  }
  return "";
}

std::string demonsEarlyStop(const DemonsSteps& steps, double toler) {
  char why[200];
  switch (steps.stop) {
    case DemonsSteps::Stop::Count: return "";
    case DemonsSteps::Stop::Rose:
      std::snprintf(why, sizeof why, "the energy rose from %g to %g", steps.before, steps.after);
      break;
    case DemonsSteps::Stop::Tolerance:
      std::snprintf(why, sizeof why,
                    "the energy fell from %g to %g, by at most the tolerance %g of the first",
                    steps.before, steps.after, toler);
      break;
    case DemonsSteps::Stop::FieldLeftBall:
      std::snprintf(why, sizeof why,
                    "the field vector of grid vertex %d grew longer than 1 (a turn past 90 "
                    "degrees)",
                    steps.at);
      break;
    case DemonsSteps::Stop::QuarterTurn:
      std::snprintf(why, sizeof why, "a step turned a grid point by 90 degrees or more");
      break;
  }
  char line[320];
  std::snprintf(line, sizeof line, "spherical demons stopped after %d of %d iterations: %s\n",
                steps.passes, steps.planned, why);
  return line;
}

}  // namespace Tessary

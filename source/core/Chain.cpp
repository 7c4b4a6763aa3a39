#include "core/Chain.h"

#include <cmath>

namespace Tessary {

Chain::~Chain() { delete[] m_codes; }

bool Chain::circle(int x, int y) const {
  const double pi = std::acos(-1.0);
  int px = m_startx;
  int py = m_starty;
  double vx = px - x;
  double vy = py - y;
  if (vx == 0.0 && vy == 0.0) return true;
  double winding = 0.0;
  // Code 0 is the tracer's start direction, not a step.
  for (int i = 1; i < m_length; ++i) {
    const unsigned code = m_codes[i];
    if (code >= 8) continue;
    px += chain_dx[code];
    py += chain_dy[code];
    const double wx = px - x;
    const double wy = py - y;
    if (wx == 0.0 && wy == 0.0) return true;
    // Signed angle swept from v to w.
    winding += std::atan2(vx * wy - vy * wx, vx * wx + vy * wy);
    vx = wx;
    vy = wy;
  }
  return std::fabs(winding) > pi;
}

}  // namespace Tessary

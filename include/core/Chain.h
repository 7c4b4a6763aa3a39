#ifndef GYRANT_CORE_CHAIN_H
#define GYRANT_CORE_CHAIN_H

namespace Tessary {

// Chain-code directions: 0 east, then counter-clockwise on the screen (rows
// grow downwards), 2 north, 4 west, 6 south; (d + 4) mod 8 is the opposite.
inline constexpr int chain_dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr int chain_dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// A traced curve or contour: the start pixel, the pixel where tracing
// stopped and the codes. m_codes[0] is the direction the tracer was started
// with, not a step; every later code is one step from the start pixel on.
class Chain {
 public:
  int m_startx = 0;
  int m_starty = 0;
  int m_endx = 0;
  int m_endy = 0;
  int m_length = 0;
  // Owned (array new).
  unsigned char* m_codes = nullptr;

  Chain() = default;
  virtual ~Chain();

  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  bool closed() const { return m_endx == m_startx && m_endy == m_starty; }
  // Whether (x, y) lies on the chain or is wound round by it, whichever the
  // chain's orientation.
  bool circle(int x, int y) const;
};

}  // namespace Tessary

#endif

// Binary-image operations of BitMap: thinning, spreading, inside/outside
// marking and chain-code tracing. They read and write the first byte of
// each pixel: 0 is a contour pixel, 255 background, 143 a marked pixel.
#include <cstddef>
#include <vector>

#include "core/BitMap.h"
#include "core/Chain.h"
#include "core/Contract.h"

namespace Tessary {

namespace {

constexpr unsigned char kMarked = 143;
constexpr unsigned char kWhite = 255;

Chain* makeChain(int startx, int starty, int endx, int endy,
                 const std::vector<unsigned char>& codes) {
  Chain* chain = new Chain;
  chain->m_startx = startx;
  chain->m_starty = starty;
  chain->m_endx = endx;
  chain->m_endy = endy;
  chain->m_length = static_cast<int>(codes.size());
  if (!codes.empty()) {
    chain->m_codes = new unsigned char[codes.size()];
    for (std::size_t i = 0; i < codes.size(); ++i) chain->m_codes[i] = codes[i];
  }
  return chain;
}

Chain* emptyChain(int x, int y) { return makeChain(x, y, x, y, {}); }

// A walk visits at most every (pixel, direction) state once before it
// repeats; more steps than that can only be a cycle that misses the start.
std::size_t stepLimit(int width, int height) {
  return 8 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 8;
}

}  // namespace

bool BitMap::classify(int x, int y, bool keepEnds) const {
  int nb[8];
  int b = 0;
  for (int k = 0; k < 8; ++k) {
    nb[k] = level(x + chain_dx[k], y + chain_dy[k]);
    if (nb[k] == 0) ++b;
  }
  int t = 0;
  for (int k = 0; k < 8; ++k)
    if (nb[(k + 7) % 8] == kWhite && nb[k] == 0) ++t;
  if (t <= 1 && b <= 5) return !(keepEnds && t == 1 && b == 1);
  if (t != 2) return false;
  const int e = nb[0], ne = nb[1], n = nb[2], nw = nb[3];
  const int w = nb[4], sw = nb[5], s = nb[6], se = nb[7];
  // A diagonal neighbour joined to the pixel only through its corner.
  if ((ne != kWhite && n == kWhite && e == kWhite) ||
      (nw != kWhite && w == kWhite && n == kWhite) ||
      (sw != kWhite && s == kWhite && w == kWhite) || (se != kWhite && e == kWhite && s == kWhite))
    return false;
  return (e == 0 && n == 0 && w == kWhite && s == kWhite) ||
         (n == 0 && w == 0 && s == kWhite && e == kWhite) ||
         (w == 0 && s == 0 && e == kWhite && n == kWhite) ||
         (s == 0 && e == 0 && n == kWhite && w == kWhite);
}

void BitMap::setFrame(unsigned char value) {
  for (int x = 0; x < m_width; ++x) {
    setLevel(x, 0, value);
    setLevel(x, m_height - 1, value);
  }
  for (int y = 0; y < m_height; ++y) {
    setLevel(0, y, value);
    setLevel(m_width - 1, y, value);
  }
}

void BitMap::corrosion(bool keepEnds) {
  if (!m_pixel || m_width < 1 || m_height < 1) return;
  setFrame(kWhite);
  for (bool removed = true; removed;) {
    removed = false;
    for (int x = 1; x < m_width - 1; ++x)
      for (int y = 1; y < m_height - 1; ++y)
        if (level(x, y) != kWhite && classify(x, y, keepEnds)) {
          setLevel(x, y, kWhite);
          removed = true;
        }
  }
  if (m_iscolor) {
    const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
    for (std::size_t i = 0; i < n; ++i) m_pixel[3 * i + 1] = m_pixel[3 * i + 2] = m_pixel[3 * i];
  }
}

void BitMap::elution(int passes) {
  if (!m_pixel || m_width < 1 || m_height < 1) return;
  const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
  std::vector<unsigned char> work;
  for (int pass = 0; pass < passes; ++pass) {
    work.assign(n, kWhite);
    for (int x = 1; x < m_width - 1; ++x)
      for (int y = 1; y < m_height - 1; ++y) {
        const int v = level(x, y);
        if (v >= 128) continue;
        for (int k = 0; k < 8; ++k)
          work[static_cast<std::size_t>(y + chain_dy[k]) * m_width + (x + chain_dx[k])] =
              static_cast<unsigned char>(v);
      }
    const std::size_t s = bytesPerPixel();
    for (std::size_t i = 0; i < n; ++i)
      if (work[i] != kWhite)
        for (std::size_t k = 0; k < s; ++k) m_pixel[i * s + k] = work[i];
  }
}

int BitMap::in_or_out(int x, int y) const {
  GYRANT_CHECK(level(x, y) != 0);
  int nb[8];
  for (int k = 0; k < 8; ++k) nb[k] = level(x + chain_dx[k], y + chain_dy[k]);
  int marked = 0;
  int zeros = 0;
  for (int k = 0; k < 8; ++k) {
    if (nb[k] != 0) {
      if (nb[k] == kMarked) ++marked;
      continue;
    }
    ++zeros;
    if (nb[(k + 1) % 8] == 0) continue;
    // Marked pixels between this contour neighbour and the next one.
    int between = 0;
    for (int j = 1; j < 8 && nb[(k + j) % 8] != 0; ++j)
      if (nb[(k + j) % 8] == kMarked) ++between;
    if (between > 1) return kMarked;
  }
  return (marked == 0 || zeros > 1) ? kWhite : kMarked;
}

void BitMap::markinsideoutside() {
  if (!m_pixel || m_width < 1 || m_height < 1) return;
  setFrame(kMarked);
  for (int x = 1; x < m_width - 1; ++x)
    for (int y = 1; y < m_height - 1; ++y)
      if (level(x, y) != 0 && in_or_out(x, y) == kMarked) setLevel(x, y, kMarked);
  for (int x = m_width - 2; x >= 1; --x)
    for (int y = m_height - 2; y >= 1; --y) {
      const int v = level(x, y);
      if (v != 0 && v != kMarked && in_or_out(x, y) == kMarked) setLevel(x, y, kMarked);
    }
}

void BitMap::markchain(Chain* chain) {
  if (!chain || chain->m_length < 2) return;
  int x = chain->m_startx;
  int y = chain->m_starty;
  setLevel(x, y, kMarked);
  for (int i = 1; i < chain->m_length - 1; ++i) {
    const unsigned code = chain->m_codes[i];
    if (code >= 8) break;
    x += chain_dx[code];
    y += chain_dy[code];
    setLevel(x, y, kMarked);
  }
}

namespace {

// From the pixel reached by `last`, turns round from the way back to the
// first white neighbour, then on to the first neighbour that is not white.
// Returns that direction and sets `r` to the turns from the way back; -1
// when the pixel has no white or no other neighbour.
template <typename Level>
int nextDirection(const Level& level, int x, int y, int last, int& r) {
  const int back = (last + 4) % 8;
  int i = 0;
  while (i < 8 && level(x + chain_dx[(back + i) % 8], y + chain_dy[(back + i) % 8]) != kWhite) ++i;
  if (i == 8) return -1;
  for (int j = i + 1; j < i + 8; ++j) {
    const int d = (back + j) % 8;
    if (level(x + chain_dx[d], y + chain_dy[d]) != kWhite) {
      r = j % 8;
      return d;
    }
  }
  return -1;
}

}  // namespace

Chain* BitMap::trace(int x, int y, unsigned char dir) {
  if (!inside(x, y)) return emptyChain(x, y);
  // Degree: the number of non-white neighbours of an interior non-white pixel.
  std::vector<unsigned char> degreeMap(static_cast<std::size_t>(m_width) * m_height, 0);
  for (int py = 1; py < m_height - 1; ++py)
    for (int px = 1; px < m_width - 1; ++px) {
      if (level(px, py) == kWhite) continue;
      int g = 0;
      for (int k = 0; k < 8; ++k)
        if (level(px + chain_dx[k], py + chain_dy[k]) != kWhite) ++g;
      degreeMap[static_cast<std::size_t>(py) * m_width + px] = static_cast<unsigned char>(g);
    }
  auto degree = [&](int px, int py) -> int {
    if (!inside(px, py)) return 0;
    return degreeMap[static_cast<std::size_t>(py) * m_width + px];
  };
  auto levelAt = [this](int px, int py) { return level(px, py); };

  std::vector<unsigned char> codes{dir};
  int cx = x;
  int cy = y;
  int last = dir;
  const std::size_t limit = stepLimit(m_width, m_height);
  // Only pixels of degree 2 continue a curve; ends (1), branch points (3, 4)
  // and anything else stop it, and so does coming back round a loop.
  while (degree(cx, cy) == 2 && codes.size() <= limit) {
    int r = 0;
    int n = nextDirection(levelAt, cx, cy, last, r);
    if (n < 0) break;
    if (r != 7 && (n & 1)) {
      const int m = (n + 1) % 8;
      const int g = degree(cx + chain_dx[m], cy + chain_dy[m]);
      if (g == 1 || g == 3 || g == 4) n = m;
    }
    codes.push_back(static_cast<unsigned char>(n));
    cx += chain_dx[n];
    cy += chain_dy[n];
    last = n;
    if (cx == x && cy == y) break;
  }
  return makeChain(x, y, cx, cy, codes);
}

Chain* BitMap::closetrace(int x, int y, unsigned char dir) {
  auto levelAt = [this](int px, int py) { return level(px, py); };
  if (!inside(x, y) || level(x, y) == kWhite || level(x, y) == kMarked) return emptyChain(x, y);
  std::vector<unsigned char> codes{dir};
  int cx = x;
  int cy = y;
  int last = dir;
  const std::size_t limit = stepLimit(m_width, m_height);
  do {
    int r = 0;
    int n = nextDirection(levelAt, cx, cy, last, r);
    if (n < 0) {
      if (codes.size() == 1) return emptyChain(x, y);
      break;
    }
    if (r != 7 && (n & 1)) {
      const int m = (n + 1) % 8;
      if (level(cx + chain_dx[m], cy + chain_dy[m]) != kWhite) n = m;
    }
    codes.push_back(static_cast<unsigned char>(n));
    cx += chain_dx[n];
    cy += chain_dy[n];
    last = n;
    // A marked pixel belongs to another contour: the trace ends there.
  } while (!(cx == x && cy == y) && level(cx, cy) != kMarked && codes.size() <= limit);
  return makeChain(x, y, cx, cy, codes);
}

Chain* BitMap::closetrace() {
  for (int x = 0; x < m_width; ++x)
    for (int y = 0; y < m_height; ++y) {
      if (!inside(x, y) || level(x, y) != 0) continue;
      int dir = 0;
      while (dir < 8 && level(x + chain_dx[dir], y + chain_dy[dir]) != 0) ++dir;
      return closetrace(x, y, static_cast<unsigned char>(dir));
    }
  return emptyChain(-1, -1);
}

}  // namespace Tessary

/*
 * Runs the thinning, growing, marking and tracing of BitMap, and the enclosure test of Chain, on 9
 * x 9 images small enough to check by hand. The tests draw dark pixels from a predicate, call the
 * operation and compare the pixels or the chain's codes with a written-out answer. In a chain the
 * first code is the start direction and the later ones are steps: 0 goes right, 2 up, 4 left and 6
 * down, with y growing downwards and odd codes diagonal. The caller owns the chains that the
 * traces return.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "core/BitMap.h"
#include "core/Chain.h"

namespace contourTest {

namespace {

using Tessary::BitMap;
using Tessary::Chain;

// A 9 x 9 image, white except where `dark(x, y)` holds (value 0).
std::unique_ptr<BitMap> image9(const std::function<bool(int, int)>& dark, bool color = false) {
  auto image = std::make_unique<BitMap>(9, 9, color);
  image->initialize(color);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      for (int c = 0; c < (color ? 3 : 1); ++c) image->set_pixel(x, y, c, dark(x, y) ? 0 : 255);
  return image;
}

// The outline, one pixel thick, of the square from 2 to 6 on both axes: 16 pixels, enclosing 9.
bool squareContour(int x, int y) {
  const bool onX = x >= 2 && x <= 6, onY = y >= 2 && y <= 6;
  return onX && onY && (x == 2 || x == 6 || y == 2 || y == 6);
}

// Pixel values, top row first, first byte of each pixel.
std::vector<int> values(const BitMap& image) {
  std::vector<int> v;
  for (int y = 0; y < image.m_height; ++y)
    for (int x = 0; x < image.m_width; ++x) v.push_back(image.get_pixel(x, y, 0));
  return v;
}

// The start direction comes at index 0 when the chain is not empty.
std::vector<int> codes(const Chain& chain) {
  return std::vector<int>(chain.m_codes, chain.m_codes + chain.m_length);
}

// Expands {code, times} pairs in order: {{0, 1}, {6, 4}} gives 0, 6, 6, 6, 6.
std::vector<int> repeated(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> v;
  for (auto [code, times] : runs) v.insert(v.end(), times, code);
  return v;
}

// Builds a chain without tracing. The end is set to the start whatever the codes say, so it agrees
// with them only if their steps lead back to (x, y). The codes must already begin with the start
// direction.
std::unique_ptr<Chain> handChain(int x, int y, const std::vector<int>& c) {
  auto chain = std::make_unique<Chain>();
  chain->m_startx = chain->m_endx = x;
  chain->m_starty = chain->m_endy = y;
  chain->m_length = static_cast<int>(c.size());
  chain->m_codes = new unsigned char[c.size()];
  for (std::size_t i = 0; i < c.size(); ++i) chain->m_codes[i] = static_cast<unsigned char>(c[i]);
  return chain;
}

TEST(Contour, ThinningKeepsCurveEndsOnlyWhenAsked) {
  auto filled = [](int x, int y) { return x >= 2 && x <= 6 && y >= 2 && y <= 6; };
  auto line = [](int x, int y) { return y == 4 && x >= 2 && x <= 6; };

  // With true the 5 x 5 square wears down to its right-hand column, five pixels; with false
  // nothing dark remains.
  auto square = image9(filled);
  square->corrosion(true);
  EXPECT_EQ(values(*square),
            values(*image9([](int x, int y) { return x == 6 && y >= 2 && y <= 6; })));
  square = image9(filled);
  square->corrosion(false);
  EXPECT_EQ(values(*square), values(*image9([](int, int) { return false; })));

  auto thin = image9(line);
  thin->corrosion(true);
  EXPECT_EQ(values(*thin), values(*image9(line)));
  // The call before left the line as it was, so this one starts from all five pixels and, free to
  // remove the ends, wears the whole line away.
  thin->corrosion(false);
  EXPECT_EQ(values(*thin), values(*image9([](int, int) { return false; })));

  // Colour images end with the first byte copied into the other two.
  auto colour = image9(filled, true);
  // Makes the bytes of a white pixel differ beforehand: all three must read 255 afterwards, which
  // fails if the second byte is left alone.
  colour->set_pixel(0, 0, 1, 7);
  colour->corrosion(true);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const int expected = (x == 6 && y >= 2 && y <= 6) ? 0 : 255;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(colour->get_pixel(x, y, c), expected);
    }
}

TEST(Contour, ClassifyOnSmallPatterns) {
  auto isolated = image9([](int x, int y) { return x == 4 && y == 4; });
  EXPECT_TRUE(isolated->classify(4, 4, false));
  auto end = image9([](int x, int y) { return y == 4 && (x == 4 || x == 5); });
  // (4, 4) has a single dark neighbour, (5, 4), which makes it a curve end: removable with false,
  // kept with true.
  EXPECT_TRUE(end->classify(4, 4, false));
  EXPECT_FALSE(end->classify(4, 4, true));
  // The middle of a line joins two parts: never removable.
  auto middle = image9([](int x, int y) { return y == 4 && x >= 3 && x <= 5; });
  EXPECT_FALSE(middle->classify(4, 4, false));
  // An L corner with its inner diagonal white: removable.
  auto corner = image9(
      [](int x, int y) { return (x == 4 && y == 3) || (x == 5 && y == 4) || (x == 4 && y == 4); });
  // The dark neighbours (4, 3) and (5, 4) touch diagonally, so they stay connected once (4, 4) is
  // gone.
  EXPECT_TRUE(corner->classify(4, 4, false));
}

TEST(Contour, ElutionSpreadsOneRingPerPass) {
  auto dot = [](int x, int y) { return x == 4 && y == 4; };
  auto image = image9(dot);
  // No passes, no change, so the next call still starts from the single dot.
  image->elution(0);
  EXPECT_EQ(values(*image), values(*image9(dot)));
  image->elution(1);
  EXPECT_EQ(values(*image),
            values(*image9([](int x, int y) { return x >= 3 && x <= 5 && y >= 3 && y <= 5; })));
  image = image9(dot, true);
  // A ring includes the diagonal neighbours: two passes take the dot at 4 to the full square from
  // 2 to 6, 25 pixels.
  image->elution(2);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const int expected = (x >= 2 && x <= 6 && y >= 2 && y <= 6) ? 0 : 255;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(image->get_pixel(x, y, c), expected);
    }
}

TEST(Contour, MarkOutsideOfASquareContour) {
  auto image = image9(squareContour);
  // Outside pixels become 143, while the contour stays 0 and the enclosed pixels stay 255.
  image->markinsideoutside();
  int outside = 0, inside = 0, contour = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const int v = image->get_pixel(x, y, 0);
      if (squareContour(x, y)) {
        EXPECT_EQ(v, 0);
        ++contour;
      } else if (x > 2 && x < 6 && y > 2 && y < 6) {
        EXPECT_EQ(v, 255) << x << "," << y;
        ++inside;
      } else {
        EXPECT_EQ(v, 143) << x << "," << y;
        ++outside;
      }
    }
  // Of the 81 pixels the square covers 25, 16 on its contour and 9 within, which leaves 56.
  EXPECT_EQ(outside, 56);
  EXPECT_EQ(inside, 9);
  EXPECT_EQ(contour, 16);
}

TEST(Contour, ClosedTraceOfASquare) {
  auto image = image9(squareContour);
  std::unique_ptr<Chain> chain(image->closetrace());
  EXPECT_EQ(chain->m_startx, 2);
  EXPECT_EQ(chain->m_starty, 2);
  EXPECT_TRUE(chain->closed());
  // The start direction, then 16 steps: down the left side, along the bottom, up the right side
  // and back along the top to (2, 2).
  EXPECT_EQ(codes(*chain), repeated({{0, 1}, {6, 4}, {0, 4}, {2, 4}, {4, 4}}));

  // Marking applies codes 1 .. length - 2: every contour pixel once.
  image->markchain(chain.get());
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(image->get_pixel(x, y, 0), squareContour(x, y) ? 143 : 255) << x << "," << y;
}

TEST(Contour, ClosedTraceGoesRoundBothSidesOfALine) {
  auto image = image9([](int x, int y) { return y == 4 && x >= 2 && x <= 6; });
  std::unique_ptr<Chain> chain(image->closetrace());
  EXPECT_TRUE(chain->closed());
  // The start direction 0, four steps right to the far end, then four steps left over the same
  // pixels.
  EXPECT_EQ(codes(*chain), repeated({{0, 5}, {4, 4}}));
}

TEST(Contour, ClosedTraceWithoutAContour) {
  struct Case {
    const char* name;
    std::function<bool(int, int)> dark;
    // The start expected in the empty chain: -1, -1 when there is no dark pixel, otherwise the
    // pixel itself.
    int x, y;
  };
  const Case cases[] = {
      {"blank image", [](int, int) { return false; }, -1, -1},
      {"isolated pixel", [](int x, int y) { return x == 4 && y == 4; }, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = image9(c.dark);
    std::unique_ptr<Chain> chain(image->closetrace());
    EXPECT_EQ(chain->m_length, 0);
    EXPECT_EQ(chain->m_startx, c.x);
    EXPECT_EQ(chain->m_starty, c.y);
  }
  auto image = image9(squareContour);
  // (4, 4) is white, within the ring, and (-3, 20) below lies outside the image. Neither start is
  // an error: both give an empty chain.
  std::unique_ptr<Chain> white(image->closetrace(4, 4, 0));
  EXPECT_EQ(white->m_length, 0);
  std::unique_ptr<Chain> outside(image->closetrace(-3, 20, 0));
  EXPECT_EQ(outside->m_length, 0);
}

TEST(Contour, TracesFromAPixelWithoutNeighbours) {
  // An isolated dark pixel: a contour trace finds no direction to go in and
  // gives an empty chain whatever the start direction; a curve trace makes
  // no step and keeps only its start direction.
  auto image = image9([](int x, int y) { return x == 4 && y == 4; });
  for (unsigned char dir = 0; dir < 8; ++dir) {
    std::unique_ptr<Chain> contour(image->closetrace(4, 4, dir));
    EXPECT_EQ(contour->m_length, 0) << int(dir);
    EXPECT_EQ(contour->m_startx, 4);
    EXPECT_EQ(contour->m_starty, 4);
    std::unique_ptr<Chain> curve(image->trace(4, 4, dir));
    // Length 1 here, against length 0 from the contour trace, so one test for "nothing traced"
    // does not fit both.
    EXPECT_EQ(codes(*curve), (std::vector<int>{dir})) << int(dir);
    EXPECT_EQ(curve->m_endx, 4);
    EXPECT_EQ(curve->m_endy, 4);
  }
}

TEST(Contour, CurveTrace) {
  auto line = image9([](int x, int y) { return y == 4 && x >= 2 && x <= 6; });
  std::unique_ptr<Chain> east(line->trace(4, 4, 0));
  // Two steps, from x = 4 to x = 6; the first 0 is the start direction.
  EXPECT_EQ(codes(*east), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(east->m_endx, 6);
  EXPECT_EQ(east->m_endy, 4);
  std::unique_ptr<Chain> west(line->trace(4, 4, 4));
  EXPECT_EQ(codes(*west), (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(west->m_endx, 2);
  EXPECT_EQ(west->m_endy, 4);

  // A branch point ends the trace: a T with its stem on column 4.
  auto tee = image9(
      [](int x, int y) { return (y == 2 && x >= 2 && x <= 6) || (x == 4 && y >= 2 && y <= 6); });
  std::unique_ptr<Chain> up(tee->trace(4, 5, 2));
  // Two steps, from (4, 5) to (4, 3). The trace ends there, one short of the bar, since (4, 3)
  // already touches (3, 2), (4, 2) and (5, 2) as well as the stem.
  EXPECT_EQ(codes(*up), (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(up->m_endy, 3);

  // A curve that closes on itself (a diamond, every pixel of degree 2)
  // stops where it started instead of going round for ever.
  auto loop = image9([](int x, int y) { return std::abs(x - 4) + std::abs(y - 4) == 2; });
  std::unique_ptr<Chain> round(loop->trace(4, 2, 7));
  // The steps visit (3, 3), (2, 4), (3, 5), (4, 6), (5, 5), (6, 4), (5, 3) and (4, 2). The first
  // step is 5 although the start direction is 7.
  EXPECT_EQ(codes(*round), (std::vector<int>{7, 5, 5, 7, 7, 1, 1, 3, 3}));
  EXPECT_TRUE(round->closed());

  // A pixel that is no curve gives no steps.
  std::unique_ptr<Chain> none(line->trace(0, 0, 0));
  EXPECT_EQ(none->m_length, 1);
  EXPECT_EQ(none->m_endx, 0);
}

TEST(Contour, WindingTestIsIndependentOfOrientation) {
  auto image = image9(squareContour);
  std::unique_ptr<Chain> traced(image->closetrace());  // down the left side first
  // The same square walked the other way: right, down, left, then up to (2, 2).
  auto clockwise = handChain(2, 2, repeated({{4, 1}, {0, 4}, {6, 4}, {4, 4}, {2, 4}}));
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {
      {4, 4, true},  {3, 3, true},  {5, 5, true},  // enclosed
      {2, 2, true},  {6, 4, true},                 // on the chain
      {0, 0, false}, {7, 4, false}, {4, 8, false}, {1, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(traced->circle(c.x, c.y), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(clockwise->circle(c.x, c.y), c.inside) << c.x << "," << c.y;
  }
  // The start direction is not a step, even when it is no direction at all.
  auto odd = handChain(2, 2, repeated({{8, 1}, {0, 4}, {6, 4}, {4, 4}, {2, 4}}));
  EXPECT_TRUE(odd->circle(4, 4));
}

// Since codes 1 to length - 2 are applied, a chain of one or two codes takes no step. The two
// differ in the start pixel: one code leaves it alone, two codes mark it.
TEST(Contour, ShortChainsMarkNothing) {
  auto image = image9(squareContour);
  const std::vector<int> before = values(*image);
  auto one = handChain(4, 4, {0});
  image->markchain(one.get());
  EXPECT_EQ(values(*image), before);
  auto two = handChain(4, 4, {0, 0});
  image->markchain(two.get());
  EXPECT_EQ(image->get_pixel(4, 4, 0), 143);
  // The second 0 would lead to this pixel, but the last code is not applied.
  EXPECT_EQ(image->get_pixel(5, 4, 0), 255);
}

// For an enclosed pixel of this unmarked image in_or_out gives 255; for a contour pixel, whose
// value is 0, it ends the process with the failed condition in its message.
TEST(ContourDeathTest, InOrOutOfAContourPixel) {
  auto image = image9(squareContour);
  EXPECT_EQ(image->in_or_out(4, 4), 255);
  EXPECT_DEATH(image->in_or_out(2, 2), "!= 0");
}

}  // namespace

}  // namespace contourTest

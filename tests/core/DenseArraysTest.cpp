/*
 * Pins down how the arrays store, resize and copy their values. The values lie in one block with
 * the last index fastest, and the lower bounds only shift the indices that reach them. Resizing
 * clears the values, while assignment copies them but not the spacing or maxValue, and takes over
 * the source's shape only when the number of values differs.
 */
#include <gtest/gtest.h>

#include "core/DenseArrays.h"

namespace denseArraysTest {

namespace {

using Tessary::DoubleArray1D;
using Tessary::DoubleArray3D;
using Tessary::floatArray2D;
using Tessary::floatArray3D;

// Each value is its storage offset plus one, so a misplaced element shows: in a 2 x 3 x 4 array
// the last one, at offset 23, holds 24.
void fillCounting(floatArray3D& a) {
  const long n = a.extent[0] * a.extent[1] * a.extent[2];
  for (long i = 0; i < n; ++i) a.data[i] = static_cast<float>(i + 1);
}

TEST(DenseArrays, SizingAndIndexRule) {
  floatArray3D a(2, 3, 4);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(a.lower[axis], 0);
    EXPECT_EQ(a.upper[axis], axis + 1);
    EXPECT_EQ(a.spacing[axis], 1.0);
  }
  for (long i = 0; i < 24; ++i) EXPECT_EQ(a.data[i], 0.0f);
  EXPECT_EQ(&a(1, 2, 3), a.data + 23);
  // The last index varies fastest.
  for (long i = 0; i < 2; ++i)
    for (long j = 0; j < 3; ++j)
      for (long k = 0; k < 4; ++k) EXPECT_EQ(&a(i, j, k), a.data + (i * 3 + j) * 4 + k);

  // Bounds shift the indices: element (lower0, lower1, lower2) is the first.
  a.lower[0] = 5;
  a.lower[1] = -1;
  a.lower[2] = 2;
  EXPECT_EQ(&a(5, -1, 2), a.data);
  // Less the lower bounds, (6, 1, 5) is (1, 2, 3), at offset (1 * 3 + 2) * 4 + 3 = 23.
  EXPECT_EQ(&a(6, 1, 5), a.data + 23);

  floatArray2D b(3, 5);
  EXPECT_EQ(&b(2, 4), b.data + 14);
  DoubleArray1D c(4);
  c.lower = 1;
  EXPECT_EQ(&c(4), c.data + 3);
}

TEST(DenseArrays, ResizeKeepsStorageOnlyForTheSameExtents) {
  floatArray3D a(2, 3, 4);
  fillCounting(a);
  a.spacing[1] = 0.5;
  a.maxValue = 9.0f;
  float* before = a.data;
  // Even when the storage is kept, the values are cleared; the spacing and maxValue survive.
  a.resize(2, 3, 4);
  EXPECT_EQ(a.data, before);
  for (long i = 0; i < 24; ++i) EXPECT_EQ(a.data[i], 0.0f);
  EXPECT_EQ(a.spacing[1], 0.5);
  EXPECT_EQ(a.maxValue, 9.0f);

  a.resize(1, 2, 5);
  EXPECT_EQ(a.extent[2], 5);
  EXPECT_EQ(a.upper[0], 0);
  for (long i = 0; i < 10; ++i) EXPECT_EQ(a.data[i], 0.0f);

  // One zero extent is enough to leave no storage, and the upper bound falls to -1, below the
  // lower one.
  a.resize(0, 3, 3);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.upper[0], -1);
  floatArray3D empty;
  empty.resize(0, 0, 0);
  EXPECT_EQ(empty.data, nullptr);

  DoubleArray3D d(1, 1, 2);
  d(0, 0, 1) = 3.0;
  d.resize(2, 2, 2);
  EXPECT_EQ(d(1, 1, 1), 0.0);
  EXPECT_EQ(d.upper[2], 1);
}

TEST(DenseArrays, AssignmentIntoAnEmptyArrayTakesShapeBoundsAndValues) {
  floatArray3D source(2, 2, 2);
  fillCounting(source);
  source.lower[0] = 3;
  source.upper[0] = 4;
  source.spacing[0] = 2.0;
  source.spacing[2] = 4.0;
  source.maxValue = 8.0f;
  floatArray3D target;
  target = source;
  EXPECT_NE(target.data, source.data);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(target.extent[axis], 2);
    EXPECT_EQ(target.lower[axis], source.lower[axis]);
    EXPECT_EQ(target.upper[axis], source.upper[axis]);
    EXPECT_EQ(target.spacing[axis], 1.0);
  }
  EXPECT_EQ(target.maxValue, 0.0f);
  // With lower[0] = 3, index 4 is the second plane: offset (1 * 2 + 1) * 2 + 1 = 7, value 8.
  EXPECT_EQ(target(4, 1, 1), 8.0f);

  // Copy construction behaves the same way.
  const floatArray3D copy(source);
  EXPECT_EQ(copy.lower[0], 3);
  EXPECT_EQ(copy.spacing[0], 1.0);
  EXPECT_EQ(copy(3, 0, 1), 2.0f);
}

TEST(DenseArrays, AssignmentIntoAFilledArray) {
  floatArray3D source(2, 3, 4);
  fillCounting(source);

  // Same number of values: the target keeps its shape, values in storage order.
  floatArray3D sameCount(4, 3, 2);
  sameCount.lower[1] = 7;
  float* storage = sameCount.data;
  // Both hold 24 values, so only the values move: 4 x 3 x 2 and the lower bound 7 stay.
  sameCount = source;
  EXPECT_EQ(sameCount.data, storage);
  EXPECT_EQ(sameCount.extent[0], 4);
  EXPECT_EQ(sameCount.lower[1], 7);
  for (long i = 0; i < 24; ++i) EXPECT_EQ(sameCount.data[i], static_cast<float>(i + 1));

  // Another number of values: the target is resized (smaller and larger).
  for (long e : {1L, 5L}) {
    // 1 and 125 values, on either side of the source's 24.
    floatArray3D other(e, e, e);
    other = source;
    EXPECT_EQ(other.extent[0], 2);
    EXPECT_EQ(other.extent[2], 4);
    EXPECT_EQ(other(1, 2, 3), 24.0f);
  }

  floatArray3D& self = source;
  // Source and target are one object here, and its values must survive.
  source = self;
  EXPECT_EQ(source(1, 2, 3), 24.0f);

  DoubleArray3D d(1, 2, 1);
  d(0, 1, 0) = 5.0;
  DoubleArray3D e;
  e = d;
  EXPECT_EQ(e(0, 1, 0), 5.0);
  DoubleArray1D f(3);
  f(2) = 1.5;
  DoubleArray1D g(f);
  EXPECT_EQ(g(2), 1.5);
  EXPECT_NE(g.data, f.data);
}

TEST(DenseArraysDeathTest, NegativeExtentIsRefused) {
  floatArray3D a;
  // The brackets are escaped because the expected message is a regular expression.
  EXPECT_DEATH(a.resize(2, -1, 2), "e\\[a\\] >= 0");
}

}  // namespace

}  // namespace denseArraysTest

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "core/ScratchArray.h"

namespace scratchArrayTest {

namespace {

using Tessary::ScratchArray;
namespace scratch = Tessary::scratch;

constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;

// Values survive every kind of growth: on the heap, from the heap into a
// mapping of its own, and remapping (past several MiB).
TEST(ScratchArrayTest, GrowthKeepsEveryValue) {
  for (size_t n : {size_t(0), size_t(1), size_t(17), size_t(100000), size_t(3000000)}) {
    ScratchArray<int64_t> a;
    for (size_t i = 0; i < n; ++i) a.push_back(static_cast<int64_t>(i) * 7 - 3);
    ASSERT_EQ(a.size(), n);
    EXPECT_EQ(a.empty(), n == 0);
    bool same = true;
    for (size_t i = 0; i < n; ++i) same = same && a[i] == static_cast<int64_t>(i) * 7 - 3;
    EXPECT_TRUE(same) << n;
    if (n) {
      EXPECT_EQ(a.back(), static_cast<int64_t>(n - 1) * 7 - 3);
    }
  }
}

TEST(ScratchArrayTest, ResizeFillsOnlyTheNewValues) {
  ScratchArray<int> a;
  a.resize(3, 5);
  a[1] = 9;
  a.resize(400000, -1);  // from the heap into a mapping
  ASSERT_EQ(a.size(), 400000u);
  EXPECT_EQ(a[0], 5);
  EXPECT_EQ(a[1], 9);
  EXPECT_EQ(a[2], 5);
  EXPECT_EQ(a[3], -1);
  EXPECT_EQ(a[399999], -1);
  a.resize(2, 0);  // shrinking keeps the front
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1], 9);
  a.reserve(1000);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], 5);
}

TEST(ScratchArrayTest, MovesReleaseAndReuse) {
  ScratchArray<char> a;
  a.resize(5u << 20, 'x');
  ScratchArray<char> b(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.size(), 5u << 20);
  EXPECT_EQ(b[12345], 'x');
  a = std::move(b);
  EXPECT_EQ(a.size(), 5u << 20);
  a.release();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.data(), nullptr);
  a.push_back('y');  // usable again after a release
  EXPECT_EQ(a[0], 'y');
  a.clear();
  EXPECT_TRUE(a.empty());
}

// Released huge pages go to takeHugeBlock only while something keeps them,
// in whole aligned blocks, and nothing is left once the keeping ends.
TEST(ScratchArrayTest, ReleasedPagesAreKeptOnlyWhileAsked) {
  while (scratch::takeHugeBlock()) {
  }
  {
    ScratchArray<char> a;
    a.resize(8u << 20, 'a');
  }
  EXPECT_EQ(scratch::takeHugeBlock(), nullptr);  // nobody keeps them

  scratch::KeepReleased keep;
  {
    ScratchArray<char> a;
    a.resize(8u << 20, 'a');
  }
  void* block = scratch::takeHugeBlock();
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(block, nullptr);  // everything is on the heap there
#else
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHuge, 0u);
  std::memset(block, 1, kHuge);  // writable, and now the caller's for good
#endif
  keep.end();
  keep.end();  // a second end changes nothing
  EXPECT_EQ(scratch::takeHugeBlock(), nullptr);
}

}  // namespace

}  // namespace scratchArrayTest

/*
 * Checks that a broken contract aborts the process with the condition's text, and that failRun
 * formats its message and exits with the status it is given.
 */
#include <gtest/gtest.h>

#include "core/Contract.h"
#include "core/RunEnd.h"

namespace contractTest {

namespace {

int checkedIndex(int i) {
  GYRANT_CHECK(0 <= i && i < 2);
  return i;
}

TEST(ContractDeathTest, ViolationAbortsWithConditionEvenInRelease) {
  EXPECT_EQ(checkedIndex(1), 1);
  EXPECT_DEATH(checkedIndex(2), "0 <= i && i < 2");
}

TEST(RunEndDeathTest, FailRunPrintsAndExitsWithStatus) {
  EXPECT_EXIT(Tessary::failRun(3, "can't open %s\n", "x.raw"), ::testing::ExitedWithCode(3),
              "can't open x.raw");
}

}  // namespace

}  // namespace contractTest

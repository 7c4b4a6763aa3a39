// The dispatch table as the groups declare it: words of several groups put
// back into chain order, and a slip in a position caught at once.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cli/GroupWords.h"

namespace commandTableTest {

namespace {

using gyrant::CommandGroup;
using gyrant::CommandSpec;
using gyrant::fmt;
using gyrant::GroupWords;

// The tests compare the addresses of these two bodies to see which handler an entry got; they
// never call them.
int bodyA(gyrant::CommandContext&) { return 0; }
int bodyB(gyrant::CommandContext&) { return 1; }

// The curve group declares positions 2 and 3 and the mesh group 1 and 4, and the curve group is
// passed first. Only sorting by position gives -a, -b, -b2, -c; joining the groups in the order
// passed would start with -b.
TEST(AssembleCommandTable, InterleavesTheGroupsByDispatchPosition) {
  GroupWords curves(CommandGroup::CurveFile);
  curves.checked(2, "-b", 4, {fmt("usage b\n")}, bodyA);
  // The chained calls apply to the word just declared: -b2 joins the family of -b and gains a
  // second check, so its thresholds are 5 and then 7.
  curves.checked(3, "-b2", 5, {fmt("usage b\n")}, bodyA).family("-b").thenChecked(7, {fmt("b2\n")});
  GroupWords mesh(CommandGroup::MeshEdit);
  mesh.unchecked(1, "-a", bodyB);
  mesh.checked(4, "-c", 8, {fmt("usage c")}, bodyB).oddCountOnly();

  const std::vector<CommandSpec> table = gyrant::assembleCommandTable({curves, mesh});
  // An assertion rather than an expectation, because the lines below index the table up to 3.
  ASSERT_EQ(table.size(), 4u);
  const char* words[] = {"-a", "-b", "-b2", "-c"};
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_STREQ(table[i].word, words[i]);

  EXPECT_EQ(table[0].group, CommandGroup::MeshEdit);
  EXPECT_STREQ(table[0].family, "-a");  // a word is its own family unless told
  EXPECT_TRUE(table[0].checks.empty());
  EXPECT_EQ(table[0].handler, &bodyB);
  EXPECT_EQ(table[0].usage(), nullptr);

  EXPECT_EQ(table[2].group, CommandGroup::CurveFile);
  EXPECT_STREQ(table[2].family, "-b");
  EXPECT_EQ(table[2].handler, &bodyA);
  ASSERT_EQ(table[2].checks.size(), 2u);
  EXPECT_EQ(table[2].checks[0].threshold, 5);
  EXPECT_EQ(table[2].checks[1].threshold, 7);
  // With two checks the usage is that of the last one. The addresses are compared, so usage() must
  // point into the entry itself and not to a copy.
  EXPECT_EQ(table[2].usage(), &table[2].checks[1].usage);

  ASSERT_EQ(table[3].checks.size(), 1u);
  EXPECT_TRUE(table[3].checks[0].oddCountOnly);
  // The flag set on -c must not spread to a word of another group.
  EXPECT_FALSE(table[1].checks[0].oddCountOnly);
}

TEST(AssembleCommandTable, RefusesAPositionDeclaredTwiceOrLeftEmpty) {
  struct Case {
    std::vector<int> positions;
    std::string message;
  };
  // Positions start at 1 and must run without a gap, so {2} is refused for the empty place 1 and
  // {1, 3} for place 2.
  const std::vector<Case> cases = {
      {{1, 2, 2, 3}, "command table: dispatch position 2 is declared twice"},
      {{1, 3}, "command table: no word at dispatch position 2"},
      {{2}, "command table: no word at dispatch position 1"},
      {{1, 2, -3}, "command table: -w3 has no body"},
  };
  for (const Case& c : cases) {
    GroupWords group(CommandGroup::Mask);
    // A negative position declares a word without a body at that place.
    for (int position : c.positions) {
      // So -3 declares "-w3" at position 3 with a null body, and the message names that word.
      if (position > 0)
        group.unchecked(position, "-w", bodyA);
      else
        group.unchecked(-position, "-w3", nullptr);
    }
    // A try block in place of EXPECT_THROW, since the text of the exception is compared too.
    // Returning normally counts as a failure.
    try {
      gyrant::assembleCommandTable({group});
      ADD_FAILURE() << c.message;
    } catch (const std::logic_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(GroupWords, ModifiersNeedAWordBeforeThem) {
  GroupWords group(CommandGroup::Mask);
  EXPECT_THROW(group.family("-x"), std::logic_error);
  EXPECT_THROW(group.reads("mesh"), std::logic_error);
  group.unchecked(1, "-x", bodyA);
  // The word exists by now but has no check, and oddCountOnly needs a check to mark.
  EXPECT_THROW(group.oddCountOnly(), std::logic_error);
}

TEST(GroupWords, AUsageLineGoesOnlyToAWordWithoutAUsageText) {
  GroupWords group(CommandGroup::Mask);
  group.unchecked(1, "-a", bodyA).reads("mesh (output_raw)");
  group.unchecked(2, "-a2", bodyA).family("-a").reads("mesh");
  group.checked(3, "-b", 3, {fmt("usage b\n")}, bodyA);
  // The word already has a usage text, so the line is refused; the empty reads of entry 2 below
  // shows that the refused call stored nothing.
  EXPECT_THROW(group.reads("mesh output_mesh"), std::logic_error);
  group.unchecked(4, "-c", bodyA);
  EXPECT_THROW(group.reads(""), std::logic_error);
  EXPECT_THROW(group.reads(nullptr), std::logic_error);

  // The group still assembles after the refused calls, with its four words intact.
  const std::vector<CommandSpec> table = gyrant::assembleCommandTable({group});
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0].reads, "mesh (output_raw)");
  EXPECT_EQ(table[1].reads, "mesh");
  EXPECT_STREQ(table[1].family, "-a");
  EXPECT_EQ(table[2].reads, "");
  EXPECT_EQ(table[3].reads, "");
}

}  // namespace

namespace {

// Every word declares what it reads, so that its numbers are checked before
// its body runs.
TEST(CommandTable, EveryWordDeclaresWhatItReads) {
  // Gathers the words instead of stopping at the first, so that one failing run lists all that
  // lack a declaration.
  std::vector<std::string> undeclared;
  for (const gyrant::CommandSpec& command : gyrant::commandTable()) {
    if (!command.signature.declared) undeclared.push_back(command.word);
  }
  EXPECT_EQ(undeclared, std::vector<std::string>{});
}

}  // namespace

}  // namespace commandTableTest

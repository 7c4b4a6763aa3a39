// The companion programs read only regular files: a device as input grew
// their memory without end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ToolRun.h"

namespace nonRegularInputTest {

namespace {

TEST(NonRegularInput, IsRefusedNamingTheFile) {
  toolrun::ScratchDir dir;
  toolrun::writeText(dir.file("one.raw"), std::string(8, '\0'));
  struct Case {
    std::string program;
    std::vector<std::string> args;
    const char* output;
  };
  const std::vector<Case> cases = {
      {VELLUM_BIN, {"/dev/zero", "out.byu"}, "out.byu"},
      {TABULO_BIN, {"-mean", "-float", "/dev/zero", "out.raw"}, "out.raw"},
      {TABULO_BIN, {"-mean", "-float", "one.raw", "/dev/zero", "out.raw"}, "out.raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const toolrun::Outcome o = toolrun::run(c.program, c.args, dir);
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_NE(o.err.find("/dev/zero: not a regular file"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file(c.output)));
  }
}

}  // namespace

}  // namespace nonRegularInputTest

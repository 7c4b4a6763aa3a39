#include "cli/Dispatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/CommandContext.h"
#include "cli/CommandTable.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "volume/Volume.h"

namespace gyrant {

void print_help(const char* program) {
  // Each line names the word's positional arguments as its declaration does
  // (the names of its usage line and of its argument messages), so that the
  // help cannot promise what the word does not take.
  struct HelpLine {
    const char* title;
    const char* word;
  };
  static const HelpLine kLines[] = {
      {"Spherical conformal mapping : ", "-conformal"},
      {"Anchor Location in Ventricular Surface: ", "-anchors"},
      {"Conjugate gradient spherical conformal mapping: ", "-cgconformal"},
      {"Mesh Simplification: ", "-simplify"},
      {"Mesh subdivision process: ", "-subdivision"},
      {"Spherical Conformal Coordinate: ", "-ctopos"},
  };
  for (const HelpLine& line : kLines) {
    Signature positional;
    positional.positional = findCommand(line.word)->signature.positional;
    std::fprintf(stderr, "%s%s %s %s\n", line.title, program, line.word,
                 usageNames(positional).c_str());
  }
  // The six lines are a sample: say where the rest are.
  std::fprintf(stderr, "%s knows %zu words; the README's \"Every word\" lists them all\n",
               program, commandTable().size());
}

const CommandSpec* findCommand(const char* word) {
  const std::vector<CommandSpec>& table = commandTable();
  auto match = std::find_if(table.begin(), table.end(), [word](const CommandSpec& command) {
    return std::strcmp(command.word, word) == 0;
  });
  return match == table.end() ? nullptr : &*match;
}

namespace {

bool countFails(const CountCheck& check, int argc) {
  return argc <= check.threshold || (check.oddCountOnly && argc % 2 == 0);
}

}  // namespace

int runCommand(const CommandSpec& command, CommandContext& context) {
  Args& args = context.args;
  args.setCommand(command);
  for (const CountCheck& check : command.checks) {
    if (countFails(check, args.count())) {
      const std::string text = formatUsage(check.usage, args.count(), args.argv());
      std::fwrite(text.data(), 1, text.size(), stdout);
      if (args.count() <= check.threshold) {
        const std::string lacking = missingArgumentLine(command, args.count(), args.argv());
        std::fputs(lacking.c_str(), stderr);
      }
      return 1;
    }
  }
  args.scan();
  // A command's outputs appear together when it succeeds, and none of them
  // when it fails.
  Tessary::holdOutputs(true);
  try {
    return Tessary::finishOutputs(command.handler(context));
  } catch (const Tessary::GridError& error) {
    // Raised deep in a computation that needed a voxel grid over a mesh; the
    // mesh is named by the file it was read from when it is a working mesh.
    std::fflush(stdout);
    const char* path = context.meshPath(error.mesh);
    if (path != nullptr)
      std::fprintf(stderr, "%s: mesh %s: %s\n", command.word, path, error.what());
    else
      std::fprintf(stderr, "%s: %s\n", command.word, error.what());
    return Tessary::finishOutputs(1);
  }
}

}  // namespace gyrant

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
  std::fprintf(stderr, "%s knows %zu words; the README's \"Every word\" lists them all\n", program,
               commandTable().size());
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

// What a line of arguments that fails a count check lacks, for standard
// error: the missing argument where the declaration names it, else the
// count; for the word alone, that it needs its arguments.
std::string countRefusal(const CommandSpec& command, const CountCheck& check, int argc,
                         char const* const* argv) {
  if (argc <= 2) return shortLineText(command.word, argc);
  if (argc <= check.threshold) {
    const std::string lacking = missingArgumentLine(command, argc, argv);
    if (!lacking.empty()) return lacking;
  }
  const int given = argc - 2;
  std::string line = std::string("gyrant ") + command.word + ": " + std::to_string(given) +
                     (given == 1 ? " argument" : " arguments") + " given, ";
  if (argc <= check.threshold)
    line += "at least " + std::to_string(check.threshold - 1) + " needed\n";
  else
    line += "an odd number needed\n";
  return line;
}

}  // namespace

int runCommand(const CommandSpec& command, CommandContext& context) {
  Args& args = context.args;
  args.setCommand(command);
  for (const CountCheck& check : command.checks) {
    if (countFails(check, args.count())) {
      const std::string text = formatUsage(check.usage, args.count(), args.argv());
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
      std::fputs(countRefusal(command, check, args.count(), args.argv()).c_str(), stderr);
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
    const char* path = context.meshPath(error.mesh);
    if (path != nullptr)
      Tessary::tellInputProblem("mesh %s: %s\n", path, error.what());
    else
      Tessary::tellInputProblem("%s\n", error.what());
    return Tessary::finishOutputs(1);
  }
}

}  // namespace gyrant

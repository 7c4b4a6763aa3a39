#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "cli/CommandContext.h"
#include "cli/CommandTable.h"
#include "cli/Dispatch.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "mesh/MeshExceptions.h"

int main(int argc, char** argv) {
  Tessary::startRun();
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "gyrant";
  // Failures inside a command are reported under the run's name, as every
  // refusal is ("gyrant -word: "); one before the word is known under the
  // program's.
  Tessary::setRunName("gyrant");
  try {
    gyrant::CommandContext context(argc, argv);
    if (argc < 2) {
      gyrant::print_help(program);
      return 0;
    }
    const gyrant::CommandSpec* command = gyrant::findCommand(argv[1]);
    if (command == nullptr) {
      // "--help" and the like land here: say where the words are.
      std::fprintf(stderr,
                   "%s: unknown command %s; run %s with no argument for its help; the README "
                   "lists every word\n",
                   program, argv[1], program);
      return 1;
    }
    // Every refusal of an input names the run it belongs to.
    Tessary::setRunName(std::string("gyrant ") + argv[1]);
    const int status = gyrant::runCommand(*command, context);
    // The run's meshes go with the process: taking a large mesh apart
    // element by element would cost a good part of reading it. A result
    // printed but lost makes the run fail.
    std::exit(Tessary::finishStandardOutput(status));
  } catch (const Tessary::FException& error) {
    if (error.file().empty())
      Tessary::tellInputProblem("%s\n", error.what());
    else
      Tessary::tellInputProblem("%s %s\n", error.what(), error.file().c_str());
  } catch (const std::bad_alloc&) {
    // The exception's own name says nothing a user can act on.
    const std::string& input = Tessary::lastInputFile();
    if (input.empty())
      Tessary::tellInputProblem("out of memory\n");
    else
      Tessary::tellInputProblem("out of memory (input file %s)\n", input.c_str());
  } catch (const std::exception& error) {
    Tessary::tellInputProblem("%s\n", error.what());
  } catch (...) {
    Tessary::tellInputProblem("unexpected error\n");
  }
  Tessary::reportOutputFailure();
  return 1;
}

#ifndef GYRANT_FUZZ_WORDSUPPORT_H
#define GYRANT_FUZZ_WORDSUPPORT_H

// Runs a gyrant command word in the fuzzing process, as main would, on files
// of the fuzz folder: for the readers that live in the command bodies (list
// files, sphere warps, curve functions). A refusal ends as in guarded(); any
// output the word held back is dropped so that no run leaves files behind.
// Words run in the fuzz folder, where the side files some of them write with
// fixed names ("mapped.txt") stay; fuzz/run gives libFuzzer an absolute
// artifact prefix, so a crash is still kept with the target's findings.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "cli/CommandContext.h"
#include "cli/Dispatch.h"
#include "core/RunEnd.h"

namespace fuzzsupport {

// `words` is the argument vector after the program name; outputs are named
// relative to the fuzz folder by the caller.
inline void runWord(std::vector<std::string> words) {
  words.insert(words.begin(), "gyrant");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  const gyrant::CommandSpec* command = gyrant::findCommand(argv[1]);
  if (command == nullptr) std::abort();
  const std::string here = std::filesystem::current_path().string();
  if (::chdir(folder().c_str()) != 0) std::abort();
  guarded([&] {
    gyrant::CommandContext context(static_cast<int>(words.size()), argv.data());
    gyrant::runCommand(*command, context);
  });
  Tessary::finishOutputs(1);
  if (::chdir(here.c_str()) != 0) std::abort();
}

// <folder>/<name>.
inline std::string inFolder(const std::string& name) { return folder() + "/" + name; }

}  // namespace fuzzsupport

#endif

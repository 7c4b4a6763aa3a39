#ifndef GYRANT_TESTS_CLI_ARGVFIXTURE_H
#define GYRANT_TESTS_CLI_ARGVFIXTURE_H

#include <string>
#include <vector>

// An argument vector for the in-process tests of the argument reader; it
// owns the strings behind it.
struct Argv {
  explicit Argv(std::vector<std::string> words) : storage(std::move(words)) {
    for (std::string& w : storage) pointers.push_back(w.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage.size()); }
  char** argv() { return pointers.data(); }

  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

#endif

#ifndef GYRANT_MESH_PARSER_H
#define GYRANT_MESH_PARSER_H

#include <string>
#include <vector>

namespace Tessary {

// One item of a trait string: the key and its value with the parentheses
// ("(1 2)"), or an empty value for a bare word.
struct Token {
  std::string key;
  std::string value;
};

// Splits a trait string into tokens in input order. Inputs of any length.
class Parser {
 public:
  explicit Parser(const std::string& s);

  std::vector<Token> tokens;

  // Character under the cursor, then advances (the NUL at the end stays put).
  char next_char();
  // Advances past blanks.
  void skip_blank();
  // True when the cursor is at the end of the input.
  bool end() const { return cursor_ >= input_.size(); }

 private:
  std::string input_;
  std::string::size_type cursor_ = 0;
};

}  // namespace Tessary

#endif

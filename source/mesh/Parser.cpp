/*
 * Splits a string into key and value tokens in one pass of a shared cursor: `id=(3) sharp` yields
 * id with the value (3), then sharp with an empty value.
 */
#include "mesh/Parser.h"

namespace Tessary {

Parser::Parser(const std::string& s) : input_(s) {
  while (!end()) {
    skip_blank();
    if (end()) break;

    Token token;
    char stop = '\0';
    while (!end()) {
      const char c = next_char();
      if (c == '=' || c == ' ') {
        stop = c;
        break;
      }
      token.key += c;
    }

    if (stop == ' ') {
      skip_blank();
    } else if (stop == '=') {
      if (end()) break;  // "key=" at the very end yields nothing
      // Whatever stands between "=" and "(" is dropped.
      while (!end() && input_[cursor_] != '(') ++cursor_;
      if (!end()) {
        std::string::size_type close = input_.find(')', cursor_);
        // The value keeps its parentheses, and one left unclosed runs to the end of the input.
        close = (close == std::string::npos) ? input_.size() : close + 1;
        token.value = input_.substr(cursor_, close - cursor_);
        cursor_ = close;
      }
    }
    tokens.push_back(std::move(token));
  }
}

char Parser::next_char() {
  if (end()) return '\0';
  return input_[cursor_++];
}

void Parser::skip_blank() {
  while (!end() && input_[cursor_] == ' ') ++cursor_;
}

}  // namespace Tessary

// Splits a resource script into tokens: words (keywords and numbers), quoted
// texts with their escapes resolved, braces and '|'.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trsm::rc {

// A problem in the script, reported as "file:line: message".
struct ScriptError {
  int line = 0;
  std::string message;
};

struct Token {
  enum class Kind { kWord, kText, kOpen, kClose, kBar };
  Kind kind = Kind::kWord;
  std::string text;  // a word as written, or a text's bytes after escapes
  int line = 0;
};

struct LexResult {
  std::vector<Token> tokens;
  std::optional<ScriptError> error;
};

// Comments run from '#' to the end of the line. Texts keep their bytes as
// written and know the escapes \n \t \\ \" and \xHH; a text may not span
// lines or hold a zero byte.
LexResult Tokenize(std::string_view script);

}  // namespace trsm::rc

// The tokenizer of resource scripts.
#include "script_lexer.h"

namespace trsm::rc {
namespace {

// Scans the script once from left to right, keeping a byte position and a line counter. It emits
// each brace, bar, quoted text or word together with the line it starts on. Blanks and '#'
// comments are skipped between tokens, and a word runs until a blank, a quote, a brace, a bar or
// '#'. The first malformed text records an error and stops the scan, keeping the tokens read so
// far.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// '#' ends a word, so "a#b" is the word "a" followed by a comment.
bool EndsWord(char c) { return IsSpace(c) || c == '"' || c == '{' || c == '}' || c == '|' || c == '#'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Lexer {
 public:
  explicit Lexer(std::string_view script) : script_(script) {}

  LexResult Run() {
    LexResult result;
    // Fail stores an error instead of throwing, so the loop checks for it after every token.
    while (!result.error && SkipBlanks()) {
      char c = script_[pos_];
      if (c == '{' || c == '}' || c == '|') {
        auto kind = c == '{' ? Token::Kind::kOpen : c == '}' ? Token::Kind::kClose : Token::Kind::kBar;
        result.tokens.push_back({kind, std::string(1, c), line_});
        ++pos_;
      } else if (c == '"') {
        ReadText(result);
      } else {
        size_t start = pos_;
        while (pos_ < script_.size() && !EndsWord(script_[pos_])) ++pos_;
        result.tokens.push_back({Token::Kind::kWord, std::string(script_.substr(start, pos_ - start)), line_});
      }
    }
    return result;
  }

 private:
  // Skips white space and comments; false at the end of the script.
  bool SkipBlanks() {
    while (pos_ < script_.size()) {
      char c = script_[pos_];
      // The newline is counted before the comment branch. A comment stops at its newline without
      // consuming it, so that newline is counted once, on the next pass.
      if (c == '\n') ++line_;
      if (c == '#') {
        while (pos_ < script_.size() && script_[pos_] != '\n') ++pos_;
      } else if (IsSpace(c)) {
        ++pos_;
      } else {
        return true;
      }
    }
    return false;
  }

  void ReadText(LexResult& result) {
    Token token{Token::Kind::kText, {}, line_};
    ++pos_;  // the opening quote
    while (true) {
      // line_ is not advanced here, so an unclosed text is reported on the line where it opened.
      if (pos_ >= script_.size() || script_[pos_] == '\n') return Fail(result, "text is not closed on its line");
      char c = script_[pos_++];
      if (c == '"') break;
      if (c == '\0') return Fail(result, "a text cannot hold a zero byte");
      if (c != '\\') {
        token.text += c;
        continue;
      }
      // Covers a backslash as the very last byte of the script.
      if (pos_ >= script_.size()) return Fail(result, "text is not closed on its line");
      char escape = script_[pos_++];
      switch (escape) {
        case 'n': token.text += '\n'; break;
        case 't': token.text += '\t'; break;
        case '\\': token.text += '\\'; break;
        case '"': token.text += '"'; break;
        case 'x': {
          int high = pos_ < script_.size() ? HexDigit(script_[pos_]) : -1;
          // Both digits are checked before either is consumed. For "\x4" the low digit is the
          // closing quote, which is not hexadecimal, so the escape is refused.
          int low = pos_ + 1 < script_.size() ? HexDigit(script_[pos_ + 1]) : -1;
          if (high < 0 || low < 0) return Fail(result, "\\x needs two hexadecimal digits");
          if (high == 0 && low == 0) return Fail(result, "a text cannot hold a zero byte");
          // For \x41 this gives 4*16+1 = 65.
          token.text += static_cast<char>(high * 16 + low);
          pos_ += 2;
          break;
        }
        default: return Fail(result, std::string("unknown escape \\") + escape);
      }
    }
    result.tokens.push_back(std::move(token));
  }

  void Fail(LexResult& result, std::string message) { result.error = ScriptError{line_, std::move(message)}; }

  std::string_view script_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

LexResult Tokenize(std::string_view script) { return Lexer(script).Run(); }

}  // namespace trsm::rc

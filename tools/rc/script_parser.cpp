// The grammar of resource scripts (see README.md), checked statement by
// statement; the first problem stops the parse with its line.
#include "script_parser.h"

#include <platform/resource_templates.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>

namespace trsm::rc {
namespace {

using platform::DialogControl;
using platform::DialogTemplate;
using platform::MenuItem;
using platform::MenuItemKind;
using platform::MenuTemplate;

// Checks the token sequence against the grammar by recursive descent. Run reads one top-level
// statement at a time, and each keyword dispatches to a routine that starts a resource with an id
// unique for its type, reads its fields and appends the finished resource to the result. Strings
// become their bytes, menus and dialogs are built as templates and encoded at once, and pictures
// only get their paths resolved against the script directory. Every helper returns false on a
// problem, and Fail keeps only the first error with its line, so callers simply stop and unwind.
constexpr WORD kCursorType = 12;
constexpr WORD kBitmapType = 2;
constexpr WORD kIconType = 14;
constexpr WORD kMenuType = 4;
constexpr WORD kDialogType = 5;
constexpr WORD kStringType = 6;

// An inclusive bound for a number, plus the phrase used in error messages about it.
struct Range {
  int64_t low;
  int64_t high;
  const char* what;
};

constexpr Range kResourceId{1, 0xFFFF, "a resource id"};
constexpr Range kCommandId{0, 0xFFFF, "a command id"};
constexpr Range kControlId{-1, 0xFFFF, "a control id"};
constexpr Range kCoordinate{-32768, 32767, "a coordinate"};
// Each part of a style is checked on its own, so every part joined with '|' fits in 32 bits.
constexpr Range kStyleBits{0, 0xFFFFFFFF, "a style"};
constexpr Range kPointSize{1, 0xFFFF, "a point size"};
constexpr Range kHotspot{0, 0xFFFF, "a hotspot coordinate"};

// Decimal or 0x-hexadecimal, with an optional minus sign; nullopt for anything else.
std::optional<int64_t> ReadNumber(const std::string& word) {
  bool negative = !word.empty() && word[0] == '-';
  std::string digits = word.substr(negative ? 1 : 0);
  int base = 10;
  // Only words longer than two characters count as hexadecimal. "0x" alone stays decimal and then
  // fails the digit check.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits = digits.substr(2);
  }
  // Sixteen decimal digits always fit in a long long. Sixteen hexadecimal digits may not, and the
  // ERANGE check below catches those.
  if (digits.empty() || digits.size() > 16) return std::nullopt;
  for (char c : digits)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
      return std::nullopt;
  errno = 0;
  long long value = std::strtoll(digits.c_str(), nullptr, base);
  if (errno == ERANGE) return std::nullopt;
  // The sign is applied after parsing, so "-0x10" reads 16 and gives -16; the caller's range check
  // applies to the signed value.
  return negative ? -value : value;
}

const char* TypeName(WORD type) {
  switch (type) {
    case kStringType: return "string";
    case kBitmapType: return "bitmap";
    case kIconType: return "icon";
    case kCursorType: return "cursor";
    case kMenuType: return "menu";
    case kDialogType: return "dialog";
  }
  return "resource";
}

class Parser {
 public:
  // last_line_ reads tokens_ in its initializer, which works only because tokens_ is declared
  // before it and is already filled.
  Parser(LexResult lexed, const std::string& script_dir)
      : tokens_(std::move(lexed.tokens)),
        last_line_(tokens_.empty() ? 1 : tokens_.back().line),
        script_dir_(script_dir) {}

  ParseResult Run() {
    while (!AtEnd() && Statement()) {
    }
    // The resources collected before the error stay in the result alongside it.
    if (error_) result_.error = error_;
    return std::move(result_);
  }

 private:
  // --- token access ---
  bool AtEnd() const { return pos_ >= tokens_.size(); }
  const Token* Peek() const { return AtEnd() ? nullptr : &tokens_[pos_]; }
  bool PeekWord(std::string_view word) const {
    const Token* token = Peek();
    return token && token->kind == Token::Kind::kWord && token->text == word;
  }
  // Past the end, errors point at the last token's line rather than beyond the script.
  int Line() const { return AtEnd() ? last_line_ : tokens_[pos_].line; }

  // Only the first error is kept. Later calls still return false, so an error recorded deep inside
  // keeps its own line while the callers unwind.
  bool Fail(int line, std::string message) {
    if (!error_) error_ = ScriptError{line, std::move(message)};
    return false;
  }

  bool Expect(Token::Kind kind, const char* what, Token& out) {
    if (AtEnd()) return Fail(last_line_, std::string("script ends where ") + what + " is expected");
    if (tokens_[pos_].kind != kind)
      return Fail(Line(), std::string("expected ") + what + ", found '" + tokens_[pos_].text + "'");
    out = tokens_[pos_++];
    return true;
  }

  bool Number(const Range& range, int64_t& value) {
    Token token;
    if (!Expect(Token::Kind::kWord, range.what, token)) return false;
    auto number = ReadNumber(token.text);
    if (!number) return Fail(token.line, "bad number '" + token.text + "' for " + range.what);
    // Example: 70000 as a command id fails with "70000 is out of range for a command id
    // (0..65535)".
    if (*number < range.low || *number > range.high)
      return Fail(token.line, token.text + " is out of range for " + range.what + " (" + std::to_string(range.low) +
                                  ".." + std::to_string(range.high) + ")");
    value = *number;
    return true;
  }

  template <class T>
  bool NumberAs(const Range& range, T& out) {
    int64_t value;
    if (!Number(range, value)) return false;
    // The range check runs first, so the cast is only applied to values inside the range.
    out = static_cast<T>(value);
    return true;
  }

  // Style bits: numbers joined by '|'.
  bool Style(DWORD& style) {
    int64_t value;
    if (!Number(kStyleBits, value)) return false;
    style = static_cast<DWORD>(value);
    // Example: "style 1 | 0x10" gives 0x11. A '|' with no number after it fails in Number.
    while (Peek() && Peek()->kind == Token::Kind::kBar) {
      ++pos_;
      if (!Number(kStyleBits, value)) return false;
      style |= static_cast<DWORD>(value);
    }
    return true;
  }

  bool Text(std::string& text) {
    Token token;
    if (!Expect(Token::Kind::kText, "a quoted text", token)) return false;
    text = std::move(token.text);
    return true;
  }

  bool Open(int& line) {
    Token token;
    if (!Expect(Token::Kind::kOpen, "'{'", token)) return false;
    line = token.line;
    return true;
  }

  // Consumes the '}' of a block opened at `open_line`; true when it was there.
  bool Closes(int open_line) {
    // Running out of tokens inside a block is reported at the '{' that opened the block, not at
    // the end of the script.
    if (AtEnd()) return Fail(open_line, "'{' opened here is never closed");
    // Any other token returns false without an error, so the caller's loop goes on to read another
    // item or field.
    if (tokens_[pos_].kind != Token::Kind::kClose) return false;
    ++pos_;
    return true;
  }

  bool Rect(SHORT& x, SHORT& y, SHORT& cx, SHORT& cy) {
    return NumberAs(kCoordinate, x) && NumberAs(kCoordinate, y) && NumberAs(kCoordinate, cx) &&
           NumberAs(kCoordinate, cy);
  }

  // --- statements ---
  bool Statement() {
    const Token& token = tokens_[pos_];
    if (token.kind == Token::Kind::kClose) return Fail(token.line, "'}' closes no block");
    if (token.kind != Token::Kind::kWord) return Fail(token.line, "expected a keyword, found '" + token.text + "'");
    // token refers into tokens_, which never changes size during parsing, so it stays valid after
    // pos_ moves on.
    ++pos_;
    if (token.text == "string") return StringStatement(token.line);
    if (token.text == "bitmap") return PictureStatement(kBitmapType, token.line);
    if (token.text == "icon") return PictureStatement(kIconType, token.line);
    if (token.text == "cursor") return PictureStatement(kCursorType, token.line);
    if (token.text == "menu") return MenuStatement(token.line);
    if (token.text == "dialog") return DialogStatement(token.line);
    return Fail(token.line, "unknown keyword '" + token.text + "'");
  }

  // Starts a resource, refusing an id its type already has.
  bool NewResource(WORD type, int line, ScriptResource& resource) {
    resource.type = type;
    resource.line = line;
    // The line is taken before the id is read, so a duplicate is reported where the second id
    // appears.
    int id_line = Line();
    if (!NumberAs(kResourceId, resource.id)) return false;
    // Ids are unique per type only: a string 1 and a bitmap 1 may both exist.
    auto [first, inserted] = defined_.try_emplace({type, resource.id}, id_line);
    if (!inserted)
      return Fail(id_line, std::string("duplicate ") + TypeName(type) + " id " + std::to_string(resource.id) +
                               " (first defined at line " + std::to_string(first->second) + ")");
    return true;
  }

  bool StringStatement(int line) {
    ScriptResource resource;
    std::string text;
    if (!NewResource(kStringType, line, resource) || !Text(text)) return false;
    // Adjacent texts join, so that long strings can be split over lines.
    while (Peek() && Peek()->kind == Token::Kind::kText) text += tokens_[pos_++].text;
    resource.data.assign(text.begin(), text.end());
    result_.resources.push_back(std::move(resource));
    return true;
  }

  bool PictureStatement(WORD type, int line) {
    ScriptResource resource;
    std::string file;
    if (!NewResource(type, line, resource) || !Text(file)) return false;
    // Checked before the join, since an empty name would otherwise resolve to the script directory
    // itself.
    if (file.empty()) return Fail(line, "no picture file named");
    // An absolute name replaces script_dir_ under the path join rules, so both relative and
    // absolute names work.
    resource.picture_path = (std::filesystem::path(script_dir_) / file).lexically_normal().string();
    // The hotspot is optional, and without it both coordinates stay 0. For bitmaps and icons a
    // following "hotspot" is left in place and read as the next statement's keyword, where it is
    // refused.
    if (type == kCursorType && PeekWord("hotspot")) {
      ++pos_;
      if (!NumberAs(kHotspot, resource.hotspot_x) || !NumberAs(kHotspot, resource.hotspot_y)) return false;
    }
    result_.resources.push_back(std::move(resource));
    return true;
  }

  // --- menus ---
  bool MenuStatement(int line) {
    ScriptResource resource;
    MenuTemplate menu;
    int open_line;
    // Menus start at depth 1, and each popup adds one level until kMaxMenuDepth is exceeded.
    if (!NewResource(kMenuType, line, resource) || !Open(open_line) || !MenuItems(menu.items, 1, open_line))
      return false;
    auto encoded = platform::EncodeMenuTemplate(menu);
    if (!encoded) return Fail(line, "menu " + std::to_string(resource.id) + " has a text longer than 65535 bytes");
    resource.data = std::move(*encoded);
    result_.resources.push_back(std::move(resource));
    return true;
  }

  void MenuStates(MenuItem& item) {
    while (true) {
      if (PeekWord("checked")) item.checked = true;
      else if (PeekWord("grayed")) item.grayed = true;
      else if (PeekWord("disabled")) item.disabled = true;
      else if (PeekWord("default")) item.is_default = true;
      else return;
      ++pos_;
    }
  }

  bool MenuItems(std::vector<MenuItem>& items, int depth, int open_line) {
    if (depth > platform::kMaxMenuDepth)
      return Fail(open_line, "popups nest deeper than " + std::to_string(platform::kMaxMenuDepth) + " levels");
    // Closes returns false both for a token other than '}' and after recording an unclosed block,
    // so error_ is what tells the two apart.
    while (!Closes(open_line)) {
      if (error_) return false;
      Token keyword;
      if (!Expect(Token::Kind::kWord, "item, popup, separator or '}'", keyword)) return false;
      MenuItem item;
      if (keyword.text == "item") {
        item.kind = MenuItemKind::kCommand;
        if (!NumberAs(kCommandId, item.id) || !Text(item.text)) return false;
        MenuStates(item);
      } else if (keyword.text == "separator") {
        item.kind = MenuItemKind::kSeparator;
      } else if (keyword.text == "popup") {
        item.kind = MenuItemKind::kPopup;
        int inner_line;
        if (!Text(item.text)) return false;
        MenuStates(item);
        if (!Open(inner_line) || !MenuItems(item.children, depth + 1, inner_line)) return false;
      } else {
        return Fail(keyword.line, "unknown keyword '" + keyword.text + "' in a menu");
      }
      // Checked before the push, so at most 65535 items are kept at one level.
      if (items.size() == 0xFFFF) return Fail(keyword.line, "more than 65535 items at one level");
      items.push_back(std::move(item));
    }
    return !error_;
  }

  // --- dialogs ---
  // Refuses a field given twice in one dialog or control.
  bool Once(std::map<std::string, int>& seen, const Token& field) {
    auto [first, inserted] = seen.try_emplace(field.text, field.line);
    if (inserted) return true;
    return Fail(field.line, field.text + " given twice (first at line " + std::to_string(first->second) + ")");
  }

  bool DialogStatement(int line) {
    ScriptResource resource;
    DialogTemplate dialog;
    int open_line;
    if (!NewResource(kDialogType, line, resource) || !Open(open_line)) return false;
    std::map<std::string, int> seen;
    while (!Closes(open_line)) {
      if (error_) return false;
      Token field;
      if (!Expect(Token::Kind::kWord, "a dialog field or '}'", field)) return false;
      // "control" may repeat, once per control in the dialog; every other field may appear only
      // once.
      if (field.text != "control" && !Once(seen, field)) return false;
      bool ok = true;
      if (field.text == "rect") ok = Rect(dialog.x, dialog.y, dialog.cx, dialog.cy);
      else if (field.text == "style") ok = Style(dialog.style);
      else if (field.text == "exstyle") ok = Style(dialog.ex_style);
      else if (field.text == "caption") ok = Text(dialog.caption);
      else if (field.text == "class") ok = Text(dialog.class_name);
      else if (field.text == "font") ok = Font(dialog, field.line);
      else if (field.text == "control") ok = Control(dialog, field.line);
      else return Fail(field.line, "unknown keyword '" + field.text + "' in a dialog");
      if (!ok) return false;
    }
    if (error_) return false;
    std::string name = "dialog " + std::to_string(resource.id);
    // Only rect is required. Style, caption, class and font keep whatever the template starts with
    // when they are not given.
    if (!seen.count("rect")) return Fail(line, name + " has no rect");
    auto encoded = platform::EncodeDialogTemplate(dialog);
    if (!encoded) return Fail(line, name + " has a text longer than 65535 bytes");
    resource.data = std::move(*encoded);
    result_.resources.push_back(std::move(resource));
    return true;
  }

  bool Font(DialogTemplate& dialog, int line) {
    if (!NumberAs(kPointSize, dialog.font_point_size) || !Text(dialog.font_face)) return false;
    // The empty face is refused only after both values are read, and it is reported at the font
    // keyword's line.
    return dialog.font_face.empty() ? Fail(line, "a font needs a face name") : true;
  }

  bool Control(DialogTemplate& dialog, int line) {
    DialogControl control;
    // A control is its id, class text and caption text in that order, then rect, style and exstyle
    // in any order.
    if (!NumberAs(kControlId, control.id) || !Text(control.class_name) || !Text(control.text)) return false;
    if (control.class_name.empty()) return Fail(line, "a control needs a class name");
    // Checked once the control's id and texts are read; the error uses the control keyword's line.
    if (dialog.controls.size() == 0xFFFF) return Fail(line, "more than 65535 controls");
    std::map<std::string, int> seen;
    // Any other word ends the control and is then read as the next dialog field.
    while (PeekWord("rect") || PeekWord("style") || PeekWord("exstyle")) {
      Token field = tokens_[pos_++];
      if (!Once(seen, field)) return false;
      bool ok = field.text == "rect"    ? Rect(control.x, control.y, control.cx, control.cy)
                : field.text == "style" ? Style(control.style)
                                        : Style(control.ex_style);
      if (!ok) return false;
    }
    if (!seen.count("rect")) return Fail(line, "control " + std::to_string(control.id) + " has no rect");
    dialog.controls.push_back(std::move(control));
    return true;
  }

  std::vector<Token> tokens_;
  int last_line_;  // of the last token: a statement cut short is reported there
  std::string script_dir_;
  size_t pos_ = 0;
  std::optional<ScriptError> error_;
  // Maps each (type, id) pair to the line of its id, for the duplicate message.
  std::map<std::pair<WORD, WORD>, int> defined_;
  ParseResult result_;
};

}  // namespace

ParseResult ParseScript(std::string_view script, const std::string& script_dir) {
  LexResult lexed = Tokenize(script);
  // A lexing error ends the parse with no resources.
  if (lexed.error) return ParseResult{{}, lexed.error};
  return Parser(std::move(lexed), script_dir).Run();
}

}  // namespace trsm::rc

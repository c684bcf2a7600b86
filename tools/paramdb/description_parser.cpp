// Reading the description language. Tokens are words, numbers (decimal or
// 0x hex, optionally negative), quoted strings, braces and brackets; '#'
// starts a comment. See README.md for the grammar by example.
#include "description.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace trsm::paramdb_tool {
namespace {

using namespace paramdb;

// line is the line on which the token starts; the end token carries the last line of the text.
struct Token {
  enum Kind { kWord, kString, kOpen, kClose, kOpenList, kCloseList, kEnd } kind;
  std::string text;
  int line;
};

// Splits the whole text into tokens when constructed, then hands them out through the cursor
// next_. The list always ends with one kEnd token, so Peek stays in range.
class Tokens {
 public:
  Tokens(const std::string& text, std::string source) : source_(std::move(source)) { Split(text); }

  const Token& Peek() const { return tokens_[next_]; }
  // The cursor never moves past the final kEnd token. Reading at the end keeps returning it, so an
  // unclosed brace ends in Fail, e.g. "expected a word, found 'end of file'".
  Token Take() { return tokens_[next_ < tokens_.size() - 1 ? next_++ : next_]; }
  bool AtEnd() const { return Peek().kind == Token::kEnd; }
  bool PeekWord(const char* word) const { return Peek().kind == Token::kWord && Peek().text == word; }

  // The message carries the line of the token about to be read, not the one just taken, e.g.
  // "desc.txt:12: unknown item 'foo'".
  [[noreturn]] void Fail(const std::string& message) const {
    throw ToolError(source_ + ":" + std::to_string(Peek().line) + ": " + message);
  }

  std::string Word() {
    if (Peek().kind != Token::kWord) Fail("expected a word, found '" + Peek().text + "'");
    return Take().text;
  }
  void Expect(const char* word) {
    if (!PeekWord(word)) Fail(std::string("expected '") + word + "', found '" + Peek().text + "'");
    Take();
  }
  bool Accept(const char* word) {
    if (!PeekWord(word)) return false;
    Take();
    return true;
  }
  void Expect(Token::Kind kind, const char* what) {
    if (Peek().kind != kind) Fail(std::string("expected ") + what + ", found '" + Peek().text + "'");
    Take();
  }
  bool Accept(Token::Kind kind) {
    if (Peek().kind != kind) return false;
    Take();
    return true;
  }

  int64_t Integer(int64_t low, int64_t high) {
    std::string word = Word();
    // The range check applies to the signed value, and the message quotes the word exactly as
    // written.
    int64_t value = ParseInteger(word);
    if (value < low || value > high) Fail("number " + word + " is outside " + std::to_string(low) + ".." +
                                          std::to_string(high));
    return value;
  }
  // Both accept INT32_MIN..UINT32_MAX and convert by wrapping. U32 reads -1 as 0xFFFFFFFF, and I32
  // reads 0xFFFFFFFF as -1, so either spelling can be used for any 32-bit pattern.
  uint32_t U32() { return static_cast<uint32_t>(Integer(INT32_MIN, UINT32_MAX)); }
  int32_t I32() { return static_cast<int32_t>(Integer(INT32_MIN, UINT32_MAX)); }
  double Real() {
    std::string word = Word();
    char* end = nullptr;
    double value = std::strtod(word.c_str(), &end);
    // The whole word must be a number: "1.5x" fails, and so does an empty parse.
    if (end == word.c_str() || end != word.c_str() + word.size()) Fail("expected a number, found '" + word + "'");
    return value;
  }
  std::string String() {
    if (Peek().kind != Token::kString) Fail("expected a quoted string, found '" + Peek().text + "'");
    return Take().text;
  }
  // One or more quoted strings of hex digits.
  Bytes Hex() {
    // Adjacent strings are joined before decoding, so long data can span lines. For example,
    // "0a0b" "0c" gives the three bytes 0a 0b 0c. An odd total number of digits is rejected even
    // if each string is even.
    std::string digits;
    do digits += String();
    while (Peek().kind == Token::kString);
    if (digits.size() % 2) Fail("hex data with an odd number of digits");
    Bytes bytes(digits.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
      std::string pair = digits.substr(2 * i, 2);
      // strtoul alone would take a sign or a blank as part of the number.
      if (!IsHexDigit(pair[0]) || !IsHexDigit(pair[1])) Fail("'" + pair + "' is not hex");
      bytes[i] = static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16));
    }
    return bytes;
  }

  static bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

  // Reads an optional '-', then "0x" or "0X" for base 16, else base 10; for example "-0x10" gives
  // -16. The first remaining character must be a hex digit, which rejects empty text and the
  // blanks or signs strtoull would accept. The whole word must be consumed with no overflow, and
  // the magnitude must be at most UINT32_MAX.
  int64_t ParseInteger(const std::string& word) const {
    const char* text = word.c_str();
    bool negative = *text == '-';
    if (negative) ++text;
    int base = std::strncmp(text, "0x", 2) == 0 || std::strncmp(text, "0X", 2) == 0 ? 16 : 10;
    if (base == 16) text += 2;
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, base);
    if (!std::isxdigit(static_cast<unsigned char>(*text)) || end != word.c_str() + word.size() || errno ||
        value > UINT32_MAX) Fail("expected a number, found '" + word + "'");
    return negative ? -int64_t(value) : int64_t(value);
  }

 private:
  // Lines are counted when a newline is reached. A '#' comment stops before its newline, so that
  // newline is still counted. A word ends at whitespace or at any of {}[]"#, so "a#b" is the word
  // "a" followed by a comment.
  void Split(const std::string& text) {
    int line = 1;
    size_t i = 0;
    while (i < text.size()) {
      char c = text[i];
      if (c == '\n') ++line;
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else if (c == '#') {
        while (i < text.size() && text[i] != '\n') ++i;
      } else if (c == '{' || c == '}' || c == '[' || c == ']') {
        Token::Kind kind = c == '{' ? Token::kOpen : c == '}' ? Token::kClose : c == '[' ? Token::kOpenList
                                                                                          : Token::kCloseList;
        tokens_.push_back({kind, std::string(1, c), line});
        ++i;
      } else if (c == '"') {
        // The token records the line of the opening quote. QuotedString leaves i just past the
        // closing quote.
        tokens_.push_back({Token::kString, QuotedString(text, i, line), line});
      } else {
        size_t start = i;
        // strchr finds the terminator for a zero byte: test it apart, or the
        // word would end before its first character and never advance.
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
               (text[i] == '\0' || !std::strchr("{}[]\"#", text[i])))
          ++i;
        tokens_.push_back({Token::kWord, text.substr(start, i - start), line});
      }
    }
    tokens_.push_back({Token::kEnd, "end of file", line});
  }

  // A string with the escapes \" \\ and \xHH; `i` moves past it.
  std::string QuotedString(const std::string& text, size_t& i, int line) {
    // A string cannot span lines: a newline stops the loop and the closing-quote check then fails.
    // Any other escaped character is kept as itself, so \q gives q.
    std::string value;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\n') break;
      if (text[i] != '\\') {
        value += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == 'x') {
        if (i + 3 >= text.size() || !IsHexDigit(text[i + 2]) || !IsHexDigit(text[i + 3]))
          throw ToolError(source_ + ":" + std::to_string(line) + ": \\x takes two hex digits");
        value += static_cast<char>(std::strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16));
        // This skips the backslash's partners 'x' and the two digits; the loop's ++i then steps
        // past the last digit.
        i += 3;
      } else if (i + 1 < text.size()) {
        value += text[++i];
      }
    }
    if (i >= text.size() || text[i] != '"')
      throw ToolError(source_ + ":" + std::to_string(line) + ": string without its closing quote");
    ++i;
    return value;
  }

  std::string source_;
  std::vector<Token> tokens_;
  size_t next_ = 0;
};

// ---- Print modes ----

void FixedString(Tokens& t, char (&out)[kProfileNameBytes]) {
  // The text is zero-padded to kProfileNameBytes. A name of exactly that length fills the field
  // with no zero terminator; the printer reads such fields with strnlen, so they round-trip.
  std::string text = t.String();
  if (text.size() > kProfileNameBytes) t.Fail("a profile name holds at most 24 characters");
  std::memset(out, 0, sizeof out);
  std::memcpy(out, text.data(), text.size());
}

// Reads field-value pairs in any order until the next word is not one of the six field names, and
// a repeated field overwrites the earlier value. Fields left out keep ComponentEntry's defaults.
ComponentEntry Component(Tokens& t) {
  ComponentEntry c;
  static const char* const kFields[] = {"method", "bits", "levels", "table", "flags", "arrange"};
  auto is_field = [&] {
    for (const char* field : kFields)
      if (t.PeekWord(field)) return true;
    return false;
  };
  while (is_field()) {
    std::string field = t.Word();
    if (field == "method") c.method_code = uint16_t(t.Integer(0, 0x1FF));
    else if (field == "bits") c.output_bits = uint8_t(t.Integer(0, 255));
    else if (field == "levels") c.levels = uint16_t(t.Integer(0, 0xFFFF));
    else if (field == "table") c.table_number = uint16_t(t.Integer(0, 0xFFF));
    else if (field == "flags") c.flag_field = uint8_t(t.Integer(0, 7));
    else if (field == "arrange") c.arrangement = uint8_t(t.Integer(0, 15));
    else t.Fail("unknown component field '" + field + "'");
  }
  return c;
}

// "m14=0 m16=1 ..." gives a key for the table's format.
uint32_t KeyFromMembers(Tokens& t, int32_t format) {
  // Members not named keep the value-initialised zero of JobParams. The key is then packed for the
  // table's format by PrintModeKey.
  JobParams params{};
  // The loop stops at the first token that is not a word of at least two characters beginning with
  // 'm', such as the entry's '{'.
  while (t.Peek().kind == Token::kWord && t.Peek().text.size() > 1 && t.Peek().text[0] == 'm') {
    std::string word = t.Word();
    size_t equals = word.find('=');
    if (equals == std::string::npos) t.Fail("expected mNN=value, found '" + word + "'");
    std::string member = word.substr(1, equals - 1);
    // The value after '=' goes through ParseInteger but not through a range check, and is stored
    // as int16_t.
    auto value = static_cast<int16_t>(t.ParseInteger(word.substr(equals + 1)));
    if (member == "14") params.halftone_kind = value;
    else if (member == "16") params.mode_switch = value;
    else if (member == "94") params.key_94 = value;
    else if (member == "104") params.key_104 = value;
    else if (member == "106") params.key_106 = value;
    else if (member == "108") params.key_108 = value;
    else t.Fail("member " + member + " is not part of the key");
  }
  return PrintModeKey(params, format);
}

PrintModeEntryDesc PrintModeEntry(Tokens& t, int32_t format) {
  PrintModeEntryDesc e;
  if (t.Accept("raw")) {
    e.raw = t.Hex();
    return e;
  }
  // A key written as member assignments, such as "m14=0 m16=1", is packed; any other key is read
  // as a plain 32-bit number.
  e.key = t.Peek().kind == Token::kWord && t.Peek().text[0] == 'm' ? KeyFromMembers(t, format) : t.U32();
  t.Expect(Token::kOpen, "'{'");
  PrintModeRecord& r = e.record;
  // Fields may come in any order, and a repeated field overwrites the earlier one. "correction"
  // reads one number for each element of correction_tables.
  while (!t.Accept(Token::kClose)) {
    std::string field = t.Word();
    if (field == "correction") {
      for (int32_t& number : r.correction_tables) number = t.I32();
    } else if (field == "ink") {
      r.ink_table = t.I32();
    } else if (field == "halftone") {
      r.main_halftone_table = t.I32();
    } else if (field == "component") {
      // The slot index is range-checked against kComponentSlots before the array is indexed.
      int index = int(t.Integer(0, kComponentSlots - 1));
      r.components[index] = Component(t);
    } else if (field == "profile") {
      FixedString(t, r.first_profile_name);
      FixedString(t, r.second_profile_name);
    } else if (field == "search") {
      r.first_search_value = t.U32();
      r.second_search_value = t.U32();
    } else if (field == "tag") {
      r.profile_tag = t.U32();
    } else {
      t.Fail("unknown print-mode field '" + field + "'");
    }
  }
  return e;
}

// Reads "word W [stride S] { entry ... }". The format derived from W is passed to each entry so
// that member-form keys are packed for that format.
PrintModeTableDesc PrintModes(Tokens& t) {
  PrintModeTableDesc table;
  t.Expect("word");
  table.format_word = t.U32();
  if (t.Accept("stride")) table.stride_words = t.I32();
  t.Expect(Token::kOpen, "'{'");
  while (!t.Accept(Token::kClose)) {
    t.Expect("entry");
    table.entries.push_back(PrintModeEntry(t, PrintModeFormat(table.format_word)));
  }
  return table;
}

// ---- Colour tables ----

std::vector<uint8_t> ValueList(Tokens& t, int64_t low, int64_t high) {
  std::vector<uint8_t> values;
  t.Expect(Token::kOpenList, "'['");
  while (!t.Accept(Token::kCloseList)) values.push_back(uint8_t(t.Integer(low, high)));
  return values;
}

// "none" leaves the header at its defaults. Type 0 reads nothing more. Type 1 reads "nodes" and
// then one bracketed list, or "default" for an empty list, which gives node_count 0. Type 2 reads
// an unread byte and then 1 to 255 lists, all of one length.
void ColourHeader(Tokens& t, ColourTableDesc& table) {
  ColourTableHeader& h = table.header;
  if (t.Accept("none")) return;
  int type = int(t.Integer(0, 2));
  h.type = static_cast<ColourTableHeaderType>(type);
  if (type == 0) return;
  if (type == 2) {
    t.Expect("unread");
    h.unread_byte = uint8_t(t.Integer(0, 255));
  }
  t.Expect(type == 1 ? "nodes" : "lists");
  std::vector<std::vector<uint8_t>> lists;
  if (type == 1 && t.Accept("default")) lists.push_back({});
  while (t.Peek().kind == Token::kOpenList) lists.push_back(ValueList(t, 0, 255));
  if (lists.empty() || lists.size() > 255) t.Fail("expected node lists in brackets");
  if (type == 1 && lists.size() != 1) t.Fail("header 1 has one node list");
  h.node_count = uint8_t(lists.front().size());
  h.list_count = uint8_t(lists.size());
  for (const auto& list : lists) {
    if (list.size() != h.node_count) t.Fail("node lists of one table have one length");
    if (list.size() > size_t(kMaxNodes)) t.Fail("a node list holds at most 64 positions");
    NodeList nodes;
    nodes.count = h.node_count;
    std::copy(list.begin(), list.end(), nodes.positions);
    table.lists.push_back(nodes);
  }
  // Lists start at offset 6 for type 1 and 8 for type 2, and the grid follows them. For example,
  // type 2 with 3 lists of 9 nodes gives grid_offset 8 + 27 = 35.
  h.lists_offset = type == 1 ? 6 : 8;
  h.grid_offset = h.lists_offset + size_t(h.node_count) * h.list_count;
}

ColourTableDesc ColourTable(Tokens& t) {
  ColourTableDesc table;
  t.Expect("channels");
  // The channel count is only range-checked here. The number and size of the planes are checked
  // when the table is encoded.
  table.channels = int(t.Integer(1, 16));
  t.Expect(Token::kOpen, "'{'");
  while (!t.Accept(Token::kClose)) {
    std::string field = t.Word();
    if (field == "header") ColourHeader(t, table);
    else if (field == "model") table.model = t.Word();
    else if (field == "plane") table.planes.push_back(ValueList(t, 0, 255));
    else t.Fail("unknown colour table field '" + field + "'");
  }
  return table;
}

ExtendedProfileDesc Profile(Tokens& t) {
  ExtendedProfileDesc d;
  t.Expect(Token::kOpen, "'{'");
  while (!t.Accept(Token::kClose)) {
    std::string field = t.Word();
    if (field == "unread") {
      d.profile.unread_word = uint16_t(t.Integer(0, 0xFFFF));
    } else if (field == "names") {
      // Reads one quoted string for each element of names.
      for (auto& name : d.profile.names) FixedString(t, name);
    } else if (field == "search") {
      d.profile.first_search_value = t.U32();
      d.profile.second_search_value = t.U32();
    } else if (field == "tag") {
      d.profile.profile_tag = t.U32();
    } else {
      t.Fail("unknown profile field '" + field + "'");
    }
  }
  return d;
}

// ---- Halftone blocks ----

htone::BlockSpec Block(Tokens& t);

// The element size and count come from the type word alone, so ArrayView is given no data. Hex
// "data" is accepted for any element size if its length is count * size. "generate" and bracketed
// lists are only for elements of 1 or 2 bytes.
Bytes ArrayData(Tokens& t, uint32_t type_word) {
  htone::ArrayView shape{type_word, {}};
  int size = shape.element_size();
  uint32_t count = shape.count();
  std::vector<int32_t> values;
  if (t.Accept("data")) {
    Bytes bytes = t.Hex();
    if (bytes.size() != uint64_t(count) * size) t.Fail("array data does not match its type word");
    return bytes;
  }
  if (size > 2) t.Fail("arrays of elements wider than 2 bytes take hex data");
  if (t.Accept("generate")) {
    std::string kind = t.Word();
    std::vector<double> args;
    // Arguments are words beginning with a digit or '-'. The first other token, such as the next
    // entry's keyword, ends the list.
    while (t.Peek().kind == Token::kWord && (std::isdigit(uint8_t(t.Peek().text[0])) || t.Peek().text[0] == '-'))
      args.push_back(t.Real());
    try {
      values = GenerateValues(kind, args, count);
    } catch (const ToolError& error) {
      // A generator error is reported at the current token's line, like any other parse error.
      t.Fail(error.what());
    }
  } else {
    t.Expect(Token::kOpenList, "'['");
    while (!t.Accept(Token::kCloseList)) values.push_back(int32_t(t.Integer(-32768, 65535)));
  }
  if (values.size() != count) t.Fail(std::to_string(values.size()) + " values for an array of " +
                                     std::to_string(count));
  // The values are packed as bytes or as 16-bit words, to match the element size.
  return size == 1 ? htone::EntrySpec::Bytes(type_word, values).data : htone::EntrySpec::Words(type_word, values).data;
}

htone::EntrySpec BlockEntry(Tokens& t) {
  std::string kind = t.Word();
  if (kind == "value") return htone::EntrySpec::Immediate(t.I32());
  if (kind == "name") return htone::EntrySpec::Name(t.String());
  if (kind == "block") return htone::EntrySpec::Nested(Block(t));
  if (kind == "array") {
    uint32_t type_word = t.U32();
    if (htone::KindOfTypeWord(type_word) != htone::EntryKind::kArray) t.Fail("not an array type word");
    return htone::EntrySpec::Array(type_word, ArrayData(t, type_word));
  }
  // Fail never returns, so no value is needed after it.
  t.Fail("unknown block entry '" + kind + "'");
}

htone::BlockSpec Block(Tokens& t) {
  htone::BlockSpec spec;
  // A leading quoted string becomes the block's first Name entry. PrintBlock writes a first Name
  // entry in the same place, so the two match.
  if (t.Peek().kind == Token::kString) spec.entries.push_back(htone::EntrySpec::Name(t.String()));
  spec.scrambled = t.Accept("scrambled");
  t.Expect(Token::kOpen, "'{'");
  while (!t.Accept(Token::kClose)) spec.entries.push_back(BlockEntry(t));
  return spec;
}


RawWordsDesc Words(Tokens& t) {
  RawWordsDesc raw;
  t.Expect(Token::kOpenList, "'['");
  while (!t.Accept(Token::kCloseList)) raw.words.push_back(uint16_t(t.Integer(-32768, 65535)));
  return raw;
}

RecordKind Kind(Tokens& t) {
  int64_t kind = t.Integer(8, 20);
  // The range check first limits the kind to 8..20; only 8, 16 and 20 are then accepted.
  if (kind != 8 && kind != 16 && kind != 20) t.Fail("record kinds are 8, 16 and 20");
  return static_cast<RecordKind>(kind);
}

void OptionalPlace(Tokens& t, RecordDesc& record) {
  if (t.Accept("at")) record.at = t.U32();
}

// Reads one offset for each element of directory_offsets.
void Header(Tokens& t, Description& d) {
  t.Expect("directories");
  for (uint32_t& offset : d.header.directory_offsets) offset = t.U32();
}

// Each entry is four numbers in order: kind, number, reserved, offset.
DirectoryDesc Directory(Tokens& t) {
  DirectoryDesc directory;
  t.Expect("at");
  directory.at = t.U32();
  t.Expect(Token::kOpen, "'{'");
  while (!t.Accept(Token::kClose)) {
    DirectoryEntry e;
    e.kind = t.U32();
    e.number = uint16_t(t.Integer(0, 0xFFFF));
    e.reserved = uint16_t(t.Integer(0, 0xFFFF));
    e.offset = t.U32();
    directory.entries.push_back(e);
  }
  return directory;
}

// Top-level items may come in any order, and repeated header items overwrite earlier ones. Record
// items add a record each, in order, and that order is the order they are encoded in.
void Item(Tokens& t, Description& d) {
  std::string word = t.Word();
  RecordDesc record;
  if (word == "signature") {
    Bytes bytes = t.Hex();
    if (bytes.size() != 8) t.Fail("the signature is 8 bytes");
    std::memcpy(d.header.signature, bytes.data(), 8);
  } else if (word == "reserved") {
    Bytes bytes = t.Hex();
    if (bytes.size() != 4) t.Fail("the reserved header bytes are 4");
    std::memcpy(d.header.reserved, bytes.data(), 4);
  } else if (word == "layout") {
    t.Expect("explicit");
    d.explicit_layout = true;
    t.Expect("size");
    d.size = t.U32();
  } else if (word == "header") {
    Header(t, d);
  } else if (word == "directory") {
    d.directories.push_back(Directory(t));
  } else if (word == "fill") {
    t.Expect("at");
    FillDesc fill;
    fill.at = t.U32();
    fill.bytes = t.Hex();
    d.fills.push_back(std::move(fill));
  } else if (word == "printmodes" || word == "colourtable" || word == "profile" || word == "halftone" ||
             word == "record") {
    // "record" takes its kind from the text. "colourtable" and "profile" both fall to the last
    // branch and get kind kColourTable.
    record.kind = word == "printmodes"   ? RecordKind::kPrintMode
                  : word == "halftone"   ? RecordKind::kHalftone
                  : word == "record"     ? Kind(t)
                                         : RecordKind::kColourTable;
    record.number = uint16_t(t.Integer(0, 0xFFFF));
    OptionalPlace(t, record);
    if (word == "printmodes") record.payload = PrintModes(t);
    else if (word == "colourtable") record.payload = ColourTable(t);
    else if (word == "profile") record.payload = Profile(t);
    else if (word == "record") { t.Expect("data"); record.payload = DataDesc{t.Hex()}; }
    else if (t.Accept("words")) record.payload = Words(t);
    else { t.Expect("block"); record.payload = Block(t); }
    d.records.push_back(std::move(record));
  } else {
    t.Fail("unknown item '" + word + "'");
  }
}

}  // namespace

Description ParseDescription(const std::string& text, const std::string& source_name) {
  Tokens tokens(text, source_name);
  Description description;
  while (!tokens.AtEnd()) Item(tokens, description);
  return description;
}

}  // namespace trsm::paramdb_tool

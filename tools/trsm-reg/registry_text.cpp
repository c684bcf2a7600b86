// Formatting and parsing of the registry text form, and walking keys.
#include "registry_text.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace trsm::tools {
namespace {

// Pairs each accepted root spelling with its handle; after a split, the long name is what exports
// carry in their key lines.
struct RootName {
  const char* long_name;
  const char* short_name;
  HKEY handle;
};

// SplitRootedPath searches this table in order; a first path segment that matches none of these
// five roots is refused.
const RootName kRoots[] = {
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},   {"HKEY_USERS", "HKU", HKEY_USERS},
    {"HKEY_DYN_DATA", "HKDD", HKEY_DYN_DATA},
};

// Produces a form that ReadQuoted turns back into the same bytes. Quote and backslash get a
// backslash, control bytes and 0x7f become \xNN, and every other byte, including those of 0x80 and
// above, is copied as is. Example: a"b followed by a tab gives "a\"b\x09".
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes two lowercase hex digits per byte, separated by commas: {0x00, 0xab} gives "00,ab", and
// an empty vector gives an empty string.
std::string HexBytes(const std::vector<uint8_t>& data) {
  std::string out;
  char byte[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(byte, sizeof byte, i ? ",%02x" : "%02x", data[i]);
    out += byte;
  }
  return out;
}

// A stored text is its characters and one terminating zero, none inside.
bool IsPlainText(const std::vector<uint8_t>& data) {
  // Example: "ab\0" is plain text. "a\0b\0", an empty vector and bytes without a final zero are
  // not, so FormatValue writes those as hex and no byte is lost.
  if (data.empty() || data.back() != 0) return false;
  return std::memchr(data.data(), 0, data.size() - 1) == nullptr;
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after it.
bool ReadQuoted(const std::string& text, size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  ++pos;
  while (pos < text.size()) {
    char c = text[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= text.size()) return false;
    char next = text[pos++];
    if (next == '"' || next == '\\') {
      out += next;
    } else if (next == 'x' && pos + 2 <= text.size() && std::isxdigit(static_cast<unsigned char>(text[pos])) &&
               std::isxdigit(static_cast<unsigned char>(text[pos + 1]))) {
      // \x00 is accepted here, so a decoded string can hold zero bytes; a caller that passes the
      // result on as a C string has to refuse them.
      out += static_cast<char>(std::stoi(text.substr(pos, 2), nullptr, 16));
      pos += 2;
    } else {
      return false;
    }
  }
  return false;
}

// Commas and spaces are skipped anywhere, so "00,1 1" gives 0x00 and 0x11. An odd digit count or
// any other character answers false. Because every character is checked first, nothing is appended
// on failure, and an empty text succeeds with no bytes.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out) {
  std::string digits;
  for (char c : text) {
    if (c == ',' || c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return true;
}

// Parses the data after '=' of a value line.
bool ParseData(const std::string& text, TextValue& value) {
  // The quoted form must fill the whole text, so anything after the closing quote is refused; the
  // REG_SZ data gets its terminating zero added here.
  if (!text.empty() && text[0] == '"') {
    size_t pos = 0;
    std::string content;
    if (!ReadQuoted(text, pos, content) || pos != text.size()) return false;
    value.type = REG_SZ;
    value.data.assign(content.begin(), content.end());
    value.data.push_back(0);
    return true;
  }
  if (text.rfind("dword:", 0) == 0) {
    std::string digits = text.substr(6);
    // With at most eight hex digits the number always fits a DWORD, and stoul cannot throw; memcpy
    // stores it in the host's byte order, the same order FormatValue reads back.
    if (digits.empty() || digits.size() > 8) return false;
    for (char c : digits)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    DWORD number = static_cast<DWORD>(std::stoul(digits, nullptr, 16));
    value.type = REG_DWORD;
    value.data.resize(4);
    std::memcpy(value.data.data(), &number, 4);
    return true;
  }
  if (text.rfind("hex:", 0) == 0) {
    value.type = REG_BINARY;
    return ParseHexBytes(text.substr(4), value.data);
  }
  if (text.rfind("hex(", 0) == 0) {
    size_t close = text.find("):");
    // close == 4 is "hex():" with no type digits; the type is held to eight digits so that it fits
    // a DWORD.
    if (close == std::string::npos || close == 4) return false;
    std::string type = text.substr(4, close - 4);
    for (char c : type)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    if (type.size() > 8) return false;
    value.type = static_cast<DWORD>(std::stoul(type, nullptr, 16));
    return ParseHexBytes(text.substr(close + 2), value.data);
  }
  return false;
}

std::string Trim(const std::string& text) {
  // Strips spaces, tabs and carriage returns at both ends, so CRLF text parses like LF text and an
  // all-blank line becomes empty.
  size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

}  // namespace

bool SplitRootedPath(const std::string& path, HKEY& root, std::string& rest, std::string& root_name) {
  // Only the first segment names the root, and it matches either spelling without regard to case.
  // "hklm\A\B" gives HKEY_LOCAL_MACHINE and "A\B"; "HKCU" alone gives an empty rest. On no match
  // the outputs are left untouched.
  size_t slash = path.find('\\');
  std::string first = path.substr(0, slash);
  for (const auto& candidate : kRoots) {
    if (platform::EqualsIgnoreCase(first, candidate.long_name) ||
        platform::EqualsIgnoreCase(first, candidate.short_name)) {
      root = candidate.handle;
      root_name = candidate.long_name;
      rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
      return true;
    }
  }
  return false;
}

std::string FormatValue(const TextValue& value) {
  std::string line = value.name.empty() ? "@" : Quote(value.name);
  line += '=';
  // The branch taken decides how the line parses back. REG_SZ needs exactly one final zero, and
  // REG_DWORD needs exactly 4 bytes; any other type or shape is written as hex(type). Example:
  // type 1 holding 41,42 without a zero becomes hex(1):41,42.
  if (value.type == REG_SZ && IsPlainText(value.data)) {
    line += Quote(std::string(value.data.begin(), value.data.end() - 1));
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    DWORD number;
    std::memcpy(&number, value.data.data(), 4);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", number);
    line += text;
  } else if (value.type == REG_BINARY) {
    line += "hex:" + HexBytes(value.data);
  } else {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
    line += prefix + HexBytes(value.data);
  }
  return line;
}

// Keys are built in a local vector and returned only at the end, so a text is taken whole or
// refused at its first bad line.
std::optional<std::vector<TextKey>> ParseRegistryText(const std::string& text, std::string& error) {
  std::vector<TextKey> keys;
  std::istringstream lines(text);
  std::string raw;
  // number counts every physical line, blank and comment lines included, so messages match what an
  // editor shows.
  for (int number = 1; std::getline(lines, raw); ++number) {
    std::string line = Trim(raw);
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return std::nullopt;
    };
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return fail("a key line must end with ']'");
      TextKey key;
      // The path is kept as written, short or long root name; the split here only checks the root.
      key.path = line.substr(1, line.size() - 2);
      HKEY root;
      std::string rest, root_name;
      if (!SplitRootedPath(key.path, root, rest, root_name)) return fail("unknown root in '" + key.path + "'");
      keys.push_back(std::move(key));
      continue;
    }
    // Values attach to the most recent key line, and repeated sections for one path stay separate
    // entries.
    if (keys.empty()) return fail("a value before any key");
    TextValue value;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, value.name)) {
      return fail("a value name must be quoted or @");
    }
    // Names are passed on as C strings: a zero inside would set another value.
    if (value.name.find('\0') != std::string::npos) return fail("a value name cannot hold a zero character");
    // pos is 1 after @, or just past the name's closing quote; '=' must follow at once, with no
    // space before it.
    if (pos >= line.size() || line[pos] != '=') return fail("'=' expected after the value name");
    if (!ParseData(line.substr(pos + 1), value)) return fail("data not understood: " + line.substr(pos + 1));
    keys.back().values.push_back(std::move(value));
  }
  return keys;
}

LONG ExportKey(HKEY root, const std::string& root_name, const std::string& path, std::string& out) {
  HKEY key;
  // A non-zero registry result is returned unchanged, and the text already appended stays in out.
  if (LONG result = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key)) return result;
  out += "[" + root_name + (path.empty() ? "" : "\\" + path) + "]\n";
  DWORD max_name = 0, max_data = 0;
  // The longest value name and data size the buffers once, so no value needs a second try; the
  // name gets one extra byte for the terminator that the length excludes.
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &max_name, &max_data, nullptr,
                   nullptr);
  std::vector<char> name(max_name + 1);
  for (DWORD i = 0;; ++i) {
    DWORD name_size = static_cast<DWORD>(name.size());
    TextValue value;
    value.data.resize(max_data);
    DWORD data_size = max_data;
    // Both sizes are reset each round, because RegEnumValueA overwrites them with the lengths it
    // actually wrote.
    LONG result = RegEnumValueA(key, i, name.data(), &name_size, nullptr, &value.type, value.data.data(), &data_size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) {
      RegCloseKey(key);
      return result;
    }
    value.name.assign(name.data(), name_size);
    value.data.resize(data_size);
    out += FormatValue(value) + "\n";
  }
  out += "\n";
  std::vector<std::string> children;
  char child[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof child;
    // Subkey names are collected and the key closed before recursing, so no handle of this key
    // stays open during the descent.
    if (RegEnumKeyExA(key, i, child, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.emplace_back(child, size);
  }
  RegCloseKey(key);
  for (const auto& name_of_child : children) {
    std::string child_path = path.empty() ? name_of_child : path + "\\" + name_of_child;
    // Depth-first: each subtree follows its parent's section, and the first failing subkey ends
    // the whole export.
    if (LONG result = ExportKey(root, root_name, child_path, out)) return result;
  }
  return ERROR_SUCCESS;
}

LONG ImportKeys(const std::vector<TextKey>& keys, std::string& error) {
  for (const auto& text_key : keys) {
    HKEY root;
    std::string rest, root_name;
    // The result is not checked because ParseRegistryText already refused unknown roots; keys
    // built another way must carry a known root.
    SplitRootedPath(text_key.path, root, rest, root_name);
    HKEY key;
    // Creates a missing key or opens an existing one; values already in the key that the text does
    // not name are left alone.
    if (LONG result = RegCreateKeyExA(root, rest.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) {
      error = "cannot create " + text_key.path;
      return result;
    }
    for (const auto& value : text_key.values) {
      LONG result = RegSetValueExA(key, value.name.c_str(), 0, value.type, value.data.data(),
                                   static_cast<DWORD>(value.data.size()));
      // Keys and values set before a failure stay in the registry; error names the key and value
      // that failed.
      if (result != ERROR_SUCCESS) {
        RegCloseKey(key);
        error = "cannot set " + text_key.path + " " + value.name;
        return result;
      }
    }
    RegCloseKey(key);
  }
  return ERROR_SUCCESS;
}

}  // namespace trsm::tools

// The readable text form of registry keys and values used by trsm-reg:
//
//   [HKEY_LOCAL_MACHINE\Software\Ulvar\KV Status]
//   "AlwaysTop"=dword:00000001
//   "ResTitle"="text with \"quotes\", \\ and \x09 escapes"
//   "UpdateTime"=hex:00,11,22,33,44,55,66,77
//   "Raw"=hex(7):61,00,00
//   @="the default value"
//
// A REG_SZ value is written with its terminating zero; a text line reads
// back to exactly those bytes. Data that is not such a text or a 4-byte
// number is written as hex with its type.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trsm::tools {

struct TextValue {
  std::string name;  // empty for the default value
  DWORD type = REG_SZ;
  std::vector<uint8_t> data;
};

struct TextKey {
  std::string path;  // with the root's long name first
  std::vector<TextValue> values;
};

// "HKLM\A\B" or "HKEY_LOCAL_MACHINE\A\B" -> root handle and the rest.
bool SplitRootedPath(const std::string& path, HKEY& root, std::string& rest, std::string& root_name);

// One value as a line of the text form.
std::string FormatValue(const TextValue& value);

// Parses a whole text; on failure `error` names the line and what is wrong
// and nothing is returned.
std::optional<std::vector<TextKey>> ParseRegistryText(const std::string& text, std::string& error);

// Writes a key and its whole subtree in the text form. Answers a registry
// result code.
LONG ExportKey(HKEY root, const std::string& root_name, const std::string& path, std::string& out);

// Creates the keys and sets the values of a parsed text.
LONG ImportKeys(const std::vector<TextKey>& keys, std::string& error);

}  // namespace trsm::tools

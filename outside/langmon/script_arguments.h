// How script commands read their number fields: decimal or 0x hexadecimal,
// and a wait that is missing or unreadable means the default wait.
#pragma once

#include <platform/win32.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace trsm::langmon {

inline constexpr DWORD kDefaultWaitMs = 10000;

inline bool Number(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 0);
  return end && *end == '\0';
}

inline DWORD WaitArgument(const std::vector<std::string>& fields, size_t index) {
  long value = 0;
  return fields.size() > index && Number(fields[index], value) && value >= 0 ? static_cast<DWORD>(value)
                                                                             : kDefaultWaitMs;
}

}  // namespace trsm::langmon

// Shared between the catalogue's files: fixed-size text fields, the request
// records the rows point at, and the system directory.
#pragma once

#include <catalogue/status_requests.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace trsm::catalogue {

extern const StatusRequest kStatusRequests[kStatusRequestCount];

// Copies `text` into a fixed field at compile time, cut to leave a NUL.
template <size_t N>
constexpr void CopyText(char (&field)[N], std::string_view text) {
  size_t i = 0;
  for (; i < text.size() && i + 1 < N; ++i) field[i] = text[i];
  for (; i < N; ++i) field[i] = '\0';
}

// The text of a fixed field, up to its NUL or its end.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length]) ++length;
  return {field, length};
}

// The Windows system directory followed by a backslash and `file`.
std::string SystemFilePath(std::string_view file);

}  // namespace trsm::catalogue

// The page images of the demonstration fax: two pages drawn here as 1-bit
// bitmaps in the portable bitmap format (PBM, binary "P4"), and whole image
// files read into memory.
#pragma once

#include <platform/types.h>

#include <optional>
#include <string>

namespace faxdrv16 {

constexpr int kPageWidthPixels = 432;
constexpr int kPageHeightPixels = 560;

// Page 1 is a cover sheet (frame, title band, text lines, a signature
// stroke); page 2 a chequered test chart. Any other number gives page 2.
std::string DrawPage(int page);

// The bytes of a file by its Windows path, or nothing.
std::optional<std::string> ReadWholeFile(const std::string& windows_path);
bool WriteWholeFile(const std::string& windows_path, const std::string& bytes);

}  // namespace faxdrv16

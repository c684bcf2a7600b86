// Parses a resource script into resources ready for the block: strings,
// menus and dialogs encoded, pictures named by their resolved paths.
#pragma once

#include "script_lexer.h"

#include <platform/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trsm::rc {

struct ScriptResource {
  WORD type = 0;
  WORD id = 0;
  int line = 0;                  // where the script defines it
  std::vector<uint8_t> data;     // strings, menus and dialogs
  std::string picture_path;      // bitmaps, icons and cursors: the PNG file to read
  WORD hotspot_x = 0;            // cursors only
  WORD hotspot_y = 0;
};

struct ParseResult {
  std::vector<ScriptResource> resources;
  std::optional<ScriptError> error;  // the first problem found; resources are then incomplete
};

// Relative picture paths are taken from `script_dir`.
ParseResult ParseScript(std::string_view script, const std::string& script_dir);

}  // namespace trsm::rc

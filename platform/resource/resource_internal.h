// Resources inside the platform: a module's resource records, and the
// pictures behind bitmap, icon and cursor handles (for the drawing code).
#pragma once

#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace trsm::platform {

// Resource type numbers as stored in a block. RT_ICON and RT_CURSOR look up
// the group types: an icon or cursor is a single picture here.
inline constexpr WORD kResourceCursor = 12;
inline constexpr WORD kResourceBitmap = 2;
inline constexpr WORD kResourceIcon = 14;
inline constexpr WORD kResourceMenu = 4;
inline constexpr WORD kResourceDialog = 5;
inline constexpr WORD kResourceString = 6;

// One resource of a module; lives (and its data stays put) as long as the process.
struct ResourceRecord {
  WORD type = 0;
  WORD id = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  std::span<const uint8_t> bytes() const { return {data, size}; }
};

// The resource (type, id) of `module` (NULL: the program); nullptr with the
// last error set when the module, its resources or the resource is missing.
const ResourceRecord* FindModuleResource(HMODULE module, WORD type, WORD id);
// Whether `record` was handed out by FindModuleResource (to check an HRSRC).
bool IsResourceRecord(const void* record);

// The pixels of a decoded picture, and behind an icon or cursor handle (a
// bitmap handle is a drawing object made from them, see gdi): `argb` holds
// width x height 32-bit words 0xAARRGGBB, row by row from the top, with
// premultiplied alpha (cairo's ARGB32 layout, stride width x 4 bytes).
// Bitmaps are opaque (alpha 0xFF everywhere).
struct Picture {
  enum class Kind { kBitmap, kIcon, kCursor };
  Kind kind = Kind::kBitmap;
  int width = 0;
  int height = 0;
  int hotspot_x = 0;  // cursors only
  int hotspot_y = 0;
  std::vector<uint32_t> argb;
};

// nullptr for a handle that is not a live icon or cursor.
TRSM_API std::shared_ptr<const Picture> LookupPicture(const void* handle);

// Handles of icons and cursors: a new handle each time, or one handle per
// key for shared ones, made by `make` on first use.
void* InsertPicture(std::shared_ptr<const Picture> picture);
void* SharedPicture(const void* source, WORD id, Picture::Kind kind,
                    std::optional<Picture> (*make)(const void* source, WORD id));

// Decodes a PNG picture; nullopt when the bytes are not a readable PNG.
std::optional<Picture> DecodePngPicture(std::span<const uint8_t> png, Picture::Kind kind);

// The built-in system icons (IDI_*) and cursors (IDC_*); nullopt for other ids.
std::optional<Picture> DrawSystemIcon(WORD id);
std::optional<Picture> DrawSystemCursor(WORD id);

}  // namespace trsm::platform

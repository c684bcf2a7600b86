// Byte layouts of resource data: the resource block a module carries in its
// ".trsm_resources" section, dialog templates, menu templates and cursors.
//
// The resource compiler encodes them at build time; the platform decodes them
// from the module's file. Every decoder checks each length and count against
// the bytes it is given and refuses anything malformed, so a damaged module
// gives "no resource" rather than a crash. All numbers are little-endian;
// texts are single-byte (ANSI) strings with a 16-bit length and no zero byte.
#pragma once

#include <platform/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trsm::platform {

// ---------------------------------------------------------------------------
// The resource block.
//
//   offset 0   "TRSR"
//          4   u32 block size in bytes (what follows the block is ignored)
//          8   u32 record count
//         12   records, 12 bytes each, ascending by (type, id):
//                u16 type, u16 id, u32 data offset from the block start, u32 data size
//              then the data of every record.
// ---------------------------------------------------------------------------
inline constexpr char kResourceSectionName[] = ".trsm_resources";
inline constexpr size_t kResourceBlockHeaderBytes = 12;
inline constexpr size_t kResourceRecordBytes = 12;

// One resource to put into a block.
struct ResourceBlockEntry {
  WORD type = 0;
  WORD id = 0;
  std::vector<uint8_t> data;
};

// Where one resource's data lies inside a decoded block.
struct ResourceBlockRecord {
  WORD type = 0;
  WORD id = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// nullopt when two entries share a type and id, or the block would pass 4 GiB.
TRSM_API std::optional<std::vector<uint8_t>> EncodeResourceBlock(std::vector<ResourceBlockEntry> entries);
// The records of a block, ascending by (type, id); nullopt when the magic,
// a size or an offset is wrong or the records are not strictly ascending.
TRSM_API std::optional<std::vector<ResourceBlockRecord>> DecodeResourceBlock(const void* data, size_t size);

// ---------------------------------------------------------------------------
// Dialog templates. Positions and sizes are in dialog units.
//
//   "TRDG", u32 style, u32 extended style, i16 x, y, cx, cy,
//   text caption, text class name, u16 font point size, text font face,
//   u16 control count, then per control:
//   u16 id, u32 style, u32 extended style, i16 x, y, cx, cy, text class name, text.
// ---------------------------------------------------------------------------
struct DialogControl {
  WORD id = 0;                  // 0xFFFF for the usual "no id" of static texts
  std::string class_name;       // "Button", "Static", "Edit", "SysTabControl32" or a custom class
  std::string text;
  DWORD style = 0;
  DWORD ex_style = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;

  bool operator==(const DialogControl&) const = default;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD ex_style = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  std::string class_name;       // empty: the ordinary dialog class
  WORD font_point_size = 0;     // 0 together with an empty face: no font of its own
  std::string font_face;
  std::vector<DialogControl> controls;

  bool operator==(const DialogTemplate&) const = default;
};

// nullopt when a text is longer than 65535 bytes or holds a zero byte, a
// control has no class, the font has a size without a face (or the reverse),
// or there are more than 65535 controls.
TRSM_API std::optional<std::vector<uint8_t>> EncodeDialogTemplate(const DialogTemplate& dialog);
TRSM_API std::optional<DialogTemplate> DecodeDialogTemplate(const void* data, size_t size);

// ---------------------------------------------------------------------------
// Menu templates: a tree of popups, command items and separators.
//
//   "TRMN", u16 item count, then per item (depth first):
//   u8 kind, u8 state bits, u16 command id, text, and for a popup
//   u16 child count followed by the children.
// ---------------------------------------------------------------------------
inline constexpr int kMaxMenuDepth = 16;  // nesting of popups, the top level counting as 1

enum class MenuItemKind : uint8_t { kCommand = 1, kPopup = 2, kSeparator = 3 };

struct MenuItem {
  MenuItemKind kind = MenuItemKind::kCommand;
  WORD id = 0;                  // command items only
  std::string text;             // command items and popups
  bool checked = false;
  bool grayed = false;          // disabled and drawn grey
  bool disabled = false;        // disabled, drawn as usual
  bool is_default = false;
  std::vector<MenuItem> children;  // popups only

  bool operator==(const MenuItem&) const = default;
};

struct MenuTemplate {
  std::vector<MenuItem> items;

  bool operator==(const MenuTemplate&) const = default;
};

// nullopt when a separator carries an id, text, state or children, a command
// item has children, a popup has an id, a text is too long or holds a zero
// byte, a level has more than 65535 items, or popups nest deeper than
// kMaxMenuDepth.
TRSM_API std::optional<std::vector<uint8_t>> EncodeMenuTemplate(const MenuTemplate& menu);
TRSM_API std::optional<MenuTemplate> DecodeMenuTemplate(const void* data, size_t size);

// ---------------------------------------------------------------------------
// Cursors: u16 hotspot x, u16 hotspot y, then the PNG picture.
// (Bitmaps and icons are the PNG picture alone.)
// ---------------------------------------------------------------------------
struct CursorResource {
  WORD hotspot_x = 0;
  WORD hotspot_y = 0;
  std::span<const uint8_t> png;
};

TRSM_API std::vector<uint8_t> EncodeCursorResource(WORD hotspot_x, WORD hotspot_y, std::span<const uint8_t> png);
// The PNG span points into `data`; nullopt when the hotspot does not fit.
TRSM_API std::optional<CursorResource> DecodeCursorResource(const void* data, size_t size);

}  // namespace trsm::platform

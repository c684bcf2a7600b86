// The menu template codec: items depth first, popups followed by their children.
#include <platform/resource_templates.h>

#include "resource/byte_codec.h"

namespace trsm::platform {
namespace {

constexpr char kMenuMagic[] = "TRMN";

// Each item stores these flags in one state byte; the decoder refuses any bit outside kKnownStates
// (0x0F), such as 0x10.
constexpr uint8_t kChecked = 0x01;
constexpr uint8_t kGrayed = 0x02;
constexpr uint8_t kDisabled = 0x04;
constexpr uint8_t kDefault = 0x08;
constexpr uint8_t kKnownStates = kChecked | kGrayed | kDisabled | kDefault;

// Checked and default together, for example, give 0x01 | 0x08 = 0x09.
uint8_t StateBits(const MenuItem& item) {
  return static_cast<uint8_t>((item.checked ? kChecked : 0) | (item.grayed ? kGrayed : 0) |
                              (item.disabled ? kDisabled : 0) | (item.is_default ? kDefault : 0));
}

void SetStates(MenuItem& item, uint8_t bits) {
  item.checked = bits & kChecked;
  item.grayed = bits & kGrayed;
  item.disabled = bits & kDisabled;
  item.is_default = bits & kDefault;
}

// The fields each kind may carry; the rest must stay empty.
bool IsWellFormed(const MenuItem& item) {
  // Commands carry no children, popups carry no id, and separators carry nothing beyond their
  // kind.
  switch (item.kind) {
    case MenuItemKind::kCommand: return item.children.empty();
    case MenuItemKind::kPopup: return item.id == 0;
    case MenuItemKind::kSeparator:
      return item.id == 0 && item.text.empty() && StateBits(item) == 0 && item.children.empty();
  }
  return false;
}

// Each list is a 16-bit count followed, per item, by its kind byte, state byte, 16-bit id and
// text; a popup's children follow it at once as a nested list one level deeper.
bool WriteItems(ByteWriter& out, const std::vector<MenuItem>& items, int depth) {
  // Nesting deeper than kMaxMenuDepth is refused, because the decoder refuses it as well.
  if (depth > kMaxMenuDepth || items.size() > 0xFFFF) return false;
  out.U16(static_cast<uint16_t>(items.size()));
  for (const MenuItem& item : items) {
    if (!IsWellFormed(item)) return false;
    out.U8(static_cast<uint8_t>(item.kind));
    out.U8(StateBits(item));
    out.U16(item.id);
    if (!out.Text(item.text)) return false;
    if (item.kind == MenuItemKind::kPopup && !WriteItems(out, item.children, depth + 1)) return false;
  }
  return true;
}

bool ReadItems(ByteReader& in, std::vector<MenuItem>& items, int depth) {
  // Bounds the recursion on nested data, counting from 1 at the top list.
  if (depth > kMaxMenuDepth) return false;
  uint16_t count = in.U16();
  // Stops as soon as the reader has failed, so a large count in short data ends early.
  for (uint16_t i = 0; i < count && in.ok(); ++i) {
    MenuItem item;
    uint8_t kind = in.U8();
    uint8_t states = in.U8();
    item.id = in.U16();
    item.text = in.Text();
    if (!in.ok() || (states & ~kKnownStates) != 0) return false;
    // The kind is range-checked before the cast, so no value outside the enumeration reaches
    // item.kind.
    if (kind < static_cast<uint8_t>(MenuItemKind::kCommand) || kind > static_cast<uint8_t>(MenuItemKind::kSeparator))
      return false;
    item.kind = static_cast<MenuItemKind>(kind);
    SetStates(item, states);
    // Children are read before the item is checked, since they sit directly after it in the bytes.
    if (item.kind == MenuItemKind::kPopup && !ReadItems(in, item.children, depth + 1)) return false;
    // Checked after decoding, so a separator with a nonzero id or a popup with an id is refused.
    if (!IsWellFormed(item)) return false;
    items.push_back(std::move(item));
  }
  return in.ok();
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeMenuTemplate(const MenuTemplate& menu) {
  ByteWriter out;
  out.Raw(std::string_view(kMenuMagic, 4));
  if (!WriteItems(out, menu.items, 1)) return std::nullopt;
  return std::move(out.bytes());
}

std::optional<MenuTemplate> DecodeMenuTemplate(const void* data, size_t size) {
  ByteReader in(data, size);
  MenuTemplate menu;
  // Trailing bytes after the last item make the data invalid.
  if (!in.Expect(std::string_view(kMenuMagic, 4)) || !ReadItems(in, menu.items, 1) || !in.at_end())
    return std::nullopt;
  return menu;
}

}  // namespace trsm::platform

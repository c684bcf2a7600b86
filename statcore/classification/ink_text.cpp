// The ink text of the ink-out statuses: the names of the inks that ran out,
// in parentheses. Each name in the resource library ends with a separator
// (", " or its double-byte form), which the closing parenthesis replaces.
#include <classification/classification.h>

#include <algorithm>
#include <cstring>

namespace trsm::statcore {
namespace {

struct InkName {
  uint16_t doc_code;
  uint32_t string_id;
};
// In the order the names appear.
constexpr InkName kInkNames[] = {{0x1601, 8200}, {0x1611, 8201}, {0x1612, 8202}, {0x1613, 8203},
                                 {0x1634, 8204}, {0x1635, 8205}, {0x1610, 8208}};

// Room for one name: 383 characters and the terminator.
constexpr int kNameBytes = 384;

struct Parentheses {
  std::string_view open;
  std::string_view close;
  size_t separator_bytes;  // what the closing parenthesis replaces
};
constexpr Parentheses kSingleByte = {"(", ")", 2};
constexpr Parentheses kDoubleByte = {"\x81\x69", "\x81\x6A", 3};

}  // namespace

size_t InkText(const ReplyFields& fields, uint32_t language_offset, const StringSource& strings, char* buffer,
               size_t size) {
  if (size == 0) return 0;
  buffer[0] = '\0';
  const Parentheses& marks = language_offset == 0 ? kSingleByte : kDoubleByte;

  // Every name may be there: build the whole text before judging its length.
  char text[sizeof(kInkNames) / sizeof(kInkNames[0]) * kNameBytes + 8];
  size_t length = marks.open.copy(text, marks.open.size());
  for (const InkName& ink : kInkNames) {
    if (!DocStatusHas(fields, ink.doc_code)) continue;
    char name[kNameBytes];
    const int loaded = strings.Load(language_offset + ink.string_id, name, kNameBytes);
    const size_t name_length = loaded > 0 ? std::min<size_t>(static_cast<size_t>(loaded), kNameBytes - 1) : 0;
    std::memcpy(text + length, name, name_length);
    length += name_length;
  }
  // The last separator gives way to the closing parenthesis; the opening
  // one stays even when no name was found.
  length = std::max(marks.open.size(), length >= marks.separator_bytes ? length - marks.separator_bytes : 0);
  length += marks.close.copy(text + length, marks.close.size());

  if (length + 1 > size) return 0;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return length;
}

}  // namespace trsm::statcore

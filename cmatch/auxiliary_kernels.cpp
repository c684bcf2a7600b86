// The kernels that read auxiliary tables: each input pixel (a 5-5-5 value,
// a palette index, a gray value or one bit) picks its table entry, and the
// 4-byte entry is written as the output pixel. No curves, no interpolation,
// no cache.
#include "cmatch_internal.h"

#include <bit>
#include <cstring>

namespace cmatch {
namespace {

// Entries go out as they are (cyan, magenta, yellow, black; or 0, 0, 0,
// black), or for RGB output as 0, red, green, blue: the order of layout 5.
// An entry is moved as one little-endian word; red, green, blue, 0 shifted
// up by one byte is 0, red, green, blue.
static_assert(std::endian::native == std::endian::little);

template <bool kRgbOrder>
inline uint32_t OutputWord(const uint8_t* entry) {
  uint32_t word;
  std::memcpy(&word, entry, sizeof word);
  return kRgbOrder ? word << 8 : word;
}

template <bool kRgbOrder, class Index>
void CopyEntries(const uint8_t* table, Index&& index_of, uint8_t* out, int count) {
  for (int i = 0; i < count; ++i, out += kAuxiliaryEntryBytes) {
    uint32_t word = OutputWord<kRgbOrder>(table + size_t{kAuxiliaryEntryBytes} * index_of(i));
    std::memcpy(out, &word, sizeof word);
  }
}

// 1-bit input: the two output words chosen bit by bit, pixel `first` on.
template <bool kRgbOrder>
void CopyBitEntries(const uint8_t* table, const uint8_t* bits, unsigned first, uint8_t* out, int count) {
  const uint32_t words[2] = {OutputWord<kRgbOrder>(table), OutputWord<kRgbOrder>(table + kAuxiliaryEntryBytes)};
  for (int i = 0; i < count; ++i, out += kAuxiliaryEntryBytes) {
    unsigned pixel = first + unsigned(i);
    std::memcpy(out, &words[(bits[pixel >> 3] >> (7 - (pixel & 7))) & 1], sizeof(uint32_t));
  }
}

template <bool kRgbOrder>
void Convert(const uint8_t* table, const AuxiliaryInput& in, uint8_t* out, int count) {
  const uint8_t* pixels = in.pixels;
  const ptrdiff_t step = in.step;
  switch (in.layout) {
    case trsm::paramdb::kLayoutRgb555:
      // The pixel's low 15 bits: red 10-14, green 5-9, blue 0-4.
      return CopyEntries<kRgbOrder>(
          table, [&](int i) { return (pixels[step * i] | (pixels[step * i + 1] & 0x7F) << 8); }, out, count);
    case trsm::paramdb::kLayoutBit1:
      // A 1 bit (black) reads entry 1.
      return CopyBitEntries<kRgbOrder>(table, pixels, unsigned(in.first), out, count);
    default:  // palette index or gray value: one byte
      return CopyEntries<kRgbOrder>(table, [&](int i) { return pixels[step * i]; }, out, count);
  }
}

}  // namespace

int AuxiliaryKindOf(int in_layout) {
  switch (in_layout) {
    case trsm::paramdb::kLayoutRgb555: return 1;
    case trsm::paramdb::kLayoutPalette8: return 2;
    case trsm::paramdb::kLayoutGray8: return 3;
    case trsm::paramdb::kLayoutBit1: return 4;
    default: return -1;
  }
}

void ConvertThroughAuxiliary(const WC4Context& ctx, const AuxiliaryInput& in, uint8_t* out, bool rgb_order,
                             int count) {
  const AuxiliaryTable& aux = ctx.auxiliary;
  // Only the table of the kind requested last, and only once it is built.
  if (!aux.table || aux.kind != AuxiliaryKindOf(in.layout)) return;
  if (rgb_order)
    Convert<true>(aux.table, in, out, count);
  else
    Convert<false>(aux.table, in, out, count);
}

}  // namespace cmatch

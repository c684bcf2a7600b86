// The kernels that read auxiliary tables: each input pixel (a 5-5-5 value,
// a palette index, a gray value or one bit) picks its table entry, and the
// 4-byte entry is written as the output pixel. No curves, no interpolation,
// no cache.
#include "cmatch_internal.h"

#include <cstring>

namespace cmatch {
namespace {

// Entries go out as they are (cyan, magenta, yellow, black; or 0, 0, 0,
// black), or for RGB output as 0, red, green, blue: the order of layout 5.
template <bool kRgbOrder>
inline void WriteEntry(const uint8_t* entry, uint8_t* out) {
  if constexpr (kRgbOrder) {
    out[0] = 0;
    std::memcpy(out + 1, entry, 3);
  } else {
    std::memcpy(out, entry, kAuxiliaryEntryBytes);
  }
}

template <bool kRgbOrder, class Index>
void CopyEntries(const uint8_t* table, Index&& index_of, uint8_t* out, int count) {
  for (int i = 0; i < count; ++i, out += kAuxiliaryEntryBytes)
    WriteEntry<kRgbOrder>(table + size_t{kAuxiliaryEntryBytes} * index_of(i), out);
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
      // Pixel `first + i` of the line; a 1 bit (black) reads entry 1.
      return CopyEntries<kRgbOrder>(
          table,
          [&](int i) {
            int pixel = in.first + i;
            return (pixels[pixel / 8] >> (7 - pixel % 8)) & 1;
          },
          out, count);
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

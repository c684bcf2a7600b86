// The path of one line segment of a single-component error diffusion, as
// the modulated-threshold and coefficient-table kernels share it: pixels
// in scan order, their codes packed b bits per column, most significant
// first. The first and last bytes of the segment are merged with what the
// line holds; whole bytes in between are stored directly, one output byte
// per unrolled run of 8 / b pixels.
//
// The pixel step is a callable `uint8_t (uint8_t input, int32_t x)` that
// carries the method's state from one pixel to the next and answers the
// pixel's code replicated into every slot of a byte. It is inlined, so
// its state stays in registers along the whole segment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trsm::htone {

template <int kBits>
constexpr unsigned ColumnSlotMask(int32_t column) {
  constexpr int kPerByte = 8 / kBits;
  return ((1u << kBits) - 1) << (8 - kBits * (column % kPerByte + 1));
}

// Columns `from` to `to` (inclusive, in path order) that need not fill
// whole bytes.
template <int kBits, bool kLeftToRight, typename PixelStep>
inline __attribute__((always_inline)) void WalkPartialBytes(const uint8_t*& in, ptrdiff_t pixel_step, uint8_t* out,
                                                            int32_t from, int32_t to, PixelStep& pixel) {
  constexpr int kPerByte = 8 / kBits;
  constexpr int kDir = kLeftToRight ? 1 : -1;
  int32_t x = from;
  while (kLeftToRight ? x <= to : x >= to) {
    const int32_t byte = x / kPerByte;
    unsigned bits = 0;
    unsigned mask = 0;
    for (; (kLeftToRight ? x <= to : x >= to) && x / kPerByte == byte; x += kDir) {
      const unsigned slot = ColumnSlotMask<kBits>(x);
      bits |= pixel(*in, x) & slot;
      mask |= slot;
      in += pixel_step;
    }
    out[byte] = static_cast<uint8_t>((out[byte] & ~mask) | bits);
  }
}

// Whole bytes `first_byte` .. `last_byte` (in path order).
template <int kBits, bool kLeftToRight, typename PixelStep>
inline __attribute__((always_inline)) void WalkWholeBytes(const uint8_t*& in, ptrdiff_t pixel_step, uint8_t* out,
                                                          int32_t first_byte, int32_t last_byte, PixelStep& pixel) {
  constexpr int kPerByte = 8 / kBits;
  const int32_t byte_step = kLeftToRight ? 1 : -1;
  for (int32_t byte = first_byte;; byte += byte_step) {
    unsigned bits = 0;
#pragma GCC unroll 8
    for (int s = 0; s < kPerByte; ++s) {
      const int slot = kLeftToRight ? s : kPerByte - 1 - s;
      bits |= pixel(*in, byte * kPerByte + slot) & ColumnSlotMask<kBits>(slot);
      in += pixel_step;
    }
    out[byte] = static_cast<uint8_t>(bits);
    if (byte == last_byte) break;
  }
}

// Columns xs .. xe - 1 (xe > xs), walked from xs when kLeftToRight and from
// xe - 1 otherwise; `in` addresses column xs, inputs `step` bytes apart.
template <int kBits, bool kLeftToRight, typename PixelStep>
inline __attribute__((always_inline)) void WalkSegment(const uint8_t* in, int32_t step, uint8_t* out, int32_t xs,
                                                       int32_t xe, PixelStep& pixel) {
  constexpr int kPerByte = 8 / kBits;
  const ptrdiff_t pixel_step = kLeftToRight ? step : -ptrdiff_t(step);
  const uint8_t* p = kLeftToRight ? in : in + ptrdiff_t(xe - xs - 1) * step;
  const int32_t whole_first = (xs + kPerByte - 1) / kPerByte;  // bytes whose every column lies in the segment
  const int32_t whole_end = xe / kPerByte;
  if (whole_first >= whole_end) {
    if constexpr (kLeftToRight)
      WalkPartialBytes<kBits, true>(p, pixel_step, out, xs, xe - 1, pixel);
    else
      WalkPartialBytes<kBits, false>(p, pixel_step, out, xe - 1, xs, pixel);
  } else if constexpr (kLeftToRight) {
    WalkPartialBytes<kBits, true>(p, pixel_step, out, xs, whole_first * kPerByte - 1, pixel);
    WalkWholeBytes<kBits, true>(p, pixel_step, out, whole_first, whole_end - 1, pixel);
    WalkPartialBytes<kBits, true>(p, pixel_step, out, whole_end * kPerByte, xe - 1, pixel);
  } else {
    WalkPartialBytes<kBits, false>(p, pixel_step, out, xe - 1, whole_end * kPerByte, pixel);
    WalkWholeBytes<kBits, false>(p, pixel_step, out, whole_end - 1, whole_first, pixel);
    WalkPartialBytes<kBits, false>(p, pixel_step, out, whole_first * kPerByte - 1, xs, pixel);
  }
}

}  // namespace trsm::htone

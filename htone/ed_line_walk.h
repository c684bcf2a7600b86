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
#include <cstring>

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

// Runs of equal input (flat fills are common on printed pages) let a
// method hold everything that depends only on the input byte in registers.
// The segment is walked in blocks of 8 columns, aligned so that a block
// fills whole output bytes at every depth; a block whose 8 inputs equal
// the input of the pixel before it on the path continues (or starts) a run
// and takes the run step, any other block the pixel step. Columns outside
// the aligned blocks take the pixel step. Inputs must be adjacent (step 1).
//
// Besides `operator()`, the pixel step offers `StartRun(uint8_t input)`,
// called when a run starts (the pixel before held the same input), and
// `RunPixel(int32_t x)`, which steps one pixel of the run and answers its
// code like `operator()` does. Both share one state.
inline uint64_t EightInputs(const uint8_t* in) {
  uint64_t bytes;
  std::memcpy(&bytes, in, sizeof bytes);
  return bytes;
}

inline constexpr uint64_t kEveryByte = 0x0101010101010101u;
inline constexpr int32_t kRunBlock = 8;

template <typename PixelStep>
struct RunPixelOf {
  PixelStep& pixel;
  inline __attribute__((always_inline)) uint8_t operator()(uint8_t, int32_t x) { return pixel.RunPixel(x); }
};

// Columns c .. c + 7, in path order, into whole bytes.
template <int kBits, bool kLeftToRight, typename Step>
inline __attribute__((always_inline)) void WalkBlock(const uint8_t* in, uint8_t* out, int32_t xs, int32_t c,
                                                     Step& step) {
  constexpr int kPerByte = 8 / kBits;
  const uint8_t* p = in + (c - xs) + (kLeftToRight ? 0 : kRunBlock - 1);
  if constexpr (kLeftToRight)
    WalkWholeBytes<kBits, true>(p, 1, out, c / kPerByte, (c + kRunBlock - 1) / kPerByte, step);
  else
    WalkWholeBytes<kBits, false>(p, -1, out, (c + kRunBlock - 1) / kPerByte, c / kPerByte, step);
}

// Columns xs .. xe - 1 (xe > xs) of adjacent inputs, `in` addressing
// column xs, walked as WalkSegment walks them.
template <int kBits, bool kLeftToRight, typename PixelStep>
inline __attribute__((always_inline)) void WalkSegmentWithRuns(const uint8_t* in, uint8_t* out, int32_t xs,
                                                               int32_t xe, PixelStep& pixel) {
  const int32_t blocks_first = (xs + kRunBlock - 1) / kRunBlock * kRunBlock;
  const int32_t blocks_end = xe / kRunBlock * kRunBlock;
  if (blocks_first >= blocks_end) return WalkSegment<kBits, kLeftToRight>(in, 1, out, xs, xe, pixel);
  RunPixelOf<PixelStep> run{pixel};
  // The input of the pixel before block c on the path; the first pixel of
  // the segment stands for itself.
  const auto before = [&](int32_t c) {
    if constexpr (kLeftToRight)
      return in[c > xs ? c - 1 - xs : c - xs];
    else
      return in[c + kRunBlock < xe ? c + kRunBlock - xs : c + kRunBlock - 1 - xs];
  };
  const int32_t first = kLeftToRight ? blocks_first : blocks_end - kRunBlock;
  const int32_t stride = kLeftToRight ? kRunBlock : -kRunBlock;
  if (kLeftToRight ? xs < blocks_first : blocks_end < xe) {
    if constexpr (kLeftToRight)
      WalkSegment<kBits, true>(in, 1, out, xs, blocks_first, pixel);
    else
      WalkSegment<kBits, false>(in + (blocks_end - xs), 1, out, blocks_end, xe, pixel);
  }
  for (int32_t c = first; kLeftToRight ? c < blocks_end : c >= blocks_first;) {
    const uint8_t value = before(c);
    const uint64_t run_of_value = value * kEveryByte;
    if (EightInputs(in + (c - xs)) != run_of_value) {
      WalkBlock<kBits, kLeftToRight>(in, out, xs, c, pixel);
      c += stride;
      continue;
    }
    pixel.StartRun(value);
    do {
      WalkBlock<kBits, kLeftToRight>(in, out, xs, c, run);
      c += stride;
    } while ((kLeftToRight ? c < blocks_end : c >= blocks_first) && EightInputs(in + (c - xs)) == run_of_value);
  }
  if (kLeftToRight ? blocks_end < xe : xs < blocks_first) {
    if constexpr (kLeftToRight)
      WalkSegment<kBits, true>(in + (blocks_end - xs), 1, out, blocks_end, xe, pixel);
    else
      WalkSegment<kBits, false>(in, 1, out, xs, blocks_first, pixel);
  }
}

}  // namespace trsm::htone

// Written for reading, not speed: every sum in its own width, every table
// looked up where the method looks it up, nothing carried ahead.
#include "plain_error_diffusion.h"

#include <platform/error.h>
#include <platform/registry.h>

#include <algorithm>
#include <cstddef>

namespace trsm::htone {
namespace {

constexpr const char* kSettingKey = "Software\\TRSM\\Halftoning";
constexpr const char* kPlainKernelsValue = "PlainKernels";

// Writes a `bits`-wide code at column x, the leftmost column in the high
// bits of its byte; the other columns of the byte keep what they hold.
void PutCode(uint8_t* out, int32_t x, int32_t bits, unsigned code) {
  const int32_t bit = x * bits;
  const unsigned shift = unsigned(8 - bits - bit % 8);
  const unsigned mask = ((1u << bits) - 1) << shift;
  out[bit / 8] = uint8_t((out[bit / 8] & ~mask) | ((code << shift) & mask));
}

// Method 4. Sums wrap in 16 bits; V - D outside -384 .. 639 and errors
// outside -256 .. 255 are held to the tables' ends.
template <bool kLeftToRight>
void PlainModulatedLine(const ModWork& w, const uint8_t* in, uint8_t* out, int32_t count, int32_t xs, int32_t line,
                        int32_t step, int16_t* E) {
  if (count <= 0) return;
  const int32_t xe = xs + count;
  const int t = kLeftToRight ? 0 : 1;  // the shift and switch arrays of this direction
  const int32_t bits = w.kernel_bits;
  int16_t carry = E[kLeftToRight ? xs - 1 : xe], a = 0, b = 0, f1 = 0, f2 = 0, m1 = 0, m3 = 0;
  uint32_t h = 0;  // the codes of the last pixels on the path
  int32_t n = kLeftToRight ? xs - 1 : xe;
  const int32_t row = int32_t(uint32_t(line) % uint32_t(w.noise_height));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = kLeftToRight ? xs + i : xe - 1 - i;
    const uint8_t p = in[ptrdiff_t(x - xs) * step];
    const int16_t v = int16_t(w.tone_curve[p] + E[x] + f2 + carry);
    f2 = f1;
    f1 = int16_t(v & 15);
    const int32_t V = v >> 4;
    int32_t D = w.shifts[t][h];
    if (w.switches[t][h] == 0) {
      n += kLeftToRight ? 1 : -1;
      D += w.noise[ptrdiff_t(row) * w.noise_width + n % w.noise_width];
    }
    const HtLevelEntry& entry = p != 0 ? w.levels[std::clamp(V - D, -384, 639) & kLevelIndexMask] : w.levels[0];
    const int32_t err = std::clamp(V - entry.value, -256, 255);
    m1 = int16_t(err);
    m3 = int16_t((3 * err) & ~1);
    E[x + (kLeftToRight ? -2 : 2)] = int16_t(m1 + a);
    a = int16_t(m3 + b);
    b = int16_t(5 * err);
    carry = int16_t(7 * err);
    const unsigned code = entry.code & ((1u << bits) - 1);
    PutCode(out, x, bits, code);
    h = kLeftToRight ? ((h << bits) | code) & 0xFF : (h >> bits) | (code << (8 - bits));
  }
  const int32_t last = kLeftToRight ? xe - 1 : xs, toward = kLeftToRight ? -1 : 1;
  E[last + toward] = int16_t(m1 + a);
  E[last] = int16_t(m3 + m1 + b);
  E[last - toward] = carry;
}

int16_t Saturated(int32_t value) { return int16_t(std::clamp(value, -32768, 32767)); }

// Method 5, with k fractional bits. V - D outside -384 .. 639 is held to
// the level table's ends; error line entries saturate at 16 bits.
template <bool kLeftToRight>
void PlainCoefficientLine(const LcWork& w, const uint8_t* in, uint8_t* out, int32_t count, int32_t xs, int32_t line,
                          int32_t step, int16_t* E) {
  if (count <= 0) return;
  const int32_t xe = xs + count;
  const int32_t k = w.k;
  const int32_t bits = w.kernel_bits;
  int32_t carry = E[kLeftToRight ? xs - 1 : xe], a = 0, b = 0, f1 = 0, f2 = 0, err = 0;
  // The first pixel is taken to follow itself.
  int32_t previous = w.tone[in[kLeftToRight ? 0 : ptrdiff_t(count - 1) * step]];
  const LcCoefficients* r = nullptr;
  const int32_t row = int32_t(uint32_t(line) % uint32_t(w.noise_height));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = kLeftToRight ? xs + i : xe - 1 - i;
    const uint8_t p = in[ptrdiff_t(x - xs) * step];
    const int32_t t = w.tone[p];
    const int32_t v = t + E[x] + f2 + carry;
    f2 = f1;
    f1 = v & ((1 << k) - 1);
    const int32_t V = v >> k;
    const int32_t g = std::clamp((previous + t) >> (k + 1), 0, 255);  // the average level of the two pixels
    previous = t;
    r = &w.coefficients[g];
    const int32_t D = w.noise[ptrdiff_t(row) * w.noise_width + x % w.noise_width] + r->shift;
    const HtLevelEntry& entry = p != 0 ? w.levels[std::clamp(V - D, -384, 639) & kLevelIndexMask] : w.levels[0];
    err = V - entry.value;
    E[x + (kLeftToRight ? -2 : 2)] = Saturated(r->w[3] * err + a);
    a = b + r->w[2] * err;
    b = r->w[1] * err;
    carry = r->w[0] * err;
    PutCode(out, x, bits, entry.code & ((1u << bits) - 1));
  }
  const int32_t last = kLeftToRight ? xe - 1 : xs, toward = kLeftToRight ? -1 : 1;
  E[last + toward] = Saturated(r->w[3] * err + a);
  E[last] = Saturated((r->w[2] + r->w[3]) * err + b);
  E[last - toward] = Saturated(carry);
}

}  // namespace

ModKernelFn PlainModulatedKernel(bool left_to_right) {
  return left_to_right ? PlainModulatedLine<true> : PlainModulatedLine<false>;
}

LcKernelFn PlainCoefficientKernel(bool left_to_right) {
  return left_to_right ? PlainCoefficientLine<true> : PlainCoefficientLine<false>;
}

bool PlainKernelsWanted() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD wanted = 0, type = 0, size = sizeof wanted;
  LONG read = RegQueryValueExA(key, kPlainKernelsValue, nullptr, &type, reinterpret_cast<BYTE*>(&wanted), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof wanted && wanted != 0;
}

}  // namespace trsm::htone

// Level tables: the uniform table places 2L + 1 points p[i] =
// (255 i + L - 1 - 255) / (2L - 2) (truncating); even points are the
// boundaries between levels, odd points their values.
#include "level_table.h"

#include <cstddef>
#include <vector>

namespace trsm::htone {
namespace {

constexpr int32_t kFirstValue = -384;
constexpr int32_t kLastValue = 639;

uint8_t ReplicatedCode(int32_t level, int32_t bits) {
  const uint32_t slot_mask = (1u << bits) - 1;
  return static_cast<uint8_t>((uint32_t(level) & slot_mask) * (0xFFu / slot_mask));
}

// The point interval holding a: 0 below p[0], 2L - 1 from p[2L - 1].
int32_t IntervalOf(const std::vector<int32_t>& p, int32_t levels, int32_t a) {
  if (a < p[0]) return 0;
  if (a >= p[size_t(2 * levels - 1)]) return 2 * levels - 1;
  int32_t c = 0;
  while (!(p[size_t(c)] <= a && a < p[size_t(c) + 1])) ++c;
  return c;
}

}  // namespace

void BuildUniformLevels(int32_t levels, int32_t bits, HtLevelEntry (&table)[kLevelEntries]) {
  std::vector<int32_t> p(size_t(2 * levels + 1));
  for (int32_t i = 0; i <= 2 * levels; ++i) p[size_t(i)] = (255 * i + (levels - 1) - 255) / (2 * levels - 2);
  for (int32_t a = kFirstValue; a <= kLastValue; ++a) {
    const int32_t level = IntervalOf(p, levels, a) / 2;
    table[a & kLevelIndexMask] = {ReplicatedCode(level, bits), static_cast<int16_t>(p[size_t(2 * level + 1)])};
  }
}

void BuildDoubleResLevels(bool variant_one, HtLevelEntry (&table)[kLevelEntries]) {
  for (int32_t a = kFirstValue; a <= kLastValue; ++a) {
    HtLevelEntry entry{0, 0};
    if (variant_one) {
      if (a >= 128) entry = {0xAA, 255};
    } else if (a >= 192) {
      entry = {0xFF, 255};
    } else if (a >= 64) {
      entry = {0xAA, 128};
    }
    table[a & kLevelIndexMask] = entry;
  }
}

}  // namespace trsm::htone

// The input layouts of the line calls: per layout code the bytes per pixel
// and each component's byte inside a pixel.
#include "htone_internal.h"

namespace trsm::htone {
namespace {

constexpr int16_t X = kAbsentOffset;

constexpr HtPixelLayout kHtPixelLayouts[kHtPixelLayoutRows] = {
    {11, 1, {X, X, X, 0, X, X, X, X}},
    {12, 4, {X, X, X, 3, X, X, X, X}},
    {13, 4, {0, 1, 2, 3, X, X, X, X}},
    {15, 4, {3, 2, 1, 0, X, X, X, X}},
    {16, 6, {0, 1, 2, 3, 4, 5, X, X}},
    {18, 6, {3, 2, 1, 0, 5, 4, X, X}},
    {19, 7, {0, 1, 2, 3, 4, 5, 6, X}},
    {21, 7, {3, 2, 1, 0, 6, 5, 4, X}},
    {HT2_LAYOUT_PLANE, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
};

}  // namespace

const HtPixelLayout* FindHtPixelLayout(uint32_t code) {
  const int32_t low = static_cast<int32_t>(code & 0xFFFF);
  for (const HtPixelLayout& row : kHtPixelLayouts)
    if (row.code == low) return &row;
  return nullptr;
}

}  // namespace trsm::htone

// The line calls: HT2Binary halftones a segment of one component,
// HT2BinaryComponent a line of every component. Both check the segment
// against the job's line width, look the input layout up once per change of
// layout, and hand the pixels to the component's method.
#include "htone_internal.h"
#include "output_bits.h"

namespace trsm::htone {
namespace {

// Caches the layout's row with its full 32-bit code; an unknown code leaves
// the cache as it was.
bool UseLayout(HT2Handle& handle, DWORD layout) {
  const int32_t code = static_cast<int32_t>(layout);
  if (code == handle.cached_layout) return true;
  const HtPixelLayout* row = FindHtPixelLayout(layout);
  if (row == nullptr) return false;
  handle.cached_layout = code;
  handle.bytes_per_pixel = row->bytes_per_pixel;
  for (int i = 0; i < kComponents; ++i) handle.offsets[i] = row->offsets[i];
  return true;
}

struct Segment {
  int32_t count;
  int32_t skip_left;
  int32_t skip_right;
  int32_t x;
  int32_t extra;
};

// The segment must lie inside the line and its margins inside the segment.
// A negative position or count would take the method outside its error line
// and the caller's output line, so they are refused as well.
bool SegmentFits(const Segment& s, int32_t max_line_width) {
  if (s.count < 0 || s.skip_left < 0 || s.skip_right < 0 || s.x < 0) return false;
  if (s.skip_left + s.skip_right > s.count) return false;
  return s.count + s.x <= max_line_width && s.count + s.x + s.extra <= max_line_width;
}

int BinarySegment(const uint8_t* in, uint8_t* out, DWORD layout, int component, const Segment& s, int32_t line,
                  HT2Handle* handle) {
  if (handle == nullptr || handle->state == kStateNone || handle->methods == nullptr) return HT2_ERR_INVALID;
  if (in == nullptr || out == nullptr) return HT2_ERR_INVALID;
  if (component < 0 || component >= kComponents) return HT2_ERR_INVALID;
  const HtComponentEntry& entry = handle->entries[component];
  if (entry.output_bits == 0) return HT2_ERR_INVALID;
  const HtMethod& method = handle->methods->methods[entry.method_index];
  if (method.binary == nullptr) return HT2_ERR_INVALID;
  if (!SegmentFits(s, handle->max_line_width)) return HT2_ERR_INVALID;
  if (!UseLayout(*handle, layout)) return HT2_ERR_INVALID;
  // A layout without this component has no byte to read.
  const int16_t offset = handle->offsets[component];
  if (offset == kAbsentOffset) return HT2_ERR_INVALID;

  ClearColumns(out, s.x, s.skip_left, entry.output_bits);
  ClearColumns(out, s.x + s.count - s.skip_right, s.skip_right, entry.output_bits);
  const int32_t step = handle->bytes_per_pixel;
  return method.binary(in + offset + step * s.skip_left, out, s.count - s.skip_left - s.skip_right,
                       s.x + s.skip_left, line, step, &handle->work[component]);
}

bool ComponentLineFits(const uint8_t* in, const uint8_t* out, int32_t start, int32_t end, int32_t max_line_width) {
  return in != nullptr && out != nullptr && start >= 0 && start <= end && end <= max_line_width;
}

int BinaryComponents(const BYTE* const* in_lines, BYTE* const* out_lines, DWORD layout, LONG* ends, LONG* starts,
                     int32_t line, HT2Handle* handle) {
  if (handle == nullptr || handle->state != kStatePerPlane || handle->methods == nullptr) return HT2_ERR_INVALID;
  if (in_lines == nullptr || out_lines == nullptr || ends == nullptr || starts == nullptr) return HT2_ERR_INVALID;
  if (!UseLayout(*handle, layout)) return HT2_ERR_INVALID;
  const int32_t step = handle->bytes_per_pixel;
  const uint8_t* effective[kComponents];
  for (int i = 0; i < kComponents; ++i)
    effective[i] = in_lines[i] != nullptr && handle->offsets[i] != kAbsentOffset ? in_lines[i] + handle->offsets[i]
                                                                                 : nullptr;

  for (int i = 0; i < kComponents; ++i) {
    const HtComponentEntry& entry = handle->entries[i];
    if (entry.output_bits == 0) continue;
    if (!ComponentLineFits(in_lines[i], out_lines[i], starts[i], ends[i], handle->max_line_width) ||
        handle->offsets[i] == kAbsentOffset)
      return HT2_ERR_INVALID;
    const HtMethod& method = handle->methods->methods[entry.method_index];
    int result;
    if (method.kind == kLineMethod && method.binary != nullptr) {
      result = method.binary(effective[i] + step * starts[i], out_lines[i], ends[i] - starts[i], starts[i], line,
                             step, &handle->work[i]);
    } else if (method.kind == kMultiComponentMethod && method.component_binary != nullptr) {
      result = method.component_binary(effective, out_lines, ends, starts, line, step, &handle->work[i]);
    } else {
      result = HT2_ERR_INVALID;
    }
    if (result != HT2_SUCCESS) return result;
  }
  return HT2_SUCCESS;
}

}  // namespace
}  // namespace trsm::htone

using namespace trsm::htone;

extern "C" LONG WINAPI HT2Binary(const BYTE* in, BYTE* out, DWORD layout, SHORT component, SHORT count,
                                 SHORT skip_left, SHORT skip_right, SHORT x, SHORT extra, DWORD /*reserved*/,
                                 WORD line, HT2HANDLE handle) {
  const Segment segment{count, skip_left, skip_right, x, extra};
  return static_cast<int16_t>(BinarySegment(in, out, layout, component, segment, line, handle));
}

extern "C" LONG WINAPI HT2BinaryComponent(const BYTE* const* in_lines, BYTE* const* out_lines, DWORD layout,
                                          LONG* ends, LONG* starts, LONG line, HT2HANDLE handle) {
  return BinaryComponents(in_lines, out_lines, layout, ends, starts, line, handle);
}

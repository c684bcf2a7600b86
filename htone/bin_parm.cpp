// HT2GetBinParm: what a job's print mode produces, read without a handle.
#include "htone_internal.h"

#include <paramdb/byte_order.h>
#include <paramdb/database_file.h>

#include <algorithm>
#include <cstring>

namespace trsm::htone {
namespace {

// The caller dithers by itself: kind 256, or kinds 0 and 2 in matrix-export mode.
bool CallerDithers(const JobParams& params) {
  // Kind kHalftoneKindCallerDithers always counts as caller dithering; kinds 0 and 2 count only
  // when matrix_export is exactly 1.
  if (params.halftone_kind == kHalftoneKindCallerDithers) return true;
  return (params.halftone_kind == 0 || params.halftone_kind == 2) && params.matrix_export == 1;
}

// The output is zeroed first, so a caller-dithering job gets success with the count and every slot
// left at 0. Otherwise a print-mode read error is passed on as its code.
int GetBinParm(DWORD request, const JobParams* params, uint8_t* out) {
  if (params == nullptr || out == nullptr) return HT2_ERR_INVALID;
  std::memset(out, 0, HT2_BINPARM_BYTES);
  if (CallerDithers(*params)) return HT2_SUCCESS;
  auto record = paramdb::ReadPrintModeRecord(*params);
  if (!record.ok()) return paramdb::ErrorCode(record.error());

  paramdb::StoreU32(out, static_cast<uint32_t>(record->component_count));
  int largest = 0;
  for (const auto& entry : record->components) largest = std::max<int>(largest, entry.output_bits);
  for (int i = 0; i < kComponents; ++i) {
    const int own = record->components[i].output_bits;
    // Per-plane requests get each component's own bit width. Any other request gives every used
    // component the widest width and keeps unused ones at 0: widths 1, 2, 0, 1 come out as 2, 2,
    // 0, 2.
    const int bits = request == HT2_BINPARM_PER_PLANE ? own : (own != 0 ? largest : 0);
    paramdb::StoreU16(out + 4 + i * HT2_BINPARM_SLOT_BYTES, static_cast<uint16_t>(bits));
  }
  return HT2_SUCCESS;
}

}  // namespace
}  // namespace trsm::htone

extern "C" LONG WINAPI HT2GetBinParm(DWORD request, const JobParams* params, BYTE* out) {
  // The result is narrowed to 16 bits, so a negative error code keeps its sign in the LONG.
  return static_cast<int16_t>(trsm::htone::GetBinParm(request, params, out));
}

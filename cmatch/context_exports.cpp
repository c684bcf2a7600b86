// The context exports: creating a context from the job parameters, keeping
// or rebuilding it on reset, releasing it, recording the auxiliary kind, and
// the module's entry point.
#include "cmatch_internal.h"

#include <paramdb/database_file.h>
#include <platform/module.h>

#include <cstring>

namespace cmatch {
namespace {

// The module handle, recorded on process attach; the library's only
// process-wide value.
HINSTANCE g_module = nullptr;

int16_t Member16(const JobParams& params, size_t position) {
  int16_t value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&params) + position, sizeof value);
  return value;
}

// The new parameters describe the same job when every member that shapes
// the context is unchanged: members 0..24, the manual adjustment members
// when the new block turns adjustment on, density, RGB output, and the
// 32-bit member at 134. Members 48 and 54 themselves do not count.
bool SameJob(const JobParams& held, const JobParams& next) {
  auto same = [&](size_t position) { return Member16(held, position) == Member16(next, position); };
  for (size_t position = 0; position <= 24; position += 2)
    if (!same(position)) return false;
  if (next.manual_adjustment == 1)
    for (size_t position : {50, 52, 56, 58, 60, 62})
      if (!same(position)) return false;
  return same(64) && same(66) && trsm::paramdb::JobCompared134(held) == trsm::paramdb::JobCompared134(next);
}

}  // namespace
}  // namespace cmatch

using namespace cmatch;

extern "C" TRSM_API LONG WINAPI WC4Init(WC4Context** handle_out, const JobParams* params) {
  if (!params) return WC4_ERR_INVALID;
  auto format = trsm::paramdb::ReadPrintModeFormat(*params);
  if (!format.ok()) return trsm::paramdb::ErrorCode(format.error());
  // An unknown format is reported as itself, as a 16-bit result.
  if (!trsm::paramdb::IsKnownPrintModeFormat(*format)) return static_cast<int16_t>(*format);
  auto record = trsm::paramdb::ReadPrintModeRecord(*params);
  if (!record.ok()) return trsm::paramdb::ErrorCode(record.error());

  LONG result = BuildContext(handle_out, DeriveWorkingSetup(*params, *record));
  if (result != WC4_OK) return result;
  int16_t adjustment = params->manual_adjustment == 1 ? 1 : 0;
  (*handle_out)->adjustment_result = adjustment;
  return adjustment;
}

extern "C" TRSM_API LONG WINAPI WC4Reset(WC4Context** handle, const JobParams* params) {
  if (!handle || !params) return WC4_ERR_INVALID;
  WC4Context* ctx = *handle;
  // Only a complete context holds the parameters it was made from.
  if (ctx && ctx->ready == 1 && SameJob(ctx->params, *params)) return ctx->adjustment_result | 2;
  ReleaseContext(ctx);
  *handle = nullptr;
  return WC4Init(handle, params);
}

extern "C" TRSM_API LONG WINAPI WC4Close(WC4Context* ctx) {
  ReleaseContext(ctx);
  return 0;
}

extern "C" TRSM_API LONG WINAPI WC4InitColorConversion(WC4Context* ctx, LONG kind, const void* const* palette) {
  return InitColorConversion(ctx, kind, palette);
}

extern "C" TRSM_API LONG WINAPI WC4BitmapColorConversion(LONG in_layout, LONG out_layout, const void* src, void* dst,
                                                        SHORT count, SHORT skip_start, SHORT skip_end, LONG src_step,
                                                        WC4Context* ctx) {
  return BitmapConversion(in_layout, out_layout, src, dst, count, skip_start, skip_end, src_step, ctx);
}

extern "C" TRSM_API LONG WINAPI WC4LineColorConversion(const WC4Line* line, SHORT count, SHORT skip_start,
                                                      SHORT skip_end, LONG src_step, WC4Context* ctx) {
  return LineConversion(line, count, skip_start, skip_end, src_step, ctx);
}

extern "C" TRSM_API LONG WINAPI WC4PixelColorConversion(LONG reserved, LONG layout, DWORD pixel, DWORD* out,
                                                       WC4Context* ctx) {
  (void)reserved;
  return PixelConversion(layout, pixel, out, ctx);
}

extern "C" TRSM_API BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

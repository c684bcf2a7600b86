// The profile queries: search data and profile names for the caller's
// colour management, from the extended profile block when the print mode
// has one, else from the print-mode record.
#include "cmatch_internal.h"

#include <cstring>

namespace cmatch {
namespace {

using trsm::paramdb::kProfileNameBytes;

struct ProfileSource {
  uint32_t first_search_value;
  uint32_t second_search_value;
  uint32_t profile_tag;
};

ProfileSource RecordSource(const WorkingSetup& setup) {
  const auto& record = setup.record;
  return {record.first_search_value, record.second_search_value, record.profile_tag};
}

ProfileSource PreferredSource(const WorkingSetup& setup) {
  if (!setup.extended_profile) return RecordSource(setup);
  const auto& profile = setup.profile;
  return {profile.first_search_value, profile.second_search_value, profile.profile_tag};
}

// The first value's bytes from the most significant down, then the upper
// and the lower half of the second value, each in the machine's order.
void WriteSearchData(const ProfileSource& source, BYTE* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(source.first_search_value >> (24 - 8 * i));
  uint16_t upper = static_cast<uint16_t>(source.second_search_value >> 16);
  uint16_t lower = static_cast<uint16_t>(source.second_search_value);
  std::memcpy(out + 4, &upper, sizeof upper);
  std::memcpy(out + 6, &lower, sizeof lower);
}

// The print-mode record's names by device kind: 1, 2, 10, 11 the second,
// 9 and 12 the first; null for any other kind.
const char* RecordName(const WC4Context& ctx) {
  const auto& record = ctx.setup.record;
  switch (ctx.device_kind) {
    case 1: case 2: case 10: case 11: return record.second_profile_name;
    case 9: case 12: return record.first_profile_name;
    default: return nullptr;
  }
}

// The extended block's names by device kind: 1 and 2 the second, 9 and 12
// the first, 10 and 11 the third.
const char* ExtendedName(const WC4Context& ctx) {
  const auto& names = ctx.setup.profile.names;
  switch (ctx.device_kind) {
    case 1: case 2: return names[1];
    case 9: case 12: return names[0];
    case 10: case 11: return names[2];
    default: return nullptr;
  }
}

DWORD CopyName(const WC4Context* ctx, char* name, const char* (*choose)(const WC4Context&)) {
  if (!ctx) return 0;
  const char* chosen = choose(*ctx);
  if (chosen && name) std::memcpy(name, chosen, kProfileNameBytes);
  return PreferredSource(ctx->setup).profile_tag;
}

}  // namespace
}  // namespace cmatch

using namespace cmatch;

extern "C" TRSM_API DWORD WINAPI WC4GetSearchData(WC4Context* ctx, BYTE* out, LONG) {
  if (!ctx) return 0;
  ProfileSource source = PreferredSource(ctx->setup);
  if (out) WriteSearchData(source, out);
  return source.profile_tag;
}

extern "C" TRSM_API DWORD WINAPI WC4GetSearchDataC(WC4Context* ctx, BYTE* out, LONG) {
  if (!ctx) return 0;
  ProfileSource source = RecordSource(ctx->setup);
  if (out) WriteSearchData(source, out);
  return source.profile_tag;
}

extern "C" TRSM_API DWORD WINAPI WC4GetProfileName(WC4Context* ctx, char* name, LONG) {
  if (ctx && !ctx->setup.extended_profile) return CopyName(ctx, name, RecordName);
  return CopyName(ctx, name, ExtendedName);
}

extern "C" TRSM_API DWORD WINAPI WC4GetProfileNameC(WC4Context* ctx, char* name, LONG) {
  return CopyName(ctx, name, RecordName);
}

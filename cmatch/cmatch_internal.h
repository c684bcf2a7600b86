// The colour context and its prepared tables, shared by the files of cmatch.
//
// Every object lives in its own zero-filled movable memory block, locked for
// as long as the object exists: the context, each prepared colour table
// (ColourLut), each result cache (ColourCache) and the auxiliary table.
#pragma once

#include <cmatch/cmatch.h>

#include <paramdb/colour_table.h>
#include <paramdb/job_params.h>
#include <paramdb/pixel_layout.h>
#include <paramdb/print_mode.h>
#include <paramdb/result.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace cmatch {

using trsm::paramdb::Error;
using trsm::paramdb::Result;
using trsm::paramdb::Status;

inline constexpr int kCurveSize = 256;
inline constexpr uint32_t kSetupMark = 0x980912FF;
inline constexpr int32_t kDefaultDeviceKind = 2;
inline constexpr int32_t kDeviceKindWithTables = 9;  // the only kind that builds auxiliary tables
// Shift amounts of red, green and blue in bytes 3, 2 and 1.
inline constexpr uint32_t kKeyLayoutDefault = 0x08101800;  // red 8-15, green 16-23, blue 24-31
inline constexpr uint32_t kKeyLayoutKind9 = 0x10080000;    // red 16-23, green 8-15, blue 0-7
inline constexpr int kMaxTableChannels = 16;

// ---- Prepared colour table ----

// Per 8-bit input value: the 16.16 fraction inside its grid cell and the
// byte offsets of the cell's lower node along the red, green and blue axes.
struct IndexEntry {
  uint32_t fraction;
  uint32_t red_offset;
  uint32_t green_offset;
  uint32_t blue_offset;
};

// Byte offsets, from a cell's lower node, of a tetrahedron's two corner
// nodes and of the far corner (1, 1, 1).
struct Tetrahedron {
  uint32_t first;
  uint32_t second;
  uint32_t far;
};

inline constexpr int kTetrahedronCount = 6;

// The grid follows the fixed part: nodes of `channels` bytes, node (r, g, b)
// at r * red_stride + g * green_stride + b * blue_stride, then
// red_stride + green_stride + blue_stride zero bytes, so that the upper
// neighbours of the last node are inside the block.
struct alignas(16) ColourLut {
  uint32_t channels;
  uint32_t nodes;
  uint32_t red_stride;    // nodes * nodes * channels
  uint32_t green_stride;  // nodes * channels
  uint32_t blue_stride;   // channels
  IndexEntry index[kCurveSize];
  Tetrahedron tetrahedra[kTetrahedronCount];

  uint8_t* grid() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* grid() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

// ---- Result cache ----

// 4096 entries addressed by a 12-bit hash of the 32-bit key. The
// four-channel form holds a key word and a result word per entry (first
// channel in the low byte); the eight-byte form a key word and two result
// words (channels 0-3, then channels 4-6 in the low three bytes).
inline constexpr int kCacheEntries = 4096;
inline constexpr uint32_t kWhiteKey = 0xFFFFFF00;

enum class CacheForm : uint8_t { kFourChannel = 2, kEightByte = 3 };  // value: words per entry

struct ColourCache {
  uint16_t entry_count;
  uint16_t last_index;  // the entry last looked up

  // The entries follow the two counts.
  uint32_t* words() { return reinterpret_cast<uint32_t*>(this + 1); }
  const uint32_t* words() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};
static_assert(sizeof(ColourCache) == 4);

inline constexpr size_t CacheBytes(CacheForm form) {
  return sizeof(ColourCache) + size_t{kCacheEntries} * static_cast<size_t>(form) * 4;
}
static_assert(CacheBytes(CacheForm::kFourChannel) == 4 + 4096 * 8);
static_assert(CacheBytes(CacheForm::kEightByte) == 4 + 4096 * 12);

// ---- Working set-up record ----

struct WorkingSetup {
  JobParams params;
  trsm::paramdb::PrintModeRecord record;
  bool black_balance_off;
  bool extended_profile;
  int32_t density_curve_mode;  // as the print mode's flags give it
  int32_t matching_method;
  int32_t media_class;
  int32_t correction_table;
  int32_t ink_table;
  int32_t colour_mode;
  int32_t balance[4];  // cyan, magenta, yellow, black
  int32_t density;
  uint8_t extended_profile_bytes[trsm::paramdb::kExtendedProfileBytes];
  trsm::paramdb::ExtendedProfile profile;  // decoded form of the bytes above
};

// ---- The context ----

struct TableSlot {
  uint8_t channels;
  uint8_t node_count;
  uint8_t nodes[trsm::paramdb::kMaxNodes];
  ColourLut* lut;
  ColourCache* cache;
  CacheForm cache_form;
};

inline constexpr int kInkSlot = 0;
inline constexpr int kCorrectionSlot = 1;

struct AuxiliaryTable {
  uint8_t* table;
  int32_t kind;  // the last kind given to WC4InitColorConversion
  HGLOBAL block;
};

}  // namespace cmatch

struct WC4Context {
  HGLOBAL own_block;
  int32_t ready;  // 0 while WC4Init builds, 1 once complete
  uint8_t correction_input_curve[cmatch::kCurveSize];
  uint8_t density_curve[cmatch::kCurveSize];
  int16_t adjustment_result;
  uint32_t setup_mark;
  int32_t device_kind;
  uint8_t ink_curves[4][cmatch::kCurveSize];  // cyan, magenta, yellow, black
  cmatch::AuxiliaryTable auxiliary;
  int16_t colour_mode;
  JobParams params;
  cmatch::WorkingSetup setup;
  cmatch::TableSlot slots[2];  // ink table, correction table
  uint32_t key_layout;
};

static_assert(std::is_trivially_copyable_v<WC4Context> && std::is_standard_layout_v<WC4Context>);

namespace cmatch {

// ---- Memory blocks ----

// A zero-filled movable block, locked; null when it cannot be allocated.
void* AllocateLockedBlock(size_t bytes);
// Unlocks and frees the block of a pointer from AllocateLockedBlock; null is
// allowed.
void ReleaseLockedBlock(void* data);

// ---- Set-up ----

// The derived settings of the working record, from the job parameters and
// the decoded print-mode record.
WorkingSetup DeriveWorkingSetup(const JobParams& params, const trsm::paramdb::PrintModeRecord& record);

// Builds the context from the working record (order and unwinding of the
// set-up); answers a library result code.
LONG BuildContext(WC4Context** handle_out, const WorkingSetup& setup);

// Releases everything the context holds, then the context itself.
void ReleaseContext(WC4Context* ctx);

// ---- Curves ----

// The four ink curves from the balances and the density setting.
void BuildInkCurves(uint8_t (&curves)[4][kCurveSize], const WorkingSetup& setup);
int DensityFunction(int density_setting, int v);
int BalanceFunction(int balance_setting, int v);
// The built-in correction input curve row for a media class.
const uint8_t* CorrectionInputRow(int media_class);
// The built-in mode-0 density table.
const uint8_t* DefaultDensityTable();
// The density curve mode actually used: 2 with manual adjustment, 1 only
// with a correction table, an undefined mode 3 treated as 0.
int EffectiveDensityCurveMode(const WorkingSetup& setup);
// Fills the context's density curve; mode 1 corrects grays through slot 1.
void BuildDensityCurve(WC4Context& ctx, const WorkingSetup& setup);
// The mode-1 smoothing: spreads drops of two or more over neighbouring flat
// steps, first backwards, then forwards.
void SpreadDensitySteps(uint8_t (&curve)[kCurveSize]);

// ---- Colour tables ----

// Prepares a colour table with `channels` output channels and the node list
// `nodes` into a slot: index table, tetrahedra, interleaved grid and a fresh
// cache whose every entry holds the white key and `empty_result`.
Status PrepareColourTable(TableSlot& slot, const trsm::paramdb::ColourTableHeader& header,
                          std::span<const uint8_t> payload, const trsm::paramdb::NodeList& nodes, int channels,
                          uint8_t empty_result);
void ReleaseSlot(TableSlot& slot);

// ---- Correction (slot 1) ----

// Corrects a run of 8-bit RGB pixels of `layout` through slot 1, in place
// when src equals dst.
void CorrectRun(WC4Context& ctx, const trsm::paramdb::PixelLayout& layout, const uint8_t* src, uint8_t* dst,
                int count);
// The same for 16-bit 5-5-5 pixels (little-endian, red in bits 10-14): each
// component widened to 8 bits, corrected, and packed back with bit 15 clear.
void CorrectRun555(WC4Context& ctx, const uint8_t* src, uint8_t* dst, int count);

LONG BitmapCorrection(LONG layout, const void* src, void* dst, SHORT count, SHORT skip_start, SHORT skip_end,
                      WC4Context* ctx);
LONG PixelCorrection(LONG layout, DWORD pixel, DWORD* out, WC4Context* ctx);

// ---- Device kind ----

// The device kind of a new context: the machine's setting when it names a
// kind the library knows (1, 2, 9, 10, 11, 12), else 2.
int32_t DeviceKindSetting();

// ---- Auxiliary tables ----

inline constexpr int kAuxiliaryEntryBytes = 4;
inline constexpr int kRgb555Entries = 32768;
inline constexpr int kPaletteEntries = 256;
inline constexpr int kLuminanceRowBytes = 3 * 256;  // kind 0: red, green and blue weight rows

// Entries of a table of `kind` 1..4 as allocated.
size_t AuxiliaryEntries(int kind);
void ReleaseAuxiliaryTable(WC4Context& ctx);
// WC4InitColorConversion: records the kind and, on device kind 9, builds
// its table for the colour mode.
LONG InitColorConversion(WC4Context* ctx, LONG kind, const void* const* palette);

// Input of an auxiliary kernel. For 1-bit input `pixels` is the start of
// the line and pixel `first` the first to read; for the others `pixels` is
// the first pixel to read and `step` the distance between pixels.
struct AuxiliaryInput {
  int layout;
  const uint8_t* pixels;
  ptrdiff_t step;
  int first;
};

// The table kind an input layout reads (4: 1, 7: 2, 9: 3, 10: 4), or -1.
int AuxiliaryKindOf(int in_layout);
// Writes the 4-byte entry of each input pixel, in the table's order or as
// 0, red, green, blue; writes nothing when the table of the input's kind is
// not built.
void ConvertThroughAuxiliary(const WC4Context& ctx, const AuxiliaryInput& in, uint8_t* out, bool rgb_order,
                             int count);

// ---- On-dot black ----

LONG OnDotBlack(BYTE* plane_c, BYTE* plane_m, BYTE* plane_y, BYTE* plane_k, SHORT count, SHORT skip_start,
                SHORT skip_end, WC4Context* ctx);

// ---- Conversions (the exports' bodies) ----

LONG BitmapConversion(LONG in_layout, LONG out_layout, const void* src, void* dst, SHORT count, SHORT skip_start,
                      SHORT skip_end, LONG src_step, WC4Context* ctx);
LONG LineConversion(const WC4Line* line, SHORT count, SHORT skip_start, SHORT skip_end, LONG src_step,
                    WC4Context* ctx);
LONG PixelConversion(LONG layout, DWORD pixel, DWORD* out, WC4Context* ctx);

}  // namespace cmatch

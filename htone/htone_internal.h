// Declarations shared by the files of the halftoning library: the handle
// record, the set-up records that every method's init sees, the method
// descriptors, and the pixel layout rows of the line calls.
#pragma once

#include <htone/htone.h>

#include <cstdint>

namespace trsm::htone {

inline constexpr int kComponents = HT2_MAX_COMPONENTS;
inline constexpr uint32_t kMagicOpen = 0x4F50454E;       // "OPEN"
inline constexpr uint32_t kStateNone = 0;
inline constexpr uint32_t kStateInit = 0x494E4954;       // set up by HT2Init
inline constexpr uint32_t kStatePerPlane = 0x12345678;   // set up by HT2InitComponent
inline constexpr int32_t kNoCachedLayout = -128;         // forces a look-up on the next line call
inline constexpr int16_t kAbsentOffset = -1;
inline constexpr int16_t kHalftoneKindCallerDithers = 256;

// Mode flags of a component.
inline constexpr uint32_t kModeFlagField = 0x7;           // the print mode's 3-bit flag field
inline constexpr uint32_t kModeDoubleResVariant = 0x1;    // bit 0: D1 instead of D0
inline constexpr uint32_t kModeCallerDithers = 0x100;     // halftone kind 256
inline constexpr uint32_t kModeMatrixExport = 0x200;      // matrix-export mode
inline constexpr uint32_t kModeExportMask = 0x300;
inline constexpr uint32_t kModeSwitch16 = 0x400;          // JobParams member 16 non-zero
inline constexpr int kModeArrangementShift = 16;          // 4 bits

// Shown to every component's init; built once per set-up.
struct HtCommonSetup {
  int32_t reserved;
  int32_t component_count;
  int32_t input_resolution_x;
  int32_t input_resolution_y;
  int32_t output_resolution_x;
  int32_t output_resolution_y;
  int32_t input_bits;  // always 8
  int32_t max_line_width;
  int32_t lines_per_band;
  int32_t constant_minus_128;
  const uint8_t* main_block;  // the print mode's "HTTCS000" table block
};

struct HtComponentMode {
  int32_t reserved;
  int32_t output_bits;
  int32_t levels;
  uint32_t mode_flags;
  const uint8_t* component_block;  // null when the print mode names none
};

// Handed to a line method's init for one component.
struct HtComponentSetup {
  int32_t component;
  int32_t component_count;
  int32_t method_index;
  int32_t input_resolution_x;
  int32_t input_resolution_y;
  int32_t output_resolution_x;
  int32_t output_resolution_y;
  int32_t output_bits;
  int32_t levels;
  uint32_t mode_flags;
  int32_t max_line_width;
  int32_t lines_per_band;
  int32_t reserved;
  const uint8_t* main_block;
  const uint8_t* component_block;
  void** work_blocks;  // the handle's eight work slots
  int32_t reserved_words[10];
};

// The method operations. A work slot holds the method's private state;
// init fills it, release frees it and empties it.
using HtInitFn = int (*)(const HtComponentSetup* setup, void** work);
using HtBinaryFn = int (*)(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line,
                           int32_t step, void** work);
using HtReleaseFn = int (*)(void** work);
using HtExportFn = int (*)(void* destination, void** work);
using HtComponentInitFn = int (*)(int32_t component, const HtCommonSetup* common, const HtComponentMode* modes,
                                  void** work);
// Writes the range it processed back into ends and starts.
using HtComponentBinaryFn = int (*)(const uint8_t* const* in_lines, uint8_t* const* out_lines, int32_t* ends,
                                    int32_t* starts, int32_t line, int32_t step, void** work);

enum HtMethodKind : int32_t {
  kLineMethod = 0,            // one component at a time
  kMultiComponentMethod = 1,  // only through HT2BinaryComponent
};

struct HtMethod {
  int32_t kind;
  HtInitFn init;
  HtBinaryFn binary;
  HtReleaseFn release;
  HtExportFn export_matrix;
  HtComponentInitFn component_init;
  HtComponentBinaryFn component_binary;
};

inline constexpr int kMethodCount = 7;

struct HtMethodTable {
  HtMethod methods[kMethodCount];
  int32_t length;
};

// The library's own methods, by method index.
extern const HtMethodTable kHtMethodTable;

// The method index of a print mode's method code, or HT2_ERR_INVALID.
int MethodIndexOfCode(int32_t method_code);

struct HtComponentEntry {
  int32_t method_index;
  int32_t output_bits;  // 0: switched off, never halftoned
};

// One row of the line calls' pixel layouts.
struct HtPixelLayout {
  int32_t code;
  int16_t bytes_per_pixel;
  int16_t offsets[kComponents];  // kAbsentOffset where the layout lacks the component
};

inline constexpr int kHtPixelLayoutRows = 9;
// The row of a layout code (matched on its low 16 bits), or null.
const HtPixelLayout* FindHtPixelLayout(uint32_t code);

}  // namespace trsm::htone

// The handle record. It lives in its own zero-filled block, locked while
// the handle exists.
struct HT2Handle {
  HGLOBAL memory;
  uint32_t magic;
  uint32_t state;
  int32_t component_count;
  int32_t max_line_width;
  int32_t cached_layout;
  int16_t bytes_per_pixel;
  int16_t offsets[trsm::htone::kComponents];
  void* work[trsm::htone::kComponents];
  trsm::htone::HtComponentEntry entries[trsm::htone::kComponents];
  uint8_t* exported[trsm::htone::kComponents];  // "HTDTM000" blocks handed to the caller
  // The method table the handle was set up with; the library's own outside tests.
  const trsm::htone::HtMethodTable* methods;
};

namespace trsm::htone {

// True for a handle that HT2Open made and HT2Close has not closed.
bool IsOpenHandle(const HT2Handle* handle);

// Releases every component (methods' work blocks, exported blocks) and
// returns the handle to the opened, not set up state.
void ReleaseComponents(HT2Handle& handle);

// HT2Init and HT2InitComponent with a given method table.
int SetUpHandle(const JobParams* params, HT2Handle* handle, uint32_t state, const HtMethodTable& methods);

// Zero-filled blocks that stay locked while they exist (the handle, work
// blocks, exported matrices). Null when the allocation fails.
void* AllocateLockedBlock(size_t bytes);
// Unlocks and frees a block from AllocateLockedBlock; null is ignored.
void FreeLockedBlock(void* block);

}  // namespace trsm::htone

// Table-driven error diffusion, methods 2 and 3: init builds the work block
// (tone curve, quantization table, kernels, an empty error line), binary
// decides whether the error line survives from the last line and runs the
// kernel of the line's direction, release frees the block.
#include "ed_method.h"
#include "reference/plain_error_diffusion.h"
#include "reference/plain_table_diffusion.h"

#include <htone/named_tables.h>

#include <paramdb/byte_order.h>

#include <cstring>

namespace trsm::htone {
namespace {

constexpr int kMethodUniform = 2;
constexpr int kMethodLevelSwap = 3;

// By component index mod 4, the direction of lines 0, 1, 2, 3 mod 4.
constexpr int16_t kDirectionPatterns[4][kDirectionPatternLength] = {
    {0, 0, 1, 1},
    {0, 1, 1, 0},
    {1, 0, 0, 1},
    {1, 1, 0, 0},
};

// The table block at `block`, whose header gives its size.
TableBlockView ViewOfBlock(const uint8_t* block) {
  return TableBlockView({block, paramdb::LoadU32(block + 4)});
}

int CopyToneCurve(const HtComponentSetup& setup, EdWork& work) {
  auto curve = FindToneCurve(ViewOfBlock(setup.main_block), setup.component);
  if (!curve.ok()) return HT2_ERR_INVALID;
  for (uint32_t i = 0; i < 256; ++i) work.tone_curve[i] = static_cast<int16_t>(curve->values.Signed(i));
  return HT2_SUCCESS;
}

// The table and the kernels for the component's output.
int ChooseTableAndKernels(const HtComponentSetup& setup, EdWork& work) {
  int32_t kernel_bits = setup.output_bits;
  if (IsDoubleHorizontalResolution(setup)) {
    BuildDoubleResTable((setup.mode_flags & kModeDoubleResVariant) != 0, work.table);
    kernel_bits = 2;
  } else {
    const bool swap = setup.method_index == kMethodLevelSwap;
    if (setup.method_index != kMethodUniform && !swap) return HT2_ERR_INVALID;
    // One level or none leaves the table's level step undefined.
    if (setup.levels < 2) return HT2_ERR_INVALID;
    if (kernel_bits != 1 && kernel_bits != 2 && kernel_bits != 4) return HT2_ERR_INVALID;
    BuildUniformTable(setup.levels, kernel_bits, swap, work.table);
  }
  const bool plain = PlainKernelsWanted();
  work.kernels[0] = plain ? PlainTableKernel(kernel_bits, 0) : SelectEdKernel(kernel_bits, 0);
  work.kernels[1] = plain ? PlainTableKernel(kernel_bits, 1) : SelectEdKernel(kernel_bits, 1);
  return HT2_SUCCESS;
}

int FillWork(const HtComponentSetup& setup, EdWork& work) {
  if (!ValidBitsAndLevels(setup.output_bits, setup.levels)) return HT2_ERR_INVALID;
  if (CopyToneCurve(setup, work) != HT2_SUCCESS) return HT2_ERR_INVALID;
  if (LinesPerBand(setup, work.lines_per_band) != HT2_SUCCESS) return HT2_ERR_INVALID;
  work.pattern_length = kDirectionPatternLength;
  std::memcpy(work.pattern, DirectionPattern(setup.component), sizeof work.pattern);
  if (int status = ChooseTableAndKernels(setup, work); status != HT2_SUCCESS) return status;
  PrepareKernelTables(work.table, work.tone_curve, work.prepared);
  return HT2_SUCCESS;
}

void ClearErrorLine(EdWork& work) {
  std::memset(ErrorLineOf(work), 0, size_t(work.error_line_length) * sizeof(int16_t));
}

bool KeepsError(const EdWork& work, int32_t line) { return KeepsErrorLine(work.last_line, work.lines_per_band, line); }

}  // namespace

int LinesPerBand(const HtComponentSetup& setup, int32_t& lines_per_band) {
  const uint32_t export_bits = setup.mode_flags & kModeExportMask;
  if (export_bits == kModeCallerDithers) return HT2_ERR_INVALID;
  lines_per_band = (export_bits & kModeMatrixExport) ? -1 : setup.lines_per_band;
  return HT2_SUCCESS;
}

bool KeepsErrorLine(int32_t last_line, int32_t lines_per_band, int32_t line) {
  if (int64_t(line) - last_line == 1) return true;
  if (lines_per_band == -1) return true;
  return lines_per_band != 0 && last_line == lines_per_band - 1 && line == 0;
}

bool ValidBitsAndLevels(int32_t bits, int32_t levels) {
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return false;
  return levels <= (1 << bits);
}

const int16_t* DirectionPattern(int component) { return kDirectionPatterns[component & 3]; }

bool IsDoubleHorizontalResolution(const HtComponentSetup& setup) {
  return setup.input_resolution_y == setup.output_resolution_y &&
         setup.output_resolution_x == 2 * setup.input_resolution_x;
}

int EdInit(const HtComponentSetup* setup, void** slot) {
  if (setup == nullptr || slot == nullptr) return HT2_ERR_INVALID;
  // A negative width admits no segment at all; its error line keeps the
  // margins only.
  const int32_t error_line_length = (setup->max_line_width > 0 ? setup->max_line_width : 0) + kErrorLineMargin;
  auto* work = static_cast<EdWork*>(AllocateLockedBlock(sizeof(EdWork) + size_t(error_line_length) * sizeof(int16_t)));
  if (work == nullptr) return HT2_ERR_NOMEM;
  work->error_line_length = error_line_length;
  work->last_line = 0;
  if (int status = FillWork(*setup, *work); status != HT2_SUCCESS) {
    FreeLockedBlock(work);
    return status;
  }
  *slot = work;
  return HT2_SUCCESS;
}

int EdBinary(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line, int32_t step,
             void** slot) {
  if (slot == nullptr || *slot == nullptr) return HT2_ERR_INVALID;
  EdWork& work = *static_cast<EdWork*>(*slot);
  // The segment must stay inside the error line's columns.
  if (count < 0 || first_column < 0 || int64_t(first_column) + count > work.error_line_length - kErrorLineMargin)
    return HT2_ERR_INVALID;
  if (!KeepsError(work, line)) ClearErrorLine(work);
  if (count != 0) work.kernels[work.pattern[line & 3]](work, in, out, count, first_column, step, ErrorLineOf(work));
  work.last_line = line;
  return HT2_SUCCESS;
}

int EdRelease(void** slot) {
  if (slot == nullptr) return HT2_SUCCESS;
  FreeLockedBlock(*slot);
  *slot = nullptr;
  return HT2_SUCCESS;
}

}  // namespace trsm::htone

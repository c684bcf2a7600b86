// Older halftone records without the table block magic: arrays of 16-bit
// words that are converted into table blocks as they are read.
//
// A main record is a run of 256-word tone curves (one per component); a
// component record starts with a type word: 0 for a dither matrix (width,
// height, planes, then the thresholds), 2 for an error-diffusion set (noise
// width, noise height, the value 1, the noise, two threshold arrays and two
// error-is-zero arrays of 256 words each).
#pragma once

#include <htone/table_block.h>

namespace trsm::htone {

inline constexpr uint16_t kRawDitherMatrix = 0;
inline constexpr uint16_t kRawErrorDiffusionSet = 2;
inline constexpr uint32_t kRawCurveBytes = 512;
inline constexpr int32_t kRawDitherAdjustFlag = static_cast<int32_t>(0x80000000u);

// The "HTTCS000" block of a raw main record: curve j for component j, minimum
// 0, maximum 4080. Fewer than 512 bytes (no whole curve) is kInvalid.
Result<BlockSpec> MainRecordSpec(std::span<const uint8_t> raw);

// The "HTDTM000" or "HTMDTBL000" block of a raw component record. An
// unknown type, an error-diffusion header whose third word is not 1, a
// matrix or noise with no cells, or a record shorter than its declared
// content is kInvalid.
Result<BlockSpec> ComponentRecordSpec(std::span<const uint8_t> raw);

// The same, built into table blocks.
Result<ByteBuffer> ConvertMainRecord(std::span<const uint8_t> raw);
Result<ByteBuffer> ConvertComponentRecord(std::span<const uint8_t> raw);

}  // namespace trsm::htone

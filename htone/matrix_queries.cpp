// The matrix queries: the dither matrices that a set-up handed to the
// caller, as 16-bit thresholds (at most 8 x 8, one plane) or as byte arrays
// in buffers that the caller names. Matrices go out black, yellow, magenta,
// cyan first for four inks and more, then the light inks.
#include "htone_internal.h"

#include <htone/named_tables.h>

#include <paramdb/byte_order.h>

#include <cstring>
#include <optional>

namespace trsm::htone {
namespace {

constexpr int kIdentityOrder[kComponents] = {0, 1, 2, 3, 4, 5, 6, 7};

const int* ComponentOrder(int32_t component_count) {
  static constexpr int kFour[kComponents] = {3, 2, 1, 0, 4, 5, 6, 7};
  static constexpr int kSix[kComponents] = {3, 2, 1, 0, 5, 4, 6, 7};
  static constexpr int kSeven[kComponents] = {3, 2, 1, 0, 6, 5, 4, 7};
  static constexpr int kEight[kComponents] = {3, 2, 1, 0, 7, 6, 5, 4};
  switch (component_count) {
    case 4: return kFour;
    case 6: return kSix;
    case 7: return kSeven;
    case 8: return kEight;
    default: return kIdentityOrder;
  }
}

// Byte widths on this platform: a plane slot holds a native pointer.
constexpr uint32_t kPlaneSlotBytes = sizeof(void*);
constexpr uint32_t kMatrixRecordHeaderBytes = 8;  // width, height, length, planes
constexpr uint32_t kHsRecordHeaderBytes = 6;      // width, height, length

std::optional<DitherMatrix> ExportedMatrix(const uint8_t* block) {
  if (block == nullptr) return std::nullopt;
  auto matrix = ReadDitherMatrix(TableBlockView({block, paramdb::LoadU32(block + 4)}));
  if (!matrix.ok()) return std::nullopt;
  return *matrix;
}

int ExportedCount(const HT2Handle& handle) {
  int count = 0;
  for (const uint8_t* block : handle.exported) count += block != nullptr;
  return count;
}

// Calls visit(matrix) for the exported matrices in output order, at most
// the handle's component count of them; stops at the first non-zero result.
template <class Visit>
int ForEachExported(const HT2Handle& handle, Visit visit) {
  const int* order = ComponentOrder(handle.component_count);
  int written = 0;
  for (int k = 0; k < kComponents && written < handle.component_count; ++k) {
    const uint8_t* block = handle.exported[order[k]];
    if (block == nullptr) continue;
    auto matrix = ExportedMatrix(block);
    if (!matrix) return HT2_ERR_INVALID;
    if (int status = visit(*matrix); status != HT2_SUCCESS) return status;
    ++written;
  }
  return HT2_SUCCESS;
}

// Sizes count every exported matrix; too few of them for the components is 0.
template <class RecordBytes>
DWORD MatrixBytes(const HT2Handle* handle, RecordBytes record_bytes) {
  if (handle == nullptr) return 0;
  if (ExportedCount(*handle) < handle->component_count) return 0;
  DWORD total = 2;
  for (const uint8_t* block : handle->exported) {
    if (block == nullptr) continue;
    auto matrix = ExportedMatrix(block);
    if (!matrix) return 0;
    const std::optional<DWORD> bytes = record_bytes(*matrix);
    if (!bytes) return 0;
    total += *bytes;
  }
  return total;
}

void PutU16(uint8_t*& out, int32_t value) {
  paramdb::StoreU16(out, static_cast<uint16_t>(value));
  out += 2;
}

uint32_t Cells(const DitherMatrix& matrix) { return uint32_t(matrix.width) * uint32_t(matrix.height); }

}  // namespace
}  // namespace trsm::htone

using namespace trsm::htone;

extern "C" DWORD WINAPI HT2GetHSDitherMatrixSize(HT2HANDLE handle) {
  return MatrixBytes(handle, [](const DitherMatrix& matrix) -> std::optional<DWORD> {
    if (matrix.width > 8 || matrix.height > 8 || matrix.planes > 1) return std::nullopt;
    return kHsRecordHeaderBytes + 2 * Cells(matrix);
  });
}

extern "C" LONG WINAPI HT2GetHSDitherMatrix(BYTE* out, HT2HANDLE handle) {
  if (handle == nullptr || out == nullptr) return HT2_ERR_INVALID;
  PutU16(out, handle->component_count);
  return static_cast<int16_t>(ForEachExported(*handle, [&](const DitherMatrix& matrix) {
    const uint32_t cells = Cells(matrix);
    PutU16(out, matrix.width);
    PutU16(out, matrix.height);
    PutU16(out, int32_t(2 * cells + kHsRecordHeaderBytes));
    const ArrayView plane = matrix.Plane(0);
    for (uint32_t i = 0; i < cells; ++i) PutU16(out, plane.Signed(i));
    return HT2_SUCCESS;
  }));
}

extern "C" DWORD WINAPI HT2GetDitherMatrixSize(HT2HANDLE handle) {
  return MatrixBytes(handle, [](const DitherMatrix& matrix) -> std::optional<DWORD> {
    return kMatrixRecordHeaderBytes + kPlaneSlotBytes * uint32_t(matrix.planes);
  });
}

extern "C" LONG WINAPI HT2GetDitherMatrix(BYTE* out, HT2HANDLE handle) {
  if (handle == nullptr || out == nullptr) return HT2_ERR_INVALID;
  PutU16(out, handle->component_count);
  return static_cast<int16_t>(ForEachExported(*handle, [&](const DitherMatrix& matrix) {
    PutU16(out, matrix.width);
    PutU16(out, matrix.height);
    PutU16(out, int32_t(kMatrixRecordHeaderBytes + kPlaneSlotBytes * uint32_t(matrix.planes)));
    PutU16(out, matrix.planes);
    std::memset(out, 0, kPlaneSlotBytes * size_t(matrix.planes));
    out += kPlaneSlotBytes * size_t(matrix.planes);
    return HT2_SUCCESS;
  }));
}

extern "C" LONG WINAPI HT2GetDitherMatrixThresholdArray(BYTE* out, DWORD /*reserved*/, HT2HANDLE handle) {
  if (handle == nullptr || out == nullptr) return HT2_ERR_INVALID;
  PutU16(out, handle->component_count);
  return static_cast<int16_t>(ForEachExported(*handle, [&](const DitherMatrix& matrix) {
    out += kMatrixRecordHeaderBytes;
    const uint32_t cells = Cells(matrix);
    for (int32_t p = 0; p < matrix.planes; ++p) {
      uint8_t* bytes;
      std::memcpy(&bytes, out, kPlaneSlotBytes);
      out += kPlaneSlotBytes;
      if (bytes == nullptr) return HT2_ERR_INVALID;
      const ArrayView plane = matrix.Plane(p);
      for (uint32_t i = 0; i < cells; ++i) bytes[i] = static_cast<uint8_t>(plane.Unsigned(i) & 0xFF);
    }
    return HT2_SUCCESS;
  }));
}

// Connecting to faxlink's thunk data block.
#include "faxlink_thunk.h"

namespace faxdrv16 {

// The library is freed even when Connect loaded it and then failed a later check.
FaxlinkThunk::~FaxlinkThunk() {
  if (module_) FreeLibrary(module_);
}

// Each check depends on the one before it. The target count must equal FAXLINK_THUNK_TARGET_COUNT,
// so that every FaxlinkThunkTarget index passed to Call falls inside targets.
std::string FaxlinkThunk::Connect() {
  module_ = LoadLibraryA("faxlink.dll");
  if (!module_) return "faxlink.dll does not load (error " + std::to_string(GetLastError()) + ")";
  block_ = reinterpret_cast<const ThunkData32*>(GetProcAddress(module_, "thk_ThunkData32"));
  if (!block_) return "faxlink.dll has no thunk data block";
  if (!trsm::platform::IsThunkConnected(block_)) return "the thunk is not connected";
  if (block_->target_count != FAXLINK_THUNK_TARGET_COUNT)
    return "faxlink.dll has " + std::to_string(block_->target_count) + " thunk targets, not " +
           std::to_string(FAXLINK_THUNK_TARGET_COUNT);
  return {};
}

}  // namespace faxdrv16

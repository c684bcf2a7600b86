// The handle's life: HT2Open makes it, a set-up fills its components,
// releasing empties them again, HT2Close frees everything.
#include "htone_internal.h"

#include <platform/memory.h>

namespace trsm::htone {

bool IsOpenHandle(const HT2Handle* handle) { return handle != nullptr && handle->magic == kMagicOpen; }

// Work is handed back through each component's method only after a set-up (state not none), using
// that component's entry's method index. The slots are then cleared in every case, so a new handle
// can also be passed through here.
void ReleaseComponents(HT2Handle& handle) {
  if (handle.state != kStateNone && handle.methods != nullptr) {
    for (int i = 0; i < kComponents; ++i) {
      const HtMethod& method = handle.methods->methods[handle.entries[i].method_index];
      if (handle.work[i] != nullptr && method.release != nullptr) method.release(&handle.work[i]);
      FreeLockedBlock(handle.exported[i]);
    }
  }
  for (int i = 0; i < kComponents; ++i) {
    handle.work[i] = nullptr;
    handle.exported[i] = nullptr;
    handle.entries[i] = {};
  }
  handle.state = kStateNone;
  handle.component_count = 0;
}

}  // namespace trsm::htone

using namespace trsm::htone;

extern "C" LONG WINAPI HT2Open(HT2HANDLE* handle_out) {
  if (handle_out == nullptr) return HT2_ERR_INVALID;
  // The handle is stored before the null check, so the caller gets null when allocation fails.
  auto* handle = static_cast<HT2Handle*>(AllocateLockedBlock(sizeof(HT2Handle)));
  *handle_out = handle;
  if (handle == nullptr) return HT2_ERR_NOMEM;
  handle->memory = GlobalHandle(handle);
  handle->magic = kMagicOpen;
  handle->state = kStateNone;
  handle->cached_layout = kNoCachedLayout;
  handle->methods = &kHtMethodTable;
  // With the state set to none, this only zeroes the new block's work, export and entry slots.
  ReleaseComponents(*handle);
  return HT2_SUCCESS;
}

extern "C" void WINAPI HT2Close(HT2HANDLE handle) {
  if (!IsOpenHandle(handle)) return;
  ReleaseComponents(*handle);
  // The open mark is cleared before the block is freed, so the freed block no longer carries
  // kMagicOpen.
  handle->magic = 0;
  FreeLockedBlock(handle);
}

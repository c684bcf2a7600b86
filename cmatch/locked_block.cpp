// Memory blocks of the context and its tables: each object in its own
// zero-filled movable block, locked while the object exists, so that the
// object's address alone finds its block again.
#include "cmatch_internal.h"

#include <platform/memory.h>

namespace cmatch {

void* AllocateLockedBlock(size_t bytes) {
  HGLOBAL block = GlobalAlloc(GHND, bytes);
  if (!block) return nullptr;
  void* data = GlobalLock(block);
  if (!data) GlobalFree(block);
  return data;
}

void ReleaseLockedBlock(void* data) {
  if (!data) return;
  HGLOBAL block = GlobalHandle(data);
  if (!block) return;
  GlobalUnlock(block);
  GlobalFree(block);
}

}  // namespace cmatch

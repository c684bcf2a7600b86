// Zero-filled movable blocks that stay locked while the object in them
// exists: the handle, the methods' work blocks and the exported matrices.
#include "htone_internal.h"

#include <platform/memory.h>

namespace trsm::htone {

void* AllocateLockedBlock(size_t bytes) {
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  if (!memory) return nullptr;
  void* block = GlobalLock(memory);
  if (!block) GlobalFree(memory);
  return block;
}

void FreeLockedBlock(void* block) {
  if (!block) return;
  HGLOBAL memory = GlobalHandle(block);
  if (!memory) return;
  GlobalUnlock(memory);
  GlobalFree(memory);
}

}  // namespace trsm::htone

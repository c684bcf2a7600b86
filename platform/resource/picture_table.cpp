// The handle table of pictures behind icons and cursors, and the calls that
// free them. (Bitmaps are drawing objects with pixels of their own.)
#include <platform/error.h>
#include <platform/resource.h>

#include "core/last_error.h"
#include "resource/resource_internal.h"

#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace trsm::platform {
namespace {

struct PictureEntry {
  std::shared_ptr<const Picture> picture;
  bool shared = false;  // loaded icons and cursors: never freed
};

struct PictureTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, PictureEntry> entries;
  std::map<std::tuple<const void*, WORD, Picture::Kind>, uintptr_t> shared_handles;
  // Multiples of 4 in a range of their own, apart from the kernel handles.
  uintptr_t next_value = 0x0B000000;
};

PictureTable& TheTable() {
  static PictureTable* table = new PictureTable;  // lives until exit: handles may be used from any thread
  return *table;
}

uintptr_t AddEntry(PictureTable& table, std::shared_ptr<const Picture> picture, bool shared) {
  uintptr_t value = table.next_value;
  table.next_value += 4;
  table.entries.emplace(value, PictureEntry{std::move(picture), shared});
  return value;
}

bool IsIconLike(Picture::Kind kind) { return kind == Picture::Kind::kIcon || kind == Picture::Kind::kCursor; }

// Frees an unshared picture of the kinds `accepts` allows; a shared one stays.
template <class Accepts>
BOOL Release(const void* handle, Accepts accepts) {
  PictureTable& table = TheTable();
  std::lock_guard lock(table.lock);
  auto found = table.entries.find(reinterpret_cast<uintptr_t>(handle));
  if (found == table.entries.end() || !accepts(found->second.picture->kind))
    return FailWith(ERROR_INVALID_HANDLE, FALSE);
  if (!found->second.shared) table.entries.erase(found);
  return TRUE;
}

}  // namespace

std::shared_ptr<const Picture> LookupPicture(const void* handle) {
  PictureTable& table = TheTable();
  std::lock_guard lock(table.lock);
  auto found = table.entries.find(reinterpret_cast<uintptr_t>(handle));
  return found == table.entries.end() ? nullptr : found->second.picture;
}

void* InsertPicture(std::shared_ptr<const Picture> picture) {
  PictureTable& table = TheTable();
  std::lock_guard lock(table.lock);
  return reinterpret_cast<void*>(AddEntry(table, std::move(picture), false));
}

void* SharedPicture(const void* source, WORD id, Picture::Kind kind,
                    std::optional<Picture> (*make)(const void* source, WORD id)) {
  PictureTable& table = TheTable();
  std::lock_guard lock(table.lock);
  auto key = std::tuple{source, id, kind};
  auto found = table.shared_handles.find(key);
  if (found != table.shared_handles.end()) return reinterpret_cast<void*>(found->second);
  auto picture = make(source, id);
  if (!picture) return nullptr;
  picture->kind = kind;
  uintptr_t value = AddEntry(table, std::make_shared<const Picture>(std::move(*picture)), true);
  table.shared_handles.emplace(key, value);
  return reinterpret_cast<void*>(value);
}

}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" BOOL WINAPI DestroyIcon(HICON icon) { return Release(icon, IsIconLike); }

extern "C" BOOL WINAPI DestroyCursor(HCURSOR cursor) { return Release(cursor, IsIconLike); }

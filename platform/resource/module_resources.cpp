// Finding a module's resources: the block in its file's ".trsm_resources"
// section, parsed once per file and kept for the life of the process so that
// every pointer handed out stays valid.
#include <platform/error.h>
#include <platform/module.h>
#include <platform/resource.h>
#include <platform/resource_templates.h>

#include "core/last_error.h"
#include "module/elf_section.h"
#include "resource/resource_internal.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace trsm::platform {
namespace {

// One file's parsed block; the records point into bytes, which are not changed after ReadBlock, so
// those pointers stay valid.
struct ModuleBlock {
  bool present = false;  // false: the file has no valid resource block
  std::vector<char> bytes;
  std::vector<ResourceRecord> records;  // ascending by (type, id)
};

// A file is recognised by its identity and state, so a file replaced on disk
// is read again while pointers into the old contents stay valid.
struct FileKey {
  dev_t device;
  ino_t inode;
  off_t size;
  int64_t modified_ns;
  auto operator<=>(const FileKey&) const = default;
};

// A single cache for the process; the mutex guards the map, and a block is not changed once it has
// been inserted.
struct BlockCache {
  std::mutex lock;
  std::map<FileKey, std::unique_ptr<ModuleBlock>> blocks;
};

BlockCache& TheCache() {
  static BlockCache* cache = new BlockCache;  // lives until exit, like the pointers it hands out
  return *cache;
}

// A missing section, or one that fails to decode, still yields a block with present false, so the
// failure is cached and the file is not read again.
std::unique_ptr<ModuleBlock> ReadBlock(const std::string& path) {
  auto block = std::make_unique<ModuleBlock>();
  auto section = ReadElfSection(path, kResourceSectionName);
  if (!section) return block;
  auto records = DecodeResourceBlock(section->data(), section->size());
  if (!records) return block;
  block->bytes = std::move(*section);
  // Record pointers are taken only after the bytes have moved into the block, so they point into
  // storage that the block keeps.
  const auto* base = reinterpret_cast<const uint8_t*>(block->bytes.data());
  for (const ResourceBlockRecord& record : *records)
    block->records.push_back({record.type, record.id, base + record.offset, record.size});
  block->present = true;
  return block;
}

const ModuleBlock* BlockOfModule(HMODULE module) {
  std::string path = ModuleLinuxPath(module);
  if (path.empty()) return FailWith(ERROR_INVALID_HANDLE, nullptr);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return FailWith(ERROR_RESOURCE_DATA_NOT_FOUND, nullptr);
  // Modification time in nanoseconds: 5 s and 7 ns give 5000000007, so a rewrite within the same
  // second still changes the key.
  FileKey key{info.st_dev, info.st_ino, info.st_size,
              int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};

  BlockCache& cache = TheCache();
  {
    std::lock_guard lock(cache.lock);
    auto found = cache.blocks.find(key);
    if (found != cache.blocks.end()) return found->second.get();
  }
  auto block = ReadBlock(path);  // outside the lock: file reads are slow
  std::lock_guard lock(cache.lock);
  // Another thread may have inserted the same key in the meantime; try_emplace then keeps the
  // earlier block and drops this one, so every caller gets the same pointer.
  auto [entry, inserted] = cache.blocks.try_emplace(key, std::move(block));
  return entry->second.get();
}

WORD ResourceType(LPCSTR type) {
  WORD number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type));
  // Numbers 3 and 1 (RT_ICON and RT_CURSOR) become the icon and cursor types that a block stores;
  // every other number passes through unchanged.
  if (number == 3) return kResourceIcon;
  if (number == 1) return kResourceCursor;
  return number;
}

}  // namespace

const ResourceRecord* FindModuleResource(HMODULE module, WORD type, WORD id) {
  const ModuleBlock* block = BlockOfModule(module);
  if (!block) return nullptr;
  if (!block->present) return FailWith(ERROR_RESOURCE_DATA_NOT_FOUND, nullptr);
  auto by_type = [](const ResourceRecord& record, WORD wanted) { return record.type < wanted; };
  // The first search only tells a missing type from a missing id: with records (2,1), (6,3),
  // (6,7), type 4 lands on (6,3) and fails here.
  auto first = std::lower_bound(block->records.begin(), block->records.end(), type, by_type);
  if (first == block->records.end() || first->type != type) return FailWith(ERROR_RESOURCE_TYPE_NOT_FOUND, nullptr);
  auto by_key = [](const ResourceRecord& record, std::pair<WORD, WORD> wanted) {
    return std::tie(record.type, record.id) < std::tie(wanted.first, wanted.second);
  };
  // Looking up (6,5) in those same records lands on (6,7), whose id differs, so the name is not
  // found.
  auto found = std::lower_bound(first, block->records.end(), std::pair{type, id}, by_key);
  if (found == block->records.end() || found->type != type || found->id != id)
    return FailWith(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
  return &*found;
}

bool IsResourceRecord(const void* record) {
  if (!record) return false;
  BlockCache& cache = TheCache();
  std::lock_guard lock(cache.lock);
  std::less<const void*> before;
  for (const auto& [key, block] : cache.blocks) {
    const auto& records = block->records;
    // Skips each block whose records array does not contain the address; std::less gives a total
    // order even for pointers into different arrays.
    if (records.empty() || before(record, records.data()) || !before(record, records.data() + records.size()))
      continue;
    auto offset = reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(records.data());
    return offset % sizeof(ResourceRecord) == 0;
  }
  return false;
}

}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!IS_INTRESOURCE(type)) return FailWith(ERROR_RESOURCE_TYPE_NOT_FOUND, HRSRC{});
  if (!IS_INTRESOURCE(name)) return FailWith(ERROR_RESOURCE_NAME_NOT_FOUND, HRSRC{});
  const ResourceRecord* record =
      FindModuleResource(module, ResourceType(type), static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  return reinterpret_cast<HRSRC>(const_cast<ResourceRecord*>(record));
}

extern "C" HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
  if (!IsResourceRecord(resource)) return FailWith(ERROR_INVALID_HANDLE, HGLOBAL{});
  const auto* record = reinterpret_cast<const ResourceRecord*>(resource);
  // The handle is the data pointer itself, so LockResource only has to pass it back.
  return const_cast<uint8_t*>(record->data);
}

extern "C" LPVOID WINAPI LockResource(HGLOBAL resource) { return resource; }

extern "C" DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  if (!IsResourceRecord(resource)) return FailWith(ERROR_INVALID_HANDLE, DWORD{0});
  return reinterpret_cast<const ResourceRecord*>(resource)->size;
}

// Nothing is released, because the data lives until the process exits.
extern "C" BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

extern "C" int WINAPI LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int buffer_size) {
  if (!buffer || buffer_size < 0) return FailWith(ERROR_INVALID_PARAMETER, 0);
  // One string is stored per id, looked up by the low 16 bits of id.
  const ResourceRecord* record = FindModuleResource(module, kResourceString, LOWORD(id));
  const size_t length = record ? std::min<size_t>(record->size, INT_MAX) : 0;
  // A zero size asks for a pointer to the resource text itself: the pointer is written into the
  // buffer and the full length is returned.
  if (buffer_size == 0) {
    if (!record) return 0;
    const char* text = reinterpret_cast<const char*>(record->data);
    std::memcpy(buffer, &text, sizeof text);
    return static_cast<int>(length);
  }
  // Leaves room for the terminating zero: a 10-byte string in a 4-byte buffer copies 3 bytes, and
  // a missing string leaves an empty one and returns 0.
  const size_t copied = std::min(length, static_cast<size_t>(buffer_size) - 1);
  if (copied) std::memcpy(buffer, record->data, copied);
  buffer[copied] = '\0';
  return static_cast<int>(copied);
}

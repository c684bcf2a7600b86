// The registry database of one machine root and the process's open keys.
//
// Keys form a tree of rows (id, parent, name); values hang off a key. The
// predefined roots are rows 1 to 7 with parent 0. Every method is one
// transaction (or, inside a batch, one savepoint of the batch's transaction)
// and answers a Windows registry result code. A write that would change
// nothing takes no write lock at all.
#pragma once

#include "registry/sqlite_statement.h"

#include <platform/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace trsm::platform {

struct RegistryValue {
  std::string name;
  DWORD type = 0;
  std::vector<uint8_t> data;
};

struct RegistryKeyInfo {
  DWORD sub_keys = 0;
  DWORD max_sub_key_length = 0;
  DWORD values = 0;
  DWORD max_value_name_length = 0;
  DWORD max_value_length = 0;
};

class RegistryStore {
 public:
  // Opens (and when absent creates) <root>/registry.db. A file that is not a
  // registry of ours leaves the store broken; every call then fails.
  explicit RegistryStore(const std::string& root);

  const std::string& root() const { return root_; }
  // Recursive, so that a thread holding a batch makes its calls under it.
  std::recursive_mutex& mutex() { return mutex_; }

  // A batch: from BeginBatch to EndBatch (called by one thread holding the
  // mutex throughout) every write joins one transaction, begun at the first
  // write and committed by EndBatch. Batches nest; the outermost commits.
  void BeginBatch();
  LONG EndBatch();
  bool InBatch() const { return batch_depth_ > 0; }

  // The reads of one call (and of a whole batch) share one read transaction,
  // so that they see one state and take the database's read locks once.
  void BeginCall();
  void EndCall();

  // What a write brackets itself with: any read transaction of ours ends,
  // then a write transaction begins (in a batch: the batch's, begun once,
  // with a savepoint for the call). SQLite status codes.
  int BeginWrite();
  int CommitWrite();
  void AbortWrite();

  // Resolves a handle (predefined root or opened key) to a key row.
  LONG KeyOf(HKEY key, int64_t& id);
  HKEY NewHandle(int64_t id);
  LONG CloseHandle(HKEY key);

  LONG OpenPath(int64_t parent, std::string_view path, int64_t& id);
  LONG CreatePath(int64_t parent, std::string_view path, int64_t& id, bool& created);
  LONG DeleteTree(int64_t parent, std::string_view path);

  LONG QueryValue(int64_t key, std::string_view name, RegistryValue& value);
  LONG SetValue(int64_t key, std::string_view name, DWORD type, const uint8_t* data, size_t size);
  LONG DeleteValue(int64_t key, std::string_view name);
  LONG EnumKey(int64_t key, DWORD index, std::string& name);
  LONG EnumValue(int64_t key, DWORD index, RegistryValue& value);
  LONG QueryInfo(int64_t key, RegistryKeyInfo& info);

 private:
  LONG Open();
  LONG ReadApplicationId(int64_t& id);
  bool IsEmptyDatabase();
  LONG FindChild(int64_t parent, std::string_view name, int64_t& id);
  LONG KeyExists(int64_t id);

  std::string root_;
  LONG Unchanged(int64_t key, std::string_view name, DWORD type, const uint8_t* data, size_t size, bool& same);

  void EndRead();
  // The key path cache: paths already walked, good while no other
  // connection has committed since (the database's data version says so)
  // and this one has deleted nothing.
  bool PathCacheUsable();
  void ForgetPaths() { paths_.clear(); }

  std::recursive_mutex mutex_;
  int batch_depth_ = 0;
  bool reading_ = false;        // a read transaction of ours is open
  bool batch_writing_ = false;  // the batch's write transaction is open
  std::unordered_map<std::string, int64_t> paths_;  // "<parent>\\<path in lower case>" -> key row
  int64_t paths_version_ = -1;
  SqliteConnection db_;
  LONG open_error_ = 0;
  std::unordered_map<uintptr_t, int64_t> handles_;
  uintptr_t next_handle_ = 0x10000;
};

// The store of the current machine root (reopened when the root changes).
// Callers hold store.mutex() while they use it.
RegistryStore& CurrentRegistry();

// Splits "A\B\C" into its components; false when a component is too long.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts);

}  // namespace trsm::platform

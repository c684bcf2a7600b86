// The registry: keys and values in one SQLite database, <root>/registry.db.
//
// Key and value names compare without case and keep the case they were
// created with. Every call is one transaction, so several processes may read
// and write at once and a writer that dies mid-call leaves what was committed
// intact. A database that cannot be opened or is not ours answers
// ERROR_REGISTRY_CORRUPT (or ERROR_CANTOPEN) and is never replaced.
// RegDeleteKeyA removes the key with its whole subtree. Values enumerate in
// the order they were first set; sub-keys in name order. Creating a key that
// exists, or setting a value to what it holds, writes nothing. Calls can be
// grouped into one transaction with a batch (below).
#pragma once

#include <platform/error.h>
#include <platform/types.h>

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))
#define HKEY_DYN_DATA (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000006u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

typedef DWORD REGSAM;

extern "C" {
TRSM_API LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access, PHKEY result);
TRSM_API LONG WINAPI RegOpenKeyA(HKEY key, LPCSTR sub_key, PHKEY result);
TRSM_API LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options,
                                     REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                     LPDWORD disposition);
TRSM_API LONG WINAPI RegCreateKeyA(HKEY key, LPCSTR sub_key, PHKEY result);
TRSM_API LONG WINAPI RegCloseKey(HKEY key);
TRSM_API LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                      LPDWORD data_size);
TRSM_API LONG WINAPI RegSetValueExA(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                                    DWORD data_size);
TRSM_API LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR value_name);
TRSM_API LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR sub_key);
TRSM_API LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved,
                                   LPSTR key_class, LPDWORD class_size, LPFILETIME last_write);
TRSM_API LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved,
                                   LPDWORD type, LPBYTE data, LPDWORD data_size);
TRSM_API LONG WINAPI RegQueryInfoKeyA(HKEY key, LPSTR key_class, LPDWORD class_size, LPDWORD reserved,
                                      LPDWORD sub_keys, LPDWORD max_sub_key_length, LPDWORD max_class_length,
                                      LPDWORD values, LPDWORD max_value_name_length, LPDWORD max_value_length,
                                      LPDWORD security_descriptor_size, LPFILETIME last_write);
TRSM_API LONG WINAPI RegFlushKey(HKEY key);
}

namespace trsm::platform {

class RegistryStore;

// Opens a batch on the calling thread: until it is ended, the registry calls
// of this thread form one transaction, begun at the first write (a batch
// that writes nothing takes no write lock) and committed at the end; each
// call still fails or succeeds whole. Other threads' registry calls wait
// for the end; other processes see the batch's writes together. Batches
// nest; the outermost commits. End it on the same thread.
TRSM_API RegistryStore* BeginRegistryBatch();
// Commits the batch's writes: ERROR_SUCCESS, or why they were rolled back.
TRSM_API LONG EndRegistryBatch(RegistryStore* batch);

// A batch for the lifetime of a scope.
class RegistryBatch {
 public:
  RegistryBatch() : store_(BeginRegistryBatch()) {}
  ~RegistryBatch() { End(); }
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;
  // Ends the batch now; later calls answer ERROR_SUCCESS.
  LONG End() {
    LONG result = store_ ? EndRegistryBatch(store_) : ERROR_SUCCESS;
    store_ = nullptr;
    return result;
  }

 private:
  RegistryStore* store_;
};

}  // namespace trsm::platform

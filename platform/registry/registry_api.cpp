// The Reg* calls: argument rules and buffer contracts on top of the store.
#include <platform/error.h>
#include <platform/registry.h>

#include "registry/registry_store.h"

#include <cstring>

using namespace trsm::platform;

namespace {

// One registry call: the store's lock, and one read transaction for its reads.
class StoreCall {
 public:
  // The recursive mutex is taken first, being initialized before the body runs, and BeginCall
  // follows. EndCall runs in the destructor body before lock_ is released. Recursion lets a thread
  // holding a batch make calls.
  explicit StoreCall(RegistryStore& store) : lock_(store.mutex()), store_(store) { store_.BeginCall(); }
  ~StoreCall() { store_.EndCall(); }
  StoreCall(const StoreCall&) = delete;
  StoreCall& operator=(const StoreCall&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
  RegistryStore& store_;
};

// A null name and "" reach the store alike.
std::string_view NameOrDefault(LPCSTR name) { return name ? std::string_view(name) : std::string_view(); }

// Copies a name into a character buffer: ERROR_MORE_DATA when it does not
// fit with its terminator; the size is in characters without the terminator.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD size) {
  // The name "Run" with *size 4 fits: 4 bytes are copied and *size becomes 3. With *size 3 the
  // result is ERROR_MORE_DATA and *size is left as it was.
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  if (name.size() >= *size) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Copies value data: with no buffer only the size is reported; a buffer too
// small fails with ERROR_MORE_DATA and the size needed, and is not filled.
LONG CopyData(const RegistryValue& value, LPDWORD type, LPBYTE data, LPDWORD size) {
  // The type is reported even when the data then fails. A data buffer with no size is rejected,
  // while no size and no buffer succeeds. A 6-byte value with *size 4 gives ERROR_MORE_DATA and
  // *size 6.
  if (type) *type = value.type;
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(value.data.size());
  if (!data) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM, PHKEY result) {
  // The result is cleared first, so every failure leaves the caller with a null handle.
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegistryStore& store = CurrentRegistry();
  StoreCall call(store);
  int64_t parent = 0, id = 0;
  // KeyOf turns the handle into the store's key id; any nonzero status is passed back unchanged.
  if (LONG status = store.KeyOf(key, parent)) return status;
  if (LONG status = store.OpenPath(parent, NameOrDefault(sub_key), id)) return status;
  *result = store.NewHandle(id);
  return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegOpenKeyA(HKEY key, LPCSTR sub_key, PHKEY result) {
  return RegOpenKeyExA(key, sub_key, 0, KEY_ALL_ACCESS, result);
}

extern "C" LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                                       PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegistryStore& store = CurrentRegistry();
  StoreCall call(store);
  int64_t parent = 0, id = 0;
  bool created = false;
  if (LONG status = store.KeyOf(key, parent)) return status;
  if (LONG status = store.CreatePath(parent, NameOrDefault(sub_key), id, created)) return status;
  *result = store.NewHandle(id);
  // The disposition tells whether CreatePath made the last key or found it.
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegCreateKeyA(HKEY key, LPCSTR sub_key, PHKEY result) {
  return RegCreateKeyExA(key, sub_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

extern "C" LONG WINAPI RegCloseKey(HKEY key) {
  RegistryStore& store = CurrentRegistry();
  // Only the handle table changes, so the lock is taken without BeginCall.
  std::lock_guard lock(store.mutex());  // the database is not touched
  return store.CloseHandle(key);
}

extern "C" LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD, LPDWORD type, LPBYTE data,
                                        LPDWORD data_size) {
  RegistryStore& store = CurrentRegistry();
  StoreCall call(store);
  int64_t id = 0;
  if (LONG status = store.KeyOf(key, id)) return status;
  RegistryValue value;
  if (LONG status = store.QueryValue(id, NameOrDefault(value_name), value)) return status;
  return CopyData(value, type, data, data_size);
}

extern "C" LONG WINAPI RegSetValueExA(HKEY key, LPCSTR value_name, DWORD, DWORD type, const BYTE* data,
                                      DWORD data_size) {
  // Null data is allowed only with a zero size.
  if (!data && data_size) return ERROR_INVALID_PARAMETER;
  RegistryStore& store = CurrentRegistry();
  StoreCall call(store);
  int64_t id = 0;
  if (LONG status = store.KeyOf(key, id)) return status;
  return store.SetValue(id, NameOrDefault(value_name), type, data, data_size);
}

extern "C" LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR value_name) {
  RegistryStore& store = CurrentRegistry();
  StoreCall call(store);
  int64_t id = 0;
  if (LONG status = store.KeyOf(key, id)) return status;
  return store.DeleteValue(id, NameOrDefault(value_name));
}

extern "C" LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
  RegistryStore& store = CurrentRegistry();
  StoreCall call(store);
  int64_t id = 0;
  if (LONG status = store.KeyOf(key, id)) return status;
  return store.DeleteTree(id, NameOrDefault(sub_key));
}

extern "C" LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPSTR key_class,
                                     LPDWORD class_size, LPFILETIME last_write) {
  RegistryStore& store = CurrentRegistry();
  StoreCall call(store);
  int64_t id = 0;
  if (LONG status = store.KeyOf(key, id)) return status;
  std::string found;
  if (LONG status = store.EnumKey(id, index, found)) return status;
  // The name is copied before the data, so a name buffer that is too small fails first.
  if (LONG status = CopyName(found, name, name_size)) return status;
  // No key classes are kept: the class is returned empty and the time as zero.
  if (key_class && class_size && *class_size) key_class[0] = '\0';
  if (class_size) *class_size = 0;
  if (last_write) *last_write = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPDWORD type,
                                     LPBYTE data, LPDWORD data_size) {
  RegistryStore& store = CurrentRegistry();
  StoreCall call(store);
  int64_t id = 0;
  if (LONG status = store.KeyOf(key, id)) return status;
  RegistryValue value;
  if (LONG status = store.EnumValue(id, index, value)) return status;
  // If the name does not fit, neither the type nor the data is written.
  if (LONG status = CopyName(value.name, name, name_size)) return status;
  return CopyData(value, type, data, data_size);
}

extern "C" LONG WINAPI RegQueryInfoKeyA(HKEY key, LPSTR key_class, LPDWORD class_size, LPDWORD, LPDWORD sub_keys,
                                        LPDWORD max_sub_key_length, LPDWORD max_class_length, LPDWORD values,
                                        LPDWORD max_value_name_length, LPDWORD max_value_length,
                                        LPDWORD security_descriptor_size, LPFILETIME last_write) {
  RegistryStore& store = CurrentRegistry();
  StoreCall call(store);
  int64_t id = 0;
  if (LONG status = store.KeyOf(key, id)) return status;
  RegistryKeyInfo info;
  if (LONG status = store.QueryInfo(id, info)) return status;
  // The class, the security descriptor size and the last-write time are always reported as empty
  // or zero.
  if (key_class && class_size && *class_size) key_class[0] = '\0';
  if (class_size) *class_size = 0;
  if (sub_keys) *sub_keys = info.sub_keys;
  if (max_sub_key_length) *max_sub_key_length = info.max_sub_key_length;
  if (max_class_length) *max_class_length = 0;
  if (values) *values = info.values;
  if (max_value_name_length) *max_value_name_length = info.max_value_name_length;
  if (max_value_length) *max_value_length = info.max_value_length;
  if (security_descriptor_size) *security_descriptor_size = 0;
  if (last_write) *last_write = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegFlushKey(HKEY key) {
  RegistryStore& store = CurrentRegistry();
  StoreCall call(store);
  int64_t id = 0;
  // Returns only whether the handle is valid.
  return store.KeyOf(key, id);
}

namespace trsm::platform {

RegistryStore* BeginRegistryBatch() {
  RegistryStore& store = CurrentRegistry();
  // Locked without a guard and held until EndRegistryBatch. Reg* calls from the same thread lock
  // the recursive mutex again, while other threads wait. Because std::recursive_mutex must be
  // unlocked by its owner, the batch has to end on the same thread.
  store.mutex().lock();  // held, recursively, until the batch ends
  store.BeginBatch();
  return &store;
}

LONG EndRegistryBatch(RegistryStore* batch) {
  // A null batch is rejected without unlocking anything.
  if (!batch) return ERROR_INVALID_PARAMETER;
  LONG result = batch->EndBatch();
  // Unlocks after EndBatch, whatever EndBatch returned.
  batch->mutex().unlock();
  return result;
}

}  // namespace trsm::platform

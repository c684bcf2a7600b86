// The device kind of new contexts. Nothing in a job's parameters names it,
// so the machine chooses it with a setting of its own; without the setting
// every context is of kind 2.
#include "cmatch_internal.h"

#include <platform/error.h>
#include <platform/registry.h>

namespace cmatch {
namespace {

constexpr const char* kSettingKey = "Software\\TRSM\\ColourMatching";
constexpr const char* kDeviceKindValue = "DeviceKind";

// The kinds some branch of the library tells apart.
bool IsKnownDeviceKind(DWORD kind) { return kind == 1 || kind == 2 || (kind >= 9 && kind <= 12); }

}  // namespace

int32_t DeviceKindSetting() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return kDefaultDeviceKind;
  DWORD kind = 0, type = 0, size = sizeof kind;
  LONG read = RegQueryValueExA(key, kDeviceKindValue, nullptr, &type, reinterpret_cast<BYTE*>(&kind), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof kind || !IsKnownDeviceKind(kind))
    return kDefaultDeviceKind;
  return static_cast<int32_t>(kind);
}

}  // namespace cmatch

// Fax device settings: colour sending, image quality and the fax-only flag,
// read from the registry with defaults for whatever is missing.
#include "faxlink_internal.h"

#include <platform/error.h>
#include <platform/registry.h>

#include <climits>
#include <optional>

namespace faxlink {
namespace {

constexpr const char* kDeviceKey = "Software\\Ulvar\\Polyvane5\\Devices\\T1";
constexpr const char* kSharedFaxKey = "Software\\Ulvar\\Polyvane5\\Shared\\Fax";
constexpr DWORD kSettingTextBytes = 31;

class ScopedKey {
 public:
  explicit ScopedKey(const char* path) {
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~ScopedKey() {
    if (key_) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  explicit operator bool() const { return key_ != nullptr; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Decimal text as the settings hold it: leading blanks, an optional sign,
// then digits up to the first other character; 0 without digits. Values
// beyond the 32-bit range stop at its ends.
LONG DecimalValue(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<LONG>(value);
}

// A text setting of at most 31 bytes; anything else counts as missing.
std::optional<LONG> ReadTextSetting(HKEY key, const char* name) {
  char text[kSettingTextBytes + 1] = {};
  DWORD type = 0;
  DWORD size = kSettingTextBytes;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  return DecimalValue(text);
}

// A 32-bit number setting; anything else cannot be read.
std::optional<DWORD> ReadNumberSetting(HKEY key, const char* name) {
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      size != sizeof value || (type != REG_DWORD && type != REG_BINARY))
    return std::nullopt;
  return value;
}

}  // namespace
}  // namespace faxlink

using namespace faxlink;

extern "C" LONG WINAPI GetColorAndQuality32(LPLONG color, LPLONG quality) {
  LONG send_color = 0;
  LONG image_quality = 1;
  ScopedKey key(kDeviceKey);
  if (key) {
    send_color = ReadTextSetting(key.get(), "SendColorFax").value_or(send_color);
    image_quality = ReadTextSetting(key.get(), "SupportImageQuality").value_or(image_quality);
    // A device without image quality cannot send colour either.
    if (image_quality == 0) send_color = 0;
  }
  if (color) *color = send_color;
  if (quality) *quality = image_quality;
  return 0;
}

extern "C" LONG WINAPI IsFaxOnly32() {
  ScopedKey key(kSharedFaxKey);
  if (!key) return 1;
  std::optional<DWORD> fax_only = ReadNumberSetting(key.get(), "FaxOnly");
  return fax_only && *fax_only == 0 ? 0 : 1;
}

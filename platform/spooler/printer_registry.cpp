// Printers as the registry holds them: one subkey per printer.
#include "spooler/printer_registry.h"

#include <platform/error.h>
#include <platform/registry.h>

#include <optional>

namespace trsm::platform {
namespace {

constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers";

class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The bytes of a value of `wanted_type`, or nothing.
std::optional<std::vector<BYTE>> ReadValue(HKEY key, const char* name, DWORD wanted_type) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != wanted_type)
    return std::nullopt;
  std::vector<BYTE> data(size);
  if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS || type != wanted_type)
    return std::nullopt;
  data.resize(size);
  return data;
}

std::optional<std::string> ReadText(HKEY key, const char* name) {
  auto data = ReadValue(key, name, REG_SZ);
  if (!data) return std::nullopt;
  std::string text(data->begin(), data->end());
  return text.substr(0, text.find('\0'));
}

DWORD ReadNumber(HKEY key, const char* name) {
  auto data = ReadValue(key, name, REG_DWORD);
  if (!data || data->size() != sizeof(DWORD)) return 0;
  return static_cast<DWORD>((*data)[0]) | static_cast<DWORD>((*data)[1]) << 8 |
         static_cast<DWORD>((*data)[2]) << 16 | static_cast<DWORD>((*data)[3]) << 24;
}

std::optional<PrinterRecord> ReadPrinter(HKEY printers, const char* subkey) {
  ScopedKey key;
  if (RegOpenKeyExA(printers, subkey, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return std::nullopt;
  auto name = ReadText(key.get(), "Name");
  auto port = ReadText(key.get(), "Port");
  auto driver = ReadText(key.get(), "Printer Driver");
  if (!name || !port || !driver) return std::nullopt;
  PrinterRecord record;
  record.name = *name;
  record.port = *port;
  record.driver = *driver;
  record.attributes = ReadNumber(key.get(), "Attributes");
  if (auto dev_mode = ReadValue(key.get(), "Default DevMode", REG_BINARY)) record.dev_mode = std::move(*dev_mode);
  return record;
}

}  // namespace

LONG ReadPrinters(std::vector<PrinterRecord>& printers) {
  printers.clear();
  ScopedKey key;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, key.out());
  if (result == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (result != ERROR_SUCCESS) return result;
  for (DWORD index = 0;; ++index) {
    char subkey[256];
    DWORD length = sizeof subkey;
    result = RegEnumKeyExA(key.get(), index, subkey, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (result == ERROR_MORE_DATA) continue;  // a name no printer key can have
    if (result != ERROR_SUCCESS) return result;
    if (auto printer = ReadPrinter(key.get(), subkey)) printers.push_back(std::move(*printer));
  }
}

}  // namespace trsm::platform

// The printer status tree under PrinterStatus, the alias table under
// PortEntry, and the infrared and print-server searches.
#include "portcom/printer_status_registry.h"

#include "portcom/poll_codes.h"
#include "portcom/port_service_internal.h"

#include <platform/win32.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace trsm::portcom {
namespace {

// Key and value names of up to 256 characters; paths have room for the root.
constexpr size_t kLongestName = 256;
// Every path built here is checked against this size; a path that would not fit makes the caller
// give up rather than use a cut name.
constexpr size_t kPathBytes = 640;
constexpr const char* kPortMonitoring = "PortMonitoring";
constexpr const char* kPortConnection = "PortConnection";
constexpr const char* kDeviceIdValue = "Device ID";
constexpr const char* kPrinterValue = "Printer";
constexpr const char* kMonitoring = "Monitoring";
constexpr const char* kUpdateTime = "UpdateTime";
// The alias table keeps its count of aliases in this value. Its alias values are named by the
// prefix below and digits, ten characters at most in all.
constexpr const char* kAliasCount = "PortNum";
constexpr const char* kAliasPrefix = "KVP";
constexpr size_t kLongestAliasName = 10;

// A registry key, closed when it goes.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Open fails on a missing key, while Create makes any missing keys along the path. Both ask for
  // full access and keep the handle for the destructor to close.
  bool Open(HKEY parent, const char* path) {
    return RegOpenKeyExA(parent, path, 0, KEY_ALL_ACCESS, &key_) == ERROR_SUCCESS;
  }
  bool Create(HKEY parent, const char* path) {
    return RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_,
                           nullptr) == ERROR_SUCCESS;
  }
  bool OpenOrCreate(HKEY parent, const char* path, bool create) {
    return create ? Create(parent, path) : Open(parent, path);
  }
  HKEY get() const { return key_; }

  // Only a REG_DWORD of exactly four bytes counts. Any other type or size returns false and leaves
  // `out` untouched.
  bool ReadNumber(const char* name, uint32_t& out) const {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
      return false;
    out = value;
    return true;
  }
  // A text value into `out` (NUL-terminated); false when missing, not a
  // text or too long.
  bool ReadText(const char* name, char* out, size_t out_size) const {
    DWORD type = 0;
    // One byte of `out` is held back, so the NUL written after the data always fits, even when the
    // stored text has none.
    DWORD size = static_cast<DWORD>(out_size - 1);
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      return false;
    out[size] = '\0';
    return true;
  }
  bool Has(const char* name) const {
    return RegQueryValueExA(key_, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  void WriteNumber(const char* name, uint32_t value) const {
    const DWORD data = value;
    ignore_failure(RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
                   ERROR_SUCCESS);
  }
  void WriteText(const char* name, std::string_view text) const {
    // A text longer than this buffer is cut to fit. The size handed to the registry counts the
    // added NUL.
    char data[kFieldValueBytes + kDeviceIdBytes];
    const size_t length = std::min(text.size(), sizeof data - 1);
    std::memcpy(data, text.data(), length);
    data[length] = '\0';
    ignore_failure(RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                  static_cast<DWORD>(length + 1)) == ERROR_SUCCESS);
  }

 private:
  HKEY key_ = nullptr;
};

// The port's key name: its alias when the channel uses one, else the port;
// a colon at its end is dropped. False when nothing may be written: an
// alias still empty, an empty or overlong name.
bool PortKeyName(const char* port, const PortChannel& channel, char (&out)[kLongestName + 1]) {
  const char* name = channel.use_alias ? channel.alias : port;
  if (!name) return false;
  size_t length = std::strlen(name);
  if (length == 0 || length > kLongestName) return false;
  std::memcpy(out, name, length);
  // "LPT1:" becomes "LPT1". A name that is only ":" ends up empty and yields false.
  if (out[length - 1] == ':') --length;
  out[length] = '\0';
  return length > 0;
}

bool PortKeyPath(const char* port, const PortChannel& channel, char (&out)[kPathBytes]) {
  char name[kLongestName + 1];
  if (!PortKeyName(port, channel, name)) return false;
  // For example, the root followed by "\LPT1". A result that snprintf had to cut counts as
  // failure.
  const int written = std::snprintf(out, sizeof out, "%s\\%s", kStatusRootKey, name);
  return written > 0 && static_cast<size_t>(written) < sizeof out;
}

// A name can be used only when it is non-null, non-empty and at most 256 characters long.
bool Usable(const char* name) { return name && name[0] && std::strlen(name) <= kLongestName; }

// The MDL value of a device ID: after "MDL:" up to the next ";".
std::optional<std::string_view> ModelOf(std::string_view device_id) {
  const size_t start = device_id.find("MDL:");
  if (start == std::string_view::npos) return std::nullopt;
  // "MFG:X;MDL:ABC;CMD:Y;" gives "ABC". With no ";" after "MDL:" there is no model, and
  // WriteDeviceId then writes nothing.
  const size_t end = device_id.find(';', start + 4);
  if (end == std::string_view::npos) return std::nullopt;
  return device_id.substr(start + 4, end - start - 4);
}

// The monitoring state before this write, from the channel's last
// registry code; a last code of 0 counts as 1 only when a text was kept.
uint32_t PreviousState(const PortChannel& channel) {
  if (channel.registry_code == 0) return channel.registry_text[0] ? 1 : 0;
  return ValuesForCode(channel.registry_code).monitoring;
}

// Removes every value of a model key but its state and time. Names are
// collected first: deleting while walking would shift the indexes.
void DeleteFieldValues(const RegistryKey& key) {
  char names[16][kLongestName + 1];
  for (;;) {
    size_t count = 0;
    // The enumeration index counts every value, including the kept state and time. A batch ends
    // when 16 names are collected or the enumeration stops.
    for (DWORD index = 0; count < std::size(names); ++index) {
      DWORD size = kLongestName + 1;
      if (RegEnumValueA(key.get(), index, names[count], &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      if (std::strcmp(names[count], kMonitoring) != 0 && std::strcmp(names[count], kUpdateTime) != 0) ++count;
    }
    if (count == 0) return;
    for (size_t i = 0; i < count; ++i) ignore_failure(RegDeleteValueA(key.get(), names[i]) == ERROR_SUCCESS);
    // A full batch may leave more values behind, so the walk starts again from index 0 over what
    // remains. A short batch means every value was seen.
    if (count < std::size(names)) return;
  }
}

// One text value per field of a status text: the key before the colon, the
// value up to the semicolon.
void WriteFields(const RegistryKey& key, std::string_view text) {
  // "A:1;B:2;" writes A = "1" and B = "2". Parsing stops at the first field that lacks a colon or
  // a closing semicolon.
  while (!text.empty()) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return;
    const size_t end = text.find(';', colon + 1);
    if (end == std::string_view::npos) return;
    const std::string_view name = text.substr(0, colon);
    // A name that is empty or longer than 256 characters is skipped, but the fields after it are
    // still written.
    if (!name.empty() && name.size() <= kLongestName) {
      char value_name[kLongestName + 1];
      std::memcpy(value_name, name.data(), name.size());
      value_name[name.size()] = '\0';
      key.WriteText(value_name, text.substr(colon + 1, end - colon - 1));
    }
    text.remove_prefix(end + 1);
  }
}

void WriteUpdateTime(const RegistryKey& key) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // The FILETIME's two halves are joined into one 64-bit tick count and stored as eight bytes,
  // lowest byte first.
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(ticks >> (8 * i));
  ignore_failure(RegSetValueExA(key.get(), kUpdateTime, 0, REG_BINARY, bytes, sizeof bytes) == ERROR_SUCCESS);
}

// "KVP" and only digits, at most ten characters: the number, else 0.
int AliasNumber(const char* name) {
  const size_t length = std::strlen(name);
  // "KVP0003" gives 3. "KVP", "KVPX1" and "PORT1" give 0, so the alias walk skips them without
  // counting them.
  if (length <= 3 || length > kLongestAliasName || std::strncmp(name, kAliasPrefix, 3) != 0) return 0;
  int number = 0;
  for (size_t i = 3; i < length; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    number = number * 10 + (name[i] - '0');
  }
  return number == 0 ? -1 : number;  // KVP0000 counts as walked but takes no number
}

// False at the end of the subkeys, or when a name does not fit; either case ends the caller's
// walk.
bool SubkeyName(HKEY key, DWORD index, char (&out)[kLongestName + 1]) {
  DWORD size = sizeof out;
  return RegEnumKeyExA(key, index, out, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool PathOf(char (&out)[kPathBytes], const char* format, const char* name) {
  const int written = std::snprintf(out, sizeof out, format, name);
  return written > 0 && static_cast<size_t>(written) < sizeof out;
}

// One Config Manager entry: whether it is a port named `port` served by the
// infrared driver.
bool IsInfraredEntry(const RegistryKey& entry, const char* port) {
  char hardware_key[kLongestName + 1];
  char path[kPathBytes];
  // The entry's HardWareKey leads to its device key under Enum. That device must be of class
  // Ports.
  if (!entry.ReadText("HardWareKey", hardware_key, sizeof hardware_key)) return false;
  RegistryKey device;
  if (!PathOf(path, "Enum\\%s", hardware_key) || !device.Open(HKEY_LOCAL_MACHINE, path)) return false;
  char device_class[kLongestName + 1];
  char port_name[kLongestName + 1];
  if (!device.ReadText("Class", device_class, sizeof device_class) ||
      !trsm::platform::EqualsIgnoreCase(device_class, "Ports") ||
      !device.ReadText("PortName", port_name, sizeof port_name - 1))
    return false;
  std::strcat(port_name, ":");
  // A PortName of "COM4" matches a port of "com4:", since the comparison ignores case.
  if (!trsm::platform::EqualsIgnoreCase(port_name, port)) return false;
  char driver[kLongestName + 1];
  RegistryKey driver_key;
  // The device's Driver value names its class key, and that key's PortDriver must be the infrared
  // port driver.
  if (!device.ReadText("Driver", driver, sizeof driver) ||
      !PathOf(path, "System\\CurrentControlSet\\Services\\Class\\%s", driver) ||
      !driver_key.Open(HKEY_LOCAL_MACHINE, path))
    return false;
  char port_driver[kLongestName + 1];
  return driver_key.ReadText("PortDriver", port_driver, sizeof port_driver) &&
         trsm::platform::EqualsIgnoreCase(port_driver, "ircomm.vxd");
}

// Whether one of the monitors listed under `vendor_key` has the port.
bool VendorMonitorHasPort(const char* vendor_key, const char* port) {
  RegistryKey vendor;
  if (!vendor.Open(HKEY_LOCAL_MACHINE, vendor_key)) return false;
  char monitor[kLongestName + 1];
  // Each subkey of the vendor key names a print monitor. The port is looked for among that
  // monitor's Ports subkeys, compared with case. Monitors without a Ports key are skipped.
  for (DWORD index = 0; SubkeyName(vendor.get(), index, monitor); ++index) {
    char path[kPathBytes];
    RegistryKey ports;
    if (!PathOf(path, "System\\CurrentControlSet\\Control\\Print\\Monitors\\%s\\Ports", monitor) ||
        !ports.Open(HKEY_LOCAL_MACHINE, path))
      continue;
    char name[kLongestName + 1];
    for (DWORD at = 0; SubkeyName(ports.get(), at, name); ++at)
      if (std::strcmp(name, port) == 0) return true;
  }
  return false;
}

}  // namespace

RegistryCodeValues ValuesForCode(int32_t code) {
  switch (code) {
    // Each code gives the numbers written as the port connection, the port monitoring and a model
    // key's monitoring state. Code 0 gives 1 for all three, and any code not listed takes the
    // default.
    case 0: return {1, 1, 1};
    case kCodeCannotMonitor: return {0, 0, 0};
    case kCodeOpenFailed:
    case kCodeNoDeviceId: return {1, 0, 2};
    case kCodeModeNotMonitorable: return {1, 1, 3};
    case kCodeNotBidirectional:
    case kCodeParallelOverUsb:
    case kCodeSerialOrInfrared: return {0, 0, 0};
    case kCodeBusy: return {1, 1, 4};
    case kCodeUsbOffline: return {1, 0, 2};
    case kCodeParallelWaiting: return {1, 1, 5};
    case kCodeNoLongerMonitored: return {0, 0, 0};
    case kCodeThroughLangmon: return {1, 2, 2};
    default: return {1, 1, 2};
  }
}

void PrinterStatusRegistry::EnsurePortKey(const char* port, PortChannel& channel) {
  char path[kPathBytes];
  RegistryKey key;
  if (!PortKeyPath(port, channel, path) || !key.Create(HKEY_LOCAL_MACHINE, path)) return;
  uint32_t monitoring = 0;
  // A port already marked as monitored keeps its values. Otherwise it is marked with the values of
  // the language-monitor code.
  if (key.ReadNumber(kPortMonitoring, monitoring) && monitoring != 0) return;
  const RegistryCodeValues values = ValuesForCode(kCodeThroughLangmon);
  key.WriteNumber(kPortConnection, values.port_connection);
  key.WriteNumber(kPortMonitoring, values.port_monitoring);
}

void PrinterStatusRegistry::WritePortState(const char* port, int32_t code, const char* device_id,
                                           PortChannel& channel) {
  // These two codes leave the registry untouched.
  if (code == kCodeCannotMonitor || code == kCodeSerialOrInfrared) return;
  // A repeated not-bidirectional code writes nothing, since the channel's registry code (set by
  // WriteModelState) already holds it.
  if (code == kCodeNotBidirectional && code == channel.registry_code) return;
  // For these three codes the key is only opened, so a port without a key does not get one just to
  // record that it is not monitored.
  const bool create = code != kCodeNotBidirectional && code != kCodeParallelOverUsb && code != kCodeNoLongerMonitored;
  char path[kPathBytes];
  RegistryKey key;
  if (!PortKeyPath(port, channel, path) || !key.OpenOrCreate(HKEY_LOCAL_MACHINE, path, create)) return;
  const RegistryCodeValues values = ValuesForCode(code);
  key.WriteNumber(kPortConnection, values.port_connection);
  key.WriteNumber(kPortMonitoring, values.port_monitoring);
  // The device ID is written only for the codes not listed here, such as 0 or busy.
  switch (code) {
    case kCodeOpenFailed: case kCodeNotBidirectional: case kCodeParallelOverUsb: case kCodeNoLongerMonitored:
    case kCodeThroughLangmon:
      return;
    default: WriteDeviceId(port, device_id, channel);
  }
}

void PrinterStatusRegistry::WriteDeviceId(const char* port, const char* device_id, PortChannel& channel) {
  // An ID equal to the one last written for this channel is skipped, so a steady reply does not
  // rewrite the key each cycle.
  if (!device_id || std::strcmp(device_id, channel.registry_device_id) == 0) return;
  const auto model = ModelOf(device_id);
  if (!model) return;
  char path[kPathBytes];
  RegistryKey key;
  if (!PortKeyPath(port, channel, path) || !key.Create(HKEY_LOCAL_MACHINE, path)) return;
  key.WriteText(kDeviceIdValue, device_id);
  key.WriteText(kPrinterValue, *model);
  // The ID is cached only after both values have been written, so a failed open is tried again on
  // the next call.
  CopyName(channel.registry_device_id, device_id);
}

void PrinterStatusRegistry::WriteModelState(int32_t code, const char* model, const char* /*driver*/,
                                            PortChannel& channel, const char* port) {
  if (!Usable(model) || !Usable(port)) return;
  char port_path[kPathBytes];
  char path[kPathBytes];
  if (!PortKeyPath(port, channel, port_path)) return;
  // The model's key lies directly under the port's key.
  const int written = std::snprintf(path, sizeof path, "%s\\%s", port_path, model);
  if (written <= 0 || static_cast<size_t>(written) >= sizeof path) return;

  const uint32_t state = ValuesForCode(code).monitoring;
  // Any state other than 1 clears the kept text, so the next state-1 write finds the text changed
  // and writes every field again.
  if (state != 1) {
    channel.registry_text[0] = '\0';
    if (code == kCodeNotBidirectional && code == channel.registry_code) return;
  }
  bool create = true;
  switch (code) {
    case kCodeCannotMonitor: case kCodeNotBidirectional: case kCodeParallelOverUsb: case kCodeSerialOrInfrared:
    case kCodeNoLongerMonitored:
      create = false;
      break;
    default: break;
  }
  RegistryKey key;
  if (!key.OpenOrCreate(HKEY_LOCAL_MACHINE, path, create)) return;
  if (state == 1) {
    char text[kStatusTextBytes];
    const size_t length = RebuildText(channel, text);
    // Fields and the update time are written only when the rebuilt text differs from the text last
    // written.
    if (std::string_view(text, length) != std::string_view(channel.registry_text)) {
      const uint32_t previous = PreviousState(channel);
      // When the previous state was neither 1 nor 4, the old field values are removed first, so a
      // field missing from the new text does not linger.
      if (previous != 1 && previous != 4) DeleteFieldValues(key);
      WriteFields(key, std::string_view(text, length));
      CopyName(channel.registry_text, std::string_view(text, length));
      WriteUpdateTime(key);
    }
  }
  // The state and the channel's code are written on every call that gets here, whether or not the
  // text changed.
  key.WriteNumber(kMonitoring, state);
  channel.registry_code = static_cast<int16_t>(code);
}

void PrinterStatusRegistry::RecordModel(const char* model, const char* driver) {
  if (!Usable(model) || !Usable(driver)) return;
  RegistryKey root;
  if (!root.Create(HKEY_LOCAL_MACHINE, kStatusRootKey)) return;
  // Two spare bytes: ReadText keeps one for its NUL, so a stored 256-character model still reads
  // whole and compares exactly.
  char recorded[kLongestName + 2];
  if (root.ReadText(driver, recorded, sizeof recorded) && std::strcmp(recorded, model) == 0) return;
  root.WriteText(driver, model);
}

bool PrinterStatusRegistry::GetPortAlias(const char* port, char* alias, size_t alias_size) {
  RegistryKey table;
  if (!table.Create(HKEY_LOCAL_MACHINE, kPortAliasKey)) return false;
  uint32_t count = 0;
  // A missing count reads as 0. The walk then sees nothing, and the first alias made is "KVP0001".
  if (!table.ReadNumber(kAliasCount, count)) count = 0;

  // Numbers 1 .. 64 in use are remembered; a free one is found among them or
  // just after the highest.
  bool used[65] = {};
  int highest = 0;
  uint32_t walked = 0;
  // The walk stops once as many alias values as the stored count have been seen, or when values
  // run out. Failed reads, non-text values and non-alias names are not counted.
  for (DWORD index = 0; walked < count; ++index) {
    char name[kLongestName + 1];
    char data[kPortNameBytes];
    DWORD name_size = sizeof name;
    DWORD type = 0;
    DWORD data_size = sizeof data - 1;
    const LONG result = RegEnumValueA(table.get(), index, name, &name_size, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &data_size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    const int number = AliasNumber(name);
    if (number == 0) continue;
    ++walked;
    data[data_size] = '\0';
    // A port already in the table, compared without case, gets its existing alias back. The result
    // is false when that name does not fit in `alias`.
    if (trsm::platform::EqualsIgnoreCase(data, port)) {
      return std::snprintf(alias, alias_size, "%s", name) < static_cast<int>(alias_size);
    }
    if (number > 0 && number < 65) used[number] = true;
    highest = std::max(highest, number);
  }
  // With 1, 2 and 4 in use the free number is 3, giving "KVP0003". With all of 1 to 64 in use it
  // is the highest plus one, such as "KVP0065".
  int number = 1;
  while (number < 65 && used[number]) ++number;
  if (number == 65) number = highest + 1;
  char name[kLongestAliasName + 8];
  std::snprintf(name, sizeof name, "%s%04d", kAliasPrefix, number);
  // A name too long for an alias, or for the caller's buffer, makes the call fail before anything
  // is written.
  if (std::strlen(name) > kLongestAliasName || std::strlen(name) >= alias_size) return false;
  table.WriteText(name, port);
  // The new count is the stored count plus one, not the number of values walked.
  table.WriteNumber(kAliasCount, count + 1);
  std::snprintf(alias, alias_size, "%s", name);
  return true;
}

bool PrinterStatusRegistry::IsInfraredPort(const char* port) {
  RegistryKey enumerator;
  // Each entry under the dynamic Config Manager enumeration is checked by IsInfraredEntry, and the
  // search returns true at the first match.
  if (!enumerator.Open(HKEY_DYN_DATA, "Config Manager\\Enum")) return false;
  char name[kLongestName + 1];
  for (DWORD index = 0; SubkeyName(enumerator.get(), index, name); ++index) {
    RegistryKey entry;
    if (entry.Open(enumerator.get(), name) && IsInfraredEntry(entry, port)) return true;
  }
  return false;
}

bool PrinterStatusRegistry::IsPrintServerPort(const char* port) {
  // True when either of the two vendor monitor lists holds the port.
  return VendorMonitorHasPort("Software\\JCI", port) || VendorMonitorHasPort("Software\\Ulvar\\KV Print Server", port);
}

void ResetMonitoringValues() {
  RegistryKey root;
  if (!root.Open(HKEY_LOCAL_MACHINE, kStatusRootKey)) return;
  char port[kLongestName + 1];
  // Every port key under the root, and every model key beneath it, has its values set to 0. Only
  // values that already exist are written, so no key or value is created.
  for (DWORD index = 0; SubkeyName(root.get(), index, port); ++index) {
    RegistryKey port_key;
    if (!port_key.Open(root.get(), port)) continue;
    if (port_key.Has(kPortConnection)) port_key.WriteNumber(kPortConnection, 0);
    if (port_key.Has(kPortMonitoring)) port_key.WriteNumber(kPortMonitoring, 0);
    char model[kLongestName + 1];
    for (DWORD at = 0; SubkeyName(port_key.get(), at, model); ++at) {
      RegistryKey model_key;
      if (model_key.Open(port_key.get(), model) && model_key.Has(kMonitoring)) model_key.WriteNumber(kMonitoring, 0);
    }
  }
}

bool LookUpPortAlias(const char* name, char* port, size_t port_size) {
  RegistryKey table;
  // The table is opened, never created. A missing table, an unusable name, a missing value or an
  // empty stored port all give false.
  if (!Usable(name) || !table.Open(HKEY_LOCAL_MACHINE, kPortAliasKey)) return false;
  return table.ReadText(name, port, port_size) && port[0] != '\0';
}

}  // namespace trsm::portcom

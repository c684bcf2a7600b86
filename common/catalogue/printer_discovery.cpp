// Printer discovery over the registry's printer keys and the spooler.
#include <catalogue/printer_discovery.h>

#include <mailslot/message_record.h>

#include "catalogue_internal.h"

#include <algorithm>
#include <cstring>

namespace trsm::catalogue {
namespace {

// If any registry printer's Attributes has this bit, EnumeratePrinters leaves every record's cJobs
// at zero.
constexpr DWORD kAttributeQueued = 0x1;
// This is the size of the first spooler enumeration in PrinterJobCount. If it is too small, one
// retry uses the size the spooler reports.
constexpr size_t kFirstEnumerationBytes = 4096;
// Port entry values of up to 260 bytes, NUL included, are read; longer ones are not.
constexpr size_t kPortEntryTextBytes = 260;
// This pause follows every shell request to open a queue window, whether the request succeeded or
// not.
constexpr DWORD kQueueWindowWaitMs = 1000;

// Holds the three names and the raw Attributes value read from one printer key.
struct RegistryPrinter {
  PrinterNames names;
  DWORD attributes = 0;
};

// Owns one HKEY and closes it when it goes out of scope. out() hands the handle's address to
// RegOpenKeyExA. Copying is deleted so the handle is closed only once.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// A string value of at most `limit` bytes with its NUL; longer ones fail.
std::optional<std::string> ReadText(HKEY key, const char* name, size_t limit) {
  // The buffer has limit + 1 bytes, all NUL, but the registry is told only limit. A value that
  // fills limit bytes without its own NUL still ends at text[limit]. A larger value fails the
  // query; for example, 256 characters plus NUL is 257 bytes against a limit of 256.
  std::vector<char> text(limit + 1, '\0');
  DWORD size = static_cast<DWORD>(limit);
  DWORD type = 0;
  // Only REG_SZ is accepted; any other type, REG_EXPAND_SZ included, gives nullopt.
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  // The string stops at the first NUL in the buffer.
  return std::string(text.data());
}

std::optional<DWORD> ReadNumber(HKEY key, const char* name) {
  DWORD number = 0;
  DWORD size = sizeof number;
  DWORD type = 0;
  // The value must be a REG_DWORD of exactly four bytes.
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof number)
    return std::nullopt;
  return number;
}

std::optional<RegistryPrinter> ReadPrinterKey(HKEY printers, const char* subkey) {
  Key key;
  // Key closes the opened subkey on every return below.
  if (RegOpenKeyExA(printers, subkey, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return std::nullopt;
  auto driver = ReadText(key.get(), "Printer Driver", kPrinterTextBytes);
  auto port = ReadText(key.get(), "Port", kPrinterTextBytes);
  auto name = ReadText(key.get(), "Name", kPrinterTextBytes);
  auto attributes = ReadNumber(key.get(), "Attributes");
  // A key that lacks any one of the four values is skipped entirely.
  if (!driver || !port || !name || !attributes) return std::nullopt;
  // PrinterNames takes the names in the order name, port, driver.
  return RegistryPrinter{{*name, *port, *driver}, *attributes};
}

// The printers of the registry, and how many printer keys there are.
bool ReadRegistryPrinters(std::vector<RegistryPrinter>& printers, DWORD& keys) {
  // Both outputs are reset first, so a false return leaves them empty and zero.
  printers.clear();
  keys = 0;
  Key key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return false;
  // keys counts every subkey, readable or not. EnumeratePrinters sizes its buffer from this count.
  if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  // Keys added meanwhile are left for the next call; the size asked for holds.
  for (DWORD index = 0; index < keys; ++index) {
    // A subkey name too long for this buffer makes RegEnumKeyExA fail, and the continue skips that
    // key.
    char subkey[kPrinterTextBytes];
    DWORD length = sizeof subkey;
    LONG result = RegEnumKeyExA(key.get(), index, subkey, &length, nullptr, nullptr, nullptr, nullptr);
    // Keys removed during the loop end it early.
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) continue;
    if (auto printer = ReadPrinterKey(key.get(), subkey)) printers.push_back(std::move(*printer));
  }
  return true;
}

LPSTR PutText(BYTE* at, const std::string& text) {
  // At most kPrinterTextBytes bytes are copied and the slot's last byte is forced to NUL. A name
  // of 256 or more characters therefore keeps only its first 255.
  std::memcpy(at, text.c_str(), std::min(text.size() + 1, kPrinterTextBytes));
  at[kPrinterTextBytes - 1] = '\0';
  return reinterpret_cast<LPSTR>(at);
}

// The comparison is exact, case included.
bool Equal(const char (&field)[kPrinterTextBytes], std::string_view text) { return FieldText(field) == text; }

// An entry's name as a record carries it: at most 255 characters.
std::string_view RecordText(const char (&field)[kPrinterTextBytes]) {
  // substr caps the view at 255 characters, whatever FieldText returns.
  return FieldText(field).substr(0, kPrinterTextBytes - 1);
}

}  // namespace

// The buffer holds one PRINTER_INFO_2A per readable printer, followed by three kPrinterTextBytes
// slots per printer (name, port, driver). Each record's pointers point into the same buffer.
BOOL EnumeratePrinters(BYTE* buffer, DWORD size, DWORD* needed, DWORD* count) {
  // Both out-parameters are required; there is nothing to report through without them.
  if (!needed || !count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *needed = 0;
  *count = 0;
  std::vector<RegistryPrinter> printers;
  DWORD keys = 0;
  // If the printers key is missing or its info cannot be read, FALSE is returned with needed and
  // count still 0.
  if (!ReadRegistryPrinters(printers, keys)) return FALSE;
  *needed = static_cast<DWORD>(keys * kPrinterRecordBytes);
  // The size probe, a null buffer with size 0, lands here and learns needed. With no keys, needed
  // is 0 and a null buffer passes, giving TRUE with count 0.
  if (size < *needed || (*needed && !buffer)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // A single printer with bit 0x1 turns off the job lookups for all printers.
  const bool any_queued = std::any_of(printers.begin(), printers.end(),
                                      [](const RegistryPrinter& p) { return p.attributes & kAttributeQueued; });
  // The whole region is zeroed, so unused trailing slots and every field not set below read as
  // zero.
  if (*needed) std::memset(buffer, 0, *needed);
  // Texts start right after the records actually written, which is printers.size() records, not
  // keys.
  BYTE* texts = buffer + printers.size() * sizeof(PRINTER_INFO_2A);
  for (size_t i = 0; i < printers.size(); ++i) {
    const RegistryPrinter& printer = printers[i];
    BYTE* own_texts = texts + i * 3 * kPrinterTextBytes;
    PRINTER_INFO_2A record{};
    record.pPrinterName = PutText(own_texts, printer.names.name);
    record.pPortName = PutText(own_texts + kPrinterTextBytes, printer.names.port);
    record.pDriverName = PutText(own_texts + 2 * kPrinterTextBytes, printer.names.driver);
    record.Attributes = printer.attributes;
    // This asks the spooler once for each printer.
    if (!any_queued) record.cJobs = PrinterJobCount(printer.names.name);
    // memcpy places the record without depending on how buffer is aligned.
    std::memcpy(buffer + i * sizeof record, &record, sizeof record);
  }
  *count = static_cast<DWORD>(printers.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Returns the cJobs of the last level-2 local printer whose name matches exactly. Returns 0 on any
// enumeration failure or when no printer matches.
DWORD PrinterJobCount(std::string_view printer_name) {
  // 8-byte words, so the records can be read in place.
  std::vector<uint64_t> buffer(kFirstEnumerationBytes / sizeof(uint64_t));
  DWORD needed = 0, count = 0;
  auto enumerate = [&] {
    return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<BYTE*>(buffer.data()),
                         static_cast<DWORD>(buffer.size() * sizeof(uint64_t)), &needed, &count);
  };
  if (!enumerate()) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
    // needed / 8 + 1 words always covers needed bytes; for example, 5000 bytes gives 626 words,
    // which is 5008 bytes.
    buffer.resize(needed / sizeof(uint64_t) + 1);
    // There is a single retry. If the list grew again in between, the result is 0.
    if (!enumerate()) return 0;
  }
  const auto* records = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
  DWORD jobs = 0;
  for (DWORD i = 0; i < count; ++i)
    if (records[i].pPrinterName && printer_name == records[i].pPrinterName) jobs = records[i].cJobs;
  return jobs;
}

// The candidates are narrowed by driver, then by port, then by name, and the result is an index
// into printers. A single match at the driver or port stage wins regardless of the later fields.
std::optional<size_t> ChoosePrinter(std::span<const PrinterNames> printers, const PrinterEntryNames& entry) {
  std::vector<size_t> with_driver;
  for (size_t i = 0; i < printers.size(); ++i)
    if (Equal(entry.driver, printers[i].driver)) with_driver.push_back(i);
  if (with_driver.empty()) return std::nullopt;
  if (with_driver.size() == 1) return with_driver.front();

  std::vector<size_t> with_port;
  for (size_t i : with_driver)
    if (Equal(entry.port, printers[i].port)) with_port.push_back(i);
  // Several printers with the driver but none on the entry's port gives no choice, even if one has
  // the entry's name.
  if (with_port.empty()) return std::nullopt;
  if (with_port.size() == 1) return with_port.front();
  for (size_t i : with_port)
    if (Equal(entry.printer, printers[i].name)) return i;
  // If no name matches among those on the port, the last of them in list order is chosen.
  return with_port.back();
}

bool FindPrinterForEntry(PrinterEntryNames& entry, const PrinterRenamed& renamed) {
  // An entry whose printer name starts with a space is not looked up and is left unchanged.
  if (entry.printer[0] == ' ') return false;
  std::vector<RegistryPrinter> found;
  DWORD keys = 0;
  if (!ReadRegistryPrinters(found, keys)) return false;
  std::vector<PrinterNames> printers;
  // Only the names are kept for the choice; the attributes are dropped.
  for (RegistryPrinter& printer : found) printers.push_back(std::move(printer.names));
  auto chosen = ChoosePrinter(printers, entry);
  if (!chosen) return false;
  const std::string& name = printers[*chosen].name;
  // Only a differing name is written back. name_changed is only ever set here, never cleared, and
  // the callback runs only when one is given.
  if (!Equal(entry.printer, name)) {
    CopyText(entry.printer, name);
    entry.name_changed = true;
    if (renamed) renamed(entry);
  }
  return true;
}

std::string NormalisePortName(std::string_view name) {
  std::string normal(name);
  auto starts_with = [&](std::string_view prefix) {
    // The prefix test ignores case and runs on the original name.
    return name.size() >= prefix.size() && platform::EqualsIgnoreCase(name.substr(0, prefix.size()), prefix);
  };
  auto upper = [&](size_t count) {
    for (size_t i = 0; i < count && i < normal.size(); ++i)
      if (normal[i] >= 'a' && normal[i] <= 'z') normal[i] = static_cast<char>(normal[i] - 'a' + 'A');
  };
  // LPT followed by a digit is uppercased whole, and a name of exactly four characters gains a
  // colon. "lpt1" becomes "LPT1:", "Lpt12" becomes "LPT12", and "lptx" is left unchanged.
  if (starts_with("LPT") && name.size() > 3 && name[3] >= '0' && name[3] <= '9') {
    upper(normal.size());
    if (normal.size() == 4) normal += ':';
  } else if (starts_with("TRUSBPRN")) {
    // Only the eight-letter prefix is uppercased, so "TrUsBpRn01x" becomes "TRUSBPRN01x".
    upper(8);
  } else if (starts_with("UVKV1394_")) {
    // Only the prefix is uppercased, so "uvkv1394_abc" becomes "UVKV1394_abc".
    upper(9);
  }
  return normal;
}

int TranslatePort(std::string_view port, std::string& out) {
  // out is set first, so every failure leaves it holding the port as given.
  out = std::string(port);
  Key key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortEntryKey, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return 0;
  // The port itself is the value name. Only a REG_SZ of at most 260 bytes counts as a translation.
  auto text = ReadText(key.get(), std::string(port).c_str(), kPortEntryTextBytes);
  if (!text) return 0;
  out = *text;
  return 1;
}

int OpenPrinterWindow(HWND window, std::string_view printer_name, std::string_view port) {
  std::vector<RegistryPrinter> printers;
  DWORD keys = 0;
  if (!ReadRegistryPrinters(printers, keys)) return 0;
  // Name and port must both match exactly, case included; the first such printer is used.
  auto match = std::find_if(printers.begin(), printers.end(), [&](const RegistryPrinter& printer) {
    return printer.names.name == printer_name && printer.names.port == port;
  });
  if (match == printers.end()) return 0;
  BOOL opened = SHInvokePrinterCommandA(window, PRINTACTION_OPEN, match->names.name.c_str(), nullptr, FALSE);
  // The wait happens after the shell call whatever it returned, and the shell's result is reported
  // only afterwards.
  Sleep(kQueueWindowWaitMs);
  return opened ? 1 : 0;
}

std::array<uint8_t, 524> MakeStatusRecord(const PrinterEntryNames& entry, int sub_code, int cls) {
  // The return type's 524 must equal kMonitorRecordBytes, or returning record would not compile.
  std::array<uint8_t, mailslot::kMonitorRecordBytes> record{};
  // The class and sub-code are combined with OR, so their bits must not overlap.
  const int16_t type = static_cast<int16_t>(cls | sub_code);
  // Two names of at most 255 characters always fit the 524 bytes.
  if (mailslot::EncodeRecord(mailslot::LengthRule::kStatusMonitor,
                             {type, RecordText(entry.driver), RecordText(entry.port), {}}, record))
    mailslot::SetRecordLengthWord(record, static_cast<int16_t>(mailslot::kMonitorRecordBytes));
  return record;
}

}  // namespace trsm::catalogue

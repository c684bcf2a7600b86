// Printers as the registry holds them: one subkey per printer, and one
// subkey of its "Jobs" key per queued job.
#include "spooler/printer_registry.h"

#include <platform/error.h>
#include <platform/machine.h>
#include <platform/registry.h>

#include <charconv>

namespace trsm::platform {
namespace {

constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers";
constexpr const char* kJobsKey = "Jobs";

// Closes the key it holds when it goes out of scope; copying is deleted so one key is never closed
// twice.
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
  // The type is checked again because the value can change between the two queries; the resize
  // keeps only the bytes the second query reports.
  if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS || type != wanted_type)
    return std::nullopt;
  data.resize(size);
  return data;
}

std::optional<std::string> ReadText(HKEY key, const char* name) {
  auto data = ReadValue(key, name, REG_SZ);
  if (!data) return std::nullopt;
  std::string text(data->begin(), data->end());
  // Cuts at the first NUL; a value with no NUL is kept whole.
  return text.substr(0, text.find('\0'));
}

DWORD ReadNumber(HKEY key, const char* name) {
  auto data = ReadValue(key, name, REG_DWORD);
  // A missing value, a value of another type, or one not exactly four bytes long reads as 0. The
  // bytes are joined low byte first, so 40 E2 01 00 gives 123456.
  if (!data || data->size() != sizeof(DWORD)) return 0;
  return static_cast<DWORD>((*data)[0]) | static_cast<DWORD>((*data)[1]) << 8 |
         static_cast<DWORD>((*data)[2]) << 16 | static_cast<DWORD>((*data)[3]) << 24;
}

// The id a job subkey stands for: a decimal number 1 to 2^32 - 1 written
// without leading zeros, so that every id has one key name.
std::optional<DWORD> JobIdOf(const std::string& key_name) {
  // The leading-zero check turns away "0" and "007"; from_chars turns away signs, other text such
  // as "x", and numbers past 4294967295 as out of range.
  if (key_name.empty() || key_name.front() == '0') return std::nullopt;
  DWORD id = 0;
  auto [end, error] = std::from_chars(key_name.data(), key_name.data() + key_name.size(), id);
  // Trailing characters, as in "12a", also disqualify the name.
  if (error != std::errc() || end != key_name.data() + key_name.size()) return std::nullopt;
  return id;
}

std::string JobsPath(const std::string& printer_key) {
  return std::string(kPrintersKey) + "\\" + printer_key + "\\" + kJobsKey;
}

// Calls `visit` with every subkey name of `key`, in name order.
template <class Visit>
LONG ForEachSubkey(HKEY key, Visit visit) {
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD length = sizeof name;
    // `length` is reset on every pass because RegEnumKeyExA overwrites it with the name's length.
    LONG result = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (result == ERROR_MORE_DATA) continue;  // a name no printer or job key can have
    if (result != ERROR_SUCCESS) return result;
    // A failing read of any index ends the walk with that error; names already visited stay
    // visited.
    visit(std::string(name, length));
  }
}

// Only subkeys that JobIdOf accepts are counted, so "007" or "x" under Jobs adds nothing; a
// printer with no Jobs key has 0 jobs.
DWORD CountJobs(const std::string& printer_key) {
  ScopedKey jobs;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, JobsPath(printer_key).c_str(), 0, KEY_READ, jobs.out()) != ERROR_SUCCESS)
    return 0;
  DWORD count = 0;
  ForEachSubkey(jobs.get(), [&](const std::string& name) { count += JobIdOf(name).has_value(); });
  return count;
}

std::optional<PrinterRecord> ReadPrinter(HKEY printers, const std::string& subkey) {
  ScopedKey key;
  if (RegOpenKeyExA(printers, subkey.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return std::nullopt;
  auto name = ReadText(key.get(), "Name");
  auto port = ReadText(key.get(), "Port");
  auto driver = ReadText(key.get(), "Printer Driver");
  // A subkey missing any of the three text values is not a printer and is left out of every list.
  if (!name || !port || !driver) return std::nullopt;
  PrinterRecord record;
  record.key = subkey;
  record.name = *name;
  record.port = *port;
  record.driver = *driver;
  // Attributes defaults to 0, and the device mode stays empty when the value is missing or not
  // REG_BINARY.
  record.attributes = ReadNumber(key.get(), "Attributes");
  if (auto dev_mode = ReadValue(key.get(), "Default DevMode", REG_BINARY)) record.dev_mode = std::move(*dev_mode);
  record.job_count = CountJobs(subkey);
  return record;
}

}  // namespace

LONG ReadPrinters(std::vector<PrinterRecord>& printers) {
  // Cleared first, so on failure the caller never sees printers from an earlier call.
  printers.clear();
  ScopedKey key;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, key.out());
  // A machine without a printers key simply has no printers.
  if (result == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (result != ERROR_SUCCESS) return result;
  // Subkeys that are not full printers are skipped without failing the whole read.
  return ForEachSubkey(key.get(), [&](const std::string& subkey) {
    if (auto printer = ReadPrinter(key.get(), subkey)) printers.push_back(std::move(*printer));
  });
}

std::optional<PrinterRecord> FindPrinter(const std::string& name) {
  std::vector<PrinterRecord> printers;
  // A registry error is reported the same as no such printer.
  if (ReadPrinters(printers) != ERROR_SUCCESS) return std::nullopt;
  for (PrinterRecord& printer : printers)
    if (EqualsIgnoreCase(printer.name, name)) return std::move(printer);
  return std::nullopt;
}

std::optional<JobRecord> ReadJob(const std::string& printer_key, DWORD id) {
  ScopedKey key;
  // The path uses the id's canonical decimal form, so a key like "007" is never opened for id 7.
  std::string path = JobsPath(printer_key) + "\\" + std::to_string(id);
  // Id 0 never names a job.
  if (id == 0 || RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS)
    return std::nullopt;
  JobRecord job;
  job.id = id;
  // A job without a Document value reads as an empty document, and one without a Datatype as
  // "RAW".
  job.document = ReadText(key.get(), "Document").value_or("");
  job.datatype = ReadText(key.get(), "Datatype").value_or("RAW");
  job.status = ReadNumber(key.get(), "Status");
  job.size = ReadNumber(key.get(), "Size");
  job.total_pages = ReadNumber(key.get(), "TotalPages");
  job.pages_printed = ReadNumber(key.get(), "PagesPrinted");
  return job;
}

LONG DeleteJob(const std::string& printer_key, DWORD id) {
  // Id 0 reports the not-queued result without touching the registry.
  if (id == 0) return ERROR_FILE_NOT_FOUND;
  ScopedKey jobs;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, JobsPath(printer_key).c_str(), 0, KEY_ALL_ACCESS, jobs.out());
  if (result != ERROR_SUCCESS) return result;
  // The job key is removed from the Jobs key of this printer only, so another printer's job with
  // the same id stays.
  return RegDeleteKeyA(jobs.get(), std::to_string(id).c_str());
}

}  // namespace trsm::platform

// Printers and jobs written as registry keys.
#include "spool_setup.h"

#include <platform/machine.h>

#include <cstdlib>
#include <optional>

namespace trsm::tools {
namespace {

// Printers live as subkeys of this key under HKEY_LOCAL_MACHINE, and each printer's jobs live as
// numbered subkeys of its "Jobs" key, as JobsPath builds.
constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers";
// AddPrinter answers ERROR_INVALID_NAME for a name, port or driver longer than this.
constexpr size_t kMaxName = 255;

// Owns one registry handle: out() lets the open and create calls fill it, and the destructor
// closes it only if a call did. Copying is deleted so that a handle is never closed twice.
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

std::string ReadText(HKEY key, const char* name) {
  // The zeroed buffer, with one byte kept out of the size given to the call, keeps a terminating
  // null even when the stored string has none.
  char text[1024] = {};
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  // A missing value, a value of another type, or one too long for the buffer all give an empty
  // string, so callers cannot tell them apart.
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return text;
}

DWORD ReadNumber(HKEY key, const char* name) {
  DWORD number = 0;
  DWORD size = sizeof number;
  DWORD type = 0;
  // As with ReadText, any failure reads as 0, the same as a stored 0.
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return 0;
  return number;
}

LONG SetText(HKEY key, const char* name, const std::string& text) {
  // The size counts the terminating null along with the characters, as a REG_SZ value stores it.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
}

LONG SetNumber(HKEY key, const char* name, DWORD number) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

// The subkey of the printer whose "Name" is `name` (compared without case).
std::optional<std::string> PrinterKeyOf(const std::string& name) {
  Key printers;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_READ, printers.out()) != ERROR_SUCCESS)
    return std::nullopt;
  // Subkeys are visited by index until the registry reports no more items; a subkey that cannot be
  // enumerated or opened is skipped. The first one whose "Name" matches wins.
  for (DWORD index = 0;; ++index) {
    char subkey[256];
    DWORD length = sizeof subkey;
    LONG result = RegEnumKeyExA(printers.get(), index, subkey, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) return std::nullopt;
    // The index still advances on a failure, so the loop moves past a subkey the call keeps
    // refusing.
    if (result != ERROR_SUCCESS) continue;
    Key printer;
    if (RegOpenKeyExA(printers.get(), subkey, 0, KEY_QUERY_VALUE, printer.out()) != ERROR_SUCCESS) continue;
    if (platform::EqualsIgnoreCase(ReadText(printer.get(), "Name"), name)) return std::string(subkey);
  }
}

std::string JobsPath(const std::string& printer_key) {
  return std::string(kPrintersKey) + "\\" + printer_key + "\\Jobs";
}

// Writes every value in turn and answers the first failure.
class ValueWriter {
 public:
  // Once a write fails, later writes are skipped, so result() holds the first failure's code, or
  // ERROR_SUCCESS if every write succeeded.
  explicit ValueWriter(HKEY key) : key_(key) {}
  ValueWriter& Text(const char* name, const std::string& text) {
    if (result_ == ERROR_SUCCESS) result_ = SetText(key_, name, text);
    return *this;
  }
  ValueWriter& Number(const char* name, DWORD number) {
    if (result_ == ERROR_SUCCESS) result_ = SetNumber(key_, name, number);
    return *this;
  }
  LONG result() const { return result_; }

 private:
  HKEY key_;
  LONG result_ = ERROR_SUCCESS;
};

}  // namespace

LONG AddPrinter(const PrinterSetup& printer) {
  // A backslash would split the name into further key levels, so it is refused along with empty or
  // overlong fields.
  if (printer.name.empty() || printer.port.empty() || printer.driver.empty() ||
      printer.name.find('\\') != std::string::npos || printer.name.size() > kMaxName ||
      printer.port.size() > kMaxName || printer.driver.size() > kMaxName)
    return ERROR_INVALID_NAME;
  // A printer already registered under this name in any case keeps its own subkey, so adding it
  // again overwrites its values instead of making a second key.
  std::string path = std::string(kPrintersKey) + "\\" + PrinterKeyOf(printer.name).value_or(printer.name);
  Key key;
  LONG result =
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr);
  if (result != ERROR_SUCCESS) return result;
  return ValueWriter(key.get())
      .Text("Name", printer.name)
      .Text("Port", printer.port)
      .Text("Printer Driver", printer.driver)
      .Number("Attributes", printer.attributes)
      .result();
}

LONG RemovePrinter(const std::string& name) {
  auto printer_key = PrinterKeyOf(name);
  // The lookup goes by the "Name" value, so the subkey found may be spelled differently from
  // `name`.
  if (!printer_key) return ERROR_FILE_NOT_FOUND;
  Key printers;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrintersKey, 0, KEY_ALL_ACCESS, printers.out());
  if (result != ERROR_SUCCESS) return result;
  return RegDeleteKeyA(printers.get(), printer_key->c_str());
}

LONG AddJob(const JobSetup& job) {
  // Id 0 is refused because ListJobs never lists it.
  if (job.id == 0) return ERROR_INVALID_PARAMETER;
  auto printer_key = PrinterKeyOf(job.printer);
  if (!printer_key) return ERROR_INVALID_PRINTER_NAME;
  std::string path = JobsPath(*printer_key) + "\\" + std::to_string(job.id);
  Key key;
  DWORD disposition = 0;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(),
                                &disposition);
  if (result != ERROR_SUCCESS) return result;
  // An existing job with the same id is left with its values untouched and reported as
  // ERROR_ALREADY_EXISTS.
  if (disposition != REG_CREATED_NEW_KEY) return ERROR_ALREADY_EXISTS;
  return ValueWriter(key.get())
      .Text("Document", job.document)
      .Text("Datatype", job.datatype)
      .Number("Status", job.status)
      .Number("Size", job.size)
      .Number("TotalPages", job.total_pages)
      .Number("PagesPrinted", job.pages_printed)
      .result();
}

LONG RemoveJob(const std::string& printer, DWORD id) {
  auto printer_key = PrinterKeyOf(printer);
  if (!printer_key || id == 0) return ERROR_FILE_NOT_FOUND;
  Key jobs;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, JobsPath(*printer_key).c_str(), 0, KEY_ALL_ACCESS, jobs.out());
  if (result != ERROR_SUCCESS) return result;
  return RegDeleteKeyA(jobs.get(), std::to_string(id).c_str());
}

LONG ListJobs(const std::string& printer, std::vector<JobListing>& jobs) {
  // The list is emptied first, so every return leaves only the jobs found in this call.
  jobs.clear();
  auto printer_key = PrinterKeyOf(printer);
  if (!printer_key) return ERROR_INVALID_PRINTER_NAME;
  Key jobs_key;
  // A printer without a "Jobs" key simply has no jobs: success with an empty list.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, JobsPath(*printer_key).c_str(), 0, KEY_READ, jobs_key.out()) != ERROR_SUCCESS)
    return ERROR_SUCCESS;
  for (DWORD index = 0;; ++index) {
    char subkey[256];
    DWORD length = sizeof subkey;
    LONG result = RegEnumKeyExA(jobs_key.get(), index, subkey, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS) continue;
    // Only keys the spooler takes for jobs: ids in decimal, no leading zeros.
    DWORD id = static_cast<DWORD>(std::strtoul(subkey, nullptr, 10));
    // For example, "007" parses to 7, which prints back as "7" and so is skipped; "abc" parses to
    // 0 and is skipped too.
    if (id == 0 || std::to_string(id) != subkey) continue;
    Key key;
    if (RegOpenKeyExA(jobs_key.get(), subkey, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) continue;
    JobListing listing;
    listing.id = id;
    // Missing values read as an empty document and a size and status of 0.
    listing.document = ReadText(key.get(), "Document");
    listing.size = ReadNumber(key.get(), "Size");
    listing.status = ReadNumber(key.get(), "Status");
    jobs.push_back(listing);
  }
}

}  // namespace trsm::tools

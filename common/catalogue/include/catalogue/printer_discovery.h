// Finding printers: the printer list as the registry holds it, the choice of
// the printer that belongs to a (driver, port) pair, port names as the status
// monitor keeps them, the language monitor's port translation, the printer's
// queue window, and the records the status monitor hands to the analysis.
#pragma once

#include <platform/win32.h>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trsm::catalogue {

inline constexpr size_t kPrinterTextBytes = 256;
// A printer record of EnumeratePrinters: the spooler's level-2 record, then
// its printer name, port name and driver name, 256 bytes each. The record's
// pointers are 8 bytes wide on this platform, so a printer takes 904 bytes
// (852 with 4-byte pointers).
inline constexpr size_t kPrinterRecordBytes = sizeof(PRINTER_INFO_2A) + 3 * kPrinterTextBytes;

// The registry key of the printers and the language monitor's port aliases.
inline constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers";
inline constexpr const char* kPortEntryKey =
    "Software\\Ulvar\\TRPDRV\\Monitors\\TR Language Monitor 540\\PortEntry";

// Reads every printer key (read access): "Printer Driver", "Port" and "Name"
// (strings of at most 256 bytes with their NUL) and "Attributes"; a key that
// lacks one is skipped. `*needed` := keys x kPrinterRecordBytes, and a
// smaller `size` fails with ERROR_INSUFFICIENT_BUFFER. The block holds the
// records (other members empty), then the three strings of each printer.
// When no printer has Attributes bit 0x1 (queued), each record's cJobs is
// PrinterJobCount of its name. FALSE when the registry cannot be read.
BOOL EnumeratePrinters(BYTE* buffer, DWORD size, DWORD* needed, DWORD* count);

// The job count of the last printer of the spooler's list (local, level 2)
// whose name equals `printer_name`; 0 when there is none.
DWORD PrinterJobCount(std::string_view printer_name);

// The names a printer entry of the status monitor keeps, and whether its
// printer name was changed by FindPrinterForEntry.
struct PrinterEntryNames {
  char port[kPrinterTextBytes] = {};
  char driver[kPrinterTextBytes] = {};
  char printer[kPrinterTextBytes] = {};
  bool name_changed = false;
};

struct PrinterNames {
  std::string name;
  std::string port;
  std::string driver;
};

// Narrows `printers` to the one that belongs to `entry`: those with its
// driver; exactly one is chosen; of several, those with its port; exactly
// one is chosen; of several, the first with its printer name, else the last
// of them. None with the driver, or none of those with the port: nothing.
std::optional<size_t> ChoosePrinter(std::span<const PrinterNames> printers, const PrinterEntryNames& entry);

// Called when the entry took a new printer name, so the caller can tell the
// analysis (SetPrinterName), its window and the port service.
using PrinterRenamed = std::function<void(const PrinterEntryNames& entry)>;

// Chooses the entry's printer among the enumerated ones. An entry whose
// printer name starts with a blank is not looked up. When the chosen
// printer's name differs, the entry takes it, its name-changed flag is set
// and `renamed` is called. Answers whether a printer was chosen.
bool FindPrinterForEntry(PrinterEntryNames& entry, const PrinterRenamed& renamed);

// "LPT" (any case) and a digit: upper case, with ":" added to a 4-character
// name; "TRUSBPRN" and "UVKV1394_" prefixes (their letters in any case) in
// upper case; any other name as it is.
std::string NormalisePortName(std::string_view name);

// The language monitor's name for a port: the text value named `port` under
// the port entry key (at most 260 bytes). Found: `out` := it, answer 1;
// otherwise `out` := `port`, answer 0.
int TranslatePort(std::string_view port, std::string& out);

// Opens the queue window of the printer with this name and port, through the
// shell, then waits 1000 ms. Answers 1 on success, 0 when there is no such
// printer or the shell fails.
int OpenPrinterWindow(HWND window, std::string_view printer_name, std::string_view port);

inline constexpr int kEventClass = 0x0100;
inline constexpr int kSetupClass = 0x0200;
inline constexpr int kSelectionRecord = 0x0240;
// A message record of the status monitor's own, for the analysis: 524 bytes,
// length word 524, type `cls` | `sub_code`, string 1 the entry's driver,
// string 2 its port, no item 3.
std::array<uint8_t, 524> MakeStatusRecord(const PrinterEntryNames& entry, int sub_code, int cls);

}  // namespace trsm::catalogue

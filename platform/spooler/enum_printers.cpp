// EnumPrintersA: packs level-2 records of the registry's printers into the
// caller's buffer, records first, then device modes, then strings.
#include <platform/error.h>
#include <platform/spooler.h>

#include "core/last_error.h"
#include "spooler/printer_registry.h"

#include <cstring>

namespace trsm::platform {
namespace {

// Device modes start on 8-byte offsets from the start of the caller's buffer.
constexpr size_t kDevModeAlignment = 8;

// Rounds up to the next multiple of 8: 13 gives 16, 16 stays 16.
size_t AlignUp(size_t offset) { return (offset + kDevModeAlignment - 1) / kDevModeAlignment * kDevModeAlignment; }

// A stored device mode shorter than DEVMODEA still gets a whole DEVMODEA of room; DevMode zeroes
// the bytes past the stored ones.
size_t DevModeBytes(const PrinterRecord& printer) {
  return printer.dev_mode.size() < sizeof(DEVMODEA) ? sizeof(DEVMODEA) : printer.dev_mode.size();
}

// Must add sizes in the order Pack writes them: all records, then each present device mode after
// its alignment padding, then the three strings of each printer with one NUL each (the +3).
// Example: one printer named "A" on port "LPT1:" with driver "D" and no device mode needs
// sizeof(PRINTER_INFO_2A) + 1 + 5 + 1 + 3 bytes.
size_t PackedSize(const std::vector<PrinterRecord>& printers) {
  size_t total = printers.size() * sizeof(PRINTER_INFO_2A);
  for (const auto& printer : printers)
    if (!printer.dev_mode.empty()) total = AlignUp(total) + DevModeBytes(printer);
  for (const auto& printer : printers) total += printer.name.size() + printer.port.size() + printer.driver.size() + 3;
  return total;
}

// Writes into a buffer already checked to hold PackedSize(printers) bytes.
class Packer {
 public:
  // Writing begins right after the records, which Pack copies in last.
  Packer(BYTE* buffer, size_t record_bytes) : buffer_(buffer), tail_(record_bytes) {}

  LPSTR String(const std::string& text) {
    BYTE* at = buffer_ + tail_;
    std::memcpy(at, text.c_str(), text.size() + 1);
    tail_ += text.size() + 1;
    return reinterpret_cast<LPSTR>(at);
  }

  LPDEVMODEA DevMode(const std::vector<BYTE>& stored, size_t bytes) {
    // Aligns the offset the same way PackedSize does, so the padding counted there is the padding
    // used here.
    tail_ = AlignUp(tail_);
    BYTE* at = buffer_ + tail_;
    std::memset(at, 0, bytes);
    std::memcpy(at, stored.data(), stored.size());
    tail_ += bytes;
    return reinterpret_cast<LPDEVMODEA>(at);
  }

 private:
  BYTE* buffer_;
  size_t tail_;
};

void Pack(const std::vector<PrinterRecord>& printers, BYTE* buffer) {
  Packer packer(buffer, printers.size() * sizeof(PRINTER_INFO_2A));
  // Records are built in a local array and copied in at the end, so no PRINTER_INFO_2A is written
  // through a buffer pointer that may be unaligned; fields not set stay zero.
  std::vector<PRINTER_INFO_2A> records(printers.size());
  for (size_t i = 0; i < printers.size(); ++i) {
    records[i].Attributes = printers[i].attributes;
    records[i].cJobs = printers[i].job_count;
    // Printers without a stored device mode keep a null pDevMode and take no bytes.
    if (!printers[i].dev_mode.empty())
      records[i].pDevMode = packer.DevMode(printers[i].dev_mode, DevModeBytes(printers[i]));
  }
  for (size_t i = 0; i < printers.size(); ++i) {
    records[i].pPrinterName = packer.String(printers[i].name);
    records[i].pPortName = packer.String(printers[i].port);
    records[i].pDriverName = packer.String(printers[i].driver);
  }
  // The caller's buffer need not be aligned for the copy itself.
  if (!records.empty()) std::memcpy(buffer, records.data(), records.size() * sizeof(PRINTER_INFO_2A));
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                                     LPDWORD returned) {
  // Both counters are zeroed once they are known to exist, so every later failure reports 0 needed
  // and 0 returned.
  if (!needed || !returned) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  *needed = 0;
  *returned = 0;
  if (level != 2) return FailWith(ERROR_INVALID_LEVEL, FALSE);

  std::vector<PrinterRecord> printers;
  // Without PRINTER_ENUM_LOCAL the list stays empty, the total is 0, and the call succeeds with
  // none returned.
  if (flags & PRINTER_ENUM_LOCAL) {
    LONG result = ReadPrinters(printers);
    if (result != ERROR_SUCCESS) return FailWith(static_cast<DWORD>(result), FALSE);
  }
  size_t total = PackedSize(printers);
  // Checked before narrowing to DWORD, so an oversized total is not cut down to a wrong small
  // size.
  if (total > 0xFFFFFFFFu) return FailWith(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  *needed = static_cast<DWORD>(total);
  // A null buffer is accepted only when nothing needs writing; otherwise the caller learns the
  // size from *needed and calls again.
  if (size < total || (total > 0 && !buffer)) return FailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
  Pack(printers, buffer);
  *returned = static_cast<DWORD>(printers.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

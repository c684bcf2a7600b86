// Printer names given by the fax driver may be a driver name or a device
// name; the template engine wants the printer's own name.
#include "faxlink_internal.h"

#include <platform/machine.h>
#include <platform/spooler.h>

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace faxlink {
namespace {

// Length of `text` up to its terminator, but at most `limit`.
size_t BoundedLength(const char* text, size_t limit) {
  const void* end = std::memchr(text, '\0', limit);
  return end ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit;
}

// The device name fills all 32 bytes without a terminator when it is that long.
std::string_view DeviceName(const DEVMODEA* dev_mode) {
  const char* name = reinterpret_cast<const char*>(dev_mode->dmDeviceName);
  return std::string_view(name, BoundedLength(name, CCHDEVICENAME));
}

bool Matches(const PRINTER_INFO_2A& printer, std::string_view given) {
  using trsm::platform::EqualsIgnoreCase;
  if (printer.pDriverName && EqualsIgnoreCase(printer.pDriverName, given)) return true;
  return printer.pDevMode && EqualsIgnoreCase(DeviceName(printer.pDevMode), given);
}

void CopyName(LPCSTR name, ResolvedPrinterName& buffer) {
  size_t length = BoundedLength(name, kPrinterNameBytes - 1);
  std::memcpy(buffer.text, name, length);
  buffer.text[length] = '\0';
}

}  // namespace

LPCSTR ResolvePrinterName(LPCSTR given, ResolvedPrinterName& buffer) {
  if (!given) return given;
  DWORD needed = 0;
  DWORD count = 0;
  if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count) || needed == 0) return given;
  std::unique_ptr<BYTE[]> records(new (std::nothrow) BYTE[needed]);
  if (!records || !EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, records.get(), needed, &needed, &count))
    return given;
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(records.get());
  for (DWORD i = 0; i < count; ++i) {
    if (printers[i].pPrinterName && Matches(printers[i], given)) {
      CopyName(printers[i].pPrinterName, buffer);
      return buffer.text;
    }
  }
  return given;
}

}  // namespace faxlink

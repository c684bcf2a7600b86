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

// Lead bytes of the double-byte code page that printer names are written in.
bool IsLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

unsigned char FoldAscii(unsigned char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte; }

// Case-insensitive for single-byte letters only: the second byte of a
// double-byte character may look like an ASCII letter but is no letter,
// so a double-byte character must match byte for byte.
bool EqualsIgnoreCaseMultiByte(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (IsLeadByte(x) && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (FoldAscii(x) != FoldAscii(y)) {
      return false;
    }
  }
  return true;
}

bool Matches(const PRINTER_INFO_2A& printer, std::string_view given) {
  if (printer.pDriverName && EqualsIgnoreCaseMultiByte(printer.pDriverName, given)) return true;
  return printer.pDevMode && EqualsIgnoreCaseMultiByte(DeviceName(printer.pDevMode), given);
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

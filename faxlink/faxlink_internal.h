// Declarations shared by the files of faxlink.
#pragma once

#include <faxlink/faxlink.h>

namespace faxlink {

// A failure the library deliberately lets pass, named so that it reads so.
template <typename T>
void ignore_failure(T&&) {}

// Room for a resolved printer name: at most 260 characters and the terminator.
constexpr size_t kPrinterNameBytes = 261;

struct ResolvedPrinterName {
  char text[kPrinterNameBytes];
};

// The name to hand to the engine for `given`: the name of the first local
// printer whose driver name, or whose device mode's device name, equals it
// without regard to case, copied into `buffer`; `given` itself when no
// printer matches or the printers cannot be listed.
LPCSTR ResolvePrinterName(LPCSTR given, ResolvedPrinterName& buffer);

// Gives back the image-job store when the library is unloaded.
void ReleaseImageStore();

}  // namespace faxlink

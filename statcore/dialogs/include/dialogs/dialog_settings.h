// The words of the monitor's settings that the dialogs go by, and the one
// that depends on the Windows version.
#pragma once

#include <platform/types.h>
#include <platform/version.h>

#include <cstdint>

namespace trsm::statcore {

struct DialogSettings {
  uint32_t language_offset = 0;   // added to every string and dialog id asked of the user-interface library
  uint32_t keep_on_top = 0;       // 1: the monitor's window stays topmost after a dialog
  uint32_t banners = 0;           // guidance banners (the paged guide) are shown
  uint32_t raise_for_dialog = 0;  // 1: the monitor's window is made topmost while a dialog is created
};

// Windows 98 and later no longer let a program take the foreground at will,
// so there the monitor's window is raised by making it topmost instead.
bool RaisesByTopmost(const OSVERSIONINFOA& version);
// The same for the Windows version the machine reports (false when it
// cannot be read).
bool RaisesByTopmost();

}  // namespace trsm::statcore

// Control states of the status panel that follow from values alone: what a
// panel lock enables, and the keyboard's ring of buttons and hot keys.
#pragma once

#include <entries/printer_entry.h>

#include <span>
#include <string_view>
#include <vector>

namespace trsm::statmon {

inline constexpr int kCtlOptionButton = 1165;
inline constexpr int kCtlUtilityButton = 1190;
inline constexpr int kCtlCancelButton = 1199;

struct PanelLockStates {
  bool labels_enabled;         // 1160, 1171, 1161, 1162
  bool progress_text_enabled;  // 1174
  bool page_count_enabled;     // 1176
  bool clear_port_comment;     // locking clears the port comment
  bool progress_mode_off;      // and switches the progress display off
};

// What SetPanelLock(lock) does to the displayed entry's page.
PanelLockStates PanelLockFor(int lock, const PrinterEntry& displayed);

struct RingButton {
  int id;
  bool usable;  // visible and enabled
};

// The status page's ring: the option button, Cancel Printing, the utility button.
std::vector<RingButton> StatusPageRing(bool option_visible, bool cancel_enabled, bool utility_enabled);
// The guidance page's ring: the option button, previous, next.
std::vector<RingButton> GuidancePageRing(bool option_usable, bool previous_enabled, bool next_enabled);

// The button Tab (or Shift+Tab) moves to from `current`, skipping the
// unusable ones and wrapping; 0 when none is usable.
int NextInRing(std::span<const RingButton> ring, int current, bool backwards);

// The button a typed character presses on the status page: the cancel hot
// key (string 183) presses 1199, the queue hot key (string 184) 1190, each
// only while enabled and compared without case; 0 for none.
int HotKeyButton(char typed, std::string_view cancel_key, std::string_view utility_key, bool cancel_enabled,
                 bool utility_enabled);

}  // namespace trsm::statmon

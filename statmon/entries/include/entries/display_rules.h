// Decisions of the display window that depend only on values: whether a
// language monitor event is passed on, the answer to a suspend query, and
// how the window shows itself for a reason.
#pragma once

#include <entries/printer_entry.h>
#include <settings/settings_block.h>

#include <cstdint>

namespace trsm::statmon {

inline constexpr int kLangmonJobHeld = 257;
inline constexpr int kLangmonJobReleased = 258;
inline constexpr int kLangmonJobHeldCancel = 261;
// The answer that denies a suspend query.
inline constexpr LRESULT kDenySuspend = 0x424D5144;

// Whether an SCM_LANGMON_EVENT of `type` is sent to the language monitor:
// a release (258) only while a job is held. Updates the entry's job-held
// flag: 257 sets it, 258 and 261 clear it.
bool PassLangmonEvent(int type, bool& job_held);

enum class SuspendAnswer { kCloseWindow, kDeny };

// A suspend query is denied while the displayed printer follows a job;
// otherwise the window closes (and the query is answered 1).
SuspendAnswer AnswerSuspendQuery(const PrinterEntry* displayed);

struct WindowShowing {
  enum class Action { kNone, kShowNormal, kShowMinimised, kHide };
  Action action = Action::kNone;
  bool set_title = false;      // printer name, " - ", port (when the entry has a printer name)
  bool stay_topmost = false;   // else the window is made non-topmost again afterwards
};

// Whether the ink-warning pop-up menu item is usable for a displayed model
// with this pop-up menu word: never for 0, always for 2, otherwise unless
// the printer reports its ink levels as unavailable (CIL state 1).
bool PopupInkWarningItemEnabled(uint16_t popup_menu_word, int32_t cil_state);

// How the window shows itself for a reason (8 selected printer, 1 and 2
// printing or port error, 4 hide), given its state and the settings.
WindowShowing ShowingForReason(int reason, const SettingsBlock& settings, int start_mode, bool visible, bool iconic);

}  // namespace trsm::statmon

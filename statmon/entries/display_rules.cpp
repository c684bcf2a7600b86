// Value decisions of the display window.
#include <entries/display_rules.h>

namespace trsm::statmon {

// The pass decision is taken from job_held before this event updates it. For example, after 257 a
// 258 passes and clears the flag, and a second 258 is then held back. A 261 always passes and
// clears the flag, and any other type passes and leaves the flag alone.
bool PassLangmonEvent(int type, bool& job_held) {
  const bool pass = !(type == kLangmonJobReleased && !job_held);
  if (type == kLangmonJobHeld) job_held = true;
  if (type == kLangmonJobReleased || type == kLangmonJobHeldCancel) job_held = false;
  return pass;
}

// With no displayed entry (null), the window closes. Only a displayed entry whose job view has not
// ended denies the query.
SuspendAnswer AnswerSuspendQuery(const PrinterEntry* displayed) {
  if (displayed && !displayed->request.job_view_ended) return SuspendAnswer::kDeny;
  return SuspendAnswer::kCloseWindow;
}

// Reasons are tested in this order. When printing is not 1, reasons 1 and 2 fall through to the
// last branch and only minimise a hidden window. Reason 4 with start_mode other than 0 leaves
// action at kNone. stay_topmost follows always_top for every reason.
WindowShowing ShowingForReason(int reason, const SettingsBlock& settings, int start_mode, bool visible, bool iconic) {
  using Action = WindowShowing::Action;
  WindowShowing showing;
  showing.stay_topmost = settings.always_top == 1;
  if (reason == 8) {
    showing.action = Action::kShowNormal;
    showing.set_title = true;
  } else if (settings.printing == 1 && (reason == 1 || reason == 2)) {
    if (!visible || iconic) {
      showing.action = Action::kShowNormal;
      showing.set_title = true;
    }
  } else if (reason == 4) {
    if (start_mode == 0) showing.action = Action::kHide;
  } else if (!visible) {
    showing.action = Action::kShowMinimised;
  }
  return showing;
}

bool PopupInkWarningItemEnabled(uint16_t popup_menu_word, int32_t cil_state) {
  if (popup_menu_word == 0) return false;
  if (popup_menu_word == 2) return true;
  // Any word other than 0 and 2 enables the item for CIL states -1 (unknown) and 0 alike.
  return cil_state != 1;
}

}  // namespace trsm::statmon

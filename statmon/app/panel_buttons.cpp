// The status panel's buttons and keys: Cancel Printing with its
// confirmation dialog and the language monitor's answers, the utility
// button that opens the printer's queue and rests for five seconds, and
// the keyboard ring and hot keys of the tab control and the page buttons.
#include "statmon_internal.h"

#include <catalogue/printer_discovery.h>
#include <panel/guidance_page.h>
#include <panel/panel_controls.h>

#include <string>
#include <string_view>
#include <vector>

namespace trsm::statmon {
namespace {

// Each "asked" and "dropped" pair names one event twice: once as the message type sent to the
// language monitor, and once as the status stored in the analysis.
constexpr UINT kCancelDialog = 1037;
constexpr UINT kCancelHotKeyString = 183;
constexpr UINT kUtilityHotKeyString = 184;
constexpr int16_t kLangmonCancelAsked = 265;
constexpr int16_t kLangmonCancelDropped = 266;
constexpr int16_t kStateCancelAsked = 43;
constexpr int16_t kStateCancelDropped = 44;

// The message goes to the printer's language monitor port, but the status is stored under the key
// as it is.
void Tell(MonitorState& state, const std::string& key, int16_t type, int16_t monitor_state) {
  mailslot::SendToLangmon(type, LangmonPortOf(state, key));
  state.statcore.SetEXEStatus(key.c_str(), monitor_state);
}

// The pointer is stored in DWLP_USER at WM_INITDIALOG. Messages that arrive earlier find no state
// and return FALSE, so the dialog manager handles them.
INT_PTR CALLBACK CancelDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* state = reinterpret_cast<MonitorState*>(lparam);
    SetWindowLongPtrA(dialog, DWLP_USER, lparam);
    RECT outer{};
    RECT inner{};
    GetWindowRect(state->display, &outer);
    GetWindowRect(dialog, &inner);
    // Centres the dialog over the display window. For example, a display at left 100 and 400 wide
    // with a 200-wide dialog gives a left edge of 100 + (400 - 200) / 2 = 200.
    SetWindowPos(dialog, nullptr, outer.left + ((outer.right - outer.left) - (inner.right - inner.left)) / 2,
                 outer.top + ((outer.bottom - outer.top) - (inner.bottom - inner.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (const PrinterEntry* displayed = state->entries.entries.displayed()) {
      // The title reads "printer name - key", for example "Queue - LPT1:".
      const std::string title = std::string(displayed->printer_name) + " - " + displayed->key;
      SetWindowTextA(dialog, title.c_str());
    }
    // Disabling the display makes this modeless dialog behave as a modal one. The display is
    // enabled again when the dialog is answered or closed.
    EnableWindow(state->display, FALSE);
    return TRUE;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    if (HDC dc = BeginPaint(dialog, &paint)) PaintCancelIcon(dialog, dc);
    EndPaint(dialog, &paint);
    return TRUE;
  }
  auto* state = reinterpret_cast<MonitorState*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (!state || message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wparam);
  if (id != IDOK && id != IDCANCEL) return FALSE;
  // OK and Cancel both end the dialog here. Clearing cancel_dialog lets OpenCancelDialog open it
  // again and stops the message loop from routing to the destroyed handle.
  EnableWindow(state->display, TRUE);
  DestroyWindow(dialog);
  state->cancel_dialog = nullptr;
  PrinterEntry* displayed = state->entries.entries.displayed();
  if (!displayed) return TRUE;
  // OK goes through ConfirmCancel. IDCANCEL, which Escape and the close box also send, reports the
  // cancel as dropped.
  if (id == IDOK)
    ConfirmCancel(*state, *displayed);
  else
    Tell(*state, displayed->key, kLangmonCancelDropped, kStateCancelDropped);
  return TRUE;
}

// The buttons of the current page in the keyboard's ring.
std::vector<RingButton> PageRing(const MonitorState& state) {
  // A button joins the ring only when it exists, is visible and is enabled. Tab 0 is the status
  // page; every other tab uses the guidance page's buttons.
  HWND page = state.panel_dialog;
  auto usable = [page](int id) {
    HWND control = GetDlgItem(page, id);
    return control && IsWindowVisible(control) && IsWindowEnabled(control);
  };
  if (SelectedPanelTab(state) == 0)
    return StatusPageRing(usable(kCtlOptionButton), usable(kCtlCancelButton), usable(kCtlUtilityButton));
  return GuidancePageRing(usable(kCtlOptionButton), usable(kGuidancePrevious), usable(kGuidanceNext));
}

// Tab and Shift+Tab move along the ring, the hot keys press their buttons.
bool HandleKey(MonitorState& state, HWND control, UINT message, WPARAM wparam) {
  if (!state.panel_dialog) return false;
  if (message == WM_KEYDOWN && wparam == VK_TAB) {
    const auto ring = PageRing(state);
    const bool backwards = GetKeyState(VK_SHIFT) < 0;
    // The tab control stands in the ring as id 0.
    const int current = control == state.panel.tab ? 0 : GetDlgCtrlID(control);
    const int target = NextInRing(ring, current, backwards);
    // A zero target still consumes the Tab, so the control's own procedure never sees it.
    if (target == 0) return true;
    HWND button = GetDlgItem(state.panel_dialog, target);
    SetFocus(button);
    // Making the focused button the dialog's default lets Enter press it. Repainting shows its new
    // default border.
    SendMessageA(state.panel_dialog, DM_SETDEFID, static_cast<WPARAM>(target), 0);
    InvalidateRect(button, nullptr, TRUE);
    return true;
  }
  // Hot keys work only on the status page. Their letters come from the user-interface library's
  // strings, and a missing or disabled button is passed as false.
  if (message == WM_CHAR && SelectedPanelTab(state) == 0) {
    HWND cancel = GetDlgItem(state.panel_dialog, kCtlCancelButton);
    HWND utility = GetDlgItem(state.panel_dialog, kCtlUtilityButton);
    const int pressed = HotKeyButton(static_cast<char>(wparam), state.MonresString(kCancelHotKeyString),
                                     state.MonresString(kUtilityHotKeyString), cancel && IsWindowEnabled(cancel),
                                     utility && IsWindowEnabled(utility));
    if (pressed == 0) return false;
    // A hot key sends the same BN_CLICKED command as a mouse click, so both take one path through
    // the panel's handler.
    SendMessageA(state.panel_dialog, WM_COMMAND, MAKEWPARAM(pressed, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(state.panel_dialog, pressed)));
    return true;
  }
  return false;
}

// A 16-byte buffer is enough to compare against "Static"; longer class names are cut short and
// still differ.
bool IsStatic(HWND control) {
  char name[16] = {};
  GetClassNameA(control, name, sizeof name);
  return std::string_view(name) == "Static";
}

// A subclassed control keeps the monitor's state in its user word; its own
// procedure is kept in the state's list.
LRESULT CALLBACK KeyboardProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
  // Finds this control's own procedure by a linear search of the state's list. On WM_NCDESTROY the
  // entry is erased but the saved procedure is still called, as the last message it gets.
  auto* state = reinterpret_cast<MonitorState*>(GetWindowLongPtrA(control, GWLP_USERDATA));
  WNDPROC procedure = nullptr;
  if (state) {
    auto& list = state->panel.subclassed;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->first != control) continue;
      procedure = it->second;
      if (message == WM_NCDESTROY) list.erase(it);
      break;
    }
    // When the state is set, keys are tried first; a handled key never reaches the control.
    if (message != WM_NCDESTROY && HandleKey(*state, control, message, wparam)) return 0;
    if (message == WM_PAINT) ReflowBeforePaint(*state, control);
    if (IsStatic(control)) {
      // Texts and pictures never keep the focus or answer right clicks.
      if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) return 0;
      if (message == WM_SETFOCUS) {
        // Focus on a text or picture goes back to the last focused control of the panel, or to the
        // tab control when there is none.
        HWND last = state->panel.last_focus && state->panel_dialog
                        ? GetDlgItem(state->panel_dialog, state->panel.last_focus)
                        : nullptr;
        SetFocus(last ? last : state->panel.tab);
        return 0;
      }
    } else if (message == WM_SETFOCUS && control != state->panel.tab) {
      state->panel.last_focus = GetDlgCtrlID(control);
    }
  }
  return procedure ? CallWindowProcA(procedure, control, message, wparam, lparam)
                   : DefWindowProcA(control, message, wparam, lparam);
}

void Subclass(MonitorState& state, HWND control) {
  // A null control, such as an id missing from the page, is skipped. A control already in the list
  // is skipped too, so subclassing the same page again changes nothing.
  if (!control) return;
  for (const auto& known : state.panel.subclassed)
    if (known.first == control) return;
  // The user word is set before the procedure is swapped, so KeyboardProc finds the state from its
  // very first message.
  SetWindowLongPtrA(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  const LONG_PTR previous = SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeyboardProc));
  state.panel.subclassed.emplace_back(control, reinterpret_cast<WNDPROC>(previous));
}

}  // namespace

void OpenCancelDialog(MonitorState& state) {
  const PrinterEntry* displayed = state.entries.entries.displayed();
  // Does nothing while a dialog is already open or no printer is displayed. The language monitor
  // is told "asked" before the dialog is created.
  if (!displayed || state.cancel_dialog) return;
  Tell(state, displayed->key, kLangmonCancelAsked, kStateCancelAsked);
  // The dialog comes from the user-interface library and is owned by the display window.
  state.cancel_dialog = CreateDialogParamA(state.monres, MAKEINTRESOURCEA(kCancelDialog), state.display,
                                           CancelDialogProc, reinterpret_cast<LPARAM>(&state));
  if (state.cancel_dialog) ShowWindow(state.cancel_dialog, SW_SHOW);
}

// Closing the dialog without the user's answer counts as Cancel.
void CloseCancelDialog(MonitorState& state) {
  if (!state.cancel_dialog) return;
  DestroyWindow(state.cancel_dialog);
  state.cancel_dialog = nullptr;
  EnableWindow(state.display, TRUE);
  if (const PrinterEntry* displayed = state.entries.entries.displayed())
    Tell(state, displayed->key, kLangmonCancelDropped, kStateCancelDropped);
}

void PressUtilityButton(MonitorState& state) {
  // The busy flag and the disabled button stop repeated presses; this file only sets the flag, and
  // the kUtilityTimer handler is what ends the rest.
  if (state.utility_busy) return;
  state.utility_busy = true;
  if (HWND utility = state.panel_dialog ? GetDlgItem(state.panel_dialog, kCtlUtilityButton) : nullptr) {
    // Dropping the default-button style before disabling keeps the button from being drawn as the
    // default. Focus moves to the tab control because a disabled button cannot keep it.
    SendMessageA(utility, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EnableWindow(utility, FALSE);
  }
  if (state.panel.tab) SetFocus(state.panel.tab);
  SetTimer(state.display, kUtilityTimer, kUtilityMs, nullptr);
  if (const PrinterEntry* displayed = state.entries.entries.displayed())
    catalogue::OpenPrinterWindow(state.display, displayed->printer_name, displayed->key);
}

void SubclassTabControl(MonitorState& state) { Subclass(state, state.panel.tab); }

void SubclassPanelControls(MonitorState& state, HWND page) {
  // Ids absent from the given page return null from GetDlgItem and are skipped by Subclass.
  for (int id : {kCtlOptionButton, kCtlCancelButton, kCtlUtilityButton, kGuidancePrevious, kGuidanceNext,
                 kCtlPrinterPicture, kCtlStatusText, kGuidancePicture, kGuidanceText, 5301, 5302, 5303, 5305, 5306,
                 5307, 5308})
    Subclass(state, GetDlgItem(page, id));
}

}  // namespace trsm::statmon

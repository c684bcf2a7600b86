// The dialog manager: default handling of dialog windows, keyboard
// navigation, modal loops and the dialog item helpers.
#include <platform/dialog.h>
#include <platform/gdi.h>
#include <platform/error.h>

#include "core/last_error.h"
#include "window/dialog_internal.h"
#include "window/window_manager.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace trsm::platform::window {
namespace {

DLGPROC DialogProcedureOf(HWND dialog) {
  // The dialog procedure lives in the DWLP_DLGPROC slot of the dialog's extra window bytes.
  return reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
}

bool DialogEnded(HWND dialog, INT_PTR& result) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(dialog);
  // A window that is gone, or is not a dialog, counts as ended so that the modal loop stops.
  // result is still written whenever the dialog exists.
  if (!window || !window->dialog) return true;
  result = window->dialog->result;
  return window->dialog->ended;
}

HWND DefaultButton(HWND dialog) {
  // Only direct children are searched, in child order; the first default push button wins.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return child;
  return nullptr;
}

bool IsSameOrDescendant(HWND ancestor, HWND window) { return window == ancestor || IsChild(ancestor, window); }

// Tab, Enter, Escape and the arrows as the dialog manager handles them, unless the
// control with the focus asks for the key itself.
bool HandleDialogKey(HWND dialog, const MSG& message) {
  // Only key presses are handled here; characters and key releases are dispatched as usual.
  if (message.message != WM_KEYDOWN) return false;
  HWND focus = GetFocus();
  // The focused control receives the message itself, so it can claim a key through its dialog
  // code.
  LRESULT code = focus ? SendMessageA(focus, WM_GETDLGCODE, message.wParam, reinterpret_cast<LPARAM>(&message)) : 0;
  if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
  switch (message.wParam) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return false;
      HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0);
      if (next) SetFocus(next);
      return true;
    }
    case VK_RETURN: {
      // A focused push button takes Enter itself; otherwise the default button does. With no
      // button at all, IDOK is sent with a null lparam. A disabled button swallows the key without
      // sending anything. Example: focus on a Cancel push button makes Enter send its id.
      HWND button = (code & DLGC_DEFPUSHBUTTON) || (code & DLGC_UNDEFPUSHBUTTON) ? focus : DefaultButton(dialog);
      int id = button ? GetDlgCtrlID(button) : IDOK;
      if (button && !IsWindowEnabled(button)) return true;
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
      return true;
    }
    case VK_ESCAPE:
      // Escape always sends IDCANCEL; lparam is the cancel control, or null when the dialog has
      // none.
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return true;
    // Arrows walk the controls like Tab unless the control wants them itself.
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return false;
      // Left and Up move backward, Right and Down move forward, with the same wrapping as Tab.
      HWND next = GetNextDlgTabItem(dialog, focus, message.wParam == VK_LEFT || message.wParam == VK_UP);
      if (next) SetFocus(next);
      return true;
    }
    default: return false;
  }
}

}  // namespace

// A control's own styles decide, not whether the dialog is shown yet.
bool IsTabStop(HWND control) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
  return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

HWND FirstTabStop(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsTabStop(child)) return child;
  return nullptr;
}

INT_PTR RunModalLoop(HWND dialog) {
  INT_PTR result = -1;
  MSG message;
  // result holds the dialog's stored result as last read by DialogEnded, or -1 if the dialog was
  // already gone on the first check.
  while (!DialogEnded(dialog, result)) {
    if (!GetMessageA(&message, nullptr, 0, 0)) {
      // The quit message is posted again so that an enclosing message loop sees it and ends too.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    // IsDialogMessageA dispatches every message for the dialog's windows itself; only other
    // messages are dispatched here.
    if (!IsDialogMessageA(dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return result;
}

}  // namespace trsm::platform::window

using namespace trsm::platform;
using namespace trsm::platform::window;

// Marks the dialog ended and hides it; a modal loop then returns the result.
extern "C" BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    Window* window = manager.Find(dialog);
    if (!window || !window->dialog) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    window->dialog->ended = true;
    window->dialog->result = result;
  }
  // ShowWindow runs after the lock is released. The dialog is hidden, not destroyed.
  ShowWindow(dialog, SW_HIDE);
  PostMessageA(dialog, WM_NULL, 0, 0);  // wake a modal loop that waits for messages
  return TRUE;
}

extern "C" LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (DLGPROC procedure = DialogProcedureOf(dialog)) {
    // The result slot is cleared first so that a stale value from an earlier message is never
    // returned.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
    INT_PTR handled = procedure(dialog, message, wparam, lparam);
    if (handled) {
      // For WM_INITDIALOG the procedure's own return value is passed back. If the procedure
      // destroyed the dialog, the value is returned directly because the result slot is gone.
      // Otherwise the result is whatever the procedure stored in DWLP_MSGRESULT.
      if (message == WM_INITDIALOG || !IsWindow(dialog)) return handled;
      return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
    }
  }
  switch (message) {
    case WM_NCDESTROY: {
      HFONT font = nullptr;
      {
        WindowManager& manager = WindowManager::Get();
        Lock lock(manager.lock());
        Window* window = manager.Find(dialog);
        // The font is taken out under the lock and deleted outside it; the field is left null so
        // that it is deleted only once.
        if (window && window->dialog) std::swap(font, window->dialog->font);
      }
      if (font) DeleteObject(font);
      return DefWindowProcA(dialog, message, wparam, lparam);
    }
    case WM_CLOSE:
      // Posted rather than sent, so the cancel command runs after WM_CLOSE handling returns.
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return 0;
    case DM_GETDEFID: {
      HWND button = DefaultButton(dialog);
      // Returns the id in the low word and DC_HASDEFID in the high word, or 0 when there is no
      // default button.
      return button ? MAKELONG(GetDlgCtrlID(button), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        LRESULT code = SendMessageA(child, WM_GETDLGCODE, 0, 0);
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
        // Every push button is restyled. The one whose id equals wparam becomes the default and
        // all others become plain. Example: wparam IDOK makes OK the default and Cancel plain.
        // TRUE in lparam repaints each button.
        bool is_default = GetDlgCtrlID(child) == static_cast<int>(wparam);
        SendMessageA(child, BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
      }
      return TRUE;
    case WM_SETFOCUS: {
      HWND remembered = nullptr;
      {
        WindowManager& manager = WindowManager::Get();
        Lock lock(manager.lock());
        Window* window = manager.Find(dialog);
        if (window && window->dialog) remembered = window->dialog->last_focus;
      }
      // The remembered control is used only if it still exists and is enabled; otherwise the focus
      // goes to the first tab stop.
      HWND target = remembered && IsWindow(remembered) && IsWindowEnabled(remembered) ? remembered : FirstTabStop(dialog);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_ACTIVATE:
      // On deactivation (LOWORD 0) the focused control is remembered, but only if it lies inside
      // this dialog.
      if (LOWORD(wparam) == 0) {  // remember where the focus was
        WindowManager& manager = WindowManager::Get();
        Lock lock(manager.lock());
        Window* window = manager.Find(dialog);
        if (window && window->dialog && IsChild(dialog, manager.focus)) window->dialog->last_focus = manager.focus;
        return 0;
      }
      return DefWindowProcA(dialog, message, wparam, lparam);
    default: return DefWindowProcA(dialog, message, wparam, lparam);
  }
}

// Takes every message for the dialog and its controls: keyboard navigation
// first, everything else dispatched as usual.
extern "C" BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG message) {
  // Messages for windows outside the dialog return FALSE, so the caller dispatches them. Every
  // other message returns TRUE and has already been dispatched, so the caller must not dispatch it
  // again.
  if (!message || !dialog || !IsWindow(dialog) || !IsSameOrDescendant(dialog, message->hwnd)) return FALSE;
  if (HandleDialogKey(dialog, *message)) return TRUE;
  TranslateMessage(message);
  DispatchMessageA(message);
  return TRUE;
}

extern "C" HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> stops;
  // Only direct children that are tab stops are counted, in child order.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsTabStop(child)) stops.push_back(child);
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), control);
  // A control that is not a tab stop, or a null control, starts at the last stop when going
  // backward and at the first stop otherwise.
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  // Movement wraps around. Example: with stops [A, B, C], next from C is A and previous from A is
  // C.
  if (previous) return it == stops.begin() ? stops.back() : *(it - 1);
  return it + 1 == stops.end() ? stops.front() : *(it + 1);
}

extern "C" BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}

extern "C" UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // With no such item, the buffer is still left as an empty string.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(item, buffer, size));
}

extern "C" LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND item = GetDlgItem(dialog, id);
  // A missing item gives 0, the same as a control that answers 0.
  return item ? SendMessageA(item, message, wparam, lparam) : 0;
}

extern "C" BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  // The BM_SETCHECK result is not checked; TRUE means only that the item exists.
  SendMessageA(item, BM_SETCHECK, check, 0);
  return TRUE;
}

extern "C" UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

extern "C" BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(dialog);
  if (!window || !window->dialog || !rect) return FALSE;
  // Each edge is converted with this dialog's own base units. The call fails for a window that is
  // not a dialog or for a null rect.
  BaseUnits base{window->dialog->base_x, window->dialog->base_y};
  *rect = RECT{ToPixelsX(rect->left, base), ToPixelsY(rect->top, base), ToPixelsX(rect->right, base),
               ToPixelsY(rect->bottom, base)};
  return TRUE;
}

// The fixed base-unit constants are returned; no font is measured.
extern "C" LONG WINAPI GetDialogBaseUnits() { return MAKELONG(kDialogBaseWidth, kDialogBaseHeight); }

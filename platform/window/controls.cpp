// The platform's own window classes: the dialog class and the standard
// controls (static, button, edit, tab control). They keep their state in
// the window's ControlState; nothing is drawn here.
#include <platform/dialog.h>
#include <platform/error.h>
#include <platform/window.h>

#include "window/window_manager.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace trsm::platform::window {
namespace {

// Height of the row of tabs and the border around a tab control's page.
constexpr int kTabRowHeight = 20;
constexpr int kTabBorder = 2;

template <class Action>
auto WithControl(HWND handle, Action action) -> decltype(action(std::declval<Window&>())) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window) return {};
  return action(*window);
}

void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent) SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

LRESULT CALLBACK StaticProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case STM_SETIMAGE:
    case STM_SETICON:
      return WithControl(handle, [&](Window& window) {
        auto previous = reinterpret_cast<LRESULT>(window.control.image);
        window.control.image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wparam : lparam);
        window.control.image_type = message == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wparam);
        return previous;
      });
    case STM_GETIMAGE:
    case STM_GETICON:
      return WithControl(handle, [](Window& window) { return reinterpret_cast<LRESULT>(window.control.image); });
    case WM_GETDLGCODE: return DLGC_STATIC;
    default: return DefWindowProcA(handle, message, wparam, lparam);
  }
}

DWORD ButtonType(HWND handle) {
  return WithControl(handle, [](Window& window) { return window.style & BS_TYPEMASK; });
}

// Unchecks the other automatic radio buttons of the clicked one's group.
void CheckRadioInGroup(HWND button) {
  HWND parent = GetParent(button);
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* dialog = manager.Find(parent);
  if (!dialog) return;
  auto& siblings = dialog->children;
  auto self = std::find(siblings.begin(), siblings.end(), button);
  if (self == siblings.end()) return;
  auto start = self;
  while (start != siblings.begin() && !(manager.Find(*start)->style & WS_GROUP)) --start;
  for (auto it = start; it != siblings.end(); ++it) {
    Window* sibling = manager.Find(*it);
    if (it != start && (sibling->style & WS_GROUP)) break;
    if ((sibling->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
      sibling->control.check = *it == button ? BST_CHECKED : BST_UNCHECKED;
  }
}

void Click(HWND handle) {
  if (!IsWindowEnabled(handle)) return;
  DWORD type = ButtonType(handle);
  if (type == BS_GROUPBOX) return;
  if (type == BS_AUTOCHECKBOX)
    WithControl(handle, [](Window& window) {
      window.control.check = window.control.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      return 0;
    });
  if (type == BS_AUTORADIOBUTTON) CheckRadioInGroup(handle);
  NotifyParent(handle, BN_CLICKED);
}

bool PointerInside(HWND handle, LPARAM lparam) {
  RECT client;
  GetClientRect(handle, &client);
  return PtInRect(&client, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}) != FALSE;
}

LRESULT CALLBACK ButtonProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case BM_GETCHECK: return WithControl(handle, [](Window& window) { return LRESULT{window.control.check}; });
    case BM_SETCHECK:
      WithControl(handle, [&](Window& window) {
        window.control.check = static_cast<int>(wparam);
        return 0;
      });
      InvalidateRect(handle, nullptr, TRUE);
      return 0;
    case BM_GETSTATE:
      return WithControl(handle, [&](Window& window) {
        return LRESULT{window.control.check | (window.control.pushed ? BST_PUSHED : 0) |
                       (WindowManager::Get().focus == handle ? BST_FOCUS : 0)};
      });
    case BM_SETSTATE:
      if (WithControl(handle, [&](Window& window) { return std::exchange(window.control.pushed, wparam != 0); }) !=
          (wparam != 0))
        InvalidateRect(handle, nullptr, TRUE);
      return 0;
    // A click is a press and a release on the button; moving off it while
    // pressed lets the button up, moving back presses it again.
    case WM_LBUTTONDOWN:
      SetCapture(handle);
      if (GetFocus() != handle) SetFocus(handle);
      SendMessageA(handle, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == handle) SendMessageA(handle, BM_SETSTATE, PointerInside(handle, lparam), 0);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == handle) {
        bool inside = PointerInside(handle, lparam);
        ReleaseCapture();
        SendMessageA(handle, BM_SETSTATE, FALSE, 0);
        if (inside) Click(handle);
      }
      return 0;
    case BM_SETSTYLE:
      WithControl(handle, [&](Window& window) {
        window.style = (window.style & 0xFFFF0000u) | LOWORD(wparam);
        return 0;
      });
      if (lparam) InvalidateRect(handle, nullptr, TRUE);
      return 0;
    case BM_CLICK: Click(handle); return 0;
    case WM_KEYDOWN:
      if (wparam == VK_SPACE) SendMessageA(handle, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_KEYUP:
      if (wparam == VK_SPACE) {
        SendMessageA(handle, BM_SETSTATE, FALSE, 0);
        Click(handle);
      }
      return 0;
    case WM_GETDLGCODE: {
      DWORD type = ButtonType(handle);
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    }
    default: return DefWindowProcA(handle, message, wparam, lparam);
  }
}

LRESULT CALLBACK EditProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETDLGCODE) return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  return DefWindowProcA(handle, message, wparam, lparam);
}

LRESULT CALLBACK TabProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case TCM_INSERTITEMA: {
      auto* item = reinterpret_cast<const TCITEMA*>(lparam);
      return WithControl(handle, [&](Window& window) -> LRESULT {
        auto& tabs = window.control.tabs;
        size_t at = std::min<size_t>(wparam, tabs.size());
        tabs.insert(tabs.begin() + static_cast<ptrdiff_t>(at),
                    item && (item->mask & TCIF_TEXT) && item->pszText ? item->pszText : "");
        if (window.control.selected_tab < 0) window.control.selected_tab = 0;
        return static_cast<LRESULT>(at);
      });
    }
    case TCM_GETITEMCOUNT:
      return WithControl(handle, [](Window& window) { return static_cast<LRESULT>(window.control.tabs.size()); });
    case TCM_DELETEALLITEMS:
      WithControl(handle, [](Window& window) {
        window.control.tabs.clear();
        window.control.selected_tab = -1;
        return 0;
      });
      return TRUE;
    case TCM_GETCURSEL:
      return WithControl(handle, [](Window& window) { return LRESULT{window.control.selected_tab}; });
    case TCM_SETCURSEL:
      return WithControl(handle, [&](Window& window) -> LRESULT {
        int previous = window.control.selected_tab;
        if (wparam >= window.control.tabs.size()) return -1;
        window.control.selected_tab = static_cast<int>(wparam);
        return previous;
      });
    case TCM_ADJUSTRECT: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      if (!rect) return 0;
      int sign = wparam ? -1 : 1;  // TRUE: from a page to the whole control
      rect->left += sign * kTabBorder;
      rect->right -= sign * kTabBorder;
      rect->top += sign * (kTabRowHeight + kTabBorder);
      rect->bottom -= sign * kTabBorder;
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: return DefWindowProcA(handle, message, wparam, lparam);
  }
}

void AddBuiltIn(WindowManager& manager, const char* name, WNDPROC procedure, int window_extra) {
  auto window_class = std::make_shared<WindowClass>();
  window_class->name = name;
  window_class->style = CS_GLOBALCLASS;
  window_class->procedure = procedure;
  window_class->window_extra = window_extra;
  window_class->built_in = true;
  window_class->atom = manager.NextAtom();
  std::string key = name;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  manager.classes()[key] = window_class;
}

}  // namespace

void RegisterBuiltInClasses(WindowManager& manager) {
  // The dialog class keeps the three pointer-sized dialog words.
  AddBuiltIn(manager, "#32770", DefDlgProcA, std::max(DLGWINDOWEXTRA, DWLP_USER + 8));
  AddBuiltIn(manager, "Static", StaticProcedure, 0);
  AddBuiltIn(manager, "Button", ButtonProcedure, 0);
  AddBuiltIn(manager, "Edit", EditProcedure, 0);
  AddBuiltIn(manager, WC_TABCONTROLA, TabProcedure, 0);
}

}  // namespace trsm::platform::window

extern "C" void WINAPI InitCommonControls() {}

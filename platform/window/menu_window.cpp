// Pop-up menus as real top-level windows (class "#32768"): a click on the
// menu bar opens the item's pop-up under it, and the menu runs a loop of its
// own until an item is chosen (a click, or Enter on the highlighted item) or
// it is dismissed (Escape, or a click anywhere else).
#include <platform/gdi.h>
#include <platform/menu.h>
#include <platform/window.h>

#include "controls/control_painting.h"
#include "window/window_manager.h"

namespace trsm::platform::window {
namespace {

constexpr int kMenuWord = 0;         // window extra: the HMENU shown
constexpr int kHighlightWord = 8;    // and the highlighted item, -1 for none

HMENU MenuOf(HWND window) { return reinterpret_cast<HMENU>(GetWindowLongPtrA(window, kMenuWord)); }
int HighlightOf(HWND window) { return static_cast<int>(GetWindowLongPtrA(window, kHighlightWord)); }

void Highlight(HWND window, int index) {
  if (HighlightOf(window) == index) return;
  SetWindowLongPtrA(window, kHighlightWord, index);
  InvalidateRect(window, nullptr, TRUE);
}

int ItemAt(HWND window, LPARAM lparam) {
  HDC dc = GetDC(window);
  const int index = controls::PopupMenuItemAt(dc, MenuOf(window), POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
  if (dc) ReleaseDC(window, dc);
  return index;
}

bool Usable(HMENU menu, int index) {
  const UINT state = GetMenuState(menu, static_cast<UINT>(index), MF_BYPOSITION);
  return state != 0xFFFFFFFFu && !(state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP));
}

// The next usable item up or down from `from`, wrapping; `from` when none.
int Step(HMENU menu, int from, int direction) {
  const int count = GetMenuItemCount(menu);
  for (int i = 1; i <= count; ++i) {
    const int index = ((from < 0 ? (direction > 0 ? -1 : 0) : from) + direction * i + count * 2) % count;
    if (Usable(menu, index)) return index;
  }
  return from;
}

UINT CommandOf(HMENU menu, int index) {
  return index >= 0 && Usable(menu, index) ? GetMenuItemID(menu, index) : 0;
}

}  // namespace

LRESULT CALLBACK MenuWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      if (HDC dc = BeginPaint(window, &paint)) {
        RECT client{};
        GetClientRect(window, &client);
        controls::PaintPopupMenu(dc, MenuOf(window), client, HighlightOf(window));
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcA(window, message, wparam, lparam);
  }
}

UINT TrackPopup(HWND owner, HMENU menu, POINT at) {
  SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  HDC screen = GetDC(nullptr);
  const SIZE size = controls::PopupMenuSize(screen, menu);
  if (screen) ReleaseDC(nullptr, screen);
  HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "#32768", "", WS_POPUP, at.x, at.y, size.cx,
                                size.cy, owner, nullptr, nullptr, nullptr);
  if (!window) return 0;
  SetWindowLongPtrA(window, kMenuWord, reinterpret_cast<LONG_PTR>(menu));
  SetWindowLongPtrA(window, kHighlightWord, -1);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UINT chosen = 0;
  bool done = false;
  MSG message{};
  while (!done) {
    if (!GetMessageA(&message, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the caller's own loop
      break;
    }
    const bool on_menu = message.hwnd == window;
    switch (message.message) {
      case WM_MOUSEMOVE:
        if (on_menu) Highlight(window, ItemAt(window, message.lParam));
        break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        if (!on_menu) done = true;  // a click elsewhere dismisses the menu and is not passed on
        break;
      case WM_LBUTTONUP:
        if (on_menu && (chosen = CommandOf(menu, ItemAt(window, message.lParam)))) done = true;
        break;
      case WM_KEYDOWN:
        if (message.wParam == VK_ESCAPE) done = true;
        if (message.wParam == VK_UP || message.wParam == VK_DOWN)
          Highlight(window, Step(menu, HighlightOf(window), message.wParam == VK_DOWN ? 1 : -1));
        if (message.wParam == VK_RETURN && (chosen = CommandOf(menu, HighlightOf(window)))) done = true;
        break;
      case WM_KEYUP:
      case WM_CHAR: break;  // keys belong to the menu while it is open
      default:
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
  }
  DestroyWindow(window);
  return chosen;
}

bool ClickMenuBar(HWND handle, const controls::FrameLook& look, POINT point) {
  if (!look.menu) return false;
  const RECT bar = controls::MenuBarRect(look);
  if (!PtInRect(&bar, point)) return false;
  HDC dc = GetWindowDC(handle);
  const std::vector<RECT> items = controls::MenuBarItemRects(dc, look.menu, bar);
  if (dc) ReleaseDC(handle, dc);
  for (size_t i = 0; i < items.size(); ++i) {
    if (!PtInRect(&items[i], point)) continue;
    const UINT state = GetMenuState(look.menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (state & (MF_GRAYED | MF_DISABLED)) return true;
    UINT command = 0;
    if (HMENU popup = GetSubMenu(look.menu, static_cast<int>(i))) {
      RECT window{};
      GetWindowRect(handle, &window);
      command = TrackPopup(handle, popup, POINT{window.left + items[i].left, window.top + items[i].bottom});
    } else {
      command = GetMenuItemID(look.menu, static_cast<int>(i));
    }
    if (command) SendMessageA(handle, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return true;
  }
  return true;
}

}  // namespace trsm::platform::window

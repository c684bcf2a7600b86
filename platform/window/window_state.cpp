// The default window procedure and window state: visibility, minimising,
// enabling, position, z-order and topmost, activation, focus and paint state.
#include <platform/dialog.h>
#include <platform/error.h>
#include <platform/gdi.h>
#include <platform/sync.h>
#include <platform/window.h>

#include "core/last_error.h"
#include "window/display_link.h"
#include "window/machine_windows.h"
#include "window/window_manager.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace trsm::platform::window {
namespace {

constexpr WPARAM kInactive = 0, kActive = 1;

// Screen position of a window's top-left corner.
POINT ScreenOrigin(WindowManager& manager, const Window& window) {
  // A top-level rect is already in screen coordinates, while a child's is relative to its parent's
  // client area, so the walk adds each ancestor's origin and frame: a parent at (100,50) with left
  // edge 4 and top edge 40 puts a child at (10,10) on screen at (114,100). An unknown parent ends
  // the walk.
  if (!window.parent) return POINT{window.rect.left, window.rect.top};
  Window* parent = manager.Find(window.parent);
  if (!parent) return POINT{window.rect.left, window.rect.top};
  POINT origin = ScreenOrigin(manager, *parent);
  NonClient edges = NonClientOf(*parent);
  return POINT{origin.x + edges.left + window.rect.left, origin.y + edges.top + window.rect.top};
}

POINT ClientOriginOnScreen(WindowManager& manager, const Window& window) {
  POINT origin = ScreenOrigin(manager, window);
  NonClient edges = NonClientOf(window);
  return POINT{origin.x + edges.left, origin.y + edges.top};
}

// Puts `handle` into a front-first z-order list after `after` (or at the
// front for null); topmost windows stay ahead of the others.
void PlaceInOrder(WindowManager& manager, std::vector<HWND>& order, HWND handle, HWND after, bool to_back) {
  // Removing the handle first keeps it from being listed twice and measures positions among the
  // others; an `after` that is not in the list falls back to the front.
  std::erase(order, handle);
  Window* window = manager.Find(handle);
  bool topmost = window && window->topmost;
  auto is_topmost = [&](HWND other) {
    Window* w = manager.Find(other);
    return w && w->topmost;
  };
  auto position = order.begin();
  if (after) {
    position = std::find(order.begin(), order.end(), after);
    position = position == order.end() ? order.begin() : position + 1;
  } else if (to_back) {
    position = order.end();
  }
  // Keep the band: non-topmost windows behind every topmost one and the reverse.
  auto first_plain = std::find_if(order.begin(), order.end(), [&](HWND other) { return !is_topmost(other); });
  // With [T1, T2, P1], where T marks topmost, a plain window asked for the front is pushed to
  // index 2, and a topmost one sent to the back is pulled to index 2, both landing just behind T2.
  if (topmost && position > first_plain) position = first_plain;
  if (!topmost && position < first_plain) position = first_plain;
  order.insert(position, handle);
}

std::vector<HWND>& SiblingsOf(WindowManager& manager, Window& window) {
  // A child's siblings are its parent's children list, so the parent must still be registered; a
  // top-level window's are the manager's top-level list.
  if (window.parent) return manager.Find(window.parent)->children;
  return manager.top_level();
}

// At most size - 1 characters are copied and the buffer is always terminated; "Hello" into a
// 4-byte buffer gives "Hel" and 3. A null buffer or size 0 writes nothing and gives 0.
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buffer) {
  auto* out = reinterpret_cast<char*>(buffer);
  if (!out || size == 0) return 0;
  size_t copied = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), copied);
  out[copied] = '\0';
  return static_cast<LRESULT>(copied);
}

LRESULT SetText(HWND handle, const char* text) {
  WindowManager& manager = WindowManager::Get();
  // The text is stored and the three flags read under the lock; the display, frame painting and
  // publishing calls all run after it is released. An unknown handle gives FALSE with nothing
  // changed.
  bool published = false, top_level = false, shown_caption = false;
  std::string copy = text ? text : "";
  {
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window) return FALSE;
    window->text = copy;
    published = window->published;
    top_level = !window->parent;
    shown_caption = (window->style & WS_CAPTION) == WS_CAPTION && (window->style & WS_VISIBLE);
  }
  if (top_level) Screen().SetTitle(handle, copy);
  // A caption shows the new title at once.
  if (shown_caption) PaintNonClient(handle);
  if (published) UpdatePublishedTitle(handle, copy);
  return TRUE;
}

}  // namespace
}  // namespace trsm::platform::window

using namespace trsm::platform;
using namespace trsm::platform::window;

// Each case takes the lock only to read or write window state and releases it before painting or
// sending messages; messages not listed return 0.
extern "C" LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowManager& manager = WindowManager::Get();
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
      // Values below 0x10000 are not read as text; only larger pointer values are copied in.
      // Creation always continues with TRUE, even when no name is set.
      if (create && create->lpszName && reinterpret_cast<uintptr_t>(create->lpszName) >= 0x10000)
        SetText(handle, create->lpszName);
      return TRUE;
    }
    case WM_SETTEXT: return SetText(handle, reinterpret_cast<const char*>(lparam));
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      // The text is copied out under the lock and written to the caller's buffer after release;
      // WM_GETTEXTLENGTH gives the full length, which can exceed what WM_GETTEXT copies.
      std::string text;
      {
        Lock lock(manager.lock());
        Window* window = manager.Find(handle);
        if (!window) return 0;
        text = window->text;
      }
      return message == WM_GETTEXT ? CopyText(text, wparam, lparam) : static_cast<LRESULT>(text.size());
    }
    case WM_SETFONT: {
      Lock lock(manager.lock());
      if (Window* window = manager.Find(handle)) window->font = reinterpret_cast<HFONT>(wparam);
      return 0;
    }
    case WM_GETFONT: {
      Lock lock(manager.lock());
      Window* window = manager.Find(handle);
      return window ? reinterpret_cast<LRESULT>(window->font) : 0;
    }
    case WM_CLOSE: DestroyWindow(handle); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH background = nullptr;
      {
        Lock lock(manager.lock());
        Window* window = manager.Find(handle);
        // The brush comes from the window's class; without one 0 is returned and nothing is
        // filled, otherwise the whole client area is filled on the DC passed in wparam and 1 is
        // returned.
        if (window) background = window->window_class->background;
      }
      if (!background) return 0;
      RECT client;
      GetClientRect(handle, &client);
      FillRect(reinterpret_cast<HDC>(wparam), &client, background);
      return 1;
    }
    case WM_NCPAINT: PaintNonClient(handle); return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
    case WM_POWERBROADCAST: return TRUE;
    case WM_ACTIVATE:
      // Only the low word is compared, and a minimised window does not take the focus when
      // activated.
      if (LOWORD(wparam) != kInactive && !IsIconic(handle)) SetFocus(handle);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* position = reinterpret_cast<WINDOWPOS*>(lparam);
      RECT client;
      // The client rect is read first, so WM_SIZE carries client dimensions (292 by 156 for a 300
      // by 200 window with sizing frame, caption and menu), while WM_MOVE carries the x and y in
      // the WINDOWPOS.
      GetClientRect(handle, &client);
      if (position && !(position->flags & SWP_NOMOVE)) SendMessageA(handle, WM_MOVE, 0, MAKELONG(position->x, position->y));
      if (position && !(position->flags & SWP_NOSIZE))
        SendMessageA(handle, WM_SIZE, IsIconic(handle) ? SIZE_MINIMIZED : SIZE_RESTORED,
                     MAKELONG(client.right, client.bottom));
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before comparing. SC_CLOSE goes through
      // WM_CLOSE, so the window procedure sees the close before the default destroys the window.
      switch (wparam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(handle, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(handle, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(handle, SW_RESTORE); break;
        case SC_CLOSE: SendMessageA(handle, WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    default: return 0;
  }
}

// The new state is worked out and stored under the lock, and the display update, WM_SHOWWINDOW,
// WM_SIZE and activation follow after release. The result is the previous visibility, not success;
// an unknown command fails before any style is touched.
extern "C" BOOL WINAPI ShowWindow(HWND handle, int command) {
  WindowManager& manager = WindowManager::Get();
  bool was_visible, visible, was_iconic, iconic, activate;
  bool top_level;
  RECT client;
  {
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    was_visible = window->style & WS_VISIBLE;
    was_iconic = window->style & WS_MINIMIZE;
    // Every command but SW_HIDE shows the window. SW_SHOWMAXIMIZED only clears the minimised flag,
    // as no maximised state is kept, and SW_SHOW and SW_SHOWNA leave the minimised flag as it was.
    visible = command != SW_HIDE;
    iconic = was_iconic;
    activate = false;
    switch (command) {
      case SW_HIDE: break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWDEFAULT:
      case SW_SHOWMAXIMIZED: iconic = false; activate = true; break;
      case SW_SHOWNOACTIVATE: iconic = false; break;
      case SW_SHOWMINIMIZED: iconic = true; activate = true; break;
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE: iconic = true; break;
      case SW_SHOW: activate = true; break;
      case SW_SHOWNA: break;
      default: return FailWith(ERROR_INVALID_PARAMETER, FALSE);
    }
    window->style = visible ? window->style | WS_VISIBLE : window->style & ~WS_VISIBLE;
    window->style = iconic ? window->style | WS_MINIMIZE : window->style & ~WS_MINIMIZE;
    top_level = !window->parent;
    // Becoming visible queues a frame paint and invalidates the whole tree; becoming hidden
    // invalidates what lies beneath so it is drawn again.
    if (visible && !was_visible) {
      window->frame_needs_paint = true;
      InvalidateTree(manager, *window, nullptr, true);
    }
    if (!visible && was_visible) InvalidateUnder(manager, *window);
    client = ClientRectOf(*window);
  }
  // Only top-level windows are reported to the display, and only when visibility or minimised
  // state changed.
  if (top_level && (visible != was_visible || iconic != was_iconic))
    Screen().SetShowState(handle, !visible ? display::ShowState::kHidden
                                  : iconic ? display::ShowState::kMinimized
                                           : display::ShowState::kNormal);
  if (visible != was_visible) SendMessageA(handle, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  if (iconic != was_iconic)
    SendMessageA(handle, WM_SIZE, iconic ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELONG(client.right, client.bottom));
  // Hiding clears the focus when it is on the window or a window IsChild places under it, and
  // clears the active slot, directly, with no WM_KILLFOCUS or WM_ACTIVATE sent.
  if (!visible) {
    Lock lock(manager.lock());
    if (manager.focus == handle || IsChild(handle, manager.focus)) manager.focus = nullptr;
    if (manager.active == handle) manager.active = nullptr;
  }
  if (activate && top_level) SetActiveWindow(handle);
  return was_visible ? TRUE : FALSE;
}

extern "C" BOOL WINAPI IsWindowVisible(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window) return FALSE;
  // Visible only when the window and every ancestor carry WS_VISIBLE; an ancestor that cannot be
  // found ends the walk as if visible.
  for (; window; window = window->parent ? manager.Find(window->parent) : nullptr)
    if (!(window->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

extern "C" BOOL WINAPI IsIconic(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  return window && (window->style & WS_MINIMIZE) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI EnableWindow(HWND handle, BOOL enable) {
  WindowManager& manager = WindowManager::Get();
  bool was_disabled;
  bool lose_focus = false;
  {
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    was_disabled = window->style & WS_DISABLED;
    window->style = enable ? window->style & ~WS_DISABLED : window->style | WS_DISABLED;
    lose_focus = !enable && (manager.focus == handle || IsChild(handle, manager.focus));
  }
  // A disabled window does not keep the focus.
  if (lose_focus) SetFocus(nullptr);
  // WM_ENABLE is sent only on an actual change, so enabling a window that is already enabled
  // returns FALSE at once; the result is always the previous disabled state.
  if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
  SendMessageA(handle, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled ? TRUE : FALSE;
}

extern "C" BOOL WINAPI IsWindowEnabled(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

// Runs in two locked phases around WM_WINDOWPOSCHANGING: the first only checks the handle, and the
// second looks the window up again, since the procedure may have destroyed it in between.
extern "C" BOOL WINAPI SetWindowPos(HWND handle, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  WindowManager& manager = WindowManager::Get();
  WINDOWPOS position{handle, insert_after, x, y, width, height, flags};
  bool top_level;
  {
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    top_level = !window->parent;
  }
  std::optional<RECT> place;
  std::optional<display::ShowState> show;
  bool topmost_changed = false, topmost = false;
  SendMessageA(handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
  {
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window) return FALSE;
    RECT& rect = window->rect;
    const RECT old_rect = rect;
    const bool was_topmost = window->topmost;
    const bool was_visible = window->style & WS_VISIBLE;
    // A move keeps the old size and a resize then keeps the new top-left: (10,10,110,60) moved to
    // 20,30 and sized 200 by 100 becomes (20,30,220,130). Each skipped step copies the current
    // value into position, so WM_WINDOWPOSCHANGED reports the real place.
    if (!(flags & SWP_NOMOVE)) {
      int w = rect.right - rect.left, h = rect.bottom - rect.top;
      rect = RECT{x, y, x + w, y + h};
    } else {
      position.x = rect.left;
      position.y = rect.top;
    }
    if (!(flags & SWP_NOSIZE)) {
      rect.right = rect.left + width;
      rect.bottom = rect.top + height;
    } else {
      position.cx = rect.right - rect.left;
      position.cy = rect.bottom - rect.top;
    }
    if (!(flags & SWP_NOZORDER)) {
      std::vector<HWND>& siblings = SiblingsOf(manager, *window);
      // HWND_NOTOPMOST reorders only a window that was topmost, putting it at the front of the
      // plain band; HWND_BOTTOM also clears topmost before going to the back.
      if (insert_after == HWND_TOPMOST) {
        window->topmost = true;
        PlaceInOrder(manager, siblings, handle, nullptr, false);
      } else if (insert_after == HWND_NOTOPMOST) {
        if (window->topmost) {
          window->topmost = false;
          PlaceInOrder(manager, siblings, handle, nullptr, false);
        }
      } else if (insert_after == HWND_TOP) {
        PlaceInOrder(manager, siblings, handle, nullptr, false);
      } else if (insert_after == HWND_BOTTOM) {
        window->topmost = false;
        PlaceInOrder(manager, siblings, handle, nullptr, true);
      } else {
        // Right behind another window, taking over its band.
        if (Window* other = manager.Find(insert_after)) window->topmost = other->topmost;
        // An unknown insert_after keeps the window's band, and PlaceInOrder then puts it at the
        // front of that band.
        PlaceInOrder(manager, siblings, handle, insert_after, false);
      }
    }
    if (flags & SWP_SHOWWINDOW) window->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) window->style &= ~WS_VISIBLE;
    const bool visible = window->style & WS_VISIBLE;
    const bool resized = (old_rect.right - old_rect.left != rect.right - rect.left) ||
                         (old_rect.bottom - old_rect.top != rect.bottom - rect.top);
    const bool moved = old_rect.left != rect.left || old_rect.top != rect.top;
    // A top-level window's place, topmost flag and show state are gathered for the display; a
    // child that moved, resized or changed visibility instead invalidates its old area in the
    // parent and what lies beneath it now, unless SWP_NOREDRAW is given.
    if (top_level) {
      place = RECT{rect};
      topmost_changed = was_topmost != window->topmost;
      topmost = window->topmost;
      if (visible != was_visible)
        show = visible ? (window->style & WS_MINIMIZE ? display::ShowState::kMinimized : display::ShowState::kNormal)
                       : display::ShowState::kHidden;
    } else if ((moved || resized || visible != was_visible) && !(flags & SWP_NOREDRAW)) {
      // What the child left behind and where it is now are painted again.
      if (Window* parent = manager.Find(window->parent)) InvalidateTree(manager, *parent, &old_rect, true);
      InvalidateUnder(manager, *window);
    }
    if ((resized || (visible && !was_visible)) && !(flags & SWP_NOREDRAW)) {
      window->frame_needs_paint = true;
      InvalidateTree(manager, *window, nullptr, true);
    }
    if (!top_level || !(moved || resized)) place.reset();
  }
  // The display calls and WM_WINDOWPOSCHANGED come after the lock is released; the default
  // handling of that message is what sends WM_MOVE and WM_SIZE.
  if (place) Screen().SetPlace(handle, *place);
  if (topmost_changed) Screen().SetTopmost(handle, topmost);
  if (show) Screen().SetShowState(handle, *show);
  SendMessageA(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
  // Activation follows only for a top-level window that ends visible and was not asked to stay
  // inactive or hide.
  if (top_level && !(flags & SWP_NOACTIVATE) && !(flags & SWP_HIDEWINDOW) && IsWindowVisible(handle))
    SetActiveWindow(handle);
  return TRUE;
}

extern "C" BOOL WINAPI MoveWindow(HWND handle, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

extern "C" BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window || !rect) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  POINT origin = ScreenOrigin(manager, *window);
  *rect = RECT{origin.x, origin.y, origin.x + window->rect.right - window->rect.left,
               origin.y + window->rect.bottom - window->rect.top};
  return TRUE;
}

extern "C" BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window || !rect) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  *rect = ClientRectOf(*window);
  return TRUE;
}

extern "C" BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style) {
  if (!rect) return FALSE;
  // Grows a client rect by the frame, caption and menu: (0,0,292,156) with a sizing frame, caption
  // and menu becomes (-4,-40,296,160), undoing what ClientRectOf takes away.
  NonClient edges = NonClientOf(style, ex_style, menu != FALSE);
  rect->left -= edges.left;
  rect->top -= edges.top;
  rect->right += edges.right;
  rect->bottom += edges.bottom;
  return TRUE;
}

extern "C" BOOL WINAPI ClientToScreen(HWND handle, LPPOINT point) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window || !point) return FALSE;
  POINT origin = ClientOriginOnScreen(manager, *window);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

extern "C" BOOL WINAPI ScreenToClient(HWND handle, LPPOINT point) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window || !point) return FALSE;
  POINT origin = ClientOriginOnScreen(manager, *window);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

extern "C" int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  // A null window stands for the screen, origin 0,0, and a failed ClientToScreen leaves 0,0 as
  // well. From a client at (114,100) to one at (100,50) gives dx 14 and dy 50, returned packed
  // with MAKELONG.
  POINT from_origin{0, 0}, to_origin{0, 0};
  if (from) ClientToScreen(from, &from_origin);
  if (to) ClientToScreen(to, &to_origin);
  int dx = from_origin.x - to_origin.x, dy = from_origin.y - to_origin.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(dx, dy);
}

// Activation moves to the top-level window TopLevelOf gives for handle, and both active and
// foreground are set before any message. The old window gets WM_ACTIVATE with kInactive before the
// new one gets kActive; asking for the window already active sends nothing.
extern "C" HWND WINAPI SetActiveWindow(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  HWND previous;
  {
    Lock lock(manager.lock());
    handle = TopLevelOf(manager, handle);
    if (!handle) return FailWith(ERROR_INVALID_WINDOW_HANDLE, HWND{});
    previous = manager.active;
    if (previous == handle) return previous;
    manager.active = handle;
    manager.foreground = handle;
  }
  if (previous) SendMessageA(previous, WM_ACTIVATE, kInactive, reinterpret_cast<LPARAM>(handle));
  SendMessageA(handle, WM_ACTIVATE, kActive, reinterpret_cast<LPARAM>(previous));
  return previous;
}

extern "C" HWND WINAPI GetActiveWindow() {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  return manager.active;
}

extern "C" BOOL WINAPI SetForegroundWindow(HWND handle) {
  if (!IsWindow(handle)) return FALSE;
  // SWP_NOACTIVATE keeps SetWindowPos from activating, so the activation happens once, through
  // SetActiveWindow.
  SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetActiveWindow(handle);
  return TRUE;
}

extern "C" HWND WINAPI GetForegroundWindow() {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  return manager.foreground;
}

// If the new focus lies in a top-level window that is not active, that window is activated first
// with the lock released; its WM_ACTIVATE may itself move the focus, so the focus is read again,
// and if it already landed on handle that handle is returned with no further focus messages.
extern "C" HWND WINAPI SetFocus(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  HWND previous, top = nullptr;
  {
    Lock lock(manager.lock());
    if (handle && !manager.Find(handle)) return FailWith(ERROR_INVALID_WINDOW_HANDLE, HWND{});
    previous = manager.focus;
    if (previous == handle) return previous;
    if (handle) top = TopLevelOf(manager, handle);
    if (top == manager.active) top = nullptr;
  }
  if (top) SetActiveWindow(top);  // focus inside a window activates it
  {
    Lock lock(manager.lock());
    previous = manager.focus;
    if (previous == handle) return previous;
    manager.focus = handle;
  }
  // WM_KILLFOCUS reaches the old window before WM_SETFOCUS reaches the new one; a null handle only
  // removes the focus.
  if (previous) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
  if (handle) SendMessageA(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

extern "C" HWND WINAPI GetFocus() {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  return manager.focus;
}

extern "C" int WINAPI GetSystemMetrics(int index) { return Metric(index); }

extern "C" BOOL WINAPI MessageBeep(UINT) { return TRUE; }

extern "C" BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

extern "C" BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  *rect = RECT{rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
  return TRUE;
}

extern "C" BOOL WINAPI IsRectEmpty(const RECT* rect) {
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

extern "C" BOOL WINAPI UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // An empty input is ignored rather than stretching the union toward it; two empty inputs give an
  // empty copy of b and FALSE.
  if (IsRectEmpty(a)) {
    *out = *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(out);
}

// (0,0,10,10) and (5,5,20,20) give (5,5,10,10); rects that do not overlap leave out zeroed and
// return FALSE.
extern "C" BOOL WINAPI IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  *out = RECT{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
              std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(out)) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL WINAPI PtInRect(const RECT* rect, POINT point) {
  // Right and bottom edges are excluded, so (10,5) is outside (0,0,10,10) while (0,0) is inside.
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

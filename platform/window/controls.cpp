// The platform's own window classes: the dialog class and the standard
// controls (static, button, edit, tab control). They keep their state in
// the window's ControlState and paint through the controls' look.
#include <platform/dialog.h>
#include <platform/error.h>
#include <platform/gdi.h>
#include <platform/window.h>

#include "controls/control_painting.h"
#include "window/window_manager.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace trsm::platform::window {
namespace {

using controls::kTabBorder;
using controls::kTabRowHeight;
using controls::TabLook;

// Runs the action on the window's state under the manager lock. For an unknown handle it returns a
// value-initialized result (0, null, or an empty look) without calling the action. In this file
// the actions only touch fields, and any repaint or message is issued after WithControl returns.
template <class Action>
auto WithControl(HWND handle, Action action) -> decltype(action(std::declval<Window&>())) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window) return {};
  return action(*window);
}

// Sends WM_COMMAND with the control's id in the low word, the notification code in the high word
// and the control's handle in lparam. A control with no parent notifies nobody.
void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent) SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

void Repaint(HWND handle) { InvalidateRect(handle, nullptr, TRUE); }

template <class Paint>
void PaintWith(HWND handle, Paint paint) {
  // ps is zeroed so that EndPaint receives a defined structure even when BeginPaint fails and
  // paint is not called.
  PAINTSTRUCT ps{};
  if (HDC dc = BeginPaint(handle, &ps)) paint(dc);
  EndPaint(handle, &ps);
}

bool HasFocus(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  // Takes the lock on its own, which is why the look builders below read the focus before entering
  // WithControl rather than inside it.
  return manager.focus == handle;
}

controls::StaticLook StaticLookOf(HWND handle) {
  return WithControl(handle, [](Window& window) {
    // The look treats the control as enabled exactly when the WS_DISABLED style bit is clear.
    return controls::StaticLook{ClientRectOf(window), window.text, window.style, window.font,
                                !(window.style & WS_DISABLED), window.control.image};
  });
}

controls::ButtonLook ButtonLookOf(HWND handle) {
  const bool focused = HasFocus(handle);
  return WithControl(handle, [&](Window& window) {
    return controls::ButtonLook{ClientRectOf(window), window.text,       window.style,       window.font,
                                !(window.style & WS_DISABLED), focused, window.control.pushed, window.control.check};
  });
}

controls::TabLook TabLookOf(HWND handle) {
  const bool focused = HasFocus(handle);
  return WithControl(handle, [&](Window& window) {
    return controls::TabLook{ClientRectOf(window), window.control.tabs, window.control.selected_tab, window.font,
                             focused};
  });
}

// Messages after which a control looks different.
bool ChangesLook(UINT message) {
  // DefWindowProcA's handling of these messages changes the text, the enabled state, the font or
  // the focus. Each procedure repaints after them so that the new state shows.
  return message == WM_SETTEXT || message == WM_ENABLE || message == WM_SETFONT || message == WM_SETFOCUS ||
         message == WM_KILLFOCUS;
}

LRESULT CALLBACK StaticProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintWith(handle, [&](HDC dc) { controls::PaintStatic(dc, StaticLookOf(handle)); });
      return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
      const LRESULT result = WithControl(handle, [&](Window& window) {
        auto previous = reinterpret_cast<LRESULT>(window.control.image);
        // STM_SETICON carries the handle in wparam and always records the icon type. STM_SETIMAGE
        // carries the image type in wparam and the handle in lparam. Both return the previous
        // handle.
        window.control.image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wparam : lparam);
        window.control.image_type = message == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wparam);
        return previous;
      });
      Repaint(handle);
      return result;
    }
    case STM_GETIMAGE:
    case STM_GETICON:
      // Both queries return the stored handle, whatever image type was asked for.
      return WithControl(handle, [](Window& window) { return reinterpret_cast<LRESULT>(window.control.image); });
    case WM_GETDLGCODE: return DLGC_STATIC;
    default: {
      const LRESULT result = DefWindowProcA(handle, message, wparam, lparam);
      if (ChangesLook(message)) Repaint(handle);
      return result;
    }
  }
}

// Returns the low style bits under BS_TYPEMASK. An unknown handle gives 0, which is BS_PUSHBUTTON.
DWORD ButtonType(HWND handle) {
  return WithControl(handle, [](Window& window) { return window.style & BS_TYPEMASK; });
}

// Unchecks the other automatic radio buttons of the clicked one's group;
// answers the buttons whose check changed.
std::vector<HWND> CheckRadioInGroup(HWND button) {
  // The group is the run of siblings that starts at the nearest WS_GROUP sibling at or before the
  // button (or at the first child) and ends before the next WS_GROUP sibling. Example: with
  // children [A(group), B, C, D(group), E], clicking C visits A, B and C and stops at D. Only
  // BS_AUTORADIOBUTTON siblings change. The returned list lets the caller repaint after the lock
  // is released.
  std::vector<HWND> changed;
  HWND parent = GetParent(button);
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* dialog = manager.Find(parent);
  if (!dialog) return changed;
  auto& siblings = dialog->children;
  auto self = std::find(siblings.begin(), siblings.end(), button);
  if (self == siblings.end()) return changed;
  auto start = self;
  while (start != siblings.begin() && !(manager.Find(*start)->style & WS_GROUP)) --start;
  for (auto it = start; it != siblings.end(); ++it) {
    Window* sibling = manager.Find(*it);
    if (it != start && (sibling->style & WS_GROUP)) break;
    if ((sibling->style & BS_TYPEMASK) != BS_AUTORADIOBUTTON) continue;
    const int check = *it == button ? BST_CHECKED : BST_UNCHECKED;
    if (sibling->control.check != check) changed.push_back(*it);
    sibling->control.check = check;
  }
  return changed;
}

// Group boxes and disabled buttons never click. An automatic check box goes from checked to
// unchecked, and from any other state, including 2, to checked. Every other button type leaves its
// check alone and only notifies the parent.
void Click(HWND handle) {
  if (!IsWindowEnabled(handle)) return;
  DWORD type = ButtonType(handle);
  if (type == BS_GROUPBOX) return;
  if (type == BS_AUTOCHECKBOX)
    WithControl(handle, [](Window& window) {
      window.control.check = window.control.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      return 0;
    });
  // Repainted here, after WithControl has released the lock.
  if (type == BS_AUTOCHECKBOX) InvalidateRect(handle, nullptr, TRUE);
  if (type == BS_AUTORADIOBUTTON)
    for (HWND changed : CheckRadioInGroup(handle)) InvalidateRect(changed, nullptr, TRUE);
  NotifyParent(handle, BN_CLICKED);
}

bool PointerInside(HWND handle, LPARAM lparam) {
  RECT client;
  GetClientRect(handle, &client);
  // The coordinates are client-relative and GET_X_LPARAM and GET_Y_LPARAM sign-extend them, so a
  // point left of or above the button is negative and counts as outside.
  return PtInRect(&client, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}) != FALSE;
}

LRESULT CALLBACK ButtonProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintWith(handle, [&](HDC dc) { controls::PaintButton(dc, ButtonLookOf(handle)); });
      return 0;
    case BM_GETCHECK: return WithControl(handle, [](Window& window) { return LRESULT{window.control.check}; });
    case BM_SETCHECK:
      WithControl(handle, [&](Window& window) {
        window.control.check = static_cast<int>(wparam);
        return 0;
      });
      Repaint(handle);
      return 0;
    case BM_GETSTATE:
      return WithControl(handle, [&](Window& window) {
        // Combines the check bits with BST_PUSHED and BST_FOCUS. The focus is read directly
        // because WithControl already holds the manager lock.
        return LRESULT{window.control.check | (window.control.pushed ? BST_PUSHED : 0) |
                       (WindowManager::Get().focus == handle ? BST_FOCUS : 0)};
      });
    case BM_SETSTATE:
      // std::exchange yields the old pushed flag, so the button repaints only when the flag really
      // changes; repeated mouse moves inside the button do not repaint it.
      if (WithControl(handle, [&](Window& window) { return std::exchange(window.control.pushed, wparam != 0); }) !=
          (wparam != 0))
        InvalidateRect(handle, nullptr, TRUE);
      return 0;
    // A click is a press and a release on the button; moving off it while
    // pressed lets the button up, moving back presses it again.
    case WM_LBUTTONDOWN:
      if (ButtonType(handle) == BS_GROUPBOX) return 0;
      // The capture sends the following mouse moves and the release to the button even when the
      // pointer leaves it.
      SetCapture(handle);
      if (GetFocus() != handle) SetFocus(handle);
      SendMessageA(handle, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == handle) SendMessageA(handle, BM_SETSTATE, PointerInside(handle, lparam), 0);
      return 0;
    case WM_LBUTTONUP:
      // A release counts only while the button holds the capture, and it clicks only if the
      // pointer is still inside.
      if (GetCapture() == handle) {
        bool inside = PointerInside(handle, lparam);
        ReleaseCapture();
        SendMessageA(handle, BM_SETSTATE, FALSE, 0);
        if (inside) Click(handle);
      }
      return 0;
    case BM_SETSTYLE:
      WithControl(handle, [&](Window& window) {
        // Replaces the low word (the button type and BS_ flags) and keeps the high word, which
        // holds window styles such as WS_VISIBLE. lparam decides whether to repaint; DM_SETDEFID
        // uses this message to switch the default button.
        window.style = (window.style & 0xFFFF0000u) | LOWORD(wparam);
        return 0;
      });
      if (lparam) Repaint(handle);
      return 0;
    case BM_CLICK: Click(handle); return 0;
    case WM_KEYDOWN:
      if (wparam == VK_SPACE) SendMessageA(handle, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_KEYUP:
      // Space press and release play the part of the mouse press and release. The release clicks
      // without any inside test.
      if (wparam == VK_SPACE) {
        SendMessageA(handle, BM_SETSTATE, FALSE, 0);
        Click(handle);
      }
      return 0;
    case WM_GETDLGCODE: {
      DWORD type = ButtonType(handle);
      // The push-button bits are what the dialog's Enter key and DM_GETDEFID/DM_SETDEFID look for.
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    }
    default: {
      const LRESULT result = DefWindowProcA(handle, message, wparam, lparam);
      if (ChangesLook(message)) Repaint(handle);
      return result;
    }
  }
}

LRESULT CALLBACK EditProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  // Only reports which keys the edit wants. Everything else, including typed characters, goes to
  // DefWindowProcA.
  if (message == WM_GETDLGCODE) return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  return DefWindowProcA(handle, message, wparam, lparam);
}

// Selects tab `index` as the user does: the parent may refuse on
// TCN_SELCHANGING and hears TCN_SELCHANGE after the change.
void SelectTabByUser(HWND handle, int index) {
  const TabLook look = TabLookOf(handle);
  // Out-of-range indexes and the current tab are ignored. Example: with 3 tabs and tab 2 selected,
  // VK_RIGHT asks for 3 and nothing happens, so the arrows do not wrap.
  if (index < 0 || index >= static_cast<int>(look.tabs.size()) || index == look.selected) return;
  HWND parent = GetParent(handle);
  NMHDR header{handle, static_cast<UINT_PTR>(GetDlgCtrlID(handle)), static_cast<UINT>(TCN_SELCHANGING)};
  // A tab control without a parent cannot be refused and notifies nobody.
  if (parent && SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header))) return;
  SendMessageA(handle, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  header.code = static_cast<UINT>(TCN_SELCHANGE);
  if (parent) SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// A tab control drawn over by its own repaint must not cover the page laid
// on top of it: with WS_CLIPSIBLINGS the siblings above it that it overlaps
// paint again after it.
void RepaintSiblingsAbove(HWND handle) {
  // Siblings overlapping this control have their rects in the same coordinates as its own, and
  // each overlap is shifted by the sibling's origin into that sibling's coordinates. Example: the
  // tab control at (0,0)-(200,100) and a page at (10,40)-(110,140) overlap in (10,40)-(110,100),
  // which is invalidated on the page as (0,0)-(100,60). Invalidation happens after the lock is
  // released.
  std::vector<std::pair<HWND, RECT>> covered;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    Window* self = manager.Find(handle);
    Window* parent = self && self->parent ? manager.Find(self->parent) : nullptr;
    if (!parent || !(self->style & WS_CLIPSIBLINGS)) return;
    for (HWND sibling : parent->children) {
      if (sibling == handle) break;  // front first: the rest lie below
      Window* above = manager.Find(sibling);
      RECT overlap{};
      if (!above || !(above->style & WS_VISIBLE) || !IntersectRect(&overlap, &above->rect, &self->rect)) continue;
      OffsetRect(&overlap, -above->rect.left, -above->rect.top);
      covered.emplace_back(sibling, overlap);
    }
  }
  for (const auto& [sibling, area] : covered) InvalidateRect(sibling, &area, TRUE);
}

int TabAt(HWND handle, LPARAM lparam) {
  // The point's words are taken as signed shorts. The item rects are measured on a temporary DC
  // because they depend on the text and the font. The function returns -1 when no DC is available
  // or no item is hit.
  const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  HDC dc = GetDC(handle);
  if (!dc) return -1;
  const std::vector<RECT> items = controls::TabItemRects(dc, TabLookOf(handle));
  ReleaseDC(handle, dc);
  for (size_t i = 0; i < items.size(); ++i)
    if (PtInRect(&items[i], point)) return static_cast<int>(i);
  return -1;
}

LRESULT CALLBACK TabProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintWith(handle, [&](HDC dc) { controls::PaintTabControl(dc, TabLookOf(handle)); });
      // Runs after EndPaint so that the pages above repaint over what the tab control has just
      // drawn.
      RepaintSiblingsAbove(handle);
      return 0;
    case WM_LBUTTONDOWN: {
      const int index = TabAt(handle, lparam);
      if (index < 0 || !IsWindowEnabled(handle)) return 0;
      // A click takes the focus only when the control has WS_TABSTOP. The tab is selected either
      // way.
      if (GetWindowLongA(handle, GWL_STYLE) & WS_TABSTOP) SetFocus(handle);
      SelectTabByUser(handle, index);
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam == VK_LEFT || wparam == VK_RIGHT)
        SelectTabByUser(handle, TabLookOf(handle).selected + (wparam == VK_LEFT ? -1 : 1));
      return 0;
    case TCM_INSERTITEMA: {
      auto* item = reinterpret_cast<const TCITEMA*>(lparam);
      return WithControl(handle, [&](Window& window) -> LRESULT {
        auto& tabs = window.control.tabs;
        // The index is clamped to the end. Example: inserting at 7 into 2 tabs places the new tab
        // at 2 and returns 2. An item without text gets an empty label.
        size_t at = std::min<size_t>(wparam, tabs.size());
        tabs.insert(tabs.begin() + static_cast<ptrdiff_t>(at),
                    item && (item->mask & TCIF_TEXT) && item->pszText ? item->pszText : "");
        // The first tab inserted into an empty control becomes the selected one.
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
    case TCM_SETCURSEL: {
      const LRESULT result = WithControl(handle, [&](Window& window) -> LRESULT {
        int previous = window.control.selected_tab;
        // wparam is unsigned, so any value that is not a valid tab index returns -1 and leaves the
        // selection alone. On success the previous index is returned. No notifications are sent;
        // only SelectTabByUser and the automation's SelectTab send them.
        if (wparam >= window.control.tabs.size()) return -1;
        window.control.selected_tab = static_cast<int>(wparam);
        return previous;
      });
      Repaint(handle);
      return result;
    }
    case TCM_ADJUSTRECT: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      if (!rect) return 0;
      // FALSE shrinks a whole-control rect to the page area: kTabBorder comes off the left, right
      // and bottom, and kTabRowHeight + kTabBorder off the top. TRUE applies the same amounts in
      // reverse.
      int sign = wparam ? -1 : 1;  // TRUE: from a page to the whole control
      rect->left += sign * kTabBorder;
      rect->right -= sign * kTabBorder;
      rect->top += sign * (kTabRowHeight + kTabBorder);
      rect->bottom -= sign * kTabBorder;
      return 0;
    }
    // Wanting the arrows keeps the dialog manager from moving the focus, so the arrow keys switch
    // tabs.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: {
      const LRESULT result = DefWindowProcA(handle, message, wparam, lparam);
      if (ChangesLook(message)) Repaint(handle);
      return result;
    }
  }
}

void AddBuiltIn(WindowManager& manager, const char* name, WNDPROC procedure, int window_extra,
                HBRUSH background = nullptr) {
  // Each call takes a new atom. The class is stored under its ASCII-lowercased name and replaces
  // any earlier class with that key.
  auto window_class = std::make_shared<WindowClass>();
  window_class->background = background;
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

namespace {

// How a window's frame looks, from its state; false when it has none.
bool FrameLookOf(HWND handle, controls::FrameLook& look, HICON* icon) {
  // rect is in window-relative coordinates starting at (0,0), and the client rect is shifted by
  // the left and top edges into the same space. Child windows always look active and never show a
  // menu bar. frame_y takes the bottom edge. The small class icon is used when there is one, the
  // large icon otherwise.
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window) return false;
  const NonClient edges = NonClientOf(*window);
  if (!edges.left && !edges.top && !edges.right && !edges.bottom) return false;
  look.rect = RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
  look.client = ClientRectOf(*window);
  OffsetRect(&look.client, edges.left, edges.top);
  look.title = window->text;
  look.style = window->style;
  look.ex_style = window->ex_style;
  look.active = manager.active == handle || (window->style & WS_CHILD);
  look.menu = window->style & WS_CHILD ? nullptr : window->menu;
  look.frame_x = edges.left;
  look.frame_y = edges.bottom;
  if (icon) *icon = window->window_class->small_icon ? window->window_class->small_icon : window->window_class->icon;
  return true;
}

}  // namespace

void PaintNonClient(HWND handle) {
  controls::FrameLook look;
  HICON icon = nullptr;
  if (!FrameLookOf(handle, look, &icon)) return;
  // A window DC is used because the frame lies outside the client area.
  HDC dc = GetWindowDC(handle);
  if (!dc) return;
  controls::PaintWindowFrame(dc, look, icon);
  ReleaseDC(handle, dc);
}

// The caption's buttons act as the system menu's commands would; the menu
// bar opens its pop-ups.
void ClickNonClient(HWND handle, POINT point) {
  controls::FrameLook look;
  if (!FrameLookOf(handle, look, nullptr)) return;
  if (ClickMenuBar(handle, look, point)) return;
  // Caption buttons need both WS_CAPTION bits and WS_SYSMENU. A menu-bar hit has already been
  // handled by this point. The minimize button also needs WS_MINIMIZEBOX.
  if ((look.style & WS_CAPTION) != WS_CAPTION || !(look.style & WS_SYSMENU)) return;
  const RECT close = controls::CloseButtonRect(look), minimize = controls::MinimizeButtonRect(look);
  if (PtInRect(&close, point)) {
    // Sent as WM_SYSCOMMAND so that the window's own handler can intercept it, as it would for the
    // system menu.
    SendMessageA(handle, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(point.x, point.y));
  } else if ((look.style & WS_MINIMIZEBOX) && PtInRect(&minimize, point)) {
    SendMessageA(handle, WM_SYSCOMMAND, SC_MINIMIZE, MAKELPARAM(point.x, point.y));
  }
}

void RegisterBuiltInClasses(WindowManager& manager) {
  // The dialog class keeps the three pointer-sized dialog words.
  // Dialogs show the face colour behind their controls.
  AddBuiltIn(manager, "#32770", DefDlgProcA, std::max(DLGWINDOWEXTRA, DWLP_USER + 8),
             reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
  AddBuiltIn(manager, "Static", StaticProcedure, 0);
  AddBuiltIn(manager, "Button", ButtonProcedure, 0);
  AddBuiltIn(manager, "Edit", EditProcedure, 0);
  AddBuiltIn(manager, WC_TABCONTROLA, TabProcedure, 0);
  // Pop-up menus: the menu shown and its highlighted item.
  AddBuiltIn(manager, "#32768", MenuWindowProcedure, 16,
             reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_MENU + 1)));
}

}  // namespace trsm::platform::window

// Does nothing because the tab control class is registered with the other built-in classes.
extern "C" void WINAPI InitCommonControls() {}

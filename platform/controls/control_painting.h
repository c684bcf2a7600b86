// How the platform's own controls, frames and menus look: plain raised and
// sunken edges in the fixed system palette, drawn with the ordinary GDI
// calls on whatever device context the window layer hands out. Every
// function paints one thing from a description of its state, so that the
// window procedures only gather that state and tests can paint on a memory
// device context.
#pragma once

#include <platform/dialog.h>
#include <platform/gdi.h>
#include <platform/window.h>

#include <string>
#include <vector>

namespace trsm::platform::controls {

// A push button, check box, radio button or group box.
struct ButtonLook {
  RECT rect{};  // the control's client area
  std::string text;
  DWORD style = 0;
  HFONT font = nullptr;  // null: the default dialog font
  bool enabled = true;
  bool focused = false;
  bool pressed = false;
  int check = BST_UNCHECKED;
};
void PaintButton(HDC dc, const ButtonLook& look);

// A static control: text, icon, picture, rectangle or etched line.
struct StaticLook {
  RECT rect{};
  std::string text;
  DWORD style = 0;
  HFONT font = nullptr;
  bool enabled = true;
  HANDLE image = nullptr;  // the icon or bitmap of SS_ICON and SS_BITMAP
};
void PaintStatic(HDC dc, const StaticLook& look);

// The DrawTextA flags a static control's text is drawn with.
UINT StaticTextFormat(DWORD style);

// A tab control: the row of tabs over the page's frame.
struct TabLook {
  RECT rect{};
  std::vector<std::string> tabs;
  int selected = -1;
  HFONT font = nullptr;
  bool focused = false;
};
inline constexpr int kTabRowHeight = 20;
inline constexpr int kTabBorder = 2;
void PaintTabControl(HDC dc, const TabLook& look);
// Where each tab sits, measured in the control's font on `dc`.
std::vector<RECT> TabItemRects(HDC dc, const TabLook& look);

// A dotted rectangle just inside `rect`: the keyboard focus.
void PaintFocusRect(HDC dc, const RECT& rect);

// Raised (buttons, frames) and sunken (fields) double edges.
void PaintRaisedEdge(HDC dc, const RECT& rect);
void PaintSunkenEdge(HDC dc, const RECT& rect);

// The frame, caption and menu bar of a window, in window coordinates.
struct FrameLook {
  RECT rect{};       // the whole window: (0, 0, width, height)
  RECT client{};     // the client area within it
  std::string title;
  DWORD style = 0;
  DWORD ex_style = 0;
  bool active = true;
  HMENU menu = nullptr;  // the menu bar, when the window has one
  int frame_x = 0;       // frame width and height at each side
  int frame_y = 0;
};
void PaintWindowFrame(HDC dc, const FrameLook& look, HICON icon);

// Caption buttons' places, for painting and hit testing (window coordinates).
RECT CloseButtonRect(const FrameLook& look);
RECT MinimizeButtonRect(const FrameLook& look);

// Where the menu bar lies in the frame (window coordinates).
RECT MenuBarRect(const FrameLook& look);
// The menu bar's items laid out from the bar's left end.
std::vector<RECT> MenuBarItemRects(HDC dc, HMENU menu, const RECT& bar);
void PaintMenuBar(HDC dc, HMENU menu, const RECT& bar, int highlighted);

// A pop-up menu: its size for its items, and its painting.
SIZE PopupMenuSize(HDC dc, HMENU menu);
int PopupMenuItemAt(HDC dc, HMENU menu, POINT point);  // -1 over no usable item
void PaintPopupMenu(HDC dc, HMENU menu, const RECT& rect, int highlighted);

// The dialog font the controls use when they were given none.
HFONT DefaultControlFont();

}  // namespace trsm::platform::controls

// Automation of the windows of this process, for tests and the demo: list
// windows, find controls, read texts and states, click buttons, choose menu
// commands, pick tabs, press keys and answer message boxes. Every action runs
// on the window's own thread (through SendMessageA), as a user's would.
#pragma once

#include <platform/dialog.h>
#include <platform/menu.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace trsm::platform::automation {

struct WindowInfo {
  HWND window;
  std::string class_name;
  std::string title;
  bool visible;
  bool enabled;
  bool iconic;
  bool topmost;
  RECT rect;  // screen coordinates
};

struct MessageBoxInfo {
  HWND box;  // the box's own window while it is open, else null
  HWND owner;
  std::string caption;
  std::string text;
  UINT type;
  int answer;  // 0 while open
};

// Top-level windows of this process, front (topmost) first.
TRSM_API std::vector<WindowInfo> TopLevelWindows();
TRSM_API WindowInfo Describe(HWND window);
TRSM_API std::vector<HWND> Children(HWND window);
// The descendant with this control id (searching the whole subtree).
TRSM_API HWND FindControl(HWND ancestor, int id);
TRSM_API std::string Text(HWND window);
// BST_* state of a button; the selected index of a tab control.
TRSM_API int ButtonState(HWND button);
TRSM_API int SelectedTab(HWND tab_control);
TRSM_API std::vector<std::string> TabTexts(HWND tab_control);
// Menu items of a menu: text, id (or -1 for a pop-up), checked, greyed.
struct MenuItemInfo {
  std::string text;
  int id;
  bool checked;
  bool grayed;
  bool separator;
  HMENU popup;
};
TRSM_API std::vector<MenuItemInfo> MenuItems(HMENU menu);

// A click as the user makes it: nothing happens when the button is disabled.
TRSM_API bool Click(HWND button);
// Chooses an enabled command of the window's menu bar (or its pop-ups).
TRSM_API bool ChooseMenuCommand(HWND window, UINT id);
// Selects a tab as a click would, with the TCN_SELCHANGING and
// TCN_SELCHANGE notifications to the tab control's parent.
TRSM_API bool SelectTab(HWND tab_control, int index);
// Posts key down, character (for printable keys) and key up to the window.
TRSM_API void PressKey(HWND window, int virtual_key, bool shift = false);

// Message boxes. A box is shown and waits, modal, for its answer: from the
// user or from AnswerMessageBox. When the environment has
// TRSM_MESSAGE_BOXES=default (tests set it), boxes are answered with their
// default button at once instead, unless held: while `hold` is true, every
// box waits for its answer.
TRSM_API void HoldMessageBoxes(bool hold);
TRSM_API std::vector<MessageBoxInfo> MessageBoxes();  // open and answered ones, oldest first
TRSM_API bool AnswerMessageBox(HWND box, int answer);
TRSM_API void ClearMessageBoxes();

// Saves what the window (a top-level window or a control, frame included)
// shows as a PNG file. On the window's own thread, what is waiting to be
// painted is painted first; from another thread, the caller makes sure the
// window's thread is not painting meanwhile.
TRSM_API bool SaveSnapshot(HWND window, const std::string& path);

// Polls `condition` every few milliseconds until it holds or `limit` passes.
TRSM_API bool WaitFor(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

}  // namespace trsm::platform::automation

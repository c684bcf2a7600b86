// Automation of this process's windows for tests and the demo.
#include <platform/automation.h>
#include <platform/sync.h>

#include "window/display_link.h"
#include "window/menu_model.h"
#include "window/message_box.h"
#include "window/window_manager.h"

#include <thread>

namespace trsm::platform::automation {

using window::Lock;
using window::WindowManager;

// Builds the description from the public window calls and takes the manager lock only to read the
// topmost flag, which has no public query. A class name that does not fit the 512-byte buffer, or
// a failed lookup, leaves class_name empty, and a handle the manager no longer knows keeps topmost
// false.
WindowInfo Describe(HWND handle) {
  WindowInfo info{handle, {}, {}, false, false, false, false, {}};
  char text[512];
  if (GetClassNameA(handle, text, sizeof text)) info.class_name = text;
  info.title = Text(handle);
  info.visible = IsWindowVisible(handle);
  info.enabled = IsWindowEnabled(handle);
  info.iconic = IsIconic(handle);
  GetWindowRect(handle, &info.rect);
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  if (window::Window* window = manager.Find(handle)) info.topmost = window->topmost;
  return info;
}

// The handle list is copied under the lock and each handle is described after the lock is
// released, because Describe takes the same lock itself. A window destroyed in between fails
// IsWindow and is left out.
std::vector<WindowInfo> TopLevelWindows() {
  std::vector<HWND> handles;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    handles = manager.top_level();
  }
  std::vector<WindowInfo> found;
  for (HWND handle : handles)
    if (IsWindow(handle)) found.push_back(Describe(handle));
  return found;
}

// Returns a copy of the child list so that callers can walk it without holding the lock. An
// unknown handle gives an empty list.
std::vector<HWND> Children(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  window::Window* window = manager.Find(handle);
  return window ? window->children : std::vector<HWND>{};
}

// Searches depth first: each child is tested, then its whole subtree, before the next child.
// Example: children A and B, where A has a grandchild with id 7 and B itself has id 7; searching
// for 7 returns A's grandchild. The ancestor itself is never matched.
HWND FindControl(HWND ancestor, int id) {
  for (HWND child : Children(ancestor)) {
    if (GetDlgCtrlID(child) == id) return child;
    if (HWND deeper = FindControl(child, id)) return deeper;
  }
  return nullptr;
}

// Read straight from the window's state: a test may ask while the window's
// own thread is busy.
std::string Text(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  window::Window* window = manager.Find(handle);
  // An unknown handle reads as an empty title.
  return window ? window->text : std::string();
}

// An unknown handle reads as 0, the same as an unchecked button.
int ButtonState(HWND button) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  window::Window* window = manager.Find(button);
  return window ? window->control.check : 0;
}

// An unknown handle reads as -1, the same value a tab control with no tabs holds.
int SelectedTab(HWND tab_control) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  window::Window* window = manager.Find(tab_control);
  return window ? window->control.selected_tab : -1;
}

std::vector<std::string> TabTexts(HWND tab_control) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  window::Window* window = manager.Find(tab_control);
  return window ? window->control.tabs : std::vector<std::string>{};
}

std::vector<MenuItemInfo> MenuItems(HMENU menu) {
  window::MenuTable& table = window::MenuTable::Get();
  std::lock_guard lock(table.mutex());
  std::vector<MenuItemInfo> items;
  window::Menu* found = table.Find(menu);
  if (!found) return items;
  // Items that open a pop-up report -1 as their id. Checked, disabled (either the grayed or the
  // disabled bit) and separator are read from the item's flag bits. An unknown menu gives an empty
  // list.
  for (const auto& item : found->items)
    items.push_back(MenuItemInfo{item.text, item.popup ? -1 : static_cast<int>(item.id),
                                 (item.flags & MF_CHECKED) != 0, (item.flags & (MF_GRAYED | MF_DISABLED)) != 0,
                                 (item.flags & MF_SEPARATOR) != 0, item.popup});
  return items;
}

// Refuses destroyed, disabled or hidden buttons. BM_CLICK is sent rather than posted, so the click
// and the parent's BN_CLICKED handling have finished when this returns.
bool Click(HWND button) {
  if (!IsWindow(button) || !IsWindowEnabled(button) || !IsWindowVisible(button)) return false;
  SendMessageA(button, BM_CLICK, 0, 0);
  return true;
}

// Only ids found in the window's menu bar or in its pop-ups count; HolderOf returns null when no
// menu holds the id. The item's state is checked before the init messages and again after them,
// because their handlers may gray the item.
bool ChooseMenuCommand(HWND handle, UINT id) {
  HMENU bar = GetMenu(handle);
  if (!bar) return false;
  HMENU holder;
  UINT state;
  {
    window::MenuTable& table = window::MenuTable::Get();
    std::lock_guard lock(table.mutex());
    holder = table.HolderOf(bar, id);
  }
  if (!holder) return false;
  state = GetMenuState(bar, id, MF_BYCOMMAND);
  if (state & (MF_GRAYED | MF_DISABLED)) return false;
  // As when the user opens the menu: the window may bring its items up to date.
  SendMessageA(handle, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  // Only commands inside a pop-up get WM_INITMENUPOPUP. A command on the bar itself has holder ==
  // bar.
  if (holder != bar) SendMessageA(handle, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(holder), 0);
  if (GetMenuState(bar, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) return false;
  SendMessageA(handle, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return true;
}

// Selects a tab with the same notifications as SelectTabByUser. Unlike that function, choosing the
// tab that is already selected still sends TCN_SELCHANGING and TCN_SELCHANGE.
bool SelectTab(HWND tab_control, int index) {
  if (!IsWindowEnabled(tab_control) || index < 0 ||
      index >= static_cast<int>(SendMessageA(tab_control, TCM_GETITEMCOUNT, 0, 0)))
    return false;
  HWND parent = GetParent(tab_control);
  NMHDR header{tab_control, static_cast<UINT_PTR>(GetDlgCtrlID(tab_control)), static_cast<UINT>(TCN_SELCHANGING)};
  // A nonzero answer to TCN_SELCHANGING refuses the change, and the selection stays as it was.
  if (SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header))) return false;
  SendMessageA(tab_control, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  header.code = static_cast<UINT>(TCN_SELCHANGE);
  SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
  return true;
}

// The messages are posted, so they reach the window through its thread's queue in this order:
// shift down, key down, key up, shift up. The function returns before any of them is handled; use
// WaitFor to observe their effect.
void PressKey(HWND handle, int virtual_key, bool shift) {
  if (shift) PostMessageA(handle, WM_KEYDOWN, VK_SHIFT, 0);
  PostMessageA(handle, WM_KEYDOWN, static_cast<WPARAM>(virtual_key), 0);
  PostMessageA(handle, WM_KEYUP, static_cast<WPARAM>(virtual_key), 0);
  if (shift) PostMessageA(handle, WM_KEYUP, VK_SHIFT, 0);
}

void HoldMessageBoxes(bool hold) {
  window::MessageBoxLog& log = window::TheMessageBoxLog();
  std::lock_guard lock(log.mutex);
  log.hold = hold;
}

std::vector<MessageBoxInfo> MessageBoxes() {
  window::MessageBoxLog& log = window::TheMessageBoxLog();
  std::lock_guard lock(log.mutex);
  return log.boxes;
}

// Each box can be answered only once. A null handle, a handle that is not in the log, or an entry
// whose answer is already nonzero is refused, so an answer of 0 is never recorded. The log's lock
// is released before the post.
bool AnswerMessageBox(HWND box, int answer) {
  window::MessageBoxLog& log = window::TheMessageBoxLog();
  {
    std::lock_guard lock(log.mutex);
    auto it = std::find_if(log.boxes.begin(), log.boxes.end(), [&](const auto& entry) { return entry.box == box; });
    if (it == log.boxes.end() || !box || it->answer) return false;
    it->answer = answer;
  }
  PostMessageA(box, WM_NULL, 0, 0);  // wake the box's modal loop
  return true;
}

void ClearMessageBoxes() {
  window::MessageBoxLog& log = window::TheMessageBoxLog();
  std::lock_guard lock(log.mutex);
  // Drops only the entries whose box handle is null; entries still tied to a box handle stay in
  // the log.
  std::erase_if(log.boxes, [](const auto& entry) { return entry.box == nullptr; });
}

// The first lookup finds the top-level window and its owning thread. UpdateWindow runs outside the
// lock because painting takes the manager lock itself, and it runs only when the caller is that
// thread. The window is looked up again afterwards because painting may have destroyed it.
bool SaveSnapshot(HWND handle, const std::string& path) {
  WindowManager& manager = WindowManager::Get();
  HWND top;
  DWORD thread_id;
  {
    Lock lock(manager.lock());
    window::Window* window = manager.Find(handle);
    if (!window) return false;
    top = window::TopLevelOf(manager, handle);
    thread_id = window->thread_id;
  }
  if (thread_id == GetCurrentThreadId()) UpdateWindow(top);  // children follow their parent
  RECT area;
  {
    Lock lock(manager.lock());
    window::Window* window = manager.Find(handle);
    if (!window) return false;
    area = window::VisibleOnSurface(manager, *window, false);
  }
  return window::Screen().SavePng(top, area, path);
}

// Polls every 2 ms until the deadline. At the deadline the condition is evaluated once more, so a
// condition that becomes true during the last sleep still counts. With a limit of 0 the condition
// is evaluated at most twice.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace trsm::platform::automation

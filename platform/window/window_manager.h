// The window manager of a process: classes, windows, thread message queues
// and the state the window calls share.
//
// One lock guards all of it. It is never held while a window procedure,
// dialog procedure or timer procedure runs, so procedures may call back into
// any window function.
#pragma once

#include <platform/dialog.h>
#include <platform/menu.h>
#include <platform/window.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trsm::platform::controls {
struct FrameLook;
}

namespace trsm::platform::window {

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON small_icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menu_name;       // a named menu, or
  uintptr_t menu_id = 0;       // a numeric one
  std::vector<uint8_t> class_extra;
  int window_extra = 0;
  ATOM atom = 0;
  bool built_in = false;       // the platform's own controls and dialogs
};

// What a control or dialog keeps beyond a plain window.
struct ControlState {
  int check = BST_UNCHECKED;
  bool pushed = false;
  HANDLE image = nullptr;
  UINT image_type = 0;
  std::vector<std::string> tabs;
  int selected_tab = -1;
};

struct DialogState {
  DLGPROC procedure = nullptr;
  bool ended = false;
  INT_PTR result = 0;
  int base_x = 6;   // dialog font's average character width
  int base_y = 13;  // and height, in pixels
  HWND last_focus = nullptr;
  HFONT font = nullptr;  // the template's font, given to every control; freed with the dialog
};

struct Window {
  HWND handle = nullptr;
  DWORD thread_id = 0;
  std::shared_ptr<WindowClass> window_class;
  WNDPROC procedure = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = nullptr;  // for child windows
  HWND owner = nullptr;   // for top-level windows
  UINT_PTR id = 0;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  std::string text;
  RECT rect{};  // in the parent's client coordinates, or the screen's for top-level windows
  bool topmost = false;
  std::vector<uint8_t> extra;
  LONG_PTR user_data = 0;
  HFONT font = nullptr;
  std::vector<HWND> children;  // front first
  bool needs_paint = false;
  bool erase = false;
  bool frame_needs_paint = false;  // WM_NCPAINT due before the next WM_PAINT
  RECT invalid{};
  bool destroying = false;
  bool published = false;  // visible to other processes
  ControlState control;
  std::optional<DialogState> dialog;
};

struct SentMessage;

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT elapse_ms;
  TIMERPROC procedure;
  DWORD due_tick;
};

struct ThreadQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  // Work the display hands to this thread (input, exposed areas), run before
  // posted messages are taken.
  std::deque<std::function<void()>> tasks;
  bool quit = false;
  int quit_code = 0;
  bool session_end = false;
  std::vector<Timer> timers;
  LONG message_time = 0;
  int handling_sent = 0;  // depth of messages from other threads being handled
  UINT_PTR last_thread_timer = 0x7FF0;
  uint8_t key_down[256] = {};
};

struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<ThreadQueue> sender;
};

class WindowManager {
 public:
  static WindowManager& Get();

  std::recursive_mutex& lock() { return lock_; }

  // All of these are called with lock() held.
  Window* Find(HWND handle);
  std::shared_ptr<WindowClass> FindClass(const std::string& name, HINSTANCE instance);
  std::map<std::string, std::shared_ptr<WindowClass>>& classes() { return classes_; }
  HWND NewHandle();
  Window& Add(std::unique_ptr<Window> window);
  void Remove(HWND handle);
  std::vector<HWND>& top_level() { return top_level_; }  // front first
  std::vector<HWND> WindowsOfThread(DWORD thread_id);
  std::shared_ptr<ThreadQueue> QueueOf(DWORD thread_id);
  // The queue of an existing thread only (null when it has none).
  std::shared_ptr<ThreadQueue> ExistingQueue(DWORD thread_id);
  ATOM NextAtom() { return next_atom_++; }

  HWND focus = nullptr;
  HWND active = nullptr;
  HWND foreground = nullptr;
  HWND capture = nullptr;

 private:
  WindowManager();
  std::recursive_mutex lock_;
  std::map<uint64_t, std::unique_ptr<Window>> windows_;
  // Keyed by lower-case name; a class of the same name registered for
  // another instance is kept under name + '\n' + instance.
  std::map<std::string, std::shared_ptr<WindowClass>> classes_;
  std::vector<HWND> top_level_;
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues_;
  uint64_t next_serial_ = 1;
  ATOM next_atom_ = 0xC100;
};

using Lock = std::lock_guard<std::recursive_mutex>;

// True when the handle names a window of another process.
bool IsForeignHandle(HWND handle);
DWORD ProcessOfHandle(HWND handle);

// Wakes a thread's queue after something was put in it.
void Wake(ThreadQueue& queue);

// Calls a window procedure (outside the lock) for `message`.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Screen (from the display) and frame metrics.
int Metric(int index);

// Runs `task` on the thread that owns `window` (from its message loop).
void RunOnWindowThread(HWND window, std::function<void()> task);

// The frame, caption and menu bar around a window's client area.
struct NonClient {
  int left, top, right, bottom;
};
NonClient NonClientOf(DWORD style, DWORD ex_style, bool has_menu);
NonClient NonClientOf(const Window& window);

// Client area of a window in its own coordinates, from its style and menu.
RECT ClientRectOf(const Window& window);

// Paints a window's frame, caption and menu bar (WM_NCPAINT).
void PaintNonClient(HWND window);
// A click on a window's frame at `point` (window coordinates): the caption's
// close and minimise buttons.
void ClickNonClient(HWND window, POINT point);

// Pop-up menus (menu_window.cpp): the menu window's procedure; a pop-up run
// at `at` (screen) until it is chosen from (the command id) or dismissed (0);
// a click at `point` (window coordinates) on the menu bar of `look`.
LRESULT CALLBACK MenuWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
UINT TrackPopup(HWND owner, HMENU menu, POINT at);
bool ClickMenuBar(HWND window, const controls::FrameLook& look, POINT point);

// Registers the platform's own classes (dialog, static, button, tab, edit).
void RegisterBuiltInClasses(WindowManager& manager);

// Posts the end-of-session notice to every thread that owns windows.
void InstallSessionEndNotice();

}  // namespace trsm::platform::window

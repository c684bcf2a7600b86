// What the user does on the display becomes the messages window procedures
// handle: mouse messages go to the window under the pointer (or to the one
// that captured the mouse), keys to the window with the focus, the close
// button to WM_CLOSE. The display reports from a thread of its own; each
// event is handed to the thread that owns the window, as posted messages or
// as a task its message loop runs.
#include <platform/error.h>
#include <platform/window.h>

#include "core/last_error.h"
#include "window/display_link.h"
#include "window/window_manager.h"

namespace trsm::platform::window {
namespace {

bool Contains(const RECT& rect, POINT point) { return PtInRect(&rect, point) != FALSE; }

// The deepest visible window under `point` (client coordinates of
// `handle`); `point` becomes that window's client coordinates.
HWND HitIn(WindowManager& manager, HWND handle, POINT& point) {
  Window* window = manager.Find(handle);
  for (HWND child_handle : window->children) {  // front first
    Window* child = manager.Find(child_handle);
    if (!child || !(child->style & WS_VISIBLE) || !Contains(child->rect, point)) continue;
    NonClient edges = NonClientOf(*child);
    point = POINT{point.x - child->rect.left - edges.left, point.y - child->rect.top - edges.top};
    return Contains(ClientRectOf(*child), point) ? HitIn(manager, child_handle, point) : child_handle;
  }
  return handle;
}

bool EnabledWithAncestors(WindowManager& manager, const Window& window) {
  for (const Window* at = &window; at; at = at->parent ? manager.Find(at->parent) : nullptr)
    if (at->style & WS_DISABLED) return false;
  return true;
}

void Post(HWND window, UINT message, WPARAM wparam, LPARAM lparam) { PostMessageA(window, message, wparam, lparam); }

class WindowInput final : public display::EventSink {
 public:
  void MouseEvent(HWND top, UINT message, POINT point) override {
    WindowManager& manager = WindowManager::Get();
    HWND target;
    POINT client;
    {
      Lock lock(manager.lock());
      Window* top_window = manager.Find(top);
      if (!top_window) return;
      if (message == WM_LBUTTONDOWN) buttons_ |= MK_LBUTTON;
      if (message == WM_LBUTTONUP) buttons_ &= ~MK_LBUTTON;
      if (message == WM_RBUTTONDOWN) buttons_ |= MK_RBUTTON;
      if (message == WM_RBUTTONUP) buttons_ &= ~MK_RBUTTON;
      Window* capture = manager.capture ? manager.Find(manager.capture) : nullptr;
      if (capture) {
        // Relative to the capturing window's client area, wherever that is.
        target = manager.capture;
        POINT origin = OriginOnSurface(manager, *capture, true);
        client = POINT{point.x - origin.x, point.y - origin.y};
      } else {
        NonClient edges = NonClientOf(*top_window);
        client = POINT{point.x - edges.left, point.y - edges.top};
        // A click on the frame is the frame's: its caption buttons act.
        if (!Contains(ClientRectOf(*top_window), client)) {
          if (message == WM_LBUTTONUP && EnabledWithAncestors(manager, *top_window))
            RunOnWindowThread(top, [top, point] { ClickNonClient(top, point); });
          return;
        }
        target = HitIn(manager, top, client);
        Window* hit = manager.Find(target);
        if (!EnabledWithAncestors(manager, *hit)) return;
      }
    }
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)
      RunOnWindowThread(top, [top] {
        if (IsWindowEnabled(top) && GetActiveWindow() != top) SetActiveWindow(top);
      });
    Post(target, message, buttons_, MAKELPARAM(client.x, client.y));
  }

  void KeyEvent(HWND top, UINT message, WPARAM virtual_key) override {
    WindowManager& manager = WindowManager::Get();
    HWND target;
    {
      Lock lock(manager.lock());
      Window* window = manager.Find(top);
      if (!window || (window->style & WS_DISABLED)) return;
      target = manager.focus && TopLevelOf(manager, manager.focus) == top ? manager.focus : top;
    }
    Post(target, message, virtual_key, message == WM_KEYUP ? static_cast<LPARAM>(0xC0000001) : 1);
  }

  void CloseRequest(HWND top) override {
    if (IsWindowEnabled(top)) Post(top, WM_CLOSE, 0, 0);
  }

  void FocusEvent(HWND top, bool gained) override {
    if (!gained) return;
    RunOnWindowThread(top, [top] {
      if (IsWindowEnabled(top) && GetActiveWindow() != top) SetActiveWindow(top);
    });
  }

  // The window layer keeps the place the desktop gave the window.
  void Moved(HWND top, POINT screen) override {
    RunOnWindowThread(top, [top, screen] {
      WindowManager& manager = WindowManager::Get();
      {
        Lock lock(manager.lock());
        Window* window = manager.Find(top);
        if (!window || (window->rect.left == screen.x && window->rect.top == screen.y)) return;
        OffsetRect(&window->rect, screen.x - window->rect.left, screen.y - window->rect.top);
      }
      SendMessageA(top, WM_MOVE, 0, MAKELONG(screen.x, screen.y));
    });
  }

  void Exposed(HWND top, const RECT& rect) override {
    RunOnWindowThread(top, [top, rect] { Screen().Present(top, rect); });
  }

 private:
  WPARAM buttons_ = 0;  // only the display's thread reads and writes it
};

}  // namespace

display::Backend& Screen() {
  static display::Backend& backend = []() -> display::Backend& {
    static WindowInput input;
    display::SetEventSink(&input);
    return display::TheBackend();
  }();
  return backend;
}

void RunOnWindowThread(HWND handle, std::function<void()> task) {
  std::shared_ptr<ThreadQueue> queue;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window) return;
    queue = manager.QueueOf(window->thread_id);
  }
  {
    std::lock_guard lock(queue->mutex);
    queue->tasks.push_back(std::move(task));
  }
  Wake(*queue);
}

}  // namespace trsm::platform::window

using namespace trsm::platform;
using namespace trsm::platform::window;

extern "C" HWND WINAPI SetCapture(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  HWND previous, top;
  {
    Lock lock(manager.lock());
    if (!manager.Find(handle)) return FailWith(ERROR_INVALID_WINDOW_HANDLE, HWND{});
    previous = manager.capture;
    manager.capture = handle;
    top = TopLevelOf(manager, handle);
  }
  Screen().SetCapture(top);
  if (previous && previous != handle) SendMessageA(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(handle));
  return previous;
}

extern "C" BOOL WINAPI ReleaseCapture() {
  WindowManager& manager = WindowManager::Get();
  HWND previous;
  {
    Lock lock(manager.lock());
    previous = manager.capture;
    manager.capture = nullptr;
  }
  Screen().SetCapture(nullptr);
  if (previous) SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

extern "C" HWND WINAPI GetCapture() {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  return manager.capture;
}

// Classes, windows and queues of the process.
#include "window/window_manager.h"

#include "window/display_link.h"

#include <unistd.h>

#include <algorithm>

namespace trsm::platform::window {
namespace {

// Only ASCII A to Z are folded and every other byte passes through unchanged, so "MyBtn" becomes
// "mybtn" while non-ASCII names keep their case and must match exactly.
std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// The constructor registers the built-in classes, so they exist before any lookup; a
// function-local static is built only once, even when threads race on the first call.
WindowManager& WindowManager::Get() {
  static WindowManager* manager = new WindowManager;  // lives until exit: threads may outlive statics
  return *manager;
}

WindowManager::WindowManager() { RegisterBuiltInClasses(*this); }

// A window handle carries its process id in the upper 32 bits, so a handle
// found through another process can be told apart and routed.
HWND WindowManager::NewHandle() {
  // With process 1234 and serial 1 the value is 0x000004D200000004: the process id fills the upper
  // half and the serial, shifted left by two, the lower half, so the low two bits stay zero.
  uint64_t value = (static_cast<uint64_t>(::getpid()) << 32) | (next_serial_++ << 2);
  return reinterpret_cast<HWND>(value);
}

DWORD ProcessOfHandle(HWND handle) { return static_cast<DWORD>(reinterpret_cast<uint64_t>(handle) >> 32); }

bool IsForeignHandle(HWND handle) {
  return handle && ProcessOfHandle(handle) != static_cast<DWORD>(::getpid());
}

Window* WindowManager::Find(HWND handle) {
  auto it = windows_.find(reinterpret_cast<uint64_t>(handle));
  return it == windows_.end() ? nullptr : it->second.get();
}

std::shared_ptr<WindowClass> WindowManager::FindClass(const std::string& name, HINSTANCE instance) {
  // For "Button" and instance 0x400000 the tries are "button\n4194304" (the instance written in
  // decimal), then "button", then the first key starting with "button\n" in the map's
  // lexicographic order; the separator in that prefix keeps "buttonx\n..." from matching.
  const std::string key = Lower(name);
  // The class of this instance first, then a global or built-in one, then any.
  if (auto it = classes_.find(key + '\n' + std::to_string(reinterpret_cast<uintptr_t>(instance)));
      it != classes_.end())
    return it->second;
  auto plain = classes_.find(key);
  if (plain != classes_.end()) return plain->second;
  for (auto& [class_key, window_class] : classes_)
    if (class_key.compare(0, key.size() + 1, key + '\n') == 0) return window_class;
  return nullptr;
}

Window& WindowManager::Add(std::unique_ptr<Window> window) {
  // The reference is taken before the move empties the pointer; an existing entry with the same
  // handle is replaced and destroyed.
  Window& added = *window;
  windows_[reinterpret_cast<uint64_t>(window->handle)] = std::move(window);
  return added;
}

void WindowManager::Remove(HWND handle) {
  // Every shared slot naming this window is cleared; erasing the map entry destroys the Window, so
  // pointers got from Find before this call are left dangling.
  std::erase(top_level_, handle);
  if (focus == handle) focus = nullptr;
  if (active == handle) active = nullptr;
  if (foreground == handle) foreground = nullptr;
  if (capture == handle) capture = nullptr;
  windows_.erase(reinterpret_cast<uint64_t>(handle));
}

std::vector<HWND> WindowManager::WindowsOfThread(DWORD thread_id) {
  std::vector<HWND> found;
  for (auto& [value, window] : windows_)
    if (window->thread_id == thread_id) found.push_back(window->handle);
  return found;
}

std::shared_ptr<ThreadQueue> WindowManager::QueueOf(DWORD thread_id) {
  // The queue is created on first request, so this never returns null, unlike ExistingQueue.
  auto& queue = queues_[thread_id];
  if (!queue) queue = std::make_shared<ThreadQueue>();
  return queue;
}

std::shared_ptr<ThreadQueue> WindowManager::ExistingQueue(DWORD thread_id) {
  auto it = queues_.find(thread_id);
  return it == queues_.end() ? nullptr : it->second;
}

void Wake(ThreadQueue& queue) { queue.wake.notify_all(); }

int Metric(int index) {
  // Screen values come from the display at each call; the rest are fixed pixel sizes, and an
  // unknown index yields 0.
  switch (index) {
    case SM_CXSCREEN: return Screen().ScreenSize().cx;
    case SM_CYSCREEN: return Screen().ScreenSize().cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 18;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_CXFULLSCREEN: return Screen().ScreenSize().cx;
    // On a 768-pixel-high screen this gives 722.
    case SM_CYFULLSCREEN: return Screen().ScreenSize().cy - 18 - 28;  // less a caption and a task bar
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

// The frame: a sizing frame, else a dialog frame, else a thin border; a
// caption and a menu bar (top-level windows only) come off the top.
NonClient NonClientOf(DWORD style, DWORD ex_style, bool has_menu) {
  int frame_x = 0, frame_y = 0;
  // Only one frame applies: a sizing frame wins over a dialog frame, which wins over a plain
  // border.
  if (style & WS_THICKFRAME) {
    frame_x = Metric(SM_CXFRAME);
    frame_y = Metric(SM_CYFRAME);
  } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
    frame_x = Metric(SM_CXDLGFRAME);
    frame_y = Metric(SM_CYDLGFRAME);
  } else if (style & WS_BORDER) {
    frame_x = Metric(SM_CXBORDER);
    frame_y = Metric(SM_CYBORDER);
  }
  NonClient edges{frame_x, frame_y, frame_x, frame_y};
  // Every bit of WS_CAPTION must be set; a window with WS_THICKFRAME, the caption and a menu gets
  // 4 on the left, right and bottom and 4 + 18 + 18 = 40 on top.
  if ((style & WS_CAPTION) == WS_CAPTION) edges.top += Metric(SM_CYCAPTION);
  if (!(style & WS_CHILD) && has_menu) edges.top += Metric(SM_CYMENU);
  return edges;
}

NonClient NonClientOf(const Window& window) {
  return NonClientOf(window.style, window.ex_style, window.menu != nullptr);
}

RECT ClientRectOf(const Window& window) {
  NonClient edges = NonClientOf(window);
  int width = window.rect.right - window.rect.left - edges.left - edges.right;
  int height = window.rect.bottom - window.rect.top - edges.top - edges.bottom;
  // The client rect always starts at 0,0; a 300 by 200 window with those edges gets 292 by 156,
  // and one smaller than its frame is clamped to zero instead of going negative.
  return RECT{0, 0, std::max(width, 0), std::max(height, 0)};
}

}  // namespace trsm::platform::window

// Window classes, creating and destroying windows, window words and texts.
#include <platform/dialog.h>
#include <platform/error.h>
#include <platform/machine.h>
#include <platform/menu.h>
#include <platform/module.h>
#include <platform/sync.h>
#include <platform/window.h>

#include "core/last_error.h"
#include "window/display_link.h"
#include "window/machine_windows.h"
#include "window/window_manager.h"

#include <algorithm>
#include <cstring>

namespace trsm::platform::window {
namespace {

// Top-left corner of the first default-placed top-level window, and the pixel step between
// cascaded windows. PlaceDefault cycles through eight steps, so the eighth window's corner is at
// (40 + 26*7, 30 + 26*7) = (222, 212), and the ninth returns to (40, 30).
constexpr int kDefaultX = 40, kDefaultY = 30, kCascadeStep = 26;

// Folds only ASCII A to Z to lower case, byte by byte, and passes every other byte through
// unchanged. Register and UnregisterClassA build class keys with it, so class names match
// regardless of ASCII case.
std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A class name given as an atom (a value below 0x10000) or as text.
std::string ClassNameOf(WindowManager& manager, LPCSTR name) {
  // Values below 0x10000 are taken as atoms, as with MAKEINTATOM. The atom is found by a linear
  // scan of every registered class. An unknown atom yields an empty name, which UnregisterClassA
  // treats as a missing class.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& [key, window_class] : manager.classes())
      if (window_class->atom == atom) return window_class->name;
    return {};
  }
  // Otherwise the name is copied as given, in its original case; callers compare it
  // case-insensitively or through Lower.
  return name;
}

// Shared by RegisterClassA and RegisterClassExA. The checks run before the manager lock is taken.
// A missing name or procedure, or a negative extra size, fails with ERROR_INVALID_PARAMETER and
// registers nothing.
ATOM Register(const WNDCLASSEXA& description) {
  if (!description.lpszClassName || !description.lpfnWndProc || description.cbClsExtra < 0 ||
      description.cbWndExtra < 0)
    return FailWith(ERROR_INVALID_PARAMETER, ATOM{0});
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  auto window_class = std::make_shared<WindowClass>();
  window_class->name = description.lpszClassName;
  window_class->style = description.style;
  window_class->procedure = description.lpfnWndProc;
  window_class->instance = description.hInstance;
  window_class->icon = description.hIcon;
  window_class->small_icon = description.hIconSm;
  window_class->cursor = description.hCursor;
  window_class->background = description.hbrBackground;
  // The menu name follows the same atom-or-text rule as class names: a small value is kept as a
  // numeric resource id, anything else as text. CreateWindowExA later loads whichever of the two
  // is set.
  if (reinterpret_cast<uintptr_t>(description.lpszMenuName) < 0x10000) {
    window_class->menu_id = reinterpret_cast<uintptr_t>(description.lpszMenuName);
  } else {
    window_class->menu_name = description.lpszMenuName;
  }
  // Class extra bytes live in the class and start zeroed. For windows only the size is kept here;
  // each window gets its own zeroed buffer of that size when it is created.
  window_class->class_extra.assign(static_cast<size_t>(description.cbClsExtra), 0);
  window_class->window_extra = description.cbWndExtra;
  // Global classes share one name space; others are kept per instance.
  std::string key = Lower(window_class->name);
  // A non-global key appends a newline and the instance value, for example "button\n4194304" for
  // instance 0x400000. The same name can then be registered once per instance, and
  // UnregisterClassA matches on this layout.
  if (!(description.style & CS_GLOBALCLASS))
    key += '\n' + std::to_string(reinterpret_cast<uintptr_t>(description.hInstance));
  auto existing = manager.classes().find(key);
  // An application registration may replace a built-in class with the same key; any other existing
  // entry is refused. Windows already created keep their shared pointer to the replaced class.
  if (existing != manager.classes().end() && !existing->second->built_in)
    return FailWith(ERROR_CLASS_ALREADY_EXISTS, ATOM{0});
  // The atom is taken only after the duplicate check, so a refused registration never reaches
  // NextAtom.
  window_class->atom = manager.NextAtom();
  manager.classes()[key] = window_class;
  return window_class->atom;
}

// Fills in CW_USEDEFAULT. Only x is tested for the position and only width for the size, so y or
// height is overwritten whenever x or width is CW_USEDEFAULT. Children default to (0, 0) and zero
// size. Top-level windows cascade and take three quarters of the screen, for example 1440x810 on
// 1920x1080.
void PlaceDefault(int& x, int& y, int& width, int& height, bool child) {
  // The counter is function-static, so it is shared by every caller and never reset.
  // CreateWindowExA calls this while it holds the manager lock.
  static int cascade = 0;
  if (x == CW_USEDEFAULT) {
    if (child) {
      x = y = 0;
    } else {
      x = kDefaultX + kCascadeStep * cascade;
      y = kDefaultY + kCascadeStep * cascade;
      cascade = (cascade + 1) % 8;
    }
  }
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : Metric(SM_CXSCREEN) * 3 / 4;
    height = child ? 0 : Metric(SM_CYSCREEN) * 3 / 4;
  }
}

// Completes sent messages that wait for a window that is going away.
void FailPendingSends(HWND handle, DWORD thread_id) {
  // Pending sends wait on the window's own thread queue. If that thread has no queue, there is
  // nothing to complete.
  WindowManager& manager = WindowManager::Get();
  // Held by shared pointer so the queue stays alive after the manager lock is released, while its
  // own mutex is taken below.
  std::shared_ptr<ThreadQueue> queue;
  {
    Lock lock(manager.lock());
    queue = manager.ExistingQueue(thread_id);
  }
  if (!queue) return;
  std::vector<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard lock(queue->mutex);
    for (auto it = queue->sent.begin(); it != queue->sent.end();) {
      if ((*it)->window == handle) {
        orphans.push_back(*it);
        it = queue->sent.erase(it);
      } else {
        ++it;
      }
    }
    // The window's timers are dropped in the same critical section as its sent messages, so none
    // of them remains queued for the removed window.
    std::erase_if(queue->timers, [&](const Timer& timer) { return timer.window == handle; });
  }
  // Senders are signalled only after the queue mutex is released, each under its own mutex, so the
  // two mutexes are never held together. Setting done and waking the sender ends its wait.
  for (auto& item : orphans) {
    {
      std::lock_guard lock(item->sender->mutex);
      item->done = true;
    }
    Wake(*item->sender);
  }
}

// WM_DESTROY goes to a window before its children, WM_NCDESTROY after them.
void DestroyTree(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  std::vector<HWND> children;
  {
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window) return;
    // Marked first, so IsWindow already reports false and DestroyWindow refuses a reentrant second
    // destruction while WM_DESTROY and WM_NCDESTROY run.
    window->destroying = true;
    // A visible window is invalidated in its parent, with erase, before it is hidden, so the
    // parent repaints the area it covered. Nothing is invalidated for a window that was already
    // hidden.
    if (window->style & WS_VISIBLE) InvalidateUnder(manager, *window);
    window->style &= ~WS_VISIBLE;
    // Focus is cleared directly, without sending any focus messages.
    if (manager.focus == handle) manager.focus = nullptr;
  }
  // Called without the manager lock, so the procedure may call back into these functions.
  CallProcedure(handle, WM_DESTROY, 0, 0);
  {
    Lock lock(manager.lock());
    // Children are read after WM_DESTROY because the procedure may have added or removed children.
    // The list is copied because each recursive call edits the parent's list.
    if (Window* window = manager.Find(handle)) children = window->children;
  }
  // Each child's whole subtree, including its WM_NCDESTROY, finishes before this window's
  // WM_NCDESTROY.
  for (HWND child : children) DestroyTree(child);
  CallProcedure(handle, WM_NCDESTROY, 0, 0);
  DWORD thread_id = 0;
  bool published = false;
  HMENU menu = nullptr;
  bool top_level = false;
  {
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    // If the window is already gone, the remaining cleanup is skipped.
    if (!window) return;
    top_level = !window->parent;
    thread_id = window->thread_id;
    published = window->published;
    // Only a non-child window's menu is destroyed with it; for a child, the menu argument was
    // stored as its id instead.
    if (!(window->style & WS_CHILD)) menu = window->menu;
    if (window->parent) {
      // The window is unlinked from its parent's child list before removal, so later walks of that
      // list do not meet a removed handle.
      if (Window* parent = manager.Find(window->parent)) std::erase(parent->children, handle);
    }
    manager.Remove(handle);
  }
  // Surface, menu, pending sends and publication are torn down after the lock is released, in this
  // order. Only top-level windows have a surface on the screen.
  if (top_level) Screen().DestroyWindow(handle);
  if (menu) DestroyMenu(menu);
  FailPendingSends(handle, thread_id);
  if (published) UnpublishWindow(handle);
}

}  // namespace
}  // namespace trsm::platform::window

using namespace trsm::platform;
using namespace trsm::platform::window;

// Widens the classic structure into the extended one with no small icon, so both entry points
// share Register's checks.
extern "C" ATOM WINAPI RegisterClassA(const WNDCLASSA* window_class) {
  if (!window_class) return FailWith(ERROR_INVALID_PARAMETER, ATOM{0});
  WNDCLASSEXA extended{sizeof(WNDCLASSEXA),      window_class->style,         window_class->lpfnWndProc,
                       window_class->cbClsExtra, window_class->cbWndExtra,    window_class->hInstance,
                       window_class->hIcon,      window_class->hCursor,       window_class->hbrBackground,
                       window_class->lpszMenuName, window_class->lpszClassName, nullptr};
  return Register(extended);
}

extern "C" ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* window_class) {
  // cbSize must equal sizeof(WNDCLASSEXA) exactly.
  if (!window_class || window_class->cbSize != sizeof(WNDCLASSEXA)) return FailWith(ERROR_INVALID_PARAMETER, ATOM{0});
  return Register(*window_class);
}

// A class still used by a window stays registered, as on Windows.
extern "C" BOOL WINAPI UnregisterClassA(LPCSTR class_name, HINSTANCE instance) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  std::string name = ClassNameOf(manager, class_name);
  if (name.empty()) return FailWith(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
  const std::string key = Lower(name);
  // A key matches either exactly (a global class, stored without a suffix) or as the name followed
  // by a newline (a per-instance class of any instance). The owner test then requires the same
  // instance, though global classes match any instance argument. Built-in classes are never
  // removed. The first entry passing all tests decides the result.
  for (auto it = manager.classes().begin(); it != manager.classes().end(); ++it) {
    const auto& window_class = it->second;
    bool same_name = it->first == key || it->first.compare(0, key.size() + 1, key + '\n') == 0;
    bool same_owner = window_class->instance == instance || (window_class->style & CS_GLOBALCLASS);
    if (!same_name || !same_owner || window_class->built_in) continue;
    // The map holds one reference, and each window created from the class holds another, so a
    // count above one means windows still use it.
    if (window_class.use_count() > 1) return FailWith(ERROR_CLASS_HAS_WINDOWS, FALSE);  // windows share it
    manager.classes().erase(it);
    return TRUE;
  }
  return FailWith(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
}

extern "C" BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR class_name, WNDCLASSA* out) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  auto window_class = manager.FindClass(ClassNameOf(manager, class_name), instance);
  // On success the menu name and class name fields are returned null. The class extra size is the
  // length of the stored buffer.
  if (!window_class || !out) return FailWith(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
  *out = WNDCLASSA{window_class->style, window_class->procedure, static_cast<int>(window_class->class_extra.size()),
                   window_class->window_extra, window_class->instance, window_class->icon, window_class->cursor,
                   window_class->background, nullptr, nullptr};
  return TRUE;
}

// Runs in stages. Under the manager lock the class is resolved, defaults are placed and the window
// record is inserted. Then, without the lock, come the screen surface, the class menu, WM_NCCREATE
// and WM_CREATE, WM_SIZE and WM_MOVE, publishing and showing; any of these may call back into
// these functions.
extern "C" HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x,
                                       int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                       LPVOID parameter) {
  WindowManager& manager = WindowManager::Get();
  HWND handle;
  // Any window without WS_CHILD is top-level, and its parent argument becomes its owner.
  bool top_level = !(style & WS_CHILD);
  std::string class_text;
  HMENU class_menu_to_load = nullptr;
  std::shared_ptr<WindowClass> window_class;
  {
    Lock lock(manager.lock());
    class_text = ClassNameOf(manager, class_name);
    window_class = manager.FindClass(class_text, instance);
    if (!window_class) return FailWith(ERROR_CLASS_DOES_NOT_EXIST, HWND{});
    // A child needs an existing parent; a top-level window's owner is not checked.
    if (!top_level && !manager.Find(parent)) return FailWith(ERROR_INVALID_WINDOW_HANDLE, HWND{});
    PlaceDefault(x, y, width, height, !top_level);

    auto window = std::make_unique<Window>();
    handle = window->handle = manager.NewHandle();
    window->thread_id = GetCurrentThreadId();
    window->window_class = window_class;
    window->procedure = window_class->procedure;
    // The window stays hidden through WM_CREATE. The requested WS_VISIBLE is applied at the end
    // through ShowWindow.
    window->style = style & ~WS_VISIBLE;  // becomes visible once created
    window->ex_style = ex_style;
    window->instance = instance;
    // For a child, painting treats this rectangle as offsets from the parent's client corner.
    window->rect = RECT{x, y, x + width, y + height};
    window->extra.assign(static_cast<size_t>(window_class->window_extra), 0);
    window->topmost = (ex_style & WS_EX_TOPMOST) != 0;
    if (top_level) {
      window->owner = parent;
      window->menu = menu;
      // New top-level windows go to the front. FindWindowA and GW_HWNDFIRST therefore see the
      // newest window first.
      manager.top_level().insert(manager.top_level().begin(), handle);
    } else {
      window->parent = parent;
      // For a child the menu argument carries its control id, which GetDlgItem and GetDlgCtrlID
      // read.
      window->id = reinterpret_cast<UINT_PTR>(menu);
      manager.Find(parent)->children.push_back(handle);
    }
    // A class menu is loaded only for a top-level window given no menu of its own. The pointer
    // value 1 is just a flag for the step after the lock.
    if (top_level && !menu && (window_class->menu_id || !window_class->menu_name.empty()))
      class_menu_to_load = reinterpret_cast<HMENU>(1);  // loaded below, outside the lock
    manager.QueueOf(window->thread_id);
    manager.Add(std::move(window));
  }
  // A top-level window gets its surface (and its place on the screen) before
  // its procedure first runs, so that it may paint from WM_CREATE on.
  if (top_level)
    Screen().CreateWindow(handle, RECT{x, y, x + width, y + height}, window_name ? window_name : "",
                          (ex_style & WS_EX_TOPMOST) != 0);
  // LoadMenuA runs without the manager lock, so the window is looked up again before the menu is
  // stored, in case it has gone meanwhile.
  if (class_menu_to_load) {
    HMENU loaded = LoadMenuA(window_class->instance, window_class->menu_id
                                                         ? reinterpret_cast<LPCSTR>(window_class->menu_id)
                                                         : window_class->menu_name.c_str());
    Lock lock(manager.lock());
    if (Window* window = manager.Find(handle)) window->menu = loaded;
  }

  // The positional order is cy, cx, y, x. It gets the position and size after default placement,
  // and the caller's menu argument rather than any loaded class menu.
  CREATESTRUCTA create{parameter, instance, menu, parent, height, width, y, x,
                       static_cast<LONG>(style), window_name, class_name, ex_style};
  // If WM_NCCREATE returns zero, WM_CREATE is never sent. Either that or WM_CREATE returning -1
  // destroys the window and fails with ERROR_GEN_FAILURE.
  if (!CallProcedure(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
      CallProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return FailWith(ERROR_GEN_FAILURE, HWND{});
  }
  // If the procedure destroyed the window during creation, null is returned.
  if (!IsWindow(handle)) return nullptr;  // destroyed by its own creation
  // MAKELONG puts width in the low word and height in the high word, so 640x480 gives 0x01E00280.
  // Each value is cut to 16 bits.
  SendMessageA(handle, WM_SIZE, SIZE_RESTORED, MAKELONG(width, height));
  SendMessageA(handle, WM_MOVE, 0, MAKELONG(x, y));
  if (top_level) {
    InstallSessionEndNotice();
    std::string title = window_name ? window_name : "";
    {
      Lock lock(manager.lock());
      // The published flag is set before PublishWindow, so DestroyTree will unpublish a window
      // even if it is destroyed from a message sent during publishing.
      if (Window* window = manager.Find(handle)) window->published = true;
    }
    PublishWindow(handle, window_class->name, title);
  }
  // Visibility comes last, after the size and move messages.
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  // The last error is cleared on success, since the calls above may have set it.
  SetLastError(ERROR_SUCCESS);
  return handle;
}

extern "C" BOOL WINAPI DestroyWindow(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  std::vector<HWND> owned;
  {
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    // A window already being destroyed fails as an invalid handle. This also stops a second
    // destruction started from its own WM_DESTROY.
    if (!window || window->destroying) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    // Only the thread that created the window may destroy it.
    if (window->thread_id != GetCurrentThreadId()) return FailWith(ERROR_ACCESS_DENIED, FALSE);
    // Owned windows are searched only among top-level windows, since only those get an owner. Each
    // is destroyed recursively, owned windows of its own included, and their failures are ignored.
    for (HWND top : manager.top_level()) {
      Window* other = manager.Find(top);
      if (other && other->owner == handle) owned.push_back(top);
    }
  }
  // Windows it owns go first, as on Windows.
  for (HWND window : owned) DestroyWindow(window);
  DestroyTree(handle);
  return TRUE;
}

extern "C" LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) {
  // With a null procedure nothing is called and 0 is returned.
  return procedure ? procedure(window, message, wparam, lparam) : 0;
}

extern "C" BOOL WINAPI IsWindow(HWND handle) {
  // Handles of other processes are answered through the published-window lookup rather than the
  // local manager.
  if (IsForeignHandle(handle)) return IsPublishedWindowAlive(handle);
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  return window != nullptr && !window->destroying;
}

extern "C" BOOL WINAPI IsChild(HWND parent, HWND handle) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  // Walks the parent chain upward, so grandparents count too. Owners are not followed, and a
  // window is not its own child.
  for (Window* window = manager.Find(handle); window && window->parent; window = manager.Find(window->parent))
    if (window->parent == parent) return TRUE;
  return FALSE;
}

extern "C" HWND WINAPI GetParent(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, HWND{});
  // A top-level window reports its owner, or null if it has none.
  return window->parent ? window->parent : window->owner;
}

extern "C" HWND WINAPI GetWindow(HWND handle, UINT relation) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, HWND{});
  // Siblings are the top-level list or the parent's child list. GW_HWNDNEXT follows that list's
  // order, which for top-level windows is newest first. Unknown relations return null.
  const std::vector<HWND>* siblings = &manager.top_level();
  if (window->parent) siblings = &manager.Find(window->parent)->children;
  switch (relation) {
    case GW_CHILD: return window->children.empty() ? nullptr : window->children.front();
    case GW_OWNER: return window->owner;
    case GW_HWNDFIRST: return siblings->empty() ? nullptr : siblings->front();
    case GW_HWNDNEXT: {
      auto it = std::find(siblings->begin(), siblings->end(), handle);
      return it == siblings->end() || it + 1 == siblings->end() ? nullptr : *(it + 1);
    }
    default: return nullptr;
  }
}

extern "C" HWND WINAPI GetDlgItem(HWND dialog, int id) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(dialog);
  if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, HWND{});
  for (HWND child : window->children)
    if (manager.Find(child)->id == static_cast<UINT_PTR>(static_cast<UINT>(id))) return child;
  return FailWith(ERROR_CONTROL_ID_NOT_FOUND, HWND{});
}

extern "C" int WINAPI GetDlgCtrlID(HWND handle) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  // A non-child window reports 0 even if GWL_ID has set its id.
  return window && (window->style & WS_CHILD) ? static_cast<int>(window->id) : 0;
}

// Windows of this process first (front to back), then those of others.
extern "C" HWND WINAPI FindWindowA(LPCSTR class_name, LPCSTR window_name) {
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    for (HWND handle : manager.top_level()) {
      Window* window = manager.Find(handle);
      if (!window || window->destroying) continue;
      // The class argument is resolved for each window, atom or text, and compared without regard
      // to case.
      if (class_name && !EqualsIgnoreCase(window->window_class->name, ClassNameOf(manager, class_name))) continue;
      if (window_name && !EqualsIgnoreCase(window->text, window_name)) continue;
      return handle;
    }
  }
  // An atom names a class only in this process, so other processes are not searched for it.
  if (class_name && reinterpret_cast<uintptr_t>(class_name) < 0x10000) return nullptr;
  return FindPublishedWindow(class_name, window_name);
}

extern "C" DWORD WINAPI GetWindowThreadProcessId(HWND handle, LPDWORD process_id) {
  if (IsForeignHandle(handle)) {
    // Foreign windows report a thread id of 0.
    if (process_id) *process_id = ProcessOfHandle(handle);
    return 0;
  }
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window) return 0;
  if (process_id) *process_id = GetCurrentProcessId();
  return window->thread_id;
}

namespace {

// Reads or writes `width` bytes of window extra memory, or a special word.
LONG_PTR WindowWord(HWND handle, int index, size_t width, const LONG_PTR* new_value) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, LONG_PTR{0});
  LONG_PTR old = 0;
  if (index >= 0) {
    // The word must fit inside the extra bytes. With 8 bytes, a 4-byte word may start at index 0
    // to 4 but not at 5.
    if (static_cast<size_t>(index) + width > window->extra.size()) return FailWith(ERROR_INVALID_INDEX, LONG_PTR{0});
    std::memcpy(&old, window->extra.data() + index, width);
    // Four-byte reads are sign-extended, so bytes FF FF FF FF read as -1.
    if (width == 4) old = static_cast<LONG>(old);
    // Writes the first width bytes of the new value and returns the previous contents.
    if (new_value) std::memcpy(window->extra.data() + index, new_value, width);
    // Success clears the last error, so a stored zero can be told apart from a failure.
    SetLastError(ERROR_SUCCESS);
    return old;
  }
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(window->procedure);
      if (new_value) window->procedure = reinterpret_cast<WNDPROC>(*new_value);
      break;
    case GWL_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(window->instance);
      if (new_value) window->instance = reinterpret_cast<HINSTANCE>(*new_value);
      break;
    case GWL_HWNDPARENT:
      // Reads the parent or the owner, but writes only the owner of a top-level window; for a
      // child the write is ignored.
      old = reinterpret_cast<LONG_PTR>(window->parent ? window->parent : window->owner);
      if (new_value && !window->parent) window->owner = reinterpret_cast<HWND>(*new_value);
      break;
    case GWL_ID:
      old = static_cast<LONG_PTR>(window->id);
      if (new_value) window->id = static_cast<UINT_PTR>(*new_value);
      break;
    case GWL_STYLE:
      // Style words are returned cut to 32 bits.
      old = static_cast<LONG>(window->style);
      if (new_value) window->style = static_cast<DWORD>(*new_value);
      break;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(window->ex_style);
      if (new_value) window->ex_style = static_cast<DWORD>(*new_value);
      break;
    case GWL_USERDATA:
      old = window->user_data;
      if (new_value) window->user_data = *new_value;
      break;
    default: return FailWith(ERROR_INVALID_INDEX, LONG_PTR{0});
  }
  SetLastError(ERROR_SUCCESS);
  return old;
}

}  // namespace

extern "C" LONG WINAPI GetWindowLongA(HWND window, int index) {
  // Pointer-sized words are cut to 32 bits.
  return static_cast<LONG>(WindowWord(window, index, 4, nullptr));
}
extern "C" LONG WINAPI SetWindowLongA(HWND window, int index, LONG value) {
  // Sign-extended here; only its low four bytes are written into extra memory.
  LONG_PTR wide = value;
  if (index == GWL_WNDPROC || index == GWL_HINSTANCE || index == GWL_HWNDPARENT)
    return FailWith(ERROR_INVALID_PARAMETER, LONG{0});  // a pointer does not fit in 32 bits here
  return static_cast<LONG>(WindowWord(window, index, 4, &wide));
}
extern "C" LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
  return WindowWord(window, index, sizeof(LONG_PTR), nullptr);
}
extern "C" LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  return WindowWord(window, index, sizeof(LONG_PTR), &value);
}
extern "C" WORD WINAPI GetWindowWord(HWND window, int index) {
  return static_cast<WORD>(WindowWord(window, index, 2, nullptr));
}
extern "C" WORD WINAPI SetWindowWord(HWND window, int index, WORD value) {
  // Zero-extended; only two bytes are written.
  LONG_PTR wide = value;
  return static_cast<WORD>(WindowWord(window, index, 2, &wide));
}

namespace {

// Goes through the window's shared class object, so a write is seen by every window of that class
// and by GetClassInfoA. Four-byte reads are zero-extended.
LONG_PTR ClassWord(HWND handle, int index, size_t width, const LONG_PTR* new_value) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, LONG_PTR{0});
  WindowClass& window_class = *window->window_class;
  LONG_PTR old = 0;
  if (index >= 0) {
    if (static_cast<size_t>(index) + width > window_class.class_extra.size()) return FailWith(ERROR_INVALID_INDEX, LONG_PTR{0});
    std::memcpy(&old, window_class.class_extra.data() + index, width);
    if (new_value) std::memcpy(window_class.class_extra.data() + index, new_value, width);
    return old;
  }
  switch (index) {
    case GCL_HICON:
      old = reinterpret_cast<LONG_PTR>(window_class.icon);
      if (new_value) window_class.icon = reinterpret_cast<HICON>(*new_value);
      break;
    case GCL_HCURSOR:
      old = reinterpret_cast<LONG_PTR>(window_class.cursor);
      if (new_value) window_class.cursor = reinterpret_cast<HCURSOR>(*new_value);
      break;
    case GCL_HBRBACKGROUND:
      old = reinterpret_cast<LONG_PTR>(window_class.background);
      if (new_value) window_class.background = reinterpret_cast<HBRUSH>(*new_value);
      break;
    case GCL_STYLE:
      // The key in the class map is fixed at registration. Changing CS_GLOBALCLASS here alters
      // UnregisterClassA's owner test but not the key.
      old = window_class.style;
      if (new_value) window_class.style = static_cast<UINT>(*new_value);
      break;
    case GCL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(window_class.procedure);
      // Only windows created later get the new procedure, since CreateWindowExA copies the class
      // procedure into each window.
      if (new_value) window_class.procedure = reinterpret_cast<WNDPROC>(*new_value);
      break;
    default: return FailWith(ERROR_INVALID_INDEX, LONG_PTR{0});
  }
  return old;
}

}  // namespace

extern "C" DWORD WINAPI GetClassLongA(HWND window, int index) {
  return static_cast<DWORD>(ClassWord(window, index, 4, nullptr));
}
extern "C" DWORD WINAPI SetClassLongA(HWND window, int index, LONG value) {
  LONG_PTR wide = value;
  return static_cast<DWORD>(ClassWord(window, index, 4, &wide));
}
extern "C" ULONG_PTR WINAPI GetClassLongPtrA(HWND window, int index) {
  return static_cast<ULONG_PTR>(ClassWord(window, index, sizeof(LONG_PTR), nullptr));
}
extern "C" ULONG_PTR WINAPI SetClassLongPtrA(HWND window, int index, LONG_PTR value) {
  return static_cast<ULONG_PTR>(ClassWord(window, index, sizeof(LONG_PTR), &value));
}

extern "C" int WINAPI GetClassNameA(HWND handle, LPSTR buffer, int size) {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  Window* window = manager.Find(handle);
  if (!window || !buffer || size <= 0) return FailWith(ERROR_INVALID_WINDOW_HANDLE, 0);
  const std::string& name = window->window_class->name;
  // Copies at most size - 1 bytes and always terminates. "Button" into a size of 4 gives "But" and
  // returns 3.
  size_t copied = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), copied);
  buffer[copied] = '\0';
  return static_cast<int>(copied);
}

// The text goes through WM_SETTEXT and WM_GETTEXT, so a window procedure
// may answer them itself, as on Windows.
extern "C" int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int size) {
  // The buffer is cleared first, so it holds an empty string if nothing writes it. Foreign windows
  // return 0 with empty text.
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (IsForeignHandle(window)) return 0;
  // The buffer size goes in wparam. The result is whatever the procedure returns.
  return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

extern "C" int WINAPI GetWindowTextLengthA(HWND window) {
  return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

extern "C" BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  // Any nonzero answer counts as TRUE.
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

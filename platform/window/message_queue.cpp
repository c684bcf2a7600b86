// Sending, posting and retrieving messages; timers; the keyboard state.
#include <platform/error.h>
#include <platform/process.h>
#include <platform/session.h>
#include <platform/sync.h>
#include <platform/window.h>

#include "core/last_error.h"
#include "window/display_link.h"
#include "window/machine_windows.h"
#include "window/window_manager.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace trsm::platform::window {
namespace {

// SetTimer raises shorter intervals to this, so an elapse of 0 or 5 fires every 10 ms.
constexpr UINT kMinimumTimerMs = 10;
// Upper bound on one sleep in GetMessageA and WaitMessage, so a waiting thread looks again for
// paints and timers at least this often even with no wake.
constexpr auto kLongestIdleWait = std::chrono::milliseconds(100);

// Looks the calling thread's queue up through QueueOf under the window manager lock.
std::shared_ptr<ThreadQueue> MyQueue() {
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  return manager.QueueOf(GetCurrentThreadId());
}

// Runs one message sent from another thread and hands the result back.
void HandleSent(ThreadQueue& mine, const std::shared_ptr<SentMessage>& item) {
  {
    // The counter changes under the lock but the procedure runs without it, so the procedure can
    // send, post or peek on this same queue; InSendMessage reads the counter.
    std::lock_guard lock(mine.mutex);
    ++mine.handling_sent;
  }
  LRESULT result = CallProcedure(item->window, item->message, item->wparam, item->lparam);
  {
    std::lock_guard lock(mine.mutex);
    --mine.handling_sent;
  }
  {
    // done and result are written under the sender's mutex before Wake, so the sender's wait
    // predicate sees both together.
    std::lock_guard lock(item->sender->mutex);
    item->result = result;
    item->done = true;
  }
  Wake(*item->sender);
}

// Messages are taken one at a time and the lock is released before each runs, so a message sent
// while one is being handled is served in the same pass.
void HandleAllSent(ThreadQueue& mine) {
  for (;;) {
    std::shared_ptr<SentMessage> item;
    {
      std::lock_guard lock(mine.mutex);
      if (mine.sent.empty()) return;
      item = std::move(mine.sent.front());
      mine.sent.pop_front();
    }
    HandleSent(mine, item);
  }
}

// Runs what the display handed to this thread (input, areas to show again).
void RunTasks(ThreadQueue& mine) {
  // Same pattern as HandleAllSent: each task is popped under the lock and run without it.
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mine.mutex);
      if (mine.tasks.empty()) return;
      task = std::move(mine.tasks.front());
      mine.tasks.pop_front();
    }
    task();
  }
}

bool InRange(UINT message, UINT first, UINT last) {
  // First and last both 0 mean no range filter at all.
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A window filter matches the window itself and its descendants; -1 asks
// for thread messages only.
bool MatchesWindow(HWND filter, HWND window) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return window == nullptr;
  return window == filter || IsChild(filter, window);
}

// Every top-level window of this thread is asked whether the session may
// end and then told that it does; when all agreed, the process ends as it
// would when the system shuts down.
void DeliverSessionEnd() {
  // The windows are gathered under the lock and messaged after it is released, since their
  // procedures run inside SendMessageA.
  WindowManager& manager = WindowManager::Get();
  std::vector<HWND> windows;
  {
    Lock lock(manager.lock());
    const DWORD me = GetCurrentThreadId();
    for (HWND handle : manager.top_level()) {
      Window* window = manager.Find(handle);
      if (window && window->thread_id == me) windows.push_back(handle);
    }
  }
  bool agreed = true;
  // SendMessageA is evaluated before && so every window is asked even after one refuses: with
  // three windows where the second returns 0, all three get WM_QUERYENDSESSION and then
  // WM_ENDSESSION with FALSE, and the process goes on.
  for (HWND handle : windows) agreed = SendMessageA(handle, WM_QUERYENDSESSION, 0, 0) != 0 && agreed;
  for (HWND handle : windows) SendMessageA(handle, WM_ENDSESSION, agreed ? TRUE : FALSE, 0);
  if (agreed) ExitProcess(0);
}

void TrackKeys(ThreadQueue& queue, const MSG& message) {
  // Keys at 256 and above fall outside key_down; TakePosted calls this only when a message is
  // removed, so peeking leaves the key state unchanged.
  if (message.wParam >= 256) return;
  if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) queue.key_down[message.wParam] = 1;
  if (message.message == WM_KEYUP || message.message == WM_SYSKEYUP) queue.key_down[message.wParam] = 0;
}

bool TakePosted(ThreadQueue& queue, LPMSG out, HWND filter, UINT first, UINT last, UINT remove) {
  std::lock_guard lock(queue.mutex);
  // Posted messages are scanned oldest first and the first passing both filters is taken;
  // message_time is updated even when the message stays queued.
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!InRange(it->message, first, last) || !MatchesWindow(filter, it->hwnd)) continue;
    *out = *it;
    queue.message_time = static_cast<LONG>(it->time);
    if (remove & PM_REMOVE) {
      TrackKeys(queue, *it);
      queue.posted.erase(it);
    }
    return true;
  }
  // WM_QUIT is built from the quit flag only once no posted message matches, and only for a null
  // or -1 window filter; without PM_REMOVE the flag stays set.
  if (queue.quit && (!filter || filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quit_code), 0, GetTickCount(), {0, 0}};
    if (remove & PM_REMOVE) queue.quit = false;
    return true;
  }
  return false;
}

// A parent paints before its children: a window waits while an ancestor
// still needs painting, since the ancestor's background covers it.
bool TakePaint(LPMSG out, HWND filter, UINT first, UINT last) {
  // Paint messages are made from needs_paint rather than queued, and are only reached after posted
  // messages.
  if (!InRange(WM_PAINT, first, last)) return false;
  WindowManager& manager = WindowManager::Get();
  Lock lock(manager.lock());
  for (HWND handle : manager.WindowsOfThread(GetCurrentThreadId())) {
    Window* window = manager.Find(handle);
    if (!window->needs_paint || !ShownWithAncestors(manager, *window) || !MatchesWindow(filter, handle)) continue;
    bool ancestor_first = false;
    // Only ancestors that pass the filter hold a window back, so filtering on a child can paint it
    // while its parent still waits.
    for (Window* up = window->parent ? manager.Find(window->parent) : nullptr; up && !ancestor_first;
         up = up->parent ? manager.Find(up->parent) : nullptr)
      ancestor_first = up->needs_paint && MatchesWindow(filter, up->handle);
    if (ancestor_first) continue;
    *out = MSG{handle, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
    return true;
  }
  return false;
}

bool TakeTimer(ThreadQueue& queue, LPMSG out, HWND filter, UINT first, UINT last, UINT remove) {
  if (!InRange(WM_TIMER, first, last)) return false;
  std::lock_guard lock(queue.mutex);
  const DWORD now = GetTickCount();
  for (Timer& timer : queue.timers) {
    // The signed difference keeps working when the tick count wraps: due 0xFFFFFFF0 and now 0x10
    // give +0x20, so the timer counts as due.
    if (static_cast<int32_t>(now - timer.due_tick) < 0 || !MatchesWindow(filter, timer.window)) continue;
    *out = MSG{timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure), now, {0, 0}};
    if (remove & PM_REMOVE) timer.due_tick = now + timer.elapse_ms;  // late timers coalesce into one
    return true;
  }
  return false;
}

// How long a waiting thread may sleep before its next timer is due.
std::chrono::milliseconds IdleWait(ThreadQueue& queue) {
  // Starts from the 100 ms cap and lowers it to the time left on any timer; an overdue timer gives
  // 0, so the thread does not sleep at all.
  const DWORD now = GetTickCount();
  auto wait = kLongestIdleWait;
  for (const Timer& timer : queue.timers) {
    int32_t left = static_cast<int32_t>(timer.due_tick - now);
    wait = std::min(wait, std::chrono::milliseconds(std::max(left, 0)));
  }
  return wait;
}

bool HasWork(ThreadQueue& queue) {
  // Called with queue.mutex held. Paints and timers are not counted here; the IdleWait bound on
  // each sleep covers them.
  return !queue.posted.empty() || !queue.sent.empty() || !queue.tasks.empty() || queue.quit || queue.session_end;
}

}  // namespace

// The procedure pointer is copied under the lock and called after it is released, so a procedure
// can call back into the window manager; an unknown window or one without a procedure yields 0.
LRESULT CallProcedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC procedure = nullptr;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window) return 0;
    procedure = window->procedure;
  }
  return procedure ? procedure(handle, message, wparam, lparam) : 0;
}

void InstallSessionEndNotice() {
  // The static guard makes repeat calls do nothing. The handler only marks the queue of each
  // top-level window's thread and wakes it; PeekMessageA on that thread then runs
  // DeliverSessionEnd. A thread owning several top-level windows is marked once per window, which
  // sets the same flag again.
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetSessionEndHandler([] {
    WindowManager& manager = WindowManager::Get();
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
      Lock lock(manager.lock());
      for (HWND handle : manager.top_level()) {
        Window* window = manager.Find(handle);
        if (window) queues.push_back(manager.QueueOf(window->thread_id));
      }
    }
    for (auto& queue : queues) {
      {
        std::lock_guard lock(queue->mutex);
        queue->session_end = true;
      }
      Wake(*queue);
    }
  });
}

}  // namespace trsm::platform::window

using namespace trsm::platform;
using namespace trsm::platform::window;

extern "C" LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  // A handle of another process cannot be sent to; only PostMessageA passes such handles on.
  if (IsForeignHandle(handle)) return FailWith(ERROR_NOT_SUPPORTED, LRESULT{0});
  DWORD owner = 0;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    Window* window = manager.Find(handle);
    if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, LRESULT{0});
    owner = window->thread_id;
  }
  // A window of the calling thread has its procedure called directly, with no queueing.
  if (owner == GetCurrentThreadId()) return CallProcedure(handle, message, wparam, lparam);

  // Another thread's window: queue the message there and wait, serving what
  // other threads send to this one meanwhile.
  std::shared_ptr<ThreadQueue> mine = MyQueue();
  std::shared_ptr<ThreadQueue> target;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    target = manager.QueueOf(owner);
  }
  // The item holds the sender's queue so the target thread can write the result into it and wake
  // this thread.
  auto item = std::make_shared<SentMessage>(SentMessage{handle, message, wparam, lparam, 0, false, mine});
  {
    std::lock_guard lock(target->mutex);
    target->sent.push_back(item);
  }
  Wake(*target);
  for (;;) {
    std::shared_ptr<SentMessage> incoming;
    {
      std::unique_lock lock(mine->mutex);
      // While waiting, messages sent to this thread are served too, so two threads sending to each
      // other at once both finish instead of each waiting on the other.
      mine->wake.wait(lock, [&] { return item->done || !mine->sent.empty(); });
      if (item->done) return item->result;
      incoming = std::move(mine->sent.front());
      mine->sent.pop_front();
    }
    HandleSent(*mine, incoming);
  }
}

extern "C" BOOL WINAPI PostThreadMessageA(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  std::shared_ptr<ThreadQueue> queue;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    // A thread with no queue fails; the message carries a null window, which a -1 filter selects.
    queue = manager.ExistingQueue(thread_id);
  }
  if (!queue) return FailWith(ERROR_INVALID_THREAD_ID, FALSE);
  {
    std::lock_guard lock(queue->mutex);
    queue->posted.push_back(MSG{nullptr, message, wparam, lparam, GetTickCount(), {0, 0}});
  }
  Wake(*queue);
  return TRUE;
}

extern "C" BOOL WINAPI PostMessageA(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!handle) {
    // A null handle posts to the calling thread; MyQueue is called first, through QueueOf, before
    // PostThreadMessageA, which fails when ExistingQueue finds none.
    MyQueue();
    return PostThreadMessageA(GetCurrentThreadId(), message, wparam, lparam);
  }
  if (IsForeignHandle(handle) && handle != HWND_BROADCAST)
    return PostToOtherProcess(handle, message, wparam, lparam) ? TRUE
                                                                : FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  std::vector<std::pair<HWND, std::shared_ptr<ThreadQueue>>> targets;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    // HWND_BROADCAST reaches every top-level window, each on its owner thread's queue and stamped
    // with that window's handle.
    if (handle == HWND_BROADCAST) {
      for (HWND top : manager.top_level()) targets.emplace_back(top, manager.QueueOf(manager.Find(top)->thread_id));
    } else {
      Window* window = manager.Find(handle);
      if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, FALSE);
      targets.emplace_back(handle, manager.QueueOf(window->thread_id));
    }
  }
  for (auto& [target, queue] : targets) {
    {
      std::lock_guard lock(queue->mutex);
      queue->posted.push_back(MSG{target, message, wparam, lparam, GetTickCount(), {0, 0}});
    }
    Wake(*queue);
  }
  return TRUE;
}

extern "C" void WINAPI PostQuitMessage(int exit_code) {
  std::shared_ptr<ThreadQueue> queue = MyQueue();
  {
    std::lock_guard lock(queue->mutex);
    // Quit is a flag rather than a queued message, so TakePosted delivers it only after matching
    // posted messages are gone; a second call before it is taken overwrites the exit code.
    queue->quit = true;
    queue->quit_code = exit_code;
  }
  Wake(*queue);
}

extern "C" BOOL WINAPI PeekMessageA(LPMSG message, HWND filter, UINT first, UINT last, UINT remove) {
  if (!message) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  std::shared_ptr<ThreadQueue> queue = MyQueue();
  // Sent messages, display tasks and a pending session end are served first; then one message is
  // taken, posted ones before paints and paints before timers.
  HandleAllSent(*queue);
  RunTasks(*queue);
  bool session_end = false;
  {
    std::lock_guard lock(queue->mutex);
    // exchange clears the flag so each signal delivers the end of the session once.
    session_end = std::exchange(queue->session_end, false);
  }
  if (session_end) DeliverSessionEnd();
  return TakePosted(*queue, message, filter, first, last, remove) || TakePaint(message, filter, first, last) ||
         TakeTimer(*queue, message, filter, first, last, remove);
}

extern "C" BOOL WINAPI GetMessageA(LPMSG message, HWND filter, UINT first, UINT last) {
  // A null out pointer returns -1; a taken WM_QUIT returns FALSE, anything else TRUE.
  if (!message) return FailWith(ERROR_INVALID_PARAMETER, -1);
  std::shared_ptr<ThreadQueue> queue = MyQueue();
  while (!PeekMessageA(message, filter, first, last, PM_REMOVE)) {
    std::unique_lock lock(queue->mutex);
    // Checking under the queue lock catches work that arrived after PeekMessageA came up empty, so
    // a Wake in that gap is not lost; the loop then peeks again.
    if (HasWork(*queue)) continue;
    queue->wake.wait_for(lock, IdleWait(*queue));
  }
  return message->message == WM_QUIT ? FALSE : TRUE;
}

extern "C" BOOL WINAPI WaitMessage() {
  std::shared_ptr<ThreadQueue> queue = MyQueue();
  std::unique_lock lock(queue->mutex);
  // Returns TRUE whether work arrived or the idle wait ran out.
  queue->wake.wait_for(lock, IdleWait(*queue), [&] { return HasWork(*queue); });
  return TRUE;
}

extern "C" LONG WINAPI GetMessageTime() {
  std::shared_ptr<ThreadQueue> queue = MyQueue();
  std::lock_guard lock(queue->mutex);
  // The time of the last posted message taken or peeked by TakePosted; paints, timers and WM_QUIT
  // leave it unchanged.
  return queue->message_time;
}

extern "C" BOOL WINAPI InSendMessage() {
  std::shared_ptr<ThreadQueue> queue = MyQueue();
  std::lock_guard lock(queue->mutex);
  return queue->handling_sent > 0;
}

extern "C" LRESULT WINAPI DispatchMessageA(const MSG* message) {
  if (!message) return 0;
  // A timer with a procedure goes to that procedure, with the current tick as its last argument,
  // and never to the window procedure.
  if (message->message == WM_TIMER && message->lParam) {
    reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  // Thread messages have no window and are dropped here with 0.
  if (!message->hwnd) return 0;
  return CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

// Key downs of printable keys and of Enter, Tab, Backspace and Escape become
// characters; letters are capitals while Shift is down.
extern "C" BOOL WINAPI TranslateMessage(const MSG* message) {
  if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) return FALSE;
  WPARAM key = message->wParam;
  WPARAM character = 0;
  if (key >= 'A' && key <= 'Z') {
    // Example: the key 'A' gives 'a' unless GetKeyState reports Shift down; digits never change
    // with Shift.
    character = (GetKeyState(VK_SHIFT) < 0) ? key : key - 'A' + 'a';
  } else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN || key == VK_TAB || key == VK_BACK ||
             key == VK_ESCAPE) {
    character = key;
  } else {
    return FALSE;
  }
  UINT kind = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  std::shared_ptr<ThreadQueue> queue = MyQueue();
  {
    std::lock_guard lock(queue->mutex);
    // Pushed to the front so the character is the very next posted message, ahead of anything
    // already queued.
    queue->posted.push_front(MSG{message->hwnd, kind, character, message->lParam, message->time, message->pt});
  }
  return TRUE;
}

extern "C" SHORT WINAPI GetKeyState(int virtual_key) {
  if (virtual_key < 0 || virtual_key > 255) return 0;
  std::shared_ptr<ThreadQueue> queue = MyQueue();
  std::lock_guard lock(queue->mutex);
  // Only the down bit 0x8000 is reported, which makes the SHORT negative; no toggle bit is kept.
  return queue->key_down[virtual_key] ? static_cast<SHORT>(0x8000) : 0;
}

extern "C" UINT_PTR WINAPI SetTimer(HWND handle, UINT_PTR id, UINT elapse_ms, TIMERPROC procedure) {
  std::shared_ptr<ThreadQueue> queue;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    // A window timer goes to the queue of the window's thread, which need not be the caller's.
    if (handle) {
      Window* window = manager.Find(handle);
      if (!window) return FailWith(ERROR_INVALID_WINDOW_HANDLE, UINT_PTR{0});
      queue = manager.QueueOf(window->thread_id);
    } else {
      queue = manager.QueueOf(GetCurrentThreadId());
    }
  }
  elapse_ms = std::max(elapse_ms, kMinimumTimerMs);
  std::lock_guard lock(queue->mutex);
  if (!handle) {
    // Thread timers ignore the id passed in: each call takes a new id from the queue's counter, so
    // it never replaces an existing thread timer.
    id = ++queue->last_thread_timer;  // thread timers get an id of their own
  }
  Timer timer{handle, id, elapse_ms, procedure, GetTickCount() + elapse_ms};
  // A window timer with the same window and id is reset in place with the new interval, procedure
  // and due time.
  auto same = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](const Timer& t) { return t.window == handle && t.id == id; });
  if (same != queue->timers.end()) {
    *same = timer;
  } else {
    queue->timers.push_back(timer);
  }
  // Wakes waiters so a sleep sized by IdleWait before this timer existed is recomputed.
  queue->wake.notify_all();
  // An id of 0 is reported as 1 while the timer stays stored under 0.
  return id ? id : 1;
}

extern "C" BOOL WINAPI KillTimer(HWND handle, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> queue;
  {
    WindowManager& manager = WindowManager::Get();
    Lock lock(manager.lock());
    // An unknown or null window falls back to the caller's queue.
    Window* window = handle ? manager.Find(handle) : nullptr;
    queue = manager.QueueOf(window ? window->thread_id : GetCurrentThreadId());
  }
  std::lock_guard lock(queue->mutex);
  // Both window and id must match; for a thread timer the id is the one SetTimer returned.
  auto removed = std::erase_if(queue->timers, [&](const Timer& t) { return t.window == handle && t.id == id; });
  return removed ? TRUE : FailWith(ERROR_INVALID_PARAMETER, FALSE);
}

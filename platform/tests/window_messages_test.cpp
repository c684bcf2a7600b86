// Window messages: the order of creation and destruction, the order in which
// queued messages come out, sending across threads, and timers.
#include <platform/win32.h>
#include <platform/window.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using trsm::testing::ScopedMachine;

// Records "name:MESSAGE" for the messages a test cares about.
struct Journal {
  // The mutex guards entries and the name lookup inside Add and Take.
  std::mutex mutex;
  std::vector<std::string> entries;
  // Each window maps to the name Make gave it; operator[] returns an empty name for an unnamed
  // handle, which is why entries recorded during creation begin with ':'.
  std::map<HWND, std::string> names;
  void Add(HWND window, const char* what) {
    std::lock_guard lock(mutex);
    entries.push_back(names[window] + ":" + what);
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    // Returns everything recorded so far and leaves the journal empty, so each call sees only what
    // happened since the previous one.
    return std::exchange(entries, {});
  }
};

// The journal is global because RecordingProcedure is a plain function with no way to reach the
// fixture.
Journal g_journal;

// Returns null for every other message, so RecordingProcedure records only these.
const char* MessageName(UINT message) {
  switch (message) {
    case WM_NCCREATE: return "NCCREATE";
    case WM_CREATE: return "CREATE";
    case WM_SIZE: return "SIZE";
    case WM_MOVE: return "MOVE";
    case WM_SHOWWINDOW: return "SHOWWINDOW";
    case WM_DESTROY: return "DESTROY";
    case WM_NCDESTROY: return "NCDESTROY";
    case WM_PAINT: return "PAINT";
    case WM_TIMER: return "TIMER";
    case WM_USER + 1: return "USER1";
    case WM_USER + 2: return "USER2";
    default: return nullptr;
  }
}

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (const char* name = MessageName(message)) g_journal.Add(window, name);
  // Every message still reaches DefWindowProcA, so recording leaves default handling unchanged.
  return DefWindowProcA(window, message, wparam, lparam);
}

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = RecordingProcedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "Recording Window";
    // Each window gets 30 extra bytes; ClassesWordsAndTexts reads and writes them at offsets 8 and
    // 26.
    window_class.cbWndExtra = 30;
    RegisterClassA(&window_class);
    // Discards anything recorded before the test body starts.
    g_journal.Take();
  }
  ~WindowTest() override {
    for (HWND window : windows_)
      if (IsWindow(window)) DestroyWindow(window);
    // Unregistering comes after the windows are destroyed, because a class that still has windows
    // cannot be unregistered.
    UnregisterClassA("Recording Window", GetModuleHandleA(nullptr));
  }
  HWND Make(const char* name, DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr, int id = 0) {
    // Every window is 300 by 200 at (10, 20); the id goes through the HMENU argument, which a
    // child window uses as its control id.
    HWND window = CreateWindowExA(0, "Recording Window", name, style, 10, 20, 300, 200, parent,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleA(nullptr), nullptr);
    // The name is stored only after CreateWindowExA returns, so messages sent during creation are
    // journalled under an empty name.
    g_journal.names[window] = name;
    windows_.push_back(window);
    return window;
  }
  // Dispatches every message waiting now.
  void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }

  // Members are constructed before the constructor body and destroyed after the destructor body,
  // so registering, destroying windows and unregistering all happen while the machine exists.
  ScopedMachine machine_;
  std::vector<HWND> windows_;
};

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
  HWND parent = Make("P");
  g_journal.names[parent] = "P";
  HWND first = Make("C1", WS_CHILD | WS_VISIBLE, parent, 1);
  HWND second = Make("C2", WS_CHILD, parent, 2);
  ASSERT_TRUE(parent && first && second);
  std::vector<std::string> created = g_journal.Take();
  // Each window gets NCCREATE, CREATE, SIZE and MOVE in that order; only the visible child C1 adds
  // SHOWWINDOW.
  EXPECT_EQ(created, (std::vector<std::string>{":NCCREATE", ":CREATE", ":SIZE", ":MOVE", ":NCCREATE", ":CREATE",
                                               ":SIZE", ":MOVE", ":SHOWWINDOW", ":NCCREATE", ":CREATE", ":SIZE",
                                               ":MOVE"}))
      << "names are assigned after creation, so creation entries are anonymous";

  EXPECT_EQ(GetDlgItem(parent, 2), second);
  EXPECT_EQ(GetDlgCtrlID(first), 1);
  EXPECT_EQ(GetParent(first), parent);
  ASSERT_TRUE(DestroyWindow(parent));
  // The parent gets DESTROY first, then each child gets DESTROY and NCDESTROY in creation order,
  // and the parent's NCDESTROY comes last.
  EXPECT_EQ(g_journal.Take(), (std::vector<std::string>{"P:DESTROY", "C1:DESTROY", "C1:NCDESTROY", "C2:DESTROY",
                                                        "C2:NCDESTROY", "P:NCDESTROY"}));
  EXPECT_FALSE(IsWindow(first));
  // Destroying a window that is already gone fails.
  EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(WindowTest, QueuedMessagesComeOutPostedFirstThenQuitPaintAndTimers) {
  HWND window = Make("W", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Pump removes the pending creation and paint messages and Take drops their entries, so the test
  // starts from an empty queue.
  Pump();
  g_journal.Take();
  SetTimer(window, 7, 10, nullptr);
  InvalidateRect(window, nullptr, TRUE);
  // The 30 ms sleep lets the 10 ms timer come due before the posts, yet the timer must still come
  // out after them.
  Sleep(30);
  PostMessageA(window, WM_USER + 1, 0, 0);
  PostMessageA(window, WM_USER + 2, 0, 0);
  PostQuitMessage(3);

  std::vector<UINT> order;
  MSG message;
  // At most five messages are pulled, so the repeating timer cannot keep the loop going;
  // PeekMessageA does not stop at WM_QUIT.
  for (int i = 0; i < 5 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    order.push_back(message.message);
    if (message.message == WM_QUIT) {
      // WM_QUIT carries the code given to PostQuitMessage in wParam.
      EXPECT_EQ(message.wParam, 3u);
    }
    DispatchMessageA(&message);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_QUIT, WM_PAINT, WM_TIMER}));
  KillTimer(window, 7);
}

TEST_F(WindowTest, PeekWithoutRemovingAndFilters) {
  HWND window = Make("W");
  PostMessageA(window, WM_USER + 1, 11, 0);
  PostMessageA(nullptr, WM_USER + 2, 22, 0);  // a thread message
  MSG message;
  // The range filter picks out the thread message although it was posted second; PM_NOREMOVE
  // leaves it in the queue.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
  EXPECT_EQ(message.wParam, 22u);
  // A message posted to a null window is a thread message and comes out with a null hwnd.
  EXPECT_EQ(message.hwnd, nullptr);
  ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.wParam, 11u);
  // The thread message left in the queue by PM_NOREMOVE is still there after the window's message
  // has been removed.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.wParam, 22u);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// The other thread's window answers by sending back to ours while our send
// is still waiting: both complete, nested, without a deadlock.
TEST_F(WindowTest, NestedSendsBetweenTwoThreads) {
  // Static so that the captureless lambdas, which must convert to plain function pointers, can use
  // them.
  static std::atomic<HWND> main_window{nullptr};
  static std::atomic<int> main_received{0};
  main_window = Make("M");
  // Unary plus turns the captureless lambda into a function pointer before the cast; only this one
  // window's procedure is replaced.
  SetWindowLongPtrA(main_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 5) {
      ++main_received;
      return 100 + static_cast<LRESULT>(wp);
    }
    return DefWindowProcA(w, m, wp, lp);
  }));

  std::atomic<HWND> worker_window{nullptr};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      // Worked through: the main thread sends 21, the worker sends 42 back, main returns 100 + 42
      // = 142, and the worker adds 1 for 143.
      if (m == WM_USER + 4) return SendMessageA(main_window, WM_USER + 5, wp * 2, 0) + 1;
      return DefWindowProcA(w, m, wp, lp);
    };
    window_class.lpszClassName = "Worker Window";
    RegisterClassA(&window_class);
    HWND window = CreateWindowExA(0, "Worker Window", "worker", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    worker_window = window;
    MSG message;
    // stop is checked only after each wake from WaitMessage, so the main thread must post a
    // message after setting it.
    while (!stop) {
      if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&message);
      } else {
        WaitMessage();
      }
    }
    DestroyWindow(window);
  });
  ASSERT_TRUE(trsm::testing::WaitUntil([&] { return worker_window.load() != nullptr; }));
  EXPECT_EQ(SendMessageA(worker_window, WM_USER + 4, 21, 0), 100 + 42 + 1);
  EXPECT_EQ(main_received, 1);
  EXPECT_NE(GetWindowThreadProcessId(worker_window, nullptr), GetCurrentThreadId());
  stop = true;
  // Wakes the worker from WaitMessage so it sees stop, destroys its window and returns before
  // join.
  PostMessageA(worker_window, WM_NULL, 0, 0);
  worker.join();
}

TEST_F(WindowTest, TimersRepeatPerWindowAndIdAndStopWhenKilled) {
  HWND first = Make("A");
  HWND second = Make("B");
  SetTimer(first, 2, 20, nullptr);
  SetTimer(second, 2, 20, nullptr);  // same id, another window: another timer
  static std::atomic<int> callbacks{0};
  // With no window, SetTimer chooses a new nonzero id; that timer's WM_TIMER has a null hwnd, so
  // the loop below does not count it, and it is counted by the callback when dispatched.
  UINT_PTR thread_timer = SetTimer(nullptr, 0, 15, [](HWND, UINT, UINT_PTR, DWORD) { ++callbacks; });
  EXPECT_NE(thread_timer, 0u);

  std::map<HWND, int> ticks;
  DWORD start = GetTickCount();
  MSG message;
  // At a 20 ms period, 150 ms should give each window at least 3 ticks; the unsigned DWORD
  // subtraction still gives elapsed time if the tick count wraps.
  while (GetTickCount() - start < 150) {
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      Sleep(2);
      continue;
    }
    if (message.message == WM_TIMER && message.hwnd) {
      EXPECT_EQ(message.wParam, 2u);
      ++ticks[message.hwnd];
    }
    DispatchMessageA(&message);
  }
  EXPECT_GE(ticks[first], 3);
  EXPECT_GE(ticks[second], 3);
  EXPECT_GE(callbacks.load(), 3);

  EXPECT_TRUE(KillTimer(first, 2));
  // Killing the same timer a second time fails.
  EXPECT_FALSE(KillTimer(first, 2));
  // Drains any WM_TIMER already queued for the first window, so its count after the kill can be
  // required to be zero.
  Pump();
  ticks.clear();
  start = GetTickCount();
  while (GetTickCount() - start < 60) {
    // Messages are removed here but never dispatched, so only WM_TIMER messages with a window are
    // counted.
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) && message.message == WM_TIMER) ++ticks[message.hwnd];
    Sleep(2);
  }
  EXPECT_EQ(ticks[first], 0);
  EXPECT_GE(ticks[second], 1);
  KillTimer(second, 2);
  KillTimer(nullptr, thread_timer);
}

TEST_F(WindowTest, ClassesWordsAndTexts) {
  WNDCLASSA duplicate{};
  duplicate.lpfnWndProc = RecordingProcedure;
  duplicate.hInstance = GetModuleHandleA(nullptr);
  duplicate.lpszClassName = "recording window";
  // Class names are compared without regard to case, so the lowercase name collides with the
  // fixture's class.
  EXPECT_EQ(RegisterClassA(&duplicate), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  HWND window = Make("W");
  char text[64];
  // The return value is the text length without the terminating null.
  EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 1);
  EXPECT_STREQ(text, "W");
  EXPECT_TRUE(SetWindowTextA(window, "Ulvar TR Status Monitor WW 540"));
  // A 6-byte buffer holds five characters and the terminator, so the text is cut to its first five
  // characters.
  EXPECT_EQ(GetWindowTextA(window, text, 6), 5);
  EXPECT_STREQ(text, "Ulvar");
  EXPECT_EQ(GetClassNameA(window, text, sizeof text), 16);
  EXPECT_STREQ(text, "Recording Window");

  // 26 + 4 = 30, so offset 26 is the last at which a 4-byte value fits; the previous value was 0.
  EXPECT_EQ(SetWindowLongA(window, 26, 0x1234), 0);  // last 4 of the 30 extra bytes
  EXPECT_EQ(GetWindowLongA(window, 26), 0x1234);
  // Offset 27 would reach past the 30 extra bytes, so the call fails with ERROR_INVALID_INDEX.
  EXPECT_EQ(GetWindowLongA(window, 27), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // A pointer-sized value at offset 8 also fits within the 30 extra bytes.
  SetWindowLongPtrA(window, 8, reinterpret_cast<LONG_PTR>(this));
  EXPECT_EQ(GetWindowLongPtrA(window, 8), reinterpret_cast<LONG_PTR>(this));
  // WS_OVERLAPPEDWINDOW includes WS_CAPTION.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & WS_CAPTION, WS_CAPTION);
  EXPECT_FALSE(UnregisterClassA("Recording Window", GetModuleHandleA(nullptr))) << "a window still uses it";
  // FindWindowA matches both the class name and the title without regard to case.
  EXPECT_EQ(FindWindowA("RECORDING WINDOW", "ulvar tr status monitor ww 540"), window);
}

}  // namespace

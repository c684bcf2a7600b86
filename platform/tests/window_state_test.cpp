// Window state: showing and minimising, enabling and focus, z-order with
// topmost windows, geometry, menus, the tab control and message boxes.
#include <platform/automation.h>
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using trsm::testing::ScopedMachine;
namespace automation = trsm::platform::automation;

// Pairs of a message and its wParam, or for WM_NOTIFY its notification code.
std::vector<std::pair<UINT, WPARAM>> g_seen;
// Atomic because the user thread in the message-box test polls it while the main thread's
// procedure sets it.
std::atomic<bool> g_command_77{false};  // seen from another thread

LRESULT CALLBACK TrackingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && wparam == 77) g_command_77 = true;
  if (message == WM_SHOWWINDOW || message == WM_SIZE || message == WM_SETFOCUS || message == WM_KILLFOCUS ||
      message == WM_ENABLE || message == WM_COMMAND || message == WM_NOTIFY || message == WM_INITMENUPOPUP)
    g_seen.emplace_back(message, message == WM_NOTIFY ? reinterpret_cast<NMHDR*>(lparam)->code : wparam);
  return DefWindowProcA(window, message, wparam, lparam);
}

class StateTest : public ::testing::Test {
 protected:
  StateTest() {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = TrackingProcedure;
    window_class.lpszClassName = "Tracking Window";
    RegisterClassA(&window_class);
    // Clearing after registration leaves only entries from the test body.
    g_seen.clear();
  }
  ~StateTest() override {
    for (HWND window : made_)
      if (IsWindow(window)) DestroyWindow(window);
    // hInstance is null at registration too, so the same null is passed here.
    UnregisterClassA("Tracking Window", nullptr);
  }
  // Every window is 200 by 100 at the origin with an empty title; class_name can also name a
  // built-in class such as Button or the tab control.
  HWND Make(DWORD style, HWND parent = nullptr, int id = 0, const char* class_name = "Tracking Window") {
    HWND window = CreateWindowExA(0, class_name, "", style, 0, 0, 200, 100, parent,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    made_.push_back(window);
    return window;
  }
  ScopedMachine machine_;
  std::vector<HWND> made_;
};

TEST_F(StateTest, ShowMinimiseAndRestore) {
  HWND window = Make(WS_OVERLAPPEDWINDOW);
  g_seen.clear();
  struct Step {
    int command;
    // was_visible is what ShowWindow must return: whether the window was visible before the call.
    bool was_visible;
    bool visible;
    bool iconic;
  } steps[] = {
      {SW_SHOWNA, false, true, false},     {SW_MINIMIZE, true, true, true}, {SW_SHOWNORMAL, true, true, false},
      {SW_SHOWMINIMIZED, true, true, true}, {SW_HIDE, true, false, true},   {SW_RESTORE, false, true, false},
  };
  for (const auto& step : steps) {
    // Worked through: SW_SHOWNA on the hidden window returns false, and SW_HIDE on the minimised
    // window hides it but leaves it iconic.
    EXPECT_EQ(ShowWindow(window, step.command) != FALSE, step.was_visible) << step.command;
    EXPECT_EQ(IsWindowVisible(window) != FALSE, step.visible) << step.command;
    EXPECT_EQ(IsIconic(window) != FALSE, step.iconic) << step.command;
  }
  // SW_MINIMIZE on a visible window sends only WM_SIZE; SW_HIDE sends WM_SHOWWINDOW FALSE with no
  // WM_SIZE; SW_RESTORE sends both.
  std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_SHOWWINDOW, TRUE}, {WM_SIZE, SIZE_MINIMIZED}, {WM_SIZE, SIZE_RESTORED}, {WM_SIZE, SIZE_MINIMIZED},
      {WM_SHOWWINDOW, FALSE}, {WM_SHOWWINDOW, TRUE}, {WM_SIZE, SIZE_RESTORED}};
  std::vector<std::pair<UINT, WPARAM>> shown;
  // Focus and other tracked messages are filtered out so that only showing and sizing are
  // compared.
  for (auto& entry : g_seen)
    if (entry.first == WM_SHOWWINDOW || entry.first == WM_SIZE) shown.push_back(entry);
  EXPECT_EQ(shown, expected);
  HWND child = Make(WS_CHILD | WS_VISIBLE, window, 5);
  ShowWindow(window, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(child)) << "a child is visible only with its parent";
}

TEST_F(StateTest, ADisabledWindowLosesTheFocus) {
  HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND button = Make(WS_CHILD | WS_VISIBLE | WS_TABSTOP, frame, 1199, "Button");
  // Focusing the child also activates its top-level frame.
  SetFocus(button);
  EXPECT_EQ(GetFocus(), button);
  EXPECT_EQ(GetActiveWindow(), frame);
  EXPECT_FALSE(EnableWindow(button, FALSE));  // it was enabled
  // Disabling the focused window clears the focus instead of moving it to the frame.
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(button));
  EXPECT_FALSE(automation::Click(button)) << "a disabled button cannot be clicked";
  EXPECT_TRUE(EnableWindow(button, TRUE));  // it was disabled
}

TEST_F(StateTest, TopmostWindowsStayInFrontAndInsertAfterPlacesRightBehind) {
  HWND a = Make(WS_OVERLAPPED | WS_VISIBLE);
  HWND b = Make(WS_OVERLAPPED | WS_VISIBLE);
  HWND c = Make(WS_OVERLAPPED | WS_VISIBLE);
  auto order = [] {
    std::vector<HWND> handles;
    for (auto& info : automation::TopLevelWindows()) handles.push_back(info.window);
    return handles;
  };
  // Lists top-level windows from front to back; each new window goes in front, so the last made
  // comes first.
  EXPECT_EQ(order(), (std::vector<HWND>{c, b, a}));
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<HWND>{a, c, b}));
  EXPECT_TRUE(automation::Describe(a).topmost);
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // HWND_TOP moves c to the front of the non-topmost windows only, behind the topmost a.
  EXPECT_EQ(order(), (std::vector<HWND>{a, c, b})) << "HWND_TOP stays behind topmost windows";
  SetWindowPos(b, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // b is already directly behind c, so inserting it after c changes nothing.
  EXPECT_EQ(order(), (std::vector<HWND>{a, c, b}));
  SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // c is placed directly behind b.
  EXPECT_EQ(order(), (std::vector<HWND>{a, b, c}));
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(automation::Describe(a).topmost);
  EXPECT_EQ(order().front(), a) << "leaving the topmost band puts it at the front of the others";
}

TEST_F(StateTest, GeometryFollowsFrameCaptionAndMenu) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  HWND frame = Make(WS_OVERLAPPEDWINDOW);
  MoveWindow(frame, 100, 50, 300, 200, TRUE);
  RECT rect;
  GetWindowRect(frame, &rect);
  EXPECT_EQ(rect.left, 100);
  // bottom = top 50 + height 200 = 250.
  EXPECT_EQ(rect.bottom, 250);
  GetClientRect(frame, &rect);
  // Client width is the window width minus the frame on both sides.
  EXPECT_EQ(rect.right, 300 - 2 * GetSystemMetrics(SM_CXFRAME));
  EXPECT_EQ(rect.bottom, 200 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION));
  SetMenu(frame, CreateMenu());
  GetClientRect(frame, &rect);
  EXPECT_EQ(rect.bottom,
            200 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYMENU));

  HWND child = Make(WS_CHILD | WS_VISIBLE, frame, 1175);
  MoveWindow(child, 10, 20, 50, 10, FALSE);
  POINT point{0, 0};
  ClientToScreen(child, &point);
  // The child's client origin lies at the frame's left 100, plus the frame border, plus the
  // child's x of 10.
  EXPECT_EQ(point.x, 100 + GetSystemMetrics(SM_CXFRAME) + 10);
  MapWindowPoints(child, frame, &point, 1);
  // The point is now in screen coordinates but is treated as child coordinates, so mapping into
  // the frame adds the child's offset of 10 again.
  EXPECT_EQ(point.x, 100 + GetSystemMetrics(SM_CXFRAME) + 10 + 10);
  RECT adjusted{0, 0, 100, 100};
  AdjustWindowRectEx(&adjusted, WS_CAPTION | WS_SYSMENU, FALSE, 0);
  // Caption and system menu without a thick frame: the top moves up by the caption plus the dialog
  // frame.
  EXPECT_EQ(adjusted.top, -GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYDLGFRAME));
}

TEST_F(StateTest, MenusKeepChecksAndGreyingAndChoosingSendsTheCommand) {
  HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HMENU bar = CreateMenu();
  HMENU settings = CreatePopupMenu();
  AppendMenuA(settings, MF_STRING, 1210, "Always on &top");
  AppendMenuA(settings, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(settings, MF_STRING | MF_GRAYED, 1219, "&Guide");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(settings), "&Settings");
  AppendMenuA(bar, MF_STRING, 1214, "&Help");
  SetMenu(frame, bar);

  HMENU printers = CreatePopupMenu();
  AppendMenuA(printers, MF_STRING, 0x7000, "LPT1: Ulvar PX-03 Printer");
  // Position 1 puts the pop-up between Settings and Help, so the bar has three items.
  ASSERT_TRUE(InsertMenuA(bar, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(printers), "&Printer"));
  EXPECT_EQ(GetMenuItemCount(bar), 3);
  EXPECT_EQ(GetSubMenu(bar, 1), printers);
  // An item that opens a pop-up has no command id, so GetMenuItemID returns 0xFFFFFFFF.
  EXPECT_EQ(GetMenuItemID(bar, 1), 0xFFFFFFFFu);
  // For a pop-up, the high byte holds its item count, here 1, beside MF_POPUP.
  EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION), MF_POPUP | (1u << 8));

  // The search by command descends into pop-ups, and the return value is the previous check state.
  EXPECT_EQ(CheckMenuItem(bar, 1210, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);  // found inside the pop-up
  EXPECT_EQ(CheckMenuItem(bar, 1210, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  // An id that is not found gives 0xFFFFFFFF.
  EXPECT_EQ(CheckMenuItem(bar, 4242, MF_BYCOMMAND | MF_CHECKED), 0xFFFFFFFFu);
  EXPECT_EQ(GetMenuState(bar, 1219, MF_BYCOMMAND), MF_GRAYED);

  g_seen.clear();
  // A greyed item cannot be chosen; the next check, that the first entry is the printers pop-up's,
  // shows the refused choice recorded nothing.
  EXPECT_FALSE(automation::ChooseMenuCommand(frame, 1219)) << "greyed";
  EXPECT_TRUE(automation::ChooseMenuCommand(frame, 0x7000));
  ASSERT_FALSE(g_seen.empty());
  // Choosing first initialises the pop-up that holds the item, with that pop-up's handle, and ends
  // with WM_COMMAND carrying the item's id.
  EXPECT_EQ(g_seen.front(), std::make_pair(static_cast<UINT>(WM_INITMENUPOPUP), reinterpret_cast<WPARAM>(printers)));
  EXPECT_EQ(g_seen.back(), std::make_pair(static_cast<UINT>(WM_COMMAND), static_cast<WPARAM>(0x7000)));
  EnableMenuItem(bar, 1219, MF_BYCOMMAND | MF_ENABLED);
  EXPECT_TRUE(automation::ChooseMenuCommand(frame, 1219));

  EXPECT_TRUE(DeleteMenu(bar, 0x7000, MF_BYCOMMAND));
  // Deleting by command finds the item inside the pop-up and leaves the pop-up empty.
  EXPECT_EQ(GetMenuItemCount(printers), 0);
  EXPECT_TRUE(RemoveMenu(bar, 1, MF_BYPOSITION));
  // RemoveMenu detaches the pop-up without destroying it, so it must be destroyed separately.
  EXPECT_TRUE(IsMenu(printers)) << "RemoveMenu keeps the pop-up";
  DestroyMenu(printers);
  HMENU system = GetSystemMenu(frame, FALSE);
  EXPECT_EQ(GetMenuItemCount(system), 7);
  // GetSystemMenu with FALSE returns the same menu each time, so the deletion shows in the next
  // call.
  EXPECT_TRUE(DeleteMenu(system, 1, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(frame, FALSE)), 6);
}

TEST_F(StateTest, TabControlSelectionNotifiesItsParent) {
  HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND tabs = Make(WS_CHILD | WS_VISIBLE | WS_TABSTOP, frame, 1170, WC_TABCONTROLA);
  for (const char* text : {"Status", "Guidance"}) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(text);
    // Inserting at an index equal to the current count appends the tab.
    SendMessageA(tabs, TCM_INSERTITEMA, SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_EQ(automation::TabTexts(tabs), (std::vector<std::string>{"Status", "Guidance"}));
  // The first tab is selected from the start.
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
  g_seen.clear();
  ASSERT_TRUE(automation::SelectTab(tabs, 1));
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
  std::vector<std::pair<UINT, WPARAM>> expected = {{WM_NOTIFY, static_cast<UINT>(TCN_SELCHANGING)},
                                                   {WM_NOTIFY, static_cast<UINT>(-551)}};
  EXPECT_EQ(g_seen, expected);
  // The return value is the previous selection, 1.
  EXPECT_EQ(SendMessageA(tabs, TCM_SETCURSEL, 0, 0), 1);  // no notification for the program's own change
  EXPECT_EQ(g_seen.size(), 2u);
  RECT page{0, 0, 200, 100};
  // With FALSE, the window rectangle is shrunk to the display area, which lies below the tabs and
  // inside the border.
  SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  EXPECT_LT(page.right - page.left, 200);
  EXPECT_GT(page.top, 0);
}

// While a held box waits for its answer, the thread keeps dispatching
// messages to its other windows: the box runs a loop of its own.
TEST_F(StateTest, HeldMessageBoxesRunTheirOwnLoopUntilAnswered) {
  HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  automation::ClearMessageBoxes();
  // Held boxes wait for AnswerMessageBox instead of returning at once; unheld ones return their
  // default button immediately.
  automation::HoldMessageBoxes(true);
  std::thread user([&] {
    // Waits until the newest box has a window; a failing ASSERT here only leaves the lambda, not
    // the test.
    ASSERT_TRUE(automation::WaitFor([] {
      auto boxes = automation::MessageBoxes();
      return !boxes.empty() && boxes.back().box != nullptr;
    }));
    // Posted while the main thread is inside MessageBoxA, so the flag becomes true only if the
    // box's own loop dispatches it.
    PostMessageA(frame, WM_COMMAND, 77, 0);
    ASSERT_TRUE(automation::WaitFor([] { return g_command_77.load(); }));
    auto box = automation::MessageBoxes().back();
    EXPECT_EQ(box.caption, "Ulvar KV Status Monitor Version 5.40ME01");
    EXPECT_FALSE(IsWindowEnabled(frame)) << "the owner is disabled while the box is up";
    // The answer ends MessageBoxA with IDOK, and the owner is enabled again.
    automation::AnswerMessageBox(box.box, IDOK);
  });
  int answer = MessageBoxA(frame, "A file required by the KV Status Monitor is missing.",
                           "Ulvar KV Status Monitor Version 5.40ME01", MB_OK | MB_ICONWARNING);
  user.join();
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(IsWindowEnabled(frame));
  automation::HoldMessageBoxes(false);
  // MB_DEFBUTTON2 makes No the default, and an unheld box returns it immediately.
  EXPECT_EQ(MessageBoxA(nullptr, "?", "Question", MB_YESNO | MB_DEFBUTTON2), IDNO) << "not held: default button";
  EXPECT_EQ(automation::MessageBoxes().back().text, "?");
}

}  // namespace

// How the standard controls look and take the mouse: a window holding one
// of each kind matched against its reference snapshot, the push button's
// states read back pixel by pixel, and tabs chosen with a click.
#include <platform/automation.h>
#include <platform/gdi.h>
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/control_painting.h"
#include "window/window_manager.h"
#include "snapshot_match.h"

namespace {

namespace automation = trsm::platform::automation;
namespace controls = trsm::platform::controls;
using trsm::testing::ScopedMachine;

// Tests the shared painting routines and the controls built on them. A host holding one control of
// each kind is compared with a reference snapshot, and push buttons painted straight onto a memory
// bitmap are probed pixel by pixel. Tabs, a check box and a pop-up menu are driven with sent or
// posted input. SetUp registers the host class and a shared font, and TearDown frees them. Host
// must run before Add, whose controls are children of window_. Notifications reach the tests
// through this global list, because a window procedure has no test object to write to.
std::vector<std::pair<UINT, int>> g_notices;  // WM_COMMAND codes and WM_NOTIFY codes the window heard

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Only notification codes are kept, tagged with their carrying message; the message still goes
  // to default handling.
  if (message == WM_COMMAND) g_notices.emplace_back(WM_COMMAND, HIWORD(wparam));
  if (message == WM_NOTIFY) g_notices.emplace_back(WM_NOTIFY, reinterpret_cast<NMHDR*>(lparam)->code);
  return DefWindowProcA(window, message, wparam, lparam);
}

class ControlPaintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notices.clear();
    WNDCLASSA host{};
    host.lpfnWndProc = HostProc;
    host.hInstance = GetModuleHandleA(nullptr);
    // A system colour index plus one as the class brush paints the background in that colour.
    host.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    host.lpszClassName = "Control Painting Host";
    RegisterClassA(&host);
    // One font for every control, deleted in TearDown only after the window and its children are
    // gone.
    font_ = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Sans");
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    DeleteObject(font_);
    UnregisterClassA("Control Painting Host", GetModuleHandleA(nullptr));
  }

  HWND Host(int width, int height, DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX) {
    // Kept in window_ so TearDown destroys it even when an assertion ends the test early.
    window_ = CreateWindowExA(0, "Control Painting Host", "Every control", style, 10, 10, width, height, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
    return window_;
  }

  HWND Add(const char* class_name, const char* text, DWORD style, int x, int y, int width, int height, int id) {
    HWND control = CreateWindowExA(0, class_name, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, window_,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleA(nullptr),
                                   nullptr);
    // No redraw here; the controls paint when the host is shown.
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
  }

  void Pump() {
    // Drains the queue without waiting, so the paints from showing the window and moving focus run
    // before the snapshot.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }

  std::string SnapshotPath(const std::string& name) {
    // One folder per process id keeps test processes running at once from writing the same file.
    const auto folder = std::filesystem::temp_directory_path() / ("trsm-control-snapshots-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    return (folder / name).string();
  }

  ScopedMachine machine_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
};

TEST_F(ControlPaintingTest, EveryKindOfControlMatchesItsSnapshot) {
  ASSERT_TRUE(Host(360, 300));
  // A checked pop-up item and a greyed bar item put both menu states into the snapshot.
  HMENU bar = CreateMenu();
  HMENU options = CreatePopupMenu();
  AppendMenuA(options, MF_STRING | MF_CHECKED, 11, "&Checked");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(options), "&Options");
  AppendMenuA(bar, MF_STRING | MF_GRAYED, 12, "&Greyed");
  SetMenu(window_, bar);

  Add("Static", "Static text that is long enough to wrap onto a second line.", SS_LEFT, 8, 8, 200, 30, 100);
  Add("Static", "&Centred", SS_CENTER, 8, 40, 100, 14, 101);
  // With SS_NOPREFIX the ampersands show as typed.
  Add("Static", "A && B, & kept", SS_RIGHT | SS_NOPREFIX, 108, 40, 100, 14, 102);
  HWND icon = Add("Static", "", SS_ICON, 220, 8, 32, 32, 103);
  SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_WARNING)), 0);
  Add("Static", "Disabled text", SS_LEFT | WS_DISABLED, 260, 8, 90, 14, 104);
  Add("Button", "Group", BS_GROUPBOX, 8, 58, 170, 96, 110);
  HWND checked = Add("Button", "Checked box", BS_AUTOCHECKBOX | WS_TABSTOP, 16, 74, 150, 16, 111);
  SendMessageA(checked, BM_SETCHECK, BST_CHECKED, 0);
  Add("Button", "Disabled box", BS_AUTOCHECKBOX | WS_DISABLED, 16, 92, 150, 16, 112);
  HWND radio = Add("Button", "Chosen radio", BS_AUTORADIOBUTTON | WS_GROUP, 16, 110, 150, 16, 113);
  SendMessageA(radio, BM_SETCHECK, BST_CHECKED, 0);
  Add("Button", "Other radio", BS_AUTORADIOBUTTON, 16, 128, 150, 16, 114);
  Add("Button", "Normal", BS_PUSHBUTTON | WS_TABSTOP, 190, 62, 75, 23, 120);
  Add("Button", "Default", BS_DEFPUSHBUTTON | WS_TABSTOP, 272, 62, 75, 23, 121);
  Add("Button", "Disabled", BS_PUSHBUTTON | WS_DISABLED, 190, 92, 75, 23, 122);
  HWND pressed = Add("Button", "Pressed", BS_PUSHBUTTON, 272, 92, 75, 23, 123);
  // BM_SETSTATE holds the pressed look without any click.
  SendMessageA(pressed, BM_SETSTATE, TRUE, 0);
  HWND focused = Add("Button", "&Focused", BS_PUSHBUTTON | WS_TABSTOP, 190, 122, 75, 23, 124);
  HWND tabs = Add(WC_TABCONTROLA, "", WS_TABSTOP, 8, 160, 340, 70, 130);
  for (const char* name : {"Status", "Guidance"}) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(name);
    // Both tabs are inserted at the same index 9, beyond the item count.
    SendMessageA(tabs, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
  }
  // The second tab is the selected one.
  SendMessageA(tabs, TCM_SETCURSEL, 1, 0);
  ShowWindow(window_, SW_SHOWNORMAL);
  SetFocus(focused);
  Pump();

  const std::string actual = SnapshotPath("every_control.png");
  ASSERT_TRUE(automation::SaveSnapshot(window_, actual));
  // MatchSnapshot returns an empty string on a match, so any other text is printed as the failure.
  EXPECT_EQ(trsm::platform::testing::MatchSnapshot(actual, TRSM_CONTROLS_SNAPSHOTS "/every_control.png"), "");
}

// Push buttons painted on a memory context, read back pixel by pixel.
class ButtonPixels {
 public:
  // A 32-bit bitmap of one button's size in a memory context, so GetPixel reads only what
  // PaintButton drew.
  ButtonPixels() : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateBitmap(kWidth, kHeight, 1, 32, nullptr)) {
    previous_ = SelectObject(dc_, bitmap_);
  }
  ~ButtonPixels() {
    // The earlier bitmap goes back first so the bitmap is no longer selected when deleted.
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  void Paint(controls::ButtonLook look) {
    // The rectangle is always reset to the whole bitmap, so callers pass an empty one.
    look.rect = RECT{0, 0, kWidth, kHeight};
    controls::PaintButton(dc_, look);
  }
  COLORREF At(int x, int y) { return GetPixel(dc_, x, y); }
  // The darkest channel value of the darkest pixel inside the edges: the core of the text.
  int DarkestInside() {
    // A pixel counts by its brightest channel, so only a pixel dark in every channel lowers the
    // result; the three-pixel margin skips edges and default frame, and + 0 makes the channel an
    // int for std::min.
    int darkest = 255;
    for (int y = 3; y < kHeight - 3; ++y)
      for (int x = 3; x < kWidth - 3; ++x) {
        const COLORREF c = At(x, y);
        darkest = std::min(darkest, std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) + 0);
      }
    return darkest;
  }
  static constexpr int kWidth = 75, kHeight = 23;

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
};

TEST(PushButtonLook, EdgesFrameAndTextFollowTheButtonsState) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE), white = GetSysColor(COLOR_BTNHIGHLIGHT),
                 shadow = GetSysColor(COLOR_BTNSHADOW), frame = GetSysColor(COLOR_WINDOWFRAME),
                 dark = GetSysColor(COLOR_3DDKSHADOW);
  // Grey text is compared on its red channel only.
  const int grey_text = GetRValue(GetSysColor(COLOR_GRAYTEXT));
  struct Case {
    const char* name;
    DWORD style;
    bool enabled, focused, pressed;
    // Expected colours at (0, 0), at (1, 1) and at the bottom-right pixel.
    COLORREF corner, inner_corner, bottom_right;
  } cases[] = {
      {"normal", BS_PUSHBUTTON, true, false, false, white, face, dark},
      {"default", BS_DEFPUSHBUTTON, true, false, false, frame, white, frame},
      {"pressed", BS_PUSHBUTTON, true, false, true, shadow, face, shadow},
      {"disabled", BS_PUSHBUTTON, false, false, false, white, face, dark},
      // A disabled default button shows no default frame.
      {"disabled default", BS_DEFPUSHBUTTON, false, false, false, white, face, dark},
  };
  ButtonPixels pixels;
  for (const Case& c : cases) {
    // All cases paint over the same bitmap in turn.
    pixels.Paint({RECT{}, "Button", c.style, nullptr, c.enabled, c.focused, c.pressed});
    EXPECT_EQ(pixels.At(0, 0), c.corner) << c.name;
    EXPECT_EQ(pixels.At(1, 1), c.inner_corner) << c.name;
    EXPECT_EQ(pixels.At(ButtonPixels::kWidth - 1, ButtonPixels::kHeight - 1), c.bottom_right) << c.name;
    // Enabled text is black; disabled text grey with no black in it.
    if (c.enabled) {
      // Somewhere inside, enabled text must reach 0x20 or darker in every channel.
      EXPECT_LE(pixels.DarkestInside(), 0x20) << c.name;
    } else {
      // The darkest disabled pixel must lie within 0x10 of the grey, so no near-black text
      // remains.
      EXPECT_NEAR(pixels.DarkestInside(), grey_text, 0x10) << c.name;
    }
  }
}

TEST(PushButtonLook, TheFocusRectangleSitsFourPixelsInside) {
  ButtonPixels pixels;
  pixels.Paint({RECT{}, "", BS_PUSHBUTTON, nullptr, true, false, false});
  // With (4, 4) taken unfocused, a focused paint must change it and leave (5, 5) alone, placing
  // the rectangle exactly four pixels in.
  const COLORREF unfocused = pixels.At(4, 4);
  pixels.Paint({RECT{}, "", BS_PUSHBUTTON, nullptr, true, true, false});
  EXPECT_NE(pixels.At(4, 4), unfocused);
  EXPECT_EQ(pixels.At(5, 5), unfocused);
  // Disabled buttons never show the focus.
  pixels.Paint({RECT{}, "", BS_PUSHBUTTON, nullptr, false, true, false});
  EXPECT_EQ(pixels.At(4, 4), unfocused);
}

TEST_F(ControlPaintingTest, AClickOnATabSelectsItAndTellsTheParent) {
  ASSERT_TRUE(Host(300, 120, WS_POPUP | WS_VISIBLE));
  HWND tabs = Add(WC_TABCONTROLA, "", WS_TABSTOP, 0, 0, 300, 100, 130);
  for (const char* name : {"First", "Second"}) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(name);
    SendMessageA(tabs, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
  }
  HDC dc = GetDC(tabs);
  // The rectangles come from the routine the tabs paint with, given the same font, so the click
  // lands inside the second tab whatever its text width.
  const std::vector<RECT> items = controls::TabItemRects(dc, {RECT{0, 0, 300, 100}, {"First", "Second"}, 0, font_});
  ReleaseDC(tabs, dc);
  ASSERT_EQ(items.size(), 2u);
  // Three pixels in from the second tab's top-left corner.
  const LPARAM on_second = MAKELPARAM(items[1].left + 3, items[1].top + 3);
  SendMessageA(tabs, WM_LBUTTONDOWN, MK_LBUTTON, on_second);
  SendMessageA(tabs, WM_LBUTTONUP, 0, on_second);
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(GetFocus(), tabs);
  // The parent must hear the changing notice, then the change notice, and no WM_COMMAND.
  const std::vector<std::pair<UINT, int>> expected{{WM_NOTIFY, TCN_SELCHANGING}, {WM_NOTIFY, TCN_SELCHANGE}};
  EXPECT_EQ(g_notices, expected);
  // A click beside the tabs changes nothing.
  g_notices.clear();
  SendMessageA(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(290, 5));
  EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(g_notices.empty());
}

TEST_F(ControlPaintingTest, ACheckBoxClickedWithTheMouseToggles) {
  ASSERT_TRUE(Host(200, 60, WS_POPUP | WS_VISIBLE));
  HWND box = Add("Button", "Box", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 0, 100, 16, 111);
  // The box starts unchecked, so two clicks give checked, then unchecked.
  for (int expected : {BST_CHECKED, BST_UNCHECKED}) {
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), expected);
  }
  // Released outside: no click.
  SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  // x 150 is outside the 100-pixel-wide box.
  SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(150, 5));
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

// A pop-up menu's own loop: the arrows walk the usable items (separators
// and greyed ones are skipped), Enter chooses, Escape or a click elsewhere
// dismisses it.
TEST_F(ControlPaintingTest, APopupMenuIsChosenFromWithTheKeysOrDismissed) {
  ASSERT_TRUE(Host(200, 100, WS_POPUP | WS_VISIBLE));
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING | MF_CHECKED, 21, "&First");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 22, "&Greyed");
  AppendMenuA(menu, MF_STRING, 23, "&Last");
  struct Case {
    std::vector<std::pair<UINT, WPARAM>> input;
    UINT chosen;
  } cases[] = {
      {{{WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_RETURN}}, 21},
      {{{WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_RETURN}}, 23},
      {{{WM_KEYDOWN, VK_UP}, {WM_KEYDOWN, VK_RETURN}}, 23},
      {{{WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_ESCAPE}}, 0},
      {{{WM_LBUTTONDOWN, MK_LBUTTON}}, 0},
  };
  for (const Case& c : cases) {
    // All input is posted before TrackPopup runs, so its loop finds it queued; lparam 0 puts the
    // click at point (0, 0).
    for (const auto& [message, wparam] : c.input) PostMessageA(window_, message, wparam, 0);
    // TrackPopup gives the chosen id or 0 when dismissed: Down from no selection picks First (21),
    // Down twice skips the separator and greyed item to Last (23), and Up from no selection lands
    // on Last.
    EXPECT_EQ(trsm::platform::window::TrackPopup(window_, menu, POINT{20, 20}), c.chosen);
    // The menu's window is gone again.
    for (const auto& info : automation::TopLevelWindows()) EXPECT_NE(info.class_name, "#32768");
  }
  // All cases reuse one menu, destroyed once at the end.
  DestroyMenu(menu);
}

}  // namespace

// Painting on the headless display: which windows get WM_PAINT for what,
// in which order, where their pixels land on the top-level window's surface,
// what a snapshot holds; and message boxes that wait for their answer.
#include <platform/automation.h>
#include <platform/dialog.h>
#include <platform/gdi.h>
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

namespace automation = trsm::platform::automation;

// Two distinct colours: a snapshot pixel shows whether it came from the child's class background
// or from drawing done in WM_PAINT.
constexpr COLORREF kChildColour = RGB(200, 30, 40);
constexpr COLORREF kPaintColour = RGB(20, 160, 60);

// One WM_PAINT as the procedure saw it: the window, the rcPaint that BeginPaint gave and whether
// an erase was pending.
struct PaintCall {
  HWND window;
  RECT rect;
  bool erase_pending;
};
// Shared by the procedure and every test; each test clears it before acting, and SetUp clears it
// after the first show, so only the paints that test caused are counted.
std::vector<PaintCall> paints;
bool paint_everything = false;  // fill the whole client area, beyond the invalid part

// Both window classes use this procedure; only WM_PAINT is handled here, and everything else,
// background erasing included, goes to DefWindowProcA.
LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcA(window, message, wparam, lparam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  paints.push_back(PaintCall{window, paint.rcPaint, paint.fErase != FALSE});
  if (paint_everything) {
    HBRUSH brush = CreateSolidBrush(kPaintColour);
    // Far larger than any client area here, so any pixel it reaches outside the invalid part would
    // show in a snapshot.
    RECT everything{-1000, -1000, 1000, 1000};
    FillRect(dc, &everything, brush);
    DeleteObject(brush);
  }
  EndPaint(window, &paint);
  return 0;
}

// Dispatches until PeekMessageA finds nothing, never waiting; the tests count paints right after
// it, so pending paints must come out before it returns.
void PumpPending() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// A snapshot read back as pixels (0xRRGGBB).
struct Snapshot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // Masks off the alpha byte; the index is row-major over `width`, so (x, y) must be inside the
  // image.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF; }
};

Snapshot Snap(HWND window) {
  // The process id in the name keeps test processes running at once from sharing one file; the
  // file is removed once read.
  const std::string path = (std::filesystem::temp_directory_path() / ("trsm-snap-" + std::to_string(::getpid()) + ".png")).string();
  Snapshot snapshot;
  // On failure the snapshot stays empty with width 0, which the tests' size assertions catch.
  if (!automation::SaveSnapshot(window, path)) return snapshot;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  snapshot.width = cairo_image_surface_get_width(image);
  snapshot.height = cairo_image_surface_get_height(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  for (int y = 0; y < snapshot.height; ++y)
    for (int x = 0; x < snapshot.width; ++x)
      snapshot.pixels.push_back(reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(image))[x]);
  cairo_surface_destroy(image);
  std::filesystem::remove(path);
  return snapshot;
}

// COLORREF keeps red in its low byte; this reorders it to the snapshot's 0xRRGGBB, e.g. RGB(200,
// 30, 40) gives 0xC81E28.
uint32_t Rgb(COLORREF colour) { return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour); }

// Field by field, since RECT has no operator==.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A top-level window with a 1-pixel border (its client area starts at (1, 1)
// of the window) and one child at (30, 20) of its client area.
class WindowPaintingTest : public ::testing::Test {
 protected:
  // 202x152 with WS_BORDER leaves a 200x150 client area, the rect the tests expect the parent to
  // be painted with.
  void SetUp() override {
    child_brush_ = CreateSolidBrush(kChildColour);
    WNDCLASSA parent_class{};
    parent_class.lpfnWndProc = RecordingProcedure;
    // The system-colour brush convention: colour index plus one.
    parent_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    parent_class.lpszClassName = "PaintingParent";
    RegisterClassA(&parent_class);
    WNDCLASSA child_class = parent_class;
    child_class.hbrBackground = child_brush_;
    child_class.lpszClassName = "PaintingChild";
    RegisterClassA(&child_class);
    parent_ = CreateWindowExA(0, "PaintingParent", "Painting", WS_POPUP | WS_BORDER, 50, 50, 202, 152, nullptr,
                              nullptr, nullptr, nullptr);
    child_ = CreateWindowExA(0, "PaintingChild", "", WS_CHILD | WS_VISIBLE, 30, 20, 60, 40, parent_, nullptr,
                             nullptr, nullptr);
    ShowWindow(parent_, SW_SHOWNORMAL);
    PumpPending();
    // Paints caused by the first show are dropped so each test starts from no recorded paint.
    paints.clear();
  }
  void TearDown() override {
    DestroyWindow(parent_);
    UnregisterClassA("PaintingParent", nullptr);
    UnregisterClassA("PaintingChild", nullptr);
    DeleteObject(child_brush_);
    // The flag is global and would otherwise carry into the next test.
    paint_everything = false;
  }

  // Declared first, so it is built before SetUp creates windows and outlives TearDown's
  // DestroyWindow.
  trsm::testing::ScopedMachine machine_;
  HBRUSH child_brush_ = nullptr;
  HWND parent_ = nullptr;
  HWND child_ = nullptr;
};

TEST_F(WindowPaintingTest, ShowingPaintsParentThenChildWithTheirBackgrounds) {
  // Hiding and showing again gives a fresh pair of paints, parent first, each with its whole
  // client rect.
  ShowWindow(parent_, SW_HIDE);
  ShowWindow(parent_, SW_SHOWNORMAL);
  PumpPending();
  ASSERT_EQ(paints.size(), 2u);
  EXPECT_EQ(paints[0].window, parent_);
  EXPECT_TRUE(Same(paints[0].rect, RECT{0, 0, 200, 150}));
  EXPECT_EQ(paints[1].window, child_);
  EXPECT_TRUE(Same(paints[1].rect, RECT{0, 0, 60, 40}));

  Snapshot shot = Snap(parent_);
  ASSERT_EQ(shot.width, 202);
  ASSERT_EQ(shot.height, 152);
  const uint32_t window_colour = Rgb(GetSysColor(COLOR_WINDOW));
  // Border of 1, then the client area: child at (31..90, 21..60) of the window.
  EXPECT_EQ(shot.At(1, 1), window_colour);
  // Child client (0, 0) is window (30 + 1, 20 + 1); its last pixel is (31 + 60 - 1, 21 + 40 - 1) =
  // (90, 60).
  EXPECT_EQ(shot.At(31, 21), Rgb(kChildColour));
  EXPECT_EQ(shot.At(90, 60), Rgb(kChildColour));
  EXPECT_EQ(shot.At(91, 60), window_colour);
  EXPECT_EQ(shot.At(90, 61), window_colour);

  // A control's snapshot is its own area only.
  Snapshot control = Snap(child_);
  // The child's snapshot is its 60x40 area alone.
  EXPECT_EQ(control.width, 60);
  EXPECT_EQ(control.height, 40);
  EXPECT_EQ(control.At(0, 0), Rgb(kChildColour));
}

TEST_F(WindowPaintingTest, InvalidatingReachesTheChildrenUnderTheAreaOnly) {
  struct Case {
    const char* name;
    bool on_child;
    RECT rect;
    std::vector<std::pair<bool, RECT>> expected;  // (child?, rcPaint) in order
  };
  // Parent rects are in parent client pixels; over the child (30..90, 20..60) the part
  // {80,50,100,70} becomes child {80-30, 50-20, 90-30, 60-20} = {50,30,60,40}; the last case is
  // cut to the 200x150 client area.
  const std::vector<Case> cases = {
      {"part of the child", true, {2, 2, 6, 6}, {{true, {2, 2, 6, 6}}}},
      {"parent beside the child", false, {120, 100, 130, 110}, {{false, {120, 100, 130, 110}}}},
      {"parent over part of the child", false, {80, 50, 100, 70},
       {{false, {80, 50, 100, 70}}, {true, {50, 30, 60, 40}}}},
      {"beyond the client area", false, {190, 140, 400, 400}, {{false, {190, 140, 200, 150}}}},
  };
  for (const Case& c : cases) {
    paints.clear();
    InvalidateRect(c.on_child ? child_ : parent_, &c.rect, TRUE);
    PumpPending();
    ASSERT_EQ(paints.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < paints.size(); ++i) {
      EXPECT_EQ(paints[i].window, c.expected[i].first ? child_ : parent_) << c.name;
      EXPECT_TRUE(Same(paints[i].rect, c.expected[i].second))
          << c.name << ": painted " << paints[i].rect.left << "," << paints[i].rect.top << ","
          << paints[i].rect.right << "," << paints[i].rect.bottom;
    }
  }
  paints.clear();
  // A null rect validates the whole client area; no paint afterwards shows the cases left nothing
  // invalid.
  ValidateRect(parent_, nullptr);
  PumpPending();
  EXPECT_TRUE(paints.empty());
}

// A window paints only inside the invalid part of its client area, however
// much it draws.
TEST_F(WindowPaintingTest, PaintingStaysInsideTheInvalidPartOfTheClientArea) {
  paint_everything = true;
  // In child pixels; window pixels 33..40 by 23..30 must take the paint colour and their
  // neighbours (32, 22) and (41, 31) keep the background.
  RECT part{2, 2, 10, 10};
  InvalidateRect(child_, &part, FALSE);
  PumpPending();
  Snapshot shot = Snap(parent_);
  // Child client (0, 0) is window pixel (31, 21).
  EXPECT_EQ(shot.At(33, 23), Rgb(kPaintColour));
  EXPECT_EQ(shot.At(40, 30), Rgb(kPaintColour));
  EXPECT_EQ(shot.At(41, 31), Rgb(kChildColour));
  EXPECT_EQ(shot.At(32, 22), Rgb(kChildColour));

  // The whole child is now invalid, yet its fill stops at (90, 60); (91, 61) and (29, 19) belong
  // to the parent.
  InvalidateRect(child_, nullptr, FALSE);
  PumpPending();
  shot = Snap(parent_);
  EXPECT_EQ(shot.At(90, 60), Rgb(kPaintColour));
  EXPECT_EQ(shot.At(91, 61), Rgb(GetSysColor(COLOR_WINDOW)));
  EXPECT_EQ(shot.At(29, 19), Rgb(GetSysColor(COLOR_WINDOW)));
}

TEST_F(WindowPaintingTest, AResizedWindowKeepsItsPixelsAndRepaintsAtTheNewSize) {
  // The window grows by 100x30; the old child pixels stay at (31, 21) and the new area shows the
  // parent's background after repainting.
  SetWindowPos(parent_, nullptr, 0, 0, 302, 182, SWP_NOMOVE | SWP_NOZORDER);
  PumpPending();
  Snapshot shot = Snap(parent_);
  ASSERT_EQ(shot.width, 302);
  ASSERT_EQ(shot.height, 182);
  EXPECT_EQ(shot.At(31, 21), Rgb(kChildColour));
  EXPECT_EQ(shot.At(290, 170), Rgb(GetSysColor(COLOR_WINDOW)));
}

// GetWindowDC starts at the window's corner, frame included; GetDC at its
// client area's; the screen's context measures without drawing anywhere.
TEST_F(WindowPaintingTest, ContextsStartAtTheWindowOrItsClientArea) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT pixel{0, 0, 1, 1};
  // Origin at the window's corner, so (0, 0) is the border pixel.
  HDC whole = GetWindowDC(parent_);
  FillRect(whole, &pixel, red);
  EXPECT_EQ(ReleaseDC(parent_, whole), 1);
  // Origin at the child's client area, window pixel (31, 21); (1, 1) of the parent stays
  // untouched.
  HDC client = GetDC(child_);
  FillRect(client, &pixel, blue);
  EXPECT_EQ(ReleaseDC(child_, client), 1);
  Snapshot shot = Snap(parent_);
  EXPECT_EQ(shot.At(0, 0), 0xFF0000u);
  EXPECT_EQ(shot.At(31, 21), 0x0000FFu);
  EXPECT_EQ(shot.At(1, 1), Rgb(GetSysColor(COLOR_WINDOW)));

  HDC screen = GetDC(nullptr);
  SIZE extent{};
  EXPECT_TRUE(GetTextExtentPoint32A(screen, "Width", 5, &extent));
  EXPECT_GT(extent.cx, 0);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  // A second release of the same screen context returns 0.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);  // released once only
  DeleteObject(red);
  DeleteObject(blue);
}

// Message boxes wait for their answer: from keys, a button or the close
// button, with the owner disabled meanwhile.
TEST_F(WindowPaintingTest, AMessageBoxWaitsForItsAnswerWithItsOwnerDisabled) {
  automation::HoldMessageBoxes(true);
  struct Case {
    const char* name;
    UINT type;
    std::function<void(HWND box)> act;
    int expected;
  };
  auto key = [](int virtual_key) {
    // Posted to the focused window, or to the box when nothing has focus.
    return [virtual_key](HWND box) { PostMessageA(GetFocus() ? GetFocus() : box, WM_KEYDOWN, virtual_key, 0); };
  };
  auto click = [](int id) {
    return [id](HWND box) {
      HWND button = GetDlgItem(box, id);
      // (5, 5) lies inside the button's client area; down then up on it counts as a click.
      PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    };
  };
  // Enter picks the default button, here the second (No); Escape picks Cancel; closing a box whose
  // only button is OK answers IDOK.
  const std::vector<Case> cases = {
      {"Enter on the second default", MB_YESNO | MB_DEFBUTTON2, key(VK_RETURN), IDNO},
      {"Escape cancels", MB_OKCANCEL | MB_ICONWARNING, key(VK_ESCAPE), IDCANCEL},
      {"a click on Retry", MB_RETRYCANCEL, click(IDRETRY), IDRETRY},
      {"close button of an OK box", MB_OK, [](HWND box) { PostMessageA(box, WM_CLOSE, 0, 0); }, IDOK},
  };
  for (const Case& c : cases) {
    automation::ClearMessageBoxes();
    bool owner_was_disabled = false;
    // The box appears inside MessageBoxA: a thread timer firing in the box's
    // own loop acts on it, as a user would.
    static const Case* current;
    static bool* disabled;
    current = &c;
    disabled = &owner_was_disabled;
    // A thread timer (null window) fires inside MessageBoxA's own loop; it waits until the box
    // exists, kills itself so it acts once, and records the owner's state at that moment.
    UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      auto boxes = automation::MessageBoxes();
      if (boxes.empty() || !boxes.back().box) return;
      KillTimer(nullptr, id);
      *disabled = !IsWindowEnabled(boxes.back().owner);
      current->act(boxes.back().box);
    });
    EXPECT_EQ(MessageBoxA(parent_, "Text of the box", "Caption", c.type), c.expected) << c.name;
    // Stops the timer also when MessageBoxA returned before the timer ever acted.
    KillTimer(nullptr, timer);
    EXPECT_TRUE(owner_was_disabled) << c.name;
    // The owner is enabled again once MessageBoxA has returned.
    EXPECT_TRUE(IsWindowEnabled(parent_)) << c.name;
  }
  automation::HoldMessageBoxes(false);
}

// Escape cannot dismiss a box without Cancel; the automation's answer does.
TEST_F(WindowPaintingTest, EscapeLeavesAYesNoBoxOpen) {
  automation::HoldMessageBoxes(true);
  automation::ClearMessageBoxes();
  // Static for the capture-less callback; ticks run step 0 to 1 (Escape and close posted), then 2,
  // 3, 4, and the answer goes on the tick that makes it 5.
  static int step;
  step = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
    auto boxes = automation::MessageBoxes();
    if (boxes.empty() || !boxes.back().box) return;
    if (step++ == 0) {
      PostMessageA(boxes.back().box, WM_KEYDOWN, VK_ESCAPE, 0);
      PostMessageA(boxes.back().box, WM_CLOSE, 0, 0);
    } else if (step == 5) {
      automation::AnswerMessageBox(boxes.back().box, IDYES);
    }
  });
  EXPECT_EQ(MessageBoxA(parent_, "Go on?", "Caption", MB_YESNO), IDYES);
  // Reaching 5 shows the box outlived the Escape and the close request for four more ticks.
  EXPECT_GE(step, 5);
  KillTimer(nullptr, timer);
  automation::HoldMessageBoxes(false);
}

}  // namespace

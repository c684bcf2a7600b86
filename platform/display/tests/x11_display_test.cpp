// Windows on a real X server (a private Xvfb): a window appears as an X
// window with its title, shows exactly the pixels of its snapshot, a click
// made through the server on a button reaches the window as WM_COMMAND, and
// the desktop's close request arrives as WM_CLOSE.
#include <platform/automation.h>
#include <platform/dialog.h>
#include <platform/gdi.h>
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>
#include <platform_testing/xvfb_server.h>

#include <cairo.h>
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status...) come after every other header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using trsm::testing::XvfbServer;
namespace automation = trsm::platform::automation;

constexpr int kButtonId = 101;
constexpr const char* kTitle = "Display test window";

struct Seen {
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  int closes = 0;
};
Seen* seen = nullptr;

// A window with a coloured band painted over its class background, so that a
// wrong offset or a missing present shows in the pixels.
LRESULT CALLBACK TestProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: seen->commands.emplace_back(wparam, lparam); return 0;
    case WM_CLOSE:
      ++seen->closes;
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      HBRUSH band = CreateSolidBrush(RGB(30, 90, 200));
      RECT rect{10, 60, 200, 80};
      FillRect(dc, &rect, band);
      DeleteObject(band);
      EndPaint(window, &paint);
      return 0;
    }
    default: return DefWindowProcA(window, message, wparam, lparam);
  }
}

// Runs this thread's messages until `condition` holds or time is up.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  MSG message;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (!condition()) WaitMessage();
  }
  return true;
}

// The X window whose WM_NAME is `title` among the root's children, or 0.
Window FindXWindow(Display* display, const std::string& title) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// Pixels of the window's snapshot that differ from what the server shows.
int PixelsDifferingFromScreen(Display* display, Window x_window, HWND window, const std::string& png) {
  if (!automation::SaveSnapshot(window, png)) return -1;
  cairo_surface_t* snapshot = cairo_image_surface_create_from_png(png.c_str());
  int width = cairo_image_surface_get_width(snapshot), height = cairo_image_surface_get_height(snapshot);
  XImage* image = XGetImage(display, x_window, 0, 0, width, height, AllPlanes, ZPixmap);
  int differing = 0;
  if (!image) return -1;
  const unsigned char* data = cairo_image_surface_get_data(snapshot);
  int stride = cairo_image_surface_get_stride(snapshot);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t want = reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
      uint32_t shown = XGetPixel(image, x, y) & 0xFFFFFF;
      differing += want != shown;
    }
  XDestroyImage(image);
  cairo_surface_destroy(snapshot);
  return differing;
}

class X11DisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    XInitThreads();
    if (!XvfbServer::Installed()) return;
    server_ = new XvfbServer;
    if (!server_->running()) return;
    server_->UseForThisProcess();
    ::setenv("TRSM_DISPLAY", "x11", 1);  // the back end is chosen once, at the first window
    x_ = XOpenDisplay(server_->display().c_str());
  }
  static void TearDownTestSuite() {
    if (x_) XCloseDisplay(x_);
    delete server_;
  }

  void SetUp() override {
    if (!XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed: no X server to test with";
    ASSERT_TRUE(server_->running()) << server_->failure();
    ASSERT_NE(x_, nullptr) << "cannot reach the test's X server";
    seen = &seen_;
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = TestProcedure;
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = "DisplayTestWindow";
    RegisterClassA(&window_class);
    window_ = CreateWindowExA(0, "DisplayTestWindow", kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 100, 80, 320,
                              200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    button_ = CreateWindowExA(0, "Button", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 90, 26, window_,
                              reinterpret_cast<HMENU>(kButtonId), nullptr, nullptr);
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
  }

  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    UnregisterClassA("DisplayTestWindow", nullptr);
    seen = nullptr;
  }

  static XvfbServer* server_;
  static Display* x_;
  trsm::testing::ScopedMachine machine_;
  Seen seen_;
  HWND window_ = nullptr;
  HWND button_ = nullptr;
};

XvfbServer* X11DisplayTest::server_ = nullptr;
Display* X11DisplayTest::x_ = nullptr;

TEST_F(X11DisplayTest, AWindowAppearsWithItsTitlePlaceAndPixels) {
  Window x_window = 0;
  ASSERT_TRUE(PumpUntil([&] { return (x_window = FindXWindow(x_, kTitle)) != 0; }));
  XWindowAttributes attributes;
  ASSERT_TRUE(PumpUntil([&] {
    XGetWindowAttributes(x_, x_window, &attributes);
    return attributes.map_state == IsViewable;
  }));
  EXPECT_EQ(attributes.width, 320);
  EXPECT_EQ(attributes.height, 200);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(x_, x_window, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 80);

  // What the server shows is the window's snapshot, pixel for pixel, once
  // the exposed window has been presented.
  const std::string png = (std::filesystem::temp_directory_path() / "trsm-x11-snapshot.png").string();
  int differing = -1;
  PumpUntil([&] { return (differing = PixelsDifferingFromScreen(x_, x_window, window_, png)) == 0; });
  EXPECT_EQ(differing, 0);
  std::filesystem::remove(png);

  // A new title reaches the desktop, its code-page bytes as UTF-8 in the
  // title the desktop shows.
  SetWindowTextA(window_, "Renamed \xE9t\xE9");
  ASSERT_TRUE(PumpUntil([&] { return FindXWindow(x_, "Renamed \xE9t\xE9") == x_window; }));
  Atom type;
  int format;
  unsigned long length, after;
  unsigned char* utf8 = nullptr;
  ASSERT_EQ(XGetWindowProperty(x_, x_window, XInternAtom(x_, "_NET_WM_NAME", False), 0, 64, False,
                               XInternAtom(x_, "UTF8_STRING", False), &type, &format, &length, &after, &utf8),
            Success);
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(utf8), length), "Renamed \xC3\xA9t\xC3\xA9");
  XFree(utf8);
}

TEST_F(X11DisplayTest, AClickOnAButtonThroughTheServerSendsItsCommand) {
  ASSERT_TRUE(PumpUntil([&] {
    Window found = FindXWindow(x_, kTitle);
    XWindowAttributes attributes{};
    return found && XGetWindowAttributes(x_, found, &attributes) && attributes.map_state == IsViewable;
  }));
  RECT button;
  GetWindowRect(button_, &button);
  int screen = DefaultScreen(x_);
  XTestFakeMotionEvent(x_, screen, (button.left + button.right) / 2, (button.top + button.bottom) / 2, CurrentTime);
  XTestFakeButtonEvent(x_, 1, True, CurrentTime);
  XTestFakeButtonEvent(x_, 1, False, CurrentTime);
  XFlush(x_);
  ASSERT_TRUE(PumpUntil([&] { return !seen_.commands.empty(); }));
  ASSERT_EQ(seen_.commands.size(), 1u);
  EXPECT_EQ(LOWORD(seen_.commands[0].first), kButtonId);
  EXPECT_EQ(HIWORD(seen_.commands[0].first), BN_CLICKED);
  EXPECT_EQ(reinterpret_cast<HWND>(seen_.commands[0].second), button_);

  // Pressed, then released away from the button: no command.
  XTestFakeButtonEvent(x_, 1, True, CurrentTime);
  XTestFakeMotionEvent(x_, screen, button.right + 60, button.bottom + 60, CurrentTime);
  XTestFakeButtonEvent(x_, 1, False, CurrentTime);
  XFlush(x_);
  ASSERT_TRUE(PumpUntil([&] { return GetCapture() == nullptr && !(SendMessageA(button_, BM_GETSTATE, 0, 0) & BST_PUSHED); }));
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(seen_.commands.size(), 1u);

  // The space bar on the focused button, typed at the server, clicks it too.
  SetFocus(button_);
  XTestFakeMotionEvent(x_, screen, (button.left + button.right) / 2, (button.top + button.bottom) / 2, CurrentTime);
  KeyCode space = XKeysymToKeycode(x_, XK_space);
  XTestFakeKeyEvent(x_, space, True, CurrentTime);
  XTestFakeKeyEvent(x_, space, False, CurrentTime);
  XFlush(x_);
  ASSERT_TRUE(PumpUntil([&] { return seen_.commands.size() == 2; })) << seen_.commands.size();
  EXPECT_EQ(LOWORD(seen_.commands[1].first), kButtonId);
}

TEST_F(X11DisplayTest, TheCloseButtonOfTheDesktopSendsWmClose) {
  Window x_window = 0;
  ASSERT_TRUE(PumpUntil([&] { return (x_window = FindXWindow(x_, kTitle)) != 0; }));
  // What a window manager sends when its close button is pressed.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = x_window;
  event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_, x_window, False, NoEventMask, &event);
  XFlush(x_);
  ASSERT_TRUE(PumpUntil([&] { return seen_.closes == 1; }));
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_TRUE(PumpUntil([&] {
    XSync(x_, False);
    return FindXWindow(x_, kTitle) == 0;
  }));
}

// Where no window manager frames the window (as here), the caption the
// window paints itself has the close button.
TEST_F(X11DisplayTest, AClickOnTheCaptionsCloseButtonSendsWmClose) {
  ASSERT_TRUE(PumpUntil([&] {
    Window found = FindXWindow(x_, kTitle);
    XWindowAttributes attributes{};
    return found && XGetWindowAttributes(x_, found, &attributes) && attributes.map_state == IsViewable;
  }));
  RECT window;
  GetWindowRect(window_, &window);
  // A few pixels in from the caption's right end, halfway down the caption.
  const int x = window.right - GetSystemMetrics(SM_CXBORDER) - 8;
  const int y = window.top + GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYCAPTION) / 2;
  XTestFakeMotionEvent(x_, DefaultScreen(x_), x, y, CurrentTime);
  XTestFakeButtonEvent(x_, 1, True, CurrentTime);
  XTestFakeButtonEvent(x_, 1, False, CurrentTime);
  XFlush(x_);
  ASSERT_TRUE(PumpUntil([&] { return seen_.closes == 1; }));
  EXPECT_TRUE(seen_.commands.empty());
}

}  // namespace

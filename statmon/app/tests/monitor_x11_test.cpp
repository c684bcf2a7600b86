// The status monitor on a real X server (a private Xvfb): its window appears
// and shows the picture its headless snapshot shows, a click made through
// the server on Cancel Printing opens the confirmation, and a click on the
// caption's close button closes the window as the closing rules say.
#include "statmon_internal.h"

#include <catalogue/package_files.h>
#include <classification/status_descriptor.h>
#include <panel/panel_controls.h>
#include <platform/automation.h>
#include <platform_testing/machine_fixture.h>
#include <platform_testing/xvfb_server.h>
#include <settings/startup_entry.h>

#include <cairo.h>
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status...) come after every other header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "snapshot_match.h"

namespace {

using namespace trsm::statmon;
using trsm::testing::XvfbServer;
namespace automation = trsm::platform::automation;

// The one printer each test shows, as port and driver.
constexpr const char* kPort = "LPT1:";
constexpr const char* kDriver = "Ulvar PX-03 Printer";

// The condition is checked before each round, so a condition that is already true returns at once
// without pumping. WM_QUIT is dropped, so a posted quit cannot end the pump early.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  MSG message;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    Sleep(10);
  }
  return true;
}

// Looks only at the direct children of the root window and compares their names exactly. The first
// match wins, and the result is 0 on no match or when XQueryTree fails.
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

// What the server shows of `window`, saved as a PNG.
bool SaveScreen(Display* display, Window window, const std::string& path) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  // Reads the window's whole area as the server holds it.
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The low 24 bits of each server pixel go into the Cairo RGB24 pixel unchanged, so they are read
  // as 0xRRGGBB.
  for (int y = 0; y < attributes.height; ++y)
    for (int x = 0; x < attributes.width; ++x)
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
  // Required after writing through the data pointer, so that Cairo does not use stale cached
  // content.
  cairo_surface_mark_dirty(surface);
  const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  XDestroyImage(image);
  return written;
}

class MonitorX11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Called before any other Xlib call in the process. One Xvfb serves the whole suite; if it is
    // missing or fails to start, SetUp skips or fails each test.
    XInitThreads();
    if (!XvfbServer::Installed()) return;
    server_ = new XvfbServer;
    if (!server_->running()) return;
    // The server becomes the process's display before any monitor window exists.
    server_->UseForThisProcess();
    ::setenv("TRSM_DISPLAY", "x11", 1);  // the back end is chosen once, at the first window
    // A separate connection that the test owns, used to find windows, grab pixels and fake input.
    x_ = XOpenDisplay(server_->display().c_str());
  }
  static void TearDownTestSuite() {
    // Deleting a null server_ is harmless when Xvfb was not installed.
    if (x_) XCloseDisplay(x_);
    delete server_;
  }

  void SetUp() override {
    if (!XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed: no X server to test with";
    // An installed server that did not start fails the test with the server's own failure text.
    ASSERT_TRUE(server_->running()) << server_->failure();
    ASSERT_NE(x_, nullptr) << "cannot reach the test's X server";
    machine_ = std::make_unique<trsm::testing::ScopedMachine>();
    machine_->Install(TRSM_BUILT_MODULE("monres"), "monres.so");
    machine_->Install(TRSM_BUILT_MODULE("statres"), "statres.so");
    HKEY key = nullptr;
    // Points the current user's Startup shell folder at a fixed path. sizeof counts the NUL.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kShellFoldersKey, &key), ERROR_SUCCESS);
    const char folder[] = "C:\\Startup";
    RegSetValueExA(key, "Startup", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof(folder));
    RegCloseKey(key);
    // The monitor's state is built by hand in port mode. The UI library is loaded from own_row, so
    // the row is looked up first.
    state_ = std::make_unique<MonitorState>();
    state_->instance = GetModuleHandleA(nullptr);
    state_->own_row = trsm::catalogue::FindPackageRowForFile("statmon.exe", trsm::catalogue::kOwnRowOfMonitor);
    state_->mode = kModePort;
    state_->version = DetectWindowsVersion();
    state_->entries.start_mode = kModePort;
    state_->entries.aux_service_file = state_->OwnFile(trsm::catalogue::kAuxServiceFile);
    state_->monres = trsm::catalogue::LoadUiLibrary(state_->own_row);
    ASSERT_NE(state_->monres, nullptr);
    // Send targets state_->display, so the frame window must exist before the messages below.
    ASSERT_TRUE(RegisterFrameClass(state_->instance));
    ASSERT_NE(CreateFrameWindow(*state_), nullptr);
    // The ready printer of the headless snapshot "ready", shown.
    PortPair pair{kPort, kDriver};
    Send(kScmAddPrinter, 0, &pair);
    Send(kScmSelectPrinter, 0, &pair);
    Send(kScmPrinterName, reinterpret_cast<WPARAM>("Office PX-03"), kPort);
    Send(1029, reinterpret_cast<WPARAM>("USB printer port"), kPort);
    Send(1063, 0, kPort);
    // step_count is 1 here even though no step text id is set.
    trsm::statcore::StatusDescriptor status{};
    status.code = 2;
    status.icon = 4004;
    status.title_id = 8025;
    status.level = 1;
    status.step_count = 1;
    Send(1032, reinterpret_cast<WPARAM>(&status), &pair);
    ShowWindow(state_->display, SW_SHOWNORMAL);
    Send(kMsgRebuildPanel, 0, nullptr);
    // This text is the title FindXWindow looks for on the server.
    title_ = automation::Text(state_->display);
    // x_window_ is looked up again each round until the window is found and mapped as viewable.
    // The pump lets the monitor's messages run meanwhile.
    ASSERT_TRUE(PumpUntil([&] {
      x_window_ = FindXWindow(x_, title_);
      XWindowAttributes attributes{};
      return x_window_ && XGetWindowAttributes(x_, x_window_, &attributes) && attributes.map_state == IsViewable;
    }));
  }

  void TearDown() override {
    // The dialog is closed before the display window is destroyed. The 100 ms pump, whose
    // condition is never true, lets the queued teardown messages run before the UI library is
    // freed.
    if (state_ && state_->cancel_dialog) CloseCancelDialog(*state_);
    if (state_ && state_->display && IsWindow(state_->display)) DestroyWindow(state_->display);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    if (state_ && state_->monres) FreeLibrary(state_->monres);
    state_.reset();
    // Unregistering both classes lets the next test's RegisterFrameClass succeed again.
    UnregisterClassA(kFrameClass, GetModuleHandleA(nullptr));
    UnregisterClassA(kDisplayClass, GetModuleHandleA(nullptr));
    machine_.reset();
  }

  // SendMessageA is synchronous, so each update has been handled before Send returns.
  void Send(UINT message, WPARAM wparam, const void* lparam) {
    SendMessageA(state_->display, message, wparam, reinterpret_cast<LPARAM>(lparam));
  }

  // X coordinates are root-window coordinates, so Win32 screen rectangles are used unchanged.
  // XFlush sends the events now instead of at the next Xlib call.
  void ClickAt(int x, int y) {
    const int screen = DefaultScreen(x_);
    XTestFakeMotionEvent(x_, screen, x, y, CurrentTime);
    XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    XFlush(x_);
  }

  static XvfbServer* server_;
  static Display* x_;
  std::unique_ptr<trsm::testing::ScopedMachine> machine_;
  std::unique_ptr<MonitorState> state_;
  std::string title_;
  Window x_window_ = 0;
};

XvfbServer* MonitorX11Test::server_ = nullptr;
Display* MonitorX11Test::x_ = nullptr;

TEST_F(MonitorX11Test, TheWindowShowsWhatItsHeadlessSnapshotShows) {
  // The folder name uses the process id, so test processes running side by side do not overwrite
  // each other's pictures.
  const auto folder = std::filesystem::temp_directory_path() / ("trsm-monitor-x11-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const std::string shown = (folder / "ready.png").string();
  std::string mismatch = "not compared";
  // Until the exposed window has been presented, the server may show less.
  PumpUntil([&] {
    // Each round grabs a new picture. MatchSnapshot returns empty on a match, so the last reason
    // seen is what the expectation reports when time runs out.
    mismatch = SaveScreen(x_, x_window_, shown)
                   ? trsm::platform::testing::MatchSnapshot(shown, TRSM_PANEL_SNAPSHOTS "/ready.png")
                   : "no picture from the server";
    return mismatch.empty();
  });
  EXPECT_EQ(mismatch, "");
}

TEST_F(MonitorX11Test, AClickOnCancelPrintingOpensTheConfirmation) {
  RECT button{};
  GetWindowRect(automation::FindControl(state_->display, kCtlCancelButton), &button);
  // Clicks the button's centre: a rect of 100..180 by 200..224 gives (140, 212).
  ClickAt((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return state_->cancel_dialog != nullptr; }));
  EXPECT_TRUE(IsWindowVisible(state_->cancel_dialog));
  EXPECT_FALSE(IsWindowEnabled(state_->display));
}

TEST_F(MonitorX11Test, TheCaptionsCloseButtonClosesAsTheClosingRulesSay) {
  // The port is open, so the printer's job view has not ended: the window
  // hides and the close waits for the job.
  RECT window{};
  GetWindowRect(state_->display, &window);
  const int frame = GetSystemMetrics(SM_CXDLGFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  // Aims at the close button from the frame width and caption height. For right=500, top=100,
  // frame=3 and caption=18, the click lands at (487, 112).
  ClickAt(window.right - frame - 2 - 8, window.top + frame + caption / 2);
  EXPECT_TRUE(PumpUntil([&] { return state_->close_requested; }));
  EXPECT_FALSE(IsWindowVisible(state_->display));
}

}  // namespace

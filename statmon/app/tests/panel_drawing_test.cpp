// The status panel as the user sees it: the display window in a few states
// matched against reference snapshots (TRSM_UPDATE_SNAPSHOTS=1 takes new
// ones after an intended change of the look), the gauge's bar and the
// separator read back pixel by pixel, the panel font's size and the text
// reflow of the status text.
#include "statmon_internal.h"

#include <catalogue/package_files.h>
#include <classification/status_descriptor.h>
#include <panel/panel_controls.h>
#include <platform/automation.h>
#include <platform_testing/machine_fixture.h>
#include <settings/startup_entry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "snapshot_match.h"

namespace {

using namespace trsm::statmon;
using trsm::testing::ScopedMachine;
namespace automation = trsm::platform::automation;

constexpr const char* kPort = "LPT1:";
constexpr const char* kDriver = "Ulvar PX-03 Printer";
constexpr const char* kPrinter = "Office PX-03";
// Message numbers the monitor's display window takes, named here for the tests.
constexpr UINT kScmPortComment = 1029;
constexpr UINT kScmStatus = 1032;
constexpr UINT kScmStatusDetail = 1033;
constexpr UINT kScmProgress = 1034;
constexpr UINT kScmPages = 1035;
constexpr UINT kScmProgressMode = 1046;
constexpr UINT kScmPortOpened = 1063;
// GetPixel results are compared exactly with this pure blue.
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Drains the queue once without waiting. WM_QUIT is skipped so it cannot stop later pumping.
void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Step ids fill step_text_ids in order and step_count counts them, so {8043, 8044} gives 2. With
// no steps, step_count is still 1.
trsm::statcore::StatusDescriptor Status(uint32_t code, uint32_t icon, uint32_t title,
                                        std::initializer_list<uint32_t> steps = {}) {
  trsm::statcore::StatusDescriptor status{};
  status.code = code;
  status.icon = icon;
  status.title_id = title;
  status.level = 1;
  for (uint32_t step : steps) status.step_text_ids[status.step_count++] = step;
  if (status.step_count == 0) status.step_count = 1;
  return status;
}

class PanelDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The machine is a member, so each test gets its own for the fixture's lifetime.
    machine_.Install(TRSM_BUILT_MODULE("monres"), "monres.so");
    machine_.Install(TRSM_BUILT_MODULE("statres"), "statres.so");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kShellFoldersKey, &key), ERROR_SUCCESS);
    const char folder[] = "C:\\Startup";
    RegSetValueExA(key, "Startup", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof(folder));
    RegCloseKey(key);
    // Message boxes are cleared before the monitor state exists, so each test starts with none.
    automation::ClearMessageBoxes();
    state_ = std::make_unique<MonitorState>();
    state_->instance = GetModuleHandleA(nullptr);
    state_->own_row = trsm::catalogue::FindPackageRowForFile("statmon.exe", trsm::catalogue::kOwnRowOfMonitor);
    ASSERT_GE(state_->own_row, 0);
    state_->mode = kModePort;
    state_->version = DetectWindowsVersion();
    state_->entries.start_mode = kModePort;
    state_->entries.aux_service_file = state_->OwnFile(trsm::catalogue::kAuxServiceFile);
    state_->monres = trsm::catalogue::LoadUiLibrary(state_->own_row);
    ASSERT_NE(state_->monres, nullptr);
    ASSERT_TRUE(RegisterFrameClass(state_->instance));
    ASSERT_NE(CreateFrameWindow(*state_), nullptr);
    ASSERT_NE(state_->display, nullptr);
    // Lets the creation-time messages run before the test starts.
    Pump();
  }

  void TearDown() override {
    if (state_ && state_->cancel_dialog) CloseCancelDialog(*state_);
    if (state_ && state_->display && IsWindow(state_->display)) DestroyWindow(state_->display);
    Pump();
    if (state_ && state_->monres) FreeLibrary(state_->monres);
    state_.reset();
    UnregisterClassA(kFrameClass, GetModuleHandleA(nullptr));
    UnregisterClassA(kDisplayClass, GetModuleHandleA(nullptr));
  }

  // The lparam defaults to the port string, which most messages here take.
  LRESULT Send(UINT message, WPARAM wparam, const void* lparam = kPort) {
    return SendMessageA(display(), message, wparam, reinterpret_cast<LPARAM>(lparam));
  }
  void SendStatus(UINT message, const trsm::statcore::StatusDescriptor& status) {
    PortPair pair{kPort, kDriver};
    // The descriptor and pair live on the stack. That works because SendMessageA returns only
    // after the window has handled the message.
    SendMessageA(display(), message, reinterpret_cast<WPARAM>(&status), reinterpret_cast<LPARAM>(&pair));
  }

  // A printer followed by the analysis, ready, and the window shown.
  void ShowReadyPrinter() {
    PortPair pair{kPort, kDriver};
    // The printer is added and then selected before its name, comment, port-open and status are
    // sent.
    SendMessageA(display(), kScmAddPrinter, 0, reinterpret_cast<LPARAM>(&pair));
    SendMessageA(display(), kScmSelectPrinter, 0, reinterpret_cast<LPARAM>(&pair));
    Send(kScmPrinterName, reinterpret_cast<WPARAM>(kPrinter));
    Send(kScmPortComment, reinterpret_cast<WPARAM>("USB printer port"));
    Send(kScmPortOpened, 0);
    SendStatus(kScmStatus, Status(2, 4004, 8025));
    ShowWindow(display(), SW_SHOWNORMAL);
    Send(kMsgRebuildPanel, 0, nullptr);
    Pump();
  }

  void Printing(int percent, int pages) {
    SendStatus(kScmStatus, Status(3, 4004, 8024, {8037}));
    // The progress mode is set before the progress and page values.
    Send(kScmProgressMode, 1);
    Send(kScmProgress, static_cast<WPARAM>(percent));
    Send(kScmPages, static_cast<WPARAM>(pages));
    Pump();
  }

  // Saves the window (or another top-level window) and matches it with its reference.
  std::string Matches(const std::string& name, HWND window = nullptr) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("trsm-panel-snapshots-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::string actual = (folder / (name + ".png")).string();
    // Pending paints run first, so the snapshot shows the latest state.
    Pump();
    // A failed snapshot returns a reason, which the caller's EXPECT_EQ against "" then reports.
    if (!automation::SaveSnapshot(window ? window : display(), actual)) return "no snapshot of " + name;
    return trsm::platform::testing::MatchSnapshot(actual, TRSM_PANEL_SNAPSHOTS "/" + name + ".png");
  }

  HWND display() const { return state_->display; }
  HWND Control(int id) const { return automation::FindControl(display(), id); }

  ScopedMachine machine_;
  std::unique_ptr<MonitorState> state_;
};

// All states share one window in sequence. The tab goes back to 0 before printing resumes, so the
// later snapshots start from the first tab.
TEST_F(PanelDrawingTest, ThePanelInItsStatesMatchesItsSnapshots) {
  ShowReadyPrinter();
  EXPECT_EQ(Matches("ready"), "");

  Printing(33, 1);
  EXPECT_EQ(Matches("printing_33"), "");

  SendStatus(kScmStatus, Status(11, 4005, 8007, {8043, 8044}));
  // The status and its detail carry the same descriptor.
  SendStatus(kScmStatusDetail, Status(11, 4005, 8007, {8043, 8044}));
  Pump();
  EXPECT_EQ(Matches("paper_out"), "");
  ASSERT_TRUE(automation::SelectTab(Control(kCtlTabControl), 1));
  Pump();
  EXPECT_EQ(Matches("paper_out_guidance"), "");
  ASSERT_TRUE(automation::SelectTab(Control(kCtlTabControl), 0));

  Printing(66, 2);
  ASSERT_TRUE(automation::Click(Control(kCtlCancelButton)));
  Pump();
  ASSERT_NE(state_->cancel_dialog, nullptr);
  // This snapshot is of the dialog window, not of the panel.
  EXPECT_EQ(Matches("cancel_confirmation", state_->cancel_dialog), "");
}

TEST_F(PanelDrawingTest, TheGaugeFillsItsValueInBlueAtLeastOnePixelAndAtMostItsWidth) {
  ShowReadyPrinter();
  Printing(0, 0);
  HWND gauge = state_->panel.gauge;
  ASSERT_NE(gauge, nullptr);
  RECT client{};
  GetClientRect(gauge, &client);
  const int width = client.right;
  ASSERT_GT(width, 100);
  struct Case {
    int value;
    int blue_columns;
  } cases[] = {{0, 1}, {1, std::max(1, width / 100)}, {33, width * 33 / 100}, {100, width}, {150, width}, {-5, 1}};
  for (const Case& c : cases) {
    Send(kScmProgress, static_cast<WPARAM>(c.value));
    UpdateWindow(display());
    HDC dc = GetDC(gauge);
    int blue = 0;
    // Counts the blue pixels along the middle row. The column 0 check at the top and bottom shows
    // the fill covers the full height.
    for (int x = 0; x < width; ++x) blue += GetPixel(dc, x, client.bottom / 2) == kBlue;
    const bool whole_height = GetPixel(dc, 0, 0) == kBlue && GetPixel(dc, 0, client.bottom - 1) == kBlue;
    ReleaseDC(gauge, dc);
    EXPECT_EQ(blue, c.blue_columns) << c.value;
    EXPECT_TRUE(whole_height) << c.value;
  }
}

TEST_F(PanelDrawingTest, TheSeparatorIsAGreyAndAWhiteLineAcrossTheTabControl) {
  ShowReadyPrinter();
  UpdateWindow(display());
  RECT tab{};
  GetWindowRect(Control(kCtlTabControl), &tab);
  // Both checked columns lie within the tab control's width, measured from its window rectangle.
  const int width = tab.right - tab.left;
  HDC dc = GetDC(display());
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(GetPixel(dc, width - 1, 0), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(GetPixel(dc, width - 1, 1), RGB(0xFF, 0xFF, 0xFF));
  ReleaseDC(display(), dc);
}

TEST(PanelFont, HeightFollowsTheDisplaysResolution) {
  // Heights are negative. 9 points at 120 dpi: 9*120/72 = 15 pixels, giving -15.
  EXPECT_EQ(PanelFontHeight(9, 96), -12);
  EXPECT_EQ(PanelFontHeight(9, 120), -15);
  EXPECT_EQ(PanelFontHeight(10, 96), -13);  // 13.33 pixels, rounded down
}

TEST(CancelIcon, SitsAtFiveQuartersOfACharacterAcrossAndFiveEighthsOfALineDown) {
  // Five quarters of 6 is 7.5 and five eighths of 15 is 9.375; both are truncated, giving (7, 9).
  const POINT at = CancelIconPosition(6, 15);
  EXPECT_EQ(at.x, 7);
  EXPECT_EQ(at.y, 9);
}

TEST_F(PanelDrawingTest, TheStatusTextIsReflowedBeforeItIsPaintedWhenAClosingMarkStartsALine) {
  ShowReadyPrinter();
  HWND text = Control(kCtlStatusText);
  ASSERT_NE(text, nullptr);
  RECT client{};
  GetClientRect(text, &client);
  // A word as wide as the control, then a closing bracket: the bracket would start the second line.
  HDC dc = GetDC(text);
  // The control's own font is selected, so the measurements match what the control paints.
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0)));
  std::string word;
  SIZE size{};
  // Grows the word while one more x still fits. If each x were 7 px in a 100 px control, the word
  // would be 14 x's (98 px).
  while (GetTextExtentPoint32A(dc, (word + "x").c_str(), static_cast<int>(word.size() + 1), &size) &&
         size.cx <= client.right)
    word += "x";
  ReleaseDC(text, dc);
  const std::string wrapped = word + ")";
  SetWindowTextA(text, wrapped.c_str());
  // Setting the flag asks the next paint to reflow the text. The paint clears it, moving the
  // word's last x down with the bracket.
  state_->panel.text_reflow = true;
  InvalidateRect(text, nullptr, TRUE);
  UpdateWindow(text);
  Pump();
  EXPECT_EQ(automation::Text(text), word.substr(0, word.size() - 1) + "\r\nx)");
  EXPECT_FALSE(state_->panel.text_reflow);
}

}  // namespace

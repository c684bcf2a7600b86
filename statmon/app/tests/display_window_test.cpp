// The display window in this process, without an analysis library: the test
// sends the analysis's reports itself and reads what the window shows
// through the automation interface, what it tells the language monitor on
// the port's smtolm slot, and what it keeps in its printer entries.
#include "monitor_machine.h"
#include "statmon_internal.h"

#include <catalogue/package_files.h>
#include <desktop_testing/notification_recorder.h>
#include <desktop_testing/private_session_bus.h>
#include <classification/status_descriptor.h>
#include <mailslot/channel_names.h>
#include <mailslot/short_message.h>
#include <mailslot/slot_transport.h>

#include <panel/guidance_page.h>
#include <panel/panel_controls.h>
#include <platform/automation.h>
#include <platform_testing/machine_fixture.h>
#include <settings/startup_entry.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace trsm::statmon;
using trsm::statmon::testing::PortServicePlayer;
using trsm::testing::ScopedMachine;
namespace automation = trsm::platform::automation;
namespace mailslot = trsm::mailslot;

// The port every default report names; SetUp opens the language monitor slot under this port's
// name, so LangmonTypes only reads what the window sends for it.
constexpr const char* kPort = "LPT1:";
constexpr const char* kDriver = "Ulvar PX-03 Printer";
// The name AddPrinter reports; the caption, the cancel dialog's title and the desktop notice
// summary are all expected to be built from it, as "name - port".
constexpr const char* kPrinter = "Office PX-03";
// Sent with a null port; the tests expect it to set no_ports and to end the program a while later
// unless a printer arrives.
constexpr UINT kNoPorts = 1038;

// Drains the thread's queue without blocking, so posted and timer messages reach the windows
// between steps; WM_QUIT is skipped, so a window that posts it on ending does not stop the pumping
// that later steps rely on.
void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Pumps until `condition` holds or `limit` passes.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  // Polls every 20 ms; after the deadline it pumps and checks once more, so a condition that
  // becomes true during the last sleep still counts.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    Pump();
    if (condition()) return true;
    Sleep(20);
  }
  Pump();
  return condition();
}

class DisplayWindowTest : public ::testing::Test {
 protected:
  // Order matters: the UI library must be in the machine before Start loads it, the start-up
  // folder must be set before the window can write an entry, and the slot must exist before the
  // window starts sending.
  void SetUp() override {
    machine_.Install(TRSM_BUILT_MODULE("monres"), "monres.so");
    // The start-up entry goes into the test machine, never the user's folder.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kShellFoldersKey, &key), ERROR_SUCCESS);
    const char folder[] = "C:\\Startup";
    // sizeof includes the terminating NUL, which REG_SZ data carries.
    RegSetValueExA(key, "Startup", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof(folder));
    RegCloseKey(key);
    langmon_ = mailslot::CreateSlot(mailslot::MonitorToLangmonName(kPort));
    ASSERT_TRUE(langmon_.valid());
    // Cleared so the help test's check for no message box only sees boxes raised during this test.
    automation::ClearMessageBoxes();
    Start();
  }

  void TearDown() override {
    Stop();
    UnregisterClassA(kFrameClass, GetModuleHandleA(nullptr));
    UnregisterClassA(kDisplayClass, GetModuleHandleA(nullptr));
  }

  // The windows as start-up makes them, in mode 0 (the language monitor named a port).
  void Start() {
    // A fresh state on every start, so anything a restarted window shows, such as settings, must
    // come from what the earlier window wrote out.
    state_ = std::make_unique<MonitorState>();
    state_->instance = GetModuleHandleA(nullptr);
    // The row must be found: OwnFile and LoadUiLibrary below both use it.
    state_->own_row = trsm::catalogue::FindPackageRowForFile("statmon.exe", trsm::catalogue::kOwnRowOfMonitor);
    ASSERT_GE(state_->own_row, 0);
    state_->mode = kModePort;
    state_->version = DetectWindowsVersion();
    state_->entries.start_mode = kModePort;
    state_->entries.aux_service_file = state_->OwnFile(trsm::catalogue::kAuxServiceFile);
    state_->monres = trsm::catalogue::LoadUiLibrary(state_->own_row);
    ASSERT_NE(state_->monres, nullptr);
    // The class is registered first; CreateFrameWindow also fills state_->display, which the next
    // line checks.
    ASSERT_TRUE(RegisterFrameClass(state_->instance));
    ASSERT_NE(CreateFrameWindow(*state_), nullptr);
    ASSERT_NE(state_->display, nullptr);
    // Alerts never reach the desktop of whoever runs the tests.
    state_->notifier = trsm::platform::desktop::Notifier("statmon", "");
    Pump();
  }

  // The display window is destroyed and its messages pumped while the UI library is still loaded;
  // only then is the library freed and the classes unregistered, so the next Start can register
  // them again.
  void Stop() {
    // A test may already have ended the window, so it is destroyed only if it still exists.
    if (state_ && state_->display && IsWindow(state_->display)) DestroyWindow(state_->display);
    Pump();
    if (state_ && state_->monres) FreeLibrary(state_->monres);
    state_.reset();
    UnregisterClassA(kFrameClass, GetModuleHandleA(nullptr));
    UnregisterClassA(kDisplayClass, GetModuleHandleA(nullptr));
  }

  // The port string travels as lParam; SendMessageA returns only after the window has handled it,
  // so a literal or local string is enough.
  LRESULT Send(UINT message, WPARAM wparam, const char* port) {
    return SendMessageA(display(), message, wparam, reinterpret_cast<LPARAM>(port));
  }
  LRESULT SendPair(UINT message, WPARAM wparam, const char* port = kPort, const char* driver = kDriver) {
    // A local pair works for the same reason: the call completes before it goes out of scope.
    PortPair pair{port, driver};
    return SendMessageA(display(), message, wparam, reinterpret_cast<LPARAM>(&pair));
  }

  // The printer as the analysis reports it: added, selected and named.
  void AddPrinter(const char* port = kPort, const char* driver = kDriver) {
    // Adding creates the entry, selecting makes it the displayed one and naming sets the printer
    // name; here the name goes in wParam and the port in lParam.
    SendPair(kScmAddPrinter, 0, port, driver);
    SendPair(kScmSelectPrinter, 0, port, driver);
    Send(kScmPrinterName, reinterpret_cast<WPARAM>(kPrinter), port);
    Pump();
  }

  // The types the window sent to the language monitor since the last call.
  std::vector<int> LangmonTypes() {
    Sleep(300);  // written slot messages may take a moment to arrive
    std::vector<int> types;
    std::array<uint8_t, 1024> buffer{};
    // Reads until the call no longer returns 1, so each call empties the slot; messages that do
    // not decode are skipped. Calls that drop the result just clear earlier traffic.
    while (mailslot::ReadNextMessage(langmon_.get(), buffer, buffer.size()) == 1)
      if (auto message = mailslot::DecodeShortMessage(buffer)) types.push_back(message->type);
    return types;
  }

  HWND display() const { return state_->display; }
  // Null when the control does not exist, which the tests use to check that a page's controls are
  // gone.
  HWND Control(int id) const { return automation::FindControl(display(), id); }
  std::string ControlText(int id) const { return automation::Text(Control(id)); }
  // Null when no entry exists for the port.
  PrinterEntry* Entry(const char* port = kPort) { return state_->entries.entries.Find(port); }
  std::string Monres(UINT id) const { return state_->MonresString(id); }
  bool MenuChecked(UINT id) const { return (GetMenuState(GetMenu(display()), id, MF_BYCOMMAND) & MF_CHECKED) != 0; }

  ScopedMachine machine_;
  mailslot::ScopedHandle langmon_;
  std::unique_ptr<MonitorState> state_;
};

// The window starts hidden with two tabs; once a printer is displayed, the first tab holds the
// status text and gauge, and the second replaces them with the guidance page.
TEST_F(DisplayWindowTest, TheWindowHasItsMenuTabsAndStatusPage) {
  HWND tab = Control(kCtlTabControl);
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(automation::TabTexts(tab), (std::vector<std::string>{Monres(1012), Monres(1013)}));
  EXPECT_EQ(automation::Text(display()), Monres(kCaptionString));
  EXPECT_FALSE(IsWindowVisible(display()));
  // Mode 0: the start-up switch is not offered.
  EXPECT_TRUE(GetMenuState(GetMenu(display()), kCmdStartUp, MF_BYCOMMAND) & MF_GRAYED);

  AddPrinter();
  EXPECT_EQ(automation::SelectedTab(tab), 0);
  EXPECT_NE(Control(kCtlStatusText), nullptr);
  EXPECT_NE(automation::FindControl(display(), kCtlGaugeFrame), nullptr);
  EXPECT_EQ(state_->entries.entries.displayed(), Entry());

  // Selecting the second tab must remove the status page's controls, not only hide them, since
  // Control returns null for a missing control.
  ASSERT_TRUE(automation::SelectTab(tab, 1));
  EXPECT_NE(Control(kGuidanceNext), nullptr);
  EXPECT_EQ(Control(kCtlStatusText), nullptr);
}

TEST_F(DisplayWindowTest, StatusProgressPagesAndCommentFollowTheReports) {
  AddPrinter();
  trsm::statcore::StatusDescriptor status{};
  status.code = 2;
  status.icon = 4004;
  status.title_id = 8051;
  status.step_count = 1;
  // Each report names kPort; the expectations below show where each value ends up: the text in the
  // port comment, 40 in the progress text and gauge, 3 in the page count, and the descriptor's
  // title in the status text.
  Send(1029, reinterpret_cast<WPARAM>("via the parallel port"), kPort);
  SendPair(1032, reinterpret_cast<WPARAM>(&status));
  Send(1046, 1, kPort);
  Send(1034, 40, kPort);
  Send(1035, 3, kPort);
  Pump();
  // rfind at position 0 checks only that the status text starts with the title, so more may follow
  // it.
  EXPECT_EQ(ControlText(kCtlStatusText).rfind(Monres(8051), 0), 0u) << ControlText(kCtlStatusText);
  EXPECT_EQ(ControlText(kCtlPortComment), "via the parallel port");
  EXPECT_EQ(ControlText(kCtlProgressText), "40%");
  EXPECT_EQ(ControlText(kCtlPageCount), "3");
  HWND gauge = state_->panel.gauge;
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(automation::Describe(gauge).class_name, "Gauge Window Class");
  // The gauge keeps its position in its first window long; 40 there matches the "40%" text.
  EXPECT_EQ(GetWindowLongA(gauge, 0), 40);
  EXPECT_EQ(Entry()->main_status.title_id, 8051u);
  // The window's icon follows the alert kind: information.
  EXPECT_EQ(state_->panel.icon, 1053u);
  EXPECT_EQ(GetClassLongPtrA(display(), GCLP_HICON),
            reinterpret_cast<ULONG_PTR>(LoadIconA(state_->instance, MAKEINTRESOURCEA(1053))));

  // The same status again changes nothing; a report of 0 pages clears the count.
  SetWindowTextA(Control(kCtlStatusText), "unchanged");
  // Had the window rewritten the status, "unchanged" would be gone; the check shows an identical
  // descriptor is skipped.
  SendPair(1032, reinterpret_cast<WPARAM>(&status));
  Send(1035, 0, kPort);
  EXPECT_EQ(ControlText(kCtlStatusText), "unchanged");
  EXPECT_EQ(ControlText(kCtlPageCount), "");
  // Reports for a port without an entry are ignored.
  Send(1035, 9, "LPT2:");
  // Still one entry: the report for an unknown port creates none.
  EXPECT_EQ(state_->entries.entries.size(), 1u);
}

TEST_F(DisplayWindowTest, LangmonEventsPassByTheJobHeldFlag) {
  AddPrinter();
  // Clears whatever AddPrinter caused, so only this test's traffic is counted.
  LangmonTypes();
  Send(1041, 258, kPort);  // no job held: nothing
  EXPECT_TRUE(LangmonTypes().empty());
  // Sets job_held and is passed on; the next 258 then clears it and is passed on too.
  Send(1041, 257, kPort);
  EXPECT_TRUE(Entry()->job_held);
  Send(1041, 258, kPort);
  EXPECT_FALSE(Entry()->job_held);
  Send(1041, 0x401, kPort);
  // The first 258 was dropped, while 0x401 passed even though the flag had just been cleared, so
  // in these cases only 258 depends on the flag.
  EXPECT_EQ(LangmonTypes(), (std::vector<int>{257, 258, 0x401}));
}

TEST_F(DisplayWindowTest, LeverTextsAndWarningSlots) {
  AddPrinter();
  struct Case {
    WPARAM position;
    UINT text;
  };
  // The PX-03 has lever kind 1.
  for (const Case& c : {Case{1, 8261}, Case{2, 8260}, Case{3, 4519}}) {
    SendPair(1075, c.position);
    EXPECT_EQ(Entry()->lever_text_id, c.text) << c.position;
    EXPECT_EQ(ControlText(kCtlLeverText), Monres(c.text)) << c.position;
  }
  // Every model's warning layout is 3: the slots take the set bits in their order, at most six.
  SendPair(1037, 0x1C3);
  EXPECT_EQ(std::vector<int32_t>(Entry()->warning_slots, Entry()->warning_slots + kWarningSlots),
            (std::vector<int32_t>{0x100, 0x2, 0x1, 0x80, 0x40, 0}));
  // The raw mask is kept beside the slots.
  EXPECT_EQ(Entry()->warning_bits, 0x1C3);
  // 0x1FF has nine bits set; the first six in layout order fill the slots and 0x10, 0x8 and 0x4
  // are left out.
  SendPair(1037, 0x1FF);
  EXPECT_EQ(std::vector<int32_t>(Entry()->warning_slots, Entry()->warning_slots + kWarningSlots),
            (std::vector<int32_t>{0x100, 0x2, 0x1, 0x80, 0x40, 0x20}));
}

TEST_F(DisplayWindowTest, ASuspendQueryIsDeniedWhileAJobIsFollowed) {
  // With no printer displayed the window closes, and with no printer at all the program ends.
  EXPECT_EQ(SendMessageA(display(), WM_POWERBROADCAST, 0, 0), 1);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(display()); }, std::chrono::seconds(5)));
  // The first window is gone, so a fresh one is built for the second half.
  Stop();
  Start();

  AddPrinter();
  Send(1063, 0, kPort);  // the port was opened: a job is followed
  // With a job followed, the query gets kDenySuspend and the window stays.
  EXPECT_EQ(SendMessageA(display(), WM_POWERBROADCAST, 0, 0), kDenySuspend);
  EXPECT_EQ(SendMessageA(display(), WM_POWERBROADCAST, 7, 0), 1);  // other events are answered 1
  Pump();
  EXPECT_TRUE(IsWindow(display()));
}

TEST_F(DisplayWindowTest, ClosedDuringALangmonJobTheWindowHidesAndTheJobEndEndsTheProgram) {
  AddPrinter();
  SendPair(1071, 0);      // the language monitor announced a job
  Send(1063, 0, kPort);   // and opened the port
  // The window must be visible first, so the close can be seen to hide it rather than destroy it.
  ShowWindowForReason(*state_, kShowReasonSelected);
  ASSERT_TRUE(IsWindowVisible(display()));
  EXPECT_TRUE(Entry()->request.opened_by_langmon);

  // Posted and then pumped, so the close arrives through the queue as a user's close would.
  PostMessageA(display(), WM_CLOSE, 0, 0);
  Pump();
  ASSERT_TRUE(IsWindow(display()));
  EXPECT_FALSE(IsWindowVisible(display()));
  // The close is remembered, so the end of the job can finish the program.
  EXPECT_TRUE(state_->close_requested);

  SendPair(1059, 0);  // the job ended
  // The end may come through queued messages, so it is waited for rather than checked at once.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(display()); }, std::chrono::seconds(5)));
}

TEST_F(DisplayWindowTest, TheProgramEndsByTimerTwoAfterNoPortsAreLeft) {
  AddPrinter();
  // Not about one port, so no port string is passed.
  Send(kNoPorts, 0, nullptr);
  EXPECT_TRUE(state_->no_ports);
  // One pump later the window still exists: the ending waits for the timer, which the next line
  // allows up to ten seconds.
  Pump();
  EXPECT_TRUE(IsWindow(display()));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(display()); }, std::chrono::seconds(10)));

  // A printer that comes meanwhile stops the timer.
  Stop();
  Start();
  AddPrinter();
  Send(kNoPorts, 0, nullptr);
  // A new printer on another port clears no_ports, and the window must then outlast five seconds
  // of pumping.
  SendPair(kScmAddPrinter, 0, "LPT2:", kDriver);
  EXPECT_FALSE(state_->no_ports);
  EXPECT_FALSE(PumpUntil([&] { return !IsWindow(display()); }, std::chrono::seconds(5)));
}

TEST_F(DisplayWindowTest, TheOnlyPrinterIsRemovedOnlyWhenAnotherComes) {
  AddPrinter();
  // Removing the only printer keeps its entry.
  Send(kScmRemovePrinter, 0, kPort);
  ASSERT_NE(Entry(), nullptr);  // kept, remembered for removal
  Send(kNoPorts, 0, nullptr);
  // Only when another printer arrives is the remembered entry dropped, and the newcomer becomes
  // the displayed one; adding it also clears no_ports, as the timer test shows, so the window does
  // not end.
  SendPair(kScmAddPrinter, 0, "LPT2:", kDriver);
  EXPECT_EQ(Entry(), nullptr);
  EXPECT_NE(Entry("LPT2:"), nullptr);
  EXPECT_EQ(state_->entries.entries.displayed(), Entry("LPT2:"));
}

TEST_F(DisplayWindowTest, SettingsSurviveARestart) {
  // Defaults: printing unchecked, ink warning pop-ups checked; the two commands below toggle them.
  EXPECT_FALSE(MenuChecked(kCmdPrinting));
  EXPECT_TRUE(MenuChecked(kCmdPopupInkWarning));
  ASSERT_TRUE(automation::ChooseMenuCommand(display(), kCmdPrinting));
  ASSERT_TRUE(automation::ChooseMenuCommand(display(), kCmdPopupInkWarning));
  EXPECT_TRUE(MenuChecked(kCmdPrinting));
  EXPECT_EQ(state_->entries.settings.printing, 1);
  // The end-session query comes before Stop, as at a log-off; the fresh state after Start can only
  // get the toggled values from what the window wrote.
  SendMessageA(display(), WM_QUERYENDSESSION, 0, 0);
  Stop();

  Start();
  EXPECT_TRUE(MenuChecked(kCmdPrinting));
  EXPECT_FALSE(MenuChecked(kCmdPopupInkWarning));
  EXPECT_EQ(state_->entries.settings.printing, 1);
  EXPECT_EQ(state_->entries.settings.popup_ink_warning, 0);
}

TEST_F(DisplayWindowTest, CancelPrintingAsksAndAnswersTheLanguageMonitor) {
  AddPrinter();
  // Opening the port makes a job followed, which the Cancel button needs to be enabled.
  Send(1063, 0, kPort);
  ShowWindowForReason(*state_, kShowReasonSelected);
  LangmonTypes();
  HWND cancel = Control(kCtlCancelButton);
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(IsWindowEnabled(cancel));
  ASSERT_TRUE(automation::Click(cancel));
  Pump();
  ASSERT_NE(state_->cancel_dialog, nullptr);
  EXPECT_EQ(automation::Text(state_->cancel_dialog), std::string(kPrinter) + " - " + kPort);
  // While the confirmation is open the main window is disabled.
  EXPECT_FALSE(IsWindowEnabled(display()));
  ASSERT_TRUE(automation::Click(GetDlgItem(state_->cancel_dialog, IDCANCEL)));
  Pump();
  EXPECT_EQ(state_->cancel_dialog, nullptr);
  EXPECT_TRUE(IsWindowEnabled(display()));
  // Opening the confirmation and answering Cancel sends these two types, in this order.
  EXPECT_EQ(LangmonTypes(), (std::vector<int>{265, 266}));

  // A cancel lock closes an open dialog (answered as Cancel) and disables the button.
  ASSERT_TRUE(automation::Click(cancel));
  Pump();
  ASSERT_NE(state_->cancel_dialog, nullptr);
  // The cancel lock report.
  Send(1044, 1, kPort);
  EXPECT_EQ(state_->cancel_dialog, nullptr);
  EXPECT_FALSE(IsWindowEnabled(cancel));
  EXPECT_TRUE(IsWindowEnabled(display()));
  // The dialog closed by the lock yields the same pair as a Cancel press, and the main window is
  // enabled again.
  EXPECT_EQ(LangmonTypes(), (std::vector<int>{265, 266}));
}

TEST_F(DisplayWindowTest, ActivePortsGetPrinterMenuItems) {
  AddPrinter();
  SendPair(kScmAddPrinter, 0, "LPT2:", kDriver);
  // Both ports are reported active; each active port gets an item in the second menu of the bar.
  Send(1045, 1, kPort);
  Send(1045, 1, "LPT2:");
  auto bar = automation::MenuItems(GetMenu(display()));
  ASSERT_GE(bar.size(), 3u);
  EXPECT_EQ(bar[1].text, Monres(kPrinterMenuTitle));
  auto items = automation::MenuItems(bar[1].popup);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, kPort);
  // The displayed port's item is checked, and each item's command id is its entry's menu_id.
  EXPECT_TRUE(items[0].checked);
  EXPECT_EQ(items[1].text, "LPT2:");
  EXPECT_EQ(items[1].id, static_cast<int>(Entry("LPT2:")->menu_id));

  // Choosing the item displays that printer; an inactive port loses its item.
  ASSERT_TRUE(automation::ChooseMenuCommand(display(), Entry("LPT2:")->menu_id));
  EXPECT_EQ(state_->entries.entries.displayed(), Entry("LPT2:"));
  Send(1045, 0, kPort);
  // The popup handle read earlier is still used, so the same menu is edited in place.
  EXPECT_EQ(automation::MenuItems(bar[1].popup).size(), 1u);
}

TEST_F(DisplayWindowTest, TabMovesAlongTheButtonsAndHotKeysPressThem) {
  AddPrinter();
  Send(1063, 0, kPort);
  ShowWindowForReason(*state_, kShowReasonSelected);
  HWND tab = Control(kCtlTabControl);
  HWND cancel = Control(kCtlCancelButton);
  HWND utility = Control(kCtlUtilityButton);
  // The walk starts from the tab control.
  SetFocus(tab);
  // The option button is hidden (no plug-in): Cancel Printing, then the utility button, then round again.
  automation::PressKey(tab, VK_TAB);
  Pump();
  EXPECT_EQ(GetFocus(), cancel);
  automation::PressKey(cancel, VK_TAB);
  Pump();
  EXPECT_EQ(GetFocus(), utility);
  automation::PressKey(utility, VK_TAB, true);
  Pump();
  EXPECT_EQ(GetFocus(), cancel);
  // A text gives the focus back to the button that had it.
  SetFocus(Control(kCtlStatusText));
  // Focus given to the status text is moved at once to the button that had it.
  EXPECT_EQ(GetFocus(), cancel);

  // The cancel hot key (string 183) opens the confirmation.
  const std::string key = Monres(183);
  ASSERT_FALSE(key.empty());
  // The first character of the hot key string is sent to the tab control, not the button; the
  // unsigned char cast keeps characters above 0x7F from sign-extending into a huge WPARAM.
  SendMessageA(tab, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(key[0])), 0);
  Pump();
  EXPECT_NE(state_->cancel_dialog, nullptr);
}

TEST_F(DisplayWindowTest, TheUtilityButtonRestsFiveSeconds) {
  AddPrinter();
  ShowWindowForReason(*state_, kShowReasonSelected);
  HWND utility = Control(kCtlUtilityButton);
  ASSERT_TRUE(automation::Click(utility));
  Pump();
  // While it rests the button is disabled and utility_busy is set.
  EXPECT_TRUE(state_->utility_busy);
  EXPECT_FALSE(IsWindowEnabled(utility));
  // A second press while it rests does nothing.
  PressUtilityButton(*state_);
  // Waits up to ten seconds for a five-second rest, so slow pumping does not fail the test.
  EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(utility); }, std::chrono::seconds(10)));
  EXPECT_FALSE(state_->utility_busy);
}

TEST_F(DisplayWindowTest, TheAboutBoxNamesTheWindowsReleaseAndHoldsTheWindow) {
  ASSERT_TRUE(automation::ChooseMenuCommand(display(), 1215));
  HWND about = state_->about_dialog;
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(automation::Text(GetDlgItem(about, 187)), Monres(8373));  // the machine claims Windows 98
  // The about box disables the main window until OK, which must clear about_dialog and destroy the
  // box.
  EXPECT_FALSE(IsWindowEnabled(display()));
  ASSERT_TRUE(automation::Click(GetDlgItem(about, IDOK)));
  EXPECT_EQ(state_->about_dialog, nullptr);
  EXPECT_FALSE(IsWindow(about));
  EXPECT_TRUE(IsWindowEnabled(display()));
}

// Help opens the own package's help file with the viewer the machine names,
// and quietly nothing without one.
TEST_F(DisplayWindowTest, HelpOpensThePackagesHelpFileWithTheViewer) {
  // With the help file present but no viewer named, choosing help must raise no message box.
  std::ofstream(machine_.system_dir() + "/monhelp.hlp") << "help\n";
  ASSERT_TRUE(automation::ChooseMenuCommand(display(), 1214));
  EXPECT_TRUE(automation::MessageBoxes().empty());
  // The probe program stands as the viewer the registry names below.
  machine_.Install(TRSM_BUILT_PROGRAM("queue_viewer_probe"), "help_viewer");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\Shell", &key), ERROR_SUCCESS);
  const char viewer[] = "C:\\WINDOWS\\SYSTEM\\help_viewer.exe";
  RegSetValueExA(key, "HelpViewer", 0, REG_SZ, reinterpret_cast<const BYTE*>(viewer), sizeof(viewer));
  RegCloseKey(key);

  ASSERT_TRUE(automation::ChooseMenuCommand(display(), 1214));
  // The probe records the file it was opened with under ShellTest; an empty string means it has
  // not run yet.
  auto opened = [] {
    char text[512] = {};
    // The buffer is zeroed and one byte is held back, so the text stays NUL-terminated even when
    // the value fills it.
    DWORD size = sizeof text - 1;
    HKEY probe = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "ShellTest", 0, KEY_READ, &probe) != ERROR_SUCCESS) return std::string();
    RegQueryValueExA(probe, "Opened", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(probe);
    return std::string(text);
  };
  EXPECT_TRUE(trsm::testing::WaitUntil([&] { return opened() == machine_.system_dir() + "/monhelp.hlp"; }))
      << opened();
}

TEST_F(DisplayWindowTest, TheStartUpSwitchWritesAndRemovesTheStartUpEntry) {
  // A printer the language monitor had the monitor open for, as the command line selects it.
  state_->entries.start_mode = kModePrinter;
  // Menu states are recomputed after the mode change; in mode 0 the start-up switch is grayed, as
  // the first test shows.
  UpdateMenuStates(*state_);
  AddPrinter();
  PrinterEntry* entry = Entry();
  // The entry is shaped as one the language monitor had opened and whose job view has ended.
  SetText(entry->request.names.printer, kPrinter);
  entry->request.opened_by_langmon = true;
  entry->request.job_view_ended = true;
  // The entry lands in the machine's Startup folder, which SetUp named as C:\Startup.
  const std::string file = machine_.root() + "/Startup/TR Status Monitor 540.lnk.desktop";

  ASSERT_TRUE(automation::ChooseMenuCommand(display(), kCmdStartUp));
  EXPECT_TRUE(MenuChecked(kCmdStartUp));
  EXPECT_TRUE(std::filesystem::exists(file));
  SettingsBlock read;
  // The switch's state is also written to the saved settings, read back here.
  ReadSettings(read);
  EXPECT_EQ(read.start_up, 1);

  // Choosing it again unchecks the switch and deletes the file.
  ASSERT_TRUE(automation::ChooseMenuCommand(display(), kCmdStartUp));
  EXPECT_FALSE(MenuChecked(kCmdStartUp));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(DisplayWindowTest, TheGuidancePageTurnsThroughTheDetailSteps) {
  AddPrinter();
  trsm::statcore::StatusDescriptor detail{};
  detail.code = 305;  // shown at once, whichever tab is selected
  detail.icon = 4004;
  detail.title_id = 8051;
  detail.step_count = 3;
  detail.step_text_ids[0] = 8052;
  detail.step_text_ids[1] = 8053;
  detail.step_text_ids[2] = 8055;
  // Three steps, so the guidance page has three pages and the buttons reflect the first and last.
  SendPair(1033, reinterpret_cast<WPARAM>(&detail));
  ASSERT_TRUE(automation::SelectTab(Control(kCtlTabControl), 1));
  ShowWindowForReason(*state_, kShowReasonSelected);
  HWND previous = Control(kGuidancePrevious);
  HWND next = Control(kGuidanceNext);
  ASSERT_NE(next, nullptr);
  // Control 1197 shows the current step's text; on the first page Previous is disabled.
  EXPECT_EQ(ControlText(1197), Monres(8052));
  EXPECT_FALSE(IsWindowEnabled(previous));
  EXPECT_TRUE(IsWindowEnabled(next));
  ASSERT_TRUE(automation::Click(next));
  EXPECT_EQ(ControlText(1197), Monres(8053));
  EXPECT_TRUE(IsWindowEnabled(previous));
  ASSERT_TRUE(automation::Click(next));
  EXPECT_EQ(ControlText(1197), Monres(8055));
  EXPECT_FALSE(IsWindowEnabled(next));
  EXPECT_FALSE(automation::Click(next));  // disabled: the last page stays
  ASSERT_TRUE(automation::Click(previous));
  EXPECT_EQ(ControlText(1197), Monres(8053));
}

// A port-only command line handed over by a second instance is answered
// with 769, and its mode is what start-up saving and hiding follow from then on.
TEST_F(DisplayWindowTest, AHandedOverPortOnlyCommandLineStoresItsMode) {
  state_->entries.start_mode = kModePrinter;
  LangmonTypes();
  // The port travels as a global atom in wParam of the hand-over message sent to the frame window.
  ATOM atom = GlobalAddAtomA(kPort);
  ASSERT_NE(atom, 0);
  SendMessageA(state_->frame, kMsgHandOver, atom, 0);
  // The mode switches from printer to port, and 769 is the only type sent to the language monitor.
  EXPECT_EQ(state_->entries.start_mode, kModePort);
  EXPECT_EQ(LangmonTypes(), std::vector<int>{769});
}

TEST_F(DisplayWindowTest, AWindowWithPrintersButNoneDisplayedCanStillBeClosed) {
  SendPair(kScmAddPrinter, 0);  // known, never selected
  ASSERT_NE(Entry(), nullptr);
  ASSERT_EQ(state_->entries.entries.displayed(), nullptr);
  ShowWindow(display(), SW_SHOWNORMAL);
  SendMessageA(display(), WM_CLOSE, 0, 0);
  Pump();
  // Either ending or hiding is accepted; the window must only not stay visible.
  EXPECT_TRUE(!IsWindow(display()) || !IsWindowVisible(display()));
}

TEST_F(DisplayWindowTest, TheRefreshTimerTakesTheQueuesNewName) {
  HKEY key = nullptr;
  // A queue entry under a new name, with the same driver and port as the reported printer.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Printers\\Renamed PX-03",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  auto set_text = [key](const char* name, const std::string& value) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  };
  set_text("Name", "Renamed PX-03");
  set_text("Printer Driver", kDriver);
  set_text("Port", kPort);
  const DWORD attributes = 0;
  RegSetValueExA(key, "Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&attributes), sizeof attributes);
  RegCloseKey(key);

  // Records the requests the window makes of the port service, read below.
  PortServicePlayer service;
  ASSERT_TRUE(service.valid());
  AddPrinter();
  ShowWindowForReason(*state_, kShowReasonSelected);
  // The caption first shows the name AddPrinter reported.
  EXPECT_EQ(automation::Text(display()), std::string(kPrinter) + " - " + kPort);
  // The refresh timer must find the renamed queue within six seconds and store the new name.
  ASSERT_TRUE(PumpUntil([&] { return std::string(Entry()->printer_name) == "Renamed PX-03"; },
                        std::chrono::seconds(6)));
  EXPECT_TRUE(Entry()->request.name_changed);
  EXPECT_STREQ(Entry()->request.names.printer, "Renamed PX-03");
  EXPECT_EQ(automation::Text(display()), std::string("Renamed PX-03 - ") + kPort);

  // The port service is asked to monitor the printer again under its new name.
  bool restarted = false;
  // Requests are read until the restart under the new name turns up or none arrives within two
  // seconds; other requests are skipped.
  while (!restarted) {
    Pump();
    auto request = service.NextRequest(2000);
    if (!request) break;
    restarted = request->record.type == kRestartMonitoring && request->block &&
                request->block->printer_name == "Renamed PX-03";
  }
  EXPECT_TRUE(restarted);
}

TEST_F(DisplayWindowTest, WarningsPopTheWindowUpUnlessInkWarningsAreSwitchedOff) {
  AddPrinter();
  // Ink warning pop-ups start on, so this choice turns them off.
  ASSERT_TRUE(automation::ChooseMenuCommand(display(), kCmdPopupInkWarning));  // off
  ASSERT_FALSE(IsWindowVisible(display()));
  trsm::statcore::StatusDescriptor status{};
  status.code = 350;  // an ink warning
  status.icon = 4005;
  status.title_id = 8051;
  SendPair(1032, reinterpret_cast<WPARAM>(&status));
  // An ink warning with pop-ups off leaves the window hidden.
  EXPECT_FALSE(IsWindowVisible(display()));
  status.code = 2;  // any other warning or error pops up
  status.icon = 4006;
  SendPair(1032, reinterpret_cast<WPARAM>(&status));
  EXPECT_TRUE(IsWindowVisible(display()));
  EXPECT_EQ(automation::Text(display()), std::string(kPrinter) + " - " + kPort);
  // The window is not made topmost when it pops up.
  EXPECT_FALSE(automation::Describe(display()).topmost);  // "AlwaysTop" is off
}

TEST_F(DisplayWindowTest, AnAlertThatPopsTheWindowUpIsAlsoToldToTheDesktop) {
  trsm::testing::PrivateSessionBus bus;
  // Skipped when a private bus cannot run at all; any other failure to start fails the test.
  if (bus.state() == trsm::testing::PrivateSessionBus::State::kCannotRun) GTEST_SKIP() << bus.problem();
  ASSERT_EQ(bus.state(), trsm::testing::PrivateSessionBus::State::kRunning) << bus.problem();
  trsm::testing::NotificationRecorder service(bus.address());
  ASSERT_TRUE(service.serving());
  // The notifier is pointed at the private bus instead of the empty address Start gave it.
  state_->notifier = trsm::platform::desktop::Notifier("statmon", bus.address());
  AddPrinter();
  ASSERT_FALSE(IsWindowVisible(display()));
  // Sends one status, waits up to ten seconds for the notifier to flush, and returns every notice
  // recorded so far, so counts are cumulative.
  auto report = [&](uint32_t code, uint32_t alert, UINT title) {
    trsm::statcore::StatusDescriptor status{};
    status.code = code;
    status.icon = alert;
    status.title_id = title;
    SendPair(1032, reinterpret_cast<WPARAM>(&status));
    EXPECT_TRUE(state_->notifier.Flush(10000));
    return service.notices();
  };

  auto notices = report(33, 4006, 8007);  // paper out
  EXPECT_TRUE(IsWindowVisible(display()));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].app_name, "statmon");
  EXPECT_EQ(notices[0].summary, kPrinter);
  EXPECT_EQ(notices[0].body, "Paper out");
  // The error alert is sent with urgency 2 and an error category.
  EXPECT_EQ(notices[0].urgency, std::optional<uint8_t>(2));
  EXPECT_EQ(notices[0].category, std::optional<std::string>("device.error"));

  EXPECT_EQ(report(33, 4006, 8007).size(), 1u);  // the same status again changes nothing
  EXPECT_EQ(report(5, 4004, 8025).size(), 1u);  // "Ready" does not pop up
  ASSERT_TRUE(automation::ChooseMenuCommand(display(), kCmdPopupInkWarning));  // ink warnings off
  // The ink warning with pop-ups off adds no notice either.
  EXPECT_EQ(report(350, 4005, 8051).size(), 1u);

  notices = report(2, 4005, 8022);  // a warning replaces the paper out on the desktop
  ASSERT_EQ(notices.size(), 2u);
  // The second notice replaces the first by carrying the id the service gave the first, and a
  // warning goes out with urgency 1.
  EXPECT_EQ(notices[1].replaces_id, notices[0].answered_id);
  EXPECT_EQ(notices[1].urgency, std::optional<uint8_t>(1));
  EXPECT_EQ(notices[1].body, "Cleaning");
}

}  // namespace

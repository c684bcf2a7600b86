// Command-line printers and entry closing, against a display window and an
// analysis library that record what they are asked and behave as the real
// ones do for the entry list: a selection record makes the entry, the
// current-display call and the printer-menu command display it, and the
// printer-name message stores the name.
#include <entries/command_line_printers.h>

#include <settings/startup_entry.h>

#include <mailslot/message_record.h>
#include <mailslot/request_block.h>

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace trsm::statmon {
namespace {

constexpr const char* kPx03 = "Ulvar PX-03 Printer";
constexpr const char* kPx05 = "Ulvar PX-05";

// Builds the names a command line would hand over; each text is cut to its field.
RequestNames Names(const char* port, const char* driver, const char* printer) {
  RequestNames names;
  SetText(names.port, port);
  SetText(names.driver, driver);
  SetText(names.printer, printer);
  return names;
}

// One SendToPortService call, kept so tests can compare its type, names and the printer the
// request block carries.
struct SentRequest {
  int16_t type;
  std::string driver;
  std::string port;
  std::string printer_in_block;  // empty without a block
};

// Records each call and mirrors the real window for the entry list: a 0x0240 record appends an
// entry and numbers its menu item, CurDispPort or a WM_COMMAND carrying a menu id set the
// displayed entry, and the printer-name message stores the name. It works on the same EntryState
// as the code under test.
class RecordingActions : public EntryActions {
 public:
  explicit RecordingActions(EntryState& state) : state_(state) {}

  // The default 0 means an already running service, so no wait happens unless a test sets 1.
  int StartPortService() override { return service_start; }
  void WaitPortServiceReady() override { ++ready_waits; }
  bool ServiceFailed() override { return service_failed; }
  void SendToPortService(int16_t type, std::string_view driver, std::string_view port,
                         std::span<const uint8_t> block) override {
    SentRequest sent{type, std::string(driver), std::string(port), {}};
    // Per the header only types 1 and 2 carry a block; it must decode, and its printer name shows
    // which name the port service was given.
    if (!block.empty()) {
      auto decoded = mailslot::DecodeRequestBlock(block);
      EXPECT_TRUE(decoded.has_value());
      if (decoded) sent.printer_in_block = std::string(decoded->printer_name);
    }
    requests.push_back(sent);
  }
  // Only a driver equal to mismatched_driver answers 0; every other driver passes the check.
  int CheckPackageVersions(std::string_view driver) override { return mismatched_driver == driver ? 0 : 1; }

  void StatusAnalysis(std::span<const uint8_t> record, const char* port, const char* driver) override {
    auto decoded = mailslot::DecodeRecord(record);
    ASSERT_TRUE(decoded.has_value());
    analysed.push_back(decoded->type);
    // Every record type except 0x0240 must arrive with both port and driver null.
    if (decoded->type != 0x0240) {
      EXPECT_EQ(port, nullptr);
      EXPECT_EQ(driver, nullptr);
      return;
    }
    EXPECT_EQ(std::string_view(port), decoded->port);
    // The analysis reports a new port (SCM_ADD_PRINTER) and names its driver.
    PrinterEntry* entry = state_.entries.Find(decoded->port);
    // An entry is made only for an unknown port. A menu id is given once per entry, counting from
    // 0x7000 in order of arrival, so the second new port gets 0x7001.
    if (!entry) entry = &state_.entries.Append(decoded->port, decoded->driver);
    if (entry->menu_id == 0) entry->menu_id = 0x7000 + next_menu_++;
  }
  // Only a port already in the list becomes displayed; the call is recorded either way.
  void CurDispPort(const char* port, const char*) override {
    displayed_ports.push_back(port);
    if (PrinterEntry* entry = state_.entries.Find(port)) state_.entries.set_displayed(entry);
  }
  void StatPortClose(const char* port) override { closed_ports.push_back(port); }

  LRESULT SendDisplayMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    // wparam is matched against the entries' menu ids, as a printer-menu command would be.
    if (message == WM_COMMAND) {
      menu_commands.push_back({static_cast<UINT>(wparam), lparam});
      for (const auto& entry : state_.entries)
        if (entry->menu_id == wparam) state_.entries.set_displayed(entry.get());
    } else if (message == kScmPrinterNameMessage) {
      // lparam is the port and wparam the printer name text.
      if (PrinterEntry* entry = state_.entries.Find(reinterpret_cast<const char*>(lparam)))
        SetText(entry->printer_name, reinterpret_cast<const char*>(wparam));
    } else if (message == kScmCancelLockMessage) {
      ++cancel_locks;
    }
    return 0;
  }
  void PostDisplayMessage(UINT message, WPARAM wparam, LPARAM) override {
    // Only wparam is kept, as text; tests expect the printer name there.
    posted.push_back({message, reinterpret_cast<const char*>(wparam)});
  }
  bool DisplayVisible() override { return visible; }
  void ShowForReason(int reason) override {
    shown_reasons.push_back(reason);
    // Showing leaves the window visible for later calls in the same test.
    visible = true;
  }
  void MinimiseWithCaption() override { ++minimised; }
  void SetTitle(std::string_view printer, std::string_view port) override {
    titles.push_back(std::string(printer) + " - " + std::string(port));
  }
  void UpdateDisplay() override {}
  void SetPanelLock(int lock) override { panel_locks.push_back(lock); }
  void RemoveMenuItem(PrinterEntry& entry) override { removed_items.push_back(entry.menu_id); }
  void FreeModelResources(PrinterEntry& entry) override { freed_libraries.push_back(entry.key); }
  void ReleaseOptionPlugin() override { ++plugin_releases; }

  std::vector<int16_t> RequestTypes() const {
    std::vector<int16_t> types;
    for (const auto& r : requests) types.push_back(r.type);
    return types;
  }

  // Inputs set by tests before a call; the members after them record what was asked.
  int service_start = 0;
  bool service_failed = false;
  std::string mismatched_driver;
  bool visible = false;

  int ready_waits = 0;
  std::vector<SentRequest> requests;
  std::vector<int16_t> analysed;
  std::vector<std::string> displayed_ports;
  std::vector<std::string> closed_ports;
  std::vector<std::pair<UINT, LPARAM>> menu_commands;
  std::vector<std::pair<UINT, std::string>> posted;
  int cancel_locks = 0;
  std::vector<int> shown_reasons;
  int minimised = 0;
  std::vector<std::string> titles;
  std::vector<int> panel_locks;
  std::vector<UINT> removed_items;
  std::vector<std::string> freed_libraries;
  int plugin_releases = 0;

 private:
  EntryState& state_;
  UINT next_menu_ = 0;
};

class CommandLinePrintersTest : public ::testing::Test {
 protected:
  // The start-up entry goes into the test machine, never the user's folder.
  void SetUp() override {
    HKEY key = nullptr;
    // The Startup shell folder is registered inside the scoped machine, so the start-up link lands
    // under its root, as the saving test checks.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kShellFoldersKey, &key), ERROR_SUCCESS);
    const char folder[] = "C:\\Startup";
    RegSetValueExA(key, "Startup", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof(folder));
    RegCloseKey(key);
    state_.aux_service_file = "auxsvc.exe";
  }
  void Add(const char* port, const char* driver, const char* printer) {
    AddOrSelectPrinter(state_, actions_, Names(port, driver, printer));
  }
  PrinterEntry& Entry(const char* port) {
    PrinterEntry* entry = state_.entries.Find(port);
    EXPECT_NE(entry, nullptr) << port;
    return *entry;
  }
  // Members are built in declaration order: the machine first, then state_, then actions_, which
  // holds a reference to state_. They are destroyed in reverse order.
  testing::ScopedMachine machine_;
  EntryState state_;
  RecordingActions actions_{state_};
};

// The lower-case "lpt1" is expected back as "LPT1:", so the selection normalises the port. One
// 0x0240 record makes the entry; a single start request carries the printer name; reason 8 shows
// the window; panel lock 1 is set; start_mode becomes 1.
TEST_F(CommandLinePrintersTest, AFirstPrinterIsSelectedDisplayedAndStarted) {
  Add("lpt1", kPx03, "Office");
  PrinterEntry& entry = Entry("LPT1:");
  EXPECT_EQ(state_.entries.displayed(), &entry);
  EXPECT_EQ(actions_.analysed, std::vector<int16_t>{0x0240});
  EXPECT_STREQ(entry.printer_name, "Office");
  EXPECT_TRUE(entry.request.opened_by_langmon);
  EXPECT_TRUE(entry.request.job_view_ended);
  EXPECT_TRUE(entry.request.monitoring_started);
  ASSERT_EQ(actions_.requests.size(), 1u);
  EXPECT_EQ(actions_.requests[0].type, kStartMonitoring);
  EXPECT_EQ(actions_.requests[0].port, "LPT1:");
  EXPECT_EQ(actions_.requests[0].printer_in_block, "Office");
  EXPECT_EQ(actions_.shown_reasons, std::vector<int>{kShowReasonSelected});
  EXPECT_EQ(actions_.titles, std::vector<std::string>{"Office - LPT1:"});
  EXPECT_EQ(actions_.panel_locks, std::vector<int>{1});
  EXPECT_EQ(state_.start_mode, 1);
  EXPECT_FALSE(state_.select_without_display);
}

// Because the displayed entry's job view has not ended, CurDispPort is called only once, for
// LPT1:. The new port is still started.
TEST_F(CommandLinePrintersTest, ANewPortWhileTheDisplayedPrinterFollowsAJobDoesNotTakeTheDisplay) {
  Add("LPT1:", kPx03, "Office");
  Entry("LPT1:").request.job_view_ended = false;  // a job is being followed
  Add("TRUSBPRN01", kPx05, "Desk");
  EXPECT_EQ(state_.entries.displayed(), &Entry("LPT1:"));
  EXPECT_EQ(actions_.displayed_ports, std::vector<std::string>{"LPT1:"});
  EXPECT_EQ(actions_.requests.back().type, kStartMonitoring);
  EXPECT_EQ(actions_.requests.back().port, "TRUSBPRN01");
  EXPECT_FALSE(state_.select_without_display);
}

// The same port and driver again: a monitor already started gets a restart (2), and one not
// started gets a start (1) and is marked started. The new name is also posted with the
// printer-name message.
TEST_F(CommandLinePrintersTest, ReselectionRestartsARunningMonitorAndStartsAnIdleOne) {
  Add("LPT1:", kPx03, "Office");
  actions_.requests.clear();
  Add("LPT1:", kPx03, "Office renamed");  // same driver, new printer name
  EXPECT_EQ(actions_.RequestTypes(), std::vector<int16_t>{kRestartMonitoring});
  EXPECT_EQ(actions_.requests[0].printer_in_block, "Office renamed");
  ASSERT_EQ(actions_.posted.size(), 1u);
  EXPECT_EQ(actions_.posted[0], std::make_pair(kScmPrinterNameMessage, std::string("Office renamed")));

  actions_.requests.clear();
  Entry("LPT1:").request.monitoring_started = false;
  Add("LPT1:", kPx03, "Office again");
  EXPECT_EQ(actions_.RequestTypes(), std::vector<int16_t>{kStartMonitoring});
  EXPECT_TRUE(Entry("LPT1:").request.monitoring_started);
}

// A repeat of the same names for an entry that is not displayed sends only a WM_COMMAND with its
// menu id and kMenuDisplayOnly: no record is analysed and no request is sent.
TEST_F(CommandLinePrintersTest, TheSamePrinterAgainOnlyBringsItToTheDisplay) {
  Add("LPT1:", kPx03, "Office");
  Add("TRUSBPRN01", kPx05, "Desk");
  ASSERT_EQ(state_.entries.displayed(), &Entry("TRUSBPRN01"));
  actions_.requests.clear();
  actions_.analysed.clear();
  Add("LPT1:", kPx03, "Office");
  ASSERT_EQ(actions_.menu_commands.size(), 1u);
  EXPECT_EQ(actions_.menu_commands[0], std::make_pair(Entry("LPT1:").menu_id, kMenuDisplayOnly));
  EXPECT_EQ(state_.entries.displayed(), &Entry("LPT1:"));
  EXPECT_TRUE(actions_.requests.empty());
  EXPECT_TRUE(actions_.analysed.empty());

  // Not while the displayed printer follows a job.
  Entry("LPT1:").request.job_view_ended = false;
  // With the displayed LPT1: now following a job, the repeat for TRUSBPRN01 sends no second menu
  // command.
  Add("TRUSBPRN01", kPx05, "Desk");
  EXPECT_EQ(actions_.menu_commands.size(), 1u);
}

TEST_F(CommandLinePrintersTest, AnotherDriverOnAFinishedEntryReleasesItsPicturesAndSelectsAgain) {
  Add("LPT1:", kPx03, "Office");
  PrinterEntry& entry = Entry("LPT1:");
  // A handle that is neither null nor kFailedLibrary counts as loaded, so the driver change must
  // free it and reset both status codes.
  entry.model_resources = reinterpret_cast<HMODULE>(0x1234);
  entry.main_status.code = 5;
  entry.detail_status.code = 24;
  Add("LPT1:", kPx05, "Office");
  EXPECT_EQ(actions_.freed_libraries, std::vector<std::string>{"LPT1:"});
  EXPECT_EQ(entry.model_resources, nullptr);
  EXPECT_EQ(entry.main_status.code, 0u);
  EXPECT_EQ(entry.detail_status.code, 0u);
  EXPECT_STREQ(entry.driver, kPx05);
  EXPECT_EQ(actions_.requests.back().type, kRestartMonitoring);
  EXPECT_EQ(actions_.requests.back().driver, kPx05);

  // Not when the port service reported the printer itself.
  actions_.requests.clear();
  // Once the port service has reported this printer itself, a command line naming another driver
  // changes nothing and sends nothing.
  entry.request.status_from_portcom = true;
  Add("LPT1:", kPx03, "Office");
  EXPECT_TRUE(actions_.requests.empty());
  EXPECT_STREQ(entry.driver, kPx05);
}

TEST_F(CommandLinePrintersTest, AJobBeingFollowedTakesTheNewNamesAndIsDisplayed) {
  Add("LPT1:", kPx03, "Office");
  Add("TRUSBPRN01", kPx05, "Desk");
  PrinterEntry& entry = Entry("LPT1:");
  entry.request.job_view_ended = false;
  entry.request.opened_by_langmon = false;
  actions_.requests.clear();
  // An entry following a job but not opened from a command line is started (not restarted), marked
  // as opened by the language monitor, and takes the display from TRUSBPRN01.
  Add("LPT1:", kPx03, "Office");  // same names, not yet opened by the language monitor
  EXPECT_EQ(actions_.RequestTypes(), std::vector<int16_t>{kStartMonitoring});
  EXPECT_TRUE(entry.request.opened_by_langmon);
  EXPECT_EQ(state_.entries.displayed(), &entry);

  actions_.requests.clear();
  // After the printer name changes elsewhere, new command-line names replace the request names and
  // the running monitor is restarted.
  SetText(entry.printer_name, "Renamed by discovery");
  Add("LPT1:", kPx03, "Office 2");
  EXPECT_STREQ(entry.request.names.printer, "Office 2");
  EXPECT_EQ(actions_.RequestTypes(), std::vector<int16_t>{kRestartMonitoring});
}

TEST_F(CommandLinePrintersTest, AMismatchedDriverIsStoppedAndReportedInsteadOfMonitored) {
  Add("LPT1:", kPx03, "Office");
  actions_.requests.clear();
  actions_.analysed.clear();
  actions_.mismatched_driver = kPx03;
  // The version check fails, so a stop (515) replaces the monitoring request. After the selection
  // record a 0x0123 record follows, and the entry is marked mismatched and not started.
  SelectCommandLinePrinter(state_, actions_, Names("LPT1:", kPx03, "Office"));
  EXPECT_EQ(actions_.RequestTypes(), std::vector<int16_t>{kStopMonitoring});
  EXPECT_EQ(actions_.analysed, (std::vector<int16_t>{0x0240, 0x0123}));
  EXPECT_TRUE(Entry("LPT1:").request.driver_version_mismatch);
  EXPECT_FALSE(Entry("LPT1:").request.monitoring_started);

  // A new mismatched printer gets no start request either.
  Add("TRUSBPRN02", kPx03, "Desk");
  // The request list still holds only the one earlier stop, so nothing at all is sent for the new
  // mismatched port.
  EXPECT_EQ(actions_.RequestTypes(), std::vector<int16_t>{kStopMonitoring});
  EXPECT_FALSE(Entry("TRUSBPRN02").request.monitoring_started);
}

TEST_F(CommandLinePrintersTest, AFailedServiceMarksEachSelectionUnreachable) {
  actions_.service_failed = true;
  Add("LPT1:", kPx03, "Office");
  // A failed service adds a 0x0101 record after each selection record.
  EXPECT_EQ(actions_.analysed, (std::vector<int16_t>{0x0240, 0x0101}));
}

TEST_F(CommandLinePrintersTest, AServiceThatCannotStartChangesNothing) {
  // -2 stops the selection before anything happens: no entry, no record, no request, and
  // start_mode stays 0.
  actions_.service_start = -2;
  Add("LPT1:", kPx03, "Office");
  EXPECT_TRUE(state_.entries.empty());
  EXPECT_TRUE(actions_.analysed.empty());
  EXPECT_TRUE(actions_.requests.empty());
  EXPECT_EQ(state_.start_mode, 0);

  actions_.service_start = 1;  // just started: wait for its answer first
  Add("LPT1:", kPx03, "Office");
  EXPECT_EQ(actions_.ready_waits, 1);
  EXPECT_EQ(state_.entries.size(), 1u);
}

TEST_F(CommandLinePrintersTest, StartingMinimisedOnlyMinimises) {
  // With start_minimised set, the window is only minimised with its caption; no show reason is
  // used.
  state_.start_minimised = true;
  Add("LPT1:", kPx03, "Office");
  EXPECT_EQ(actions_.minimised, 1);
  EXPECT_TRUE(actions_.shown_reasons.empty());
}

TEST_F(CommandLinePrintersTest, ClosingStopsClosesAndRemembersEveryFinishedEntry) {
  state_.settings.start_up = 1;
  Add("TRUSBPRN02", kPx05, "Upstairs");
  Add("LPT3:", kPx03, "Office");
  actions_.requests.clear();
  Entry("LPT3:").model_resources = reinterpret_cast<HMODULE>(0x99);
  const UINT usb_item = Entry("TRUSBPRN02").menu_id;
  const UINT lpt_item = Entry("LPT3:").menu_id;

  // Every entry is finished after Add, so all are stopped, closed and unlisted in creation order,
  // and the call answers 1. Only LPT3: has a loaded library to free, while the plug-in is released
  // once per entry. Each entry is remembered as "port;driver;printer;": LPT3: in the third LPT
  // slot (index 2), the USB port as the single USB record.
  EXPECT_EQ(CloseFinishedEntries(state_, actions_), 1);
  EXPECT_EQ(actions_.RequestTypes(), (std::vector<int16_t>{kStopMonitoring, kStopMonitoring}));
  EXPECT_EQ(actions_.closed_ports, (std::vector<std::string>{"TRUSBPRN02", "LPT3:"}));
  EXPECT_EQ(actions_.removed_items, (std::vector<UINT>{usb_item, lpt_item}));
  EXPECT_EQ(actions_.freed_libraries, std::vector<std::string>{"LPT3:"});
  EXPECT_EQ(actions_.plugin_releases, 2);
  EXPECT_TRUE(state_.entries.empty());
  EXPECT_EQ(state_.entries.displayed(), nullptr);
  EXPECT_STREQ(state_.startup.lpt_slots()[2].data(), "LPT3:;Ulvar PX-03 Printer;Office;");
  ASSERT_EQ(state_.startup.usb().count, 1);
  EXPECT_STREQ(state_.startup.usb().records[0].text, "TRUSBPRN02;Ulvar PX-05;Upstairs;");
}

TEST_F(CommandLinePrintersTest, ClosingKeepsEntriesStillFollowingAJobAndDisplaysTheLastKept) {
  Add("LPT1:", kPx03, "One");
  Add("LPT2:", kPx03, "Two");
  Add("LPT3:", kPx03, "Three");
  Entry("LPT1:").request.job_view_ended = false;
  Entry("LPT2:").request.job_view_ended = false;
  ASSERT_EQ(state_.entries.displayed(), &Entry("LPT3:"));
  actions_.displayed_ports.clear();

  // Entries still following a job stay, so the answer is 0. The display moves to LPT2:, the last
  // kept entry in creation order, through one CurDispPort call.
  EXPECT_EQ(CloseFinishedEntries(state_, actions_), 0);
  EXPECT_EQ(state_.entries.size(), 2u);
  EXPECT_EQ(actions_.closed_ports, std::vector<std::string>{"LPT3:"});
  EXPECT_EQ(state_.entries.displayed(), &Entry("LPT2:"));
  EXPECT_EQ(actions_.displayed_ports, std::vector<std::string>{"LPT2:"});
}

TEST_F(CommandLinePrintersTest, SelectingSavesTheSettingsAndTheStartupValues) {
  state_.settings.start_up = 1;
  state_.settings.printing = 1;
  // The selection saves the settings block and writes the printer's start-up text to ResParams
  // under the settings key. It also creates the start-up link in the Startup folder registered in
  // SetUp.
  Add("LPT2:", kPx03, "Office");
  SettingsBlock read;
  ReadSettings(read);
  EXPECT_EQ(read.printing, 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  char text[512] = {};
  DWORD size = sizeof(text);
  EXPECT_EQ(RegQueryValueExA(key, "ResParams", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_STREQ(text, "LPT2:;Ulvar PX-03 Printer;Office;");
  EXPECT_TRUE(std::filesystem::exists(machine_.root() + "/Startup/TR Status Monitor 540.lnk.desktop"));
}

TEST(PrinterList, NewEntriesStartWithoutWarningsAndCilUnknown) {
  PrinterList list;
  // Append alone sets the defaults that SCM_ADD_PRINTER gives a new entry.
  PrinterEntry& entry = list.Append("LPT1:", kPx03);
  EXPECT_EQ(entry.warning_bits, kNoWarningsYet);
  EXPECT_EQ(entry.cil_state, -1);
  EXPECT_EQ(entry.doc_present, 0);
  EXPECT_STREQ(entry.request.names.port, "LPT1:");
  EXPECT_STREQ(entry.request.names.driver, kPx03);
  list.set_displayed(&entry);
  // Erasing the displayed entry also forgets the display. A second Erase finds nothing and answers
  // false.
  EXPECT_TRUE(list.Erase("LPT1:"));
  EXPECT_EQ(list.displayed(), nullptr);
  EXPECT_FALSE(list.Erase("LPT1:"));
}

}  // namespace
}  // namespace trsm::statmon

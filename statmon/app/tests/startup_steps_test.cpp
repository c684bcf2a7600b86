// The start-up steps inside one process: the command line, the Windows
// flavour, the slot polling words, and how start-up ends when a file it
// needs is missing (the box the user sees, or the refusal the language
// monitor gets).
#include "command_line.h"
#include "slot_polling.h"
#include "statmon_internal.h"
#include "windows_version.h"

#include <mailslot/channel_names.h>
#include <mailslot/short_message.h>
#include <mailslot/slot_transport.h>

#include <platform/automation.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace trsm::statmon;
using trsm::testing::ScopedMachine;
using trsm::testing::WaitUntil;
namespace automation = trsm::platform::automation;

// Passes every port through unchanged, so a test can check the other rules with no translation in
// play.
std::string NoAlias(const std::string& port) { return port; }
// Translates only "ALIAS" to "LPT9:". The table shows the translation is used only on a line with
// several fields: a lone "ALIAS" stays as it is.
std::string AliasLpt9(const std::string& port) { return port == "ALIAS" ? "LPT9:" : port; }
// Accepts only the exact name "Ulvar PX-03 Printer". Any other driver, including the shorter
// "Ulvar PX-03", leaves a three-field line in kModeNone.
bool KnowsPx03(const std::string& driver) { return driver == "Ulvar PX-03 Printer"; }

// The mode comes from the number of fields and whether the driver is accepted. One field gives
// kModePort. Two fields, or three with an unknown driver, give kModeNone. Three fields with a
// known driver give kModePrinter. answer_port is filled only in port mode. It keeps the text
// without its leading spaces but with a trailing ";", as in "  LPT1:;" giving "LPT1:;".
TEST(StatmonCommandLine, FieldsAndModes) {
  struct Case {
    const char* text;
    int mode;
    const char* port;
    const char* driver;
    const char* printer;
    bool icon;
    const char* answer_port;
  };
  // "icon" counts only in lowercase and only as the fourth field; any field after it is ignored.
  const Case cases[] = {
      {"", kModeNone, "", "", "", false, ""},
      {"    ", kModeNone, "", "", "", false, ""},
      {"LPT1:", kModePort, "LPT1:", "", "", false, "LPT1:"},
      {"  LPT1:;", kModePort, "LPT1:", "", "", false, "LPT1:;"},  // a trailing ";" adds no field
      {"ALIAS", kModePort, "ALIAS", "", "", false, "ALIAS"},      // one field is not translated
      {"LPT1:;Ulvar PX-03 Printer", kModeNone, "LPT1:", "Ulvar PX-03 Printer", "", false, ""},
      {"LPT1:;Ulvar PX-03 Printer;Office", kModePrinter, "LPT1:", "Ulvar PX-03 Printer", "Office", false, ""},
      {"LPT1:;Ulvar PX-03;Office", kModeNone, "LPT1:", "Ulvar PX-03", "Office", false, ""},
      {"ALIAS;Ulvar PX-03 Printer;Office", kModePrinter, "LPT9:", "Ulvar PX-03 Printer", "Office", false, ""},
      {"LPT1:;Ulvar PX-03 Printer;Office;icon", kModePrinter, "LPT1:", "Ulvar PX-03 Printer", "Office", true, ""},
      {"LPT1:;Ulvar PX-03 Printer;Office;ICON", kModePrinter, "LPT1:", "Ulvar PX-03 Printer", "Office", false, ""},
      {"LPT1:;Ulvar PX-03 Printer;Office;icon;more", kModePrinter, "LPT1:", "Ulvar PX-03 Printer", "Office", true,
       ""},
      {"LPT1:;;;", kModeNone, "LPT1:", "", "", false, ""},  // three fields, no catalogue driver
  };
  for (const Case& c : cases) {
    // Every case uses the translating alias, so the "ALIAS" rows show when translation applies.
    ParsedCommandLine parsed = ParseCommandLine(c.text, AliasLpt9, KnowsPx03);
    EXPECT_EQ(parsed.mode, c.mode) << c.text;
    EXPECT_EQ(parsed.fields.port, c.port) << c.text;
    EXPECT_EQ(parsed.fields.driver, c.driver) << c.text;
    EXPECT_EQ(parsed.fields.printer, c.printer) << c.text;
    EXPECT_EQ(parsed.icon, c.icon) << c.text;
    EXPECT_EQ(parsed.answer_port, c.answer_port) << c.text;
  }
}

TEST(StatmonCommandLine, FieldsKeepAtMost255Characters) {
  const std::string long_port(300, 'P');
  // The port is 300 characters and the printer name 400. Both are cut to 255, and the mode stays
  // printer because the driver is still known.
  ParsedCommandLine parsed = ParseCommandLine(long_port + ";Ulvar PX-03 Printer;" + std::string(400, 'N'), NoAlias,
                                              KnowsPx03);
  EXPECT_EQ(parsed.mode, kModePrinter);
  EXPECT_EQ(parsed.fields.port, std::string(255, 'P'));
  EXPECT_EQ(parsed.fields.printer, std::string(255, 'N'));
}

// 4.0 and 4.3 give flavour 0 and no win98 flag. 4.10 to 4.89 give flavour 1, and 4.90 gives
// flavour 2; all of these set the flag. 5.0 gives flavour 0 but sets the flag. 3.95 gives neither.
// string_offset is 0 in every row.
TEST(StatmonWindowsVersion, FlavourAndWin98Flag) {
  struct Case {
    DWORD major, minor, build;
    int flavour;
    bool win98;
  };
  const Case cases[] = {
      {4, 0, 950, 0, false},    {4, 3, 1212, 0, false},  {4, 10, 1998, 1, true}, {4, 10, 2222, 1, true},
      {4, 89, 0, 1, true},      {4, 90, 3000, 2, true},  {5, 0, 2195, 0, true},  {3, 95, 0, 0, false},
  };
  for (const Case& c : cases) {
    OSVERSIONINFOA info{};
    info.dwMajorVersion = c.major;
    info.dwMinorVersion = c.minor;
    // The 4.x releases carry major and minor in the top bytes of the build.
    info.dwBuildNumber = c.major == 4 ? (c.major << 24) | (c.minor << 16) | c.build : c.build;
    WindowsVersion version = ClassifyWindowsVersion(info);
    EXPECT_EQ(version.flavour, c.flavour) << c.major << "." << c.minor;
    EXPECT_EQ(version.win98_or_later, c.win98) << c.major << "." << c.minor;
    EXPECT_EQ(version.string_offset, 0);
  }
}

// With no registry value the test machine reports flavour 1. Writing "4.90.3000" under the
// platform key changes the result to flavour 2.
TEST(StatmonWindowsVersion, TheMachineClaimsWindows98UnlessSetOtherwise) {
  ScopedMachine machine;
  EXPECT_EQ(DetectWindowsVersion().flavour, 1);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\Platform", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The size is 10 bytes: nine characters plus the terminator.
  RegSetValueExA(key, "WindowsVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("4.90.3000"), 10);
  RegCloseKey(key);
  EXPECT_EQ(DetectWindowsVersion().flavour, 2);
}

// A window that counts the arrival notices of one slot.
std::atomic<int> g_notices{0};
// Counts only kMsgStatusArrived. Every other message goes to the default procedure, so the window
// still gets created and destroyed normally.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kMsgStatusArrived) ++g_notices;
  return DefWindowProcA(window, message, wparam, lparam);
}

// Notices arrive as posted messages. They reach CountingProc only when the queue is drained, so
// each count check must follow a Pump.
void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// A started poller stays silent until Arm. After Arm a waiting message produces exactly one notice
// and leaves the state word at kPollPosted. While the word stays there, no further notice is
// posted, even though the message is still unread.
TEST(StatmonSlotPolling, OneNoticePerArmingAndNoneOnceStopped) {
  ScopedMachine machine;
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = CountingProc;
  window_class.lpszClassName = "Slot Polling Test";
  RegisterClassA(&window_class);
  HWND window = CreateWindowExA(0, "Slot Polling Test", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  auto slot = trsm::mailslot::CreateSlot(trsm::mailslot::ChannelName(trsm::mailslot::Channel::kComToSm));
  ASSERT_TRUE(slot.valid());
  // The counter is global, so it is reset before this test counts.
  g_notices = 0;

  SlotPoller poller;
  ASSERT_TRUE(poller.Start(slot.get(), window, kMsgStatusArrived));
  auto message = trsm::mailslot::EncodeShortMessage(1);
  ASSERT_TRUE(trsm::mailslot::WriteToSlot(trsm::mailslot::ChannelName(trsm::mailslot::Channel::kComToSm), message));
  // Held (posted) until armed: nothing is posted although a message waits.
  Sleep(300);
  Pump();
  EXPECT_EQ(g_notices, 0);

  poller.Arm();
  ASSERT_TRUE(WaitUntil([&] {
    Pump();
    return g_notices == 1;
  }));
  // A compare-exchange of 0 with 0 reads the word atomically. It writes only when the word is
  // already 0, so the value is left as it was.
  EXPECT_EQ(InterlockedCompareExchange(poller.state_word(), 0, 0), trsm::mailslot::kPollPosted);
  // The message is still unread, but the word stays posted: no second notice.
  Sleep(300);
  Pump();
  EXPECT_EQ(g_notices, 1);

  // Stop is called twice to show that the second call finds the poller stopped and changes
  // nothing.
  poller.Stop();
  EXPECT_FALSE(poller.running());
  poller.Stop();  // a second stop is harmless
  DestroyWindow(window);
  UnregisterClassA("Slot Polling Test", nullptr);
}

// The log must end up with exactly one line. That proves an unbound binding, a call to the export
// the partial library lacks, and calls made after Free all reach nothing, and that their results
// read as 0.
TEST(StatmonStatcoreBinding, AMissingExportDoesNothingAndResultsAreZero) {
  ScopedMachine machine;
  machine.Install(TRSM_BUILT_MODULE("statmon_recording_statcore_partial"), "statcore.so");
  const std::string log = machine.root() + "/analysis.log";
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\Tests\\RecordingStatcore", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The length includes the terminator so the library reads a complete string from the registry.
  RegSetValueExA(key, "Log", 0, REG_SZ, reinterpret_cast<const BYTE*>(log.c_str()), static_cast<DWORD>(log.size() + 1));
  RegCloseKey(key);

  StatcoreBinding unbound;
  EXPECT_EQ(unbound.GetJobID("LPT1:"), 0u);
  EXPECT_EQ(unbound.ComCloseCheck("LPT1:"), 0);
  unbound.SetStatMode("LPT1:", 1);  // nothing to call: nothing happens

  StatcoreBinding partial(LoadLibraryA("statcore.dll"));
  ASSERT_TRUE(partial.loaded());
  std::array<uint8_t, kSettingsBytes> settings{};
  partial.SetMenuItem(settings);  // not exported
  partial.SetStatMode("LPT1:", 1);
  partial.Free();
  EXPECT_FALSE(partial.loaded());
  partial.SetStatMode("LPT2:", 1);  // freed: nothing is called

  std::ifstream file(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  EXPECT_EQ(lines, std::vector<std::string>{"SetStatMode [LPT1:] 1"});
}

// The window is 200×100. A saved x or y of -1, or a position off the screen such as 5000, centres
// it: on a 1024-pixel-wide screen x becomes (1024-200)/2 = 412. The width must stay 200 in every
// case.
TEST(StatmonDisplayPlacement, ASavedPositionOnTheScreenIsKeptElseTheWindowIsCentred) {
  ScopedMachine machine;
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.lpszClassName = "Placement Test";
  RegisterClassA(&window_class);
  HWND window = CreateWindowExA(0, "Placement Test", "", WS_CAPTION, 5, 5, 200, 100, nullptr, nullptr, nullptr,
                                nullptr);
  ASSERT_NE(window, nullptr);
  const int centred_x = (GetSystemMetrics(SM_CXSCREEN) - 200) / 2;
  const int centred_y = (GetSystemMetrics(SM_CYSCREEN) - 100) / 2;
  struct Case {
    int saved_x, saved_y, x, y;
  };
  const Case cases[] = {
      {100, 50, 100, 50},
      {-1, 50, centred_x, centred_y},     // none saved
      {-1, -1, centred_x, centred_y},
      {5000, 50, centred_x, centred_y},   // off the screen
      {100, 5000, centred_x, centred_y},
  };
  for (const Case& c : cases) {
    // Moving the window back to 5,5 before each case makes sure a kept or centred position is the
    // result of PlaceDisplayWindow alone.
    SetWindowPos(window, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PlaceDisplayWindow(window, c.saved_x, c.saved_y);
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, c.x) << c.saved_x << "," << c.saved_y;
    EXPECT_EQ(rect.top, c.y) << c.saved_x << "," << c.saved_y;
    EXPECT_EQ(rect.right - rect.left, 200);
  }
  DestroyWindow(window);
  UnregisterClassA("Placement Test", nullptr);
}

// Start-up in this process under the monitor's own file name, with some of
// the files it needs left out.
TEST(StatmonStartupSteps, AMissingFileEndsStartUpWithABoxOrARefusal) {
  struct Case {
    const char* name;
    bool monres;
    bool statcore;
    const char* command_line;
    UINT box_text;       // 0: no box
    bool monres_texts;   // the box's texts come from the user-interface library
    UINT box_extra_type;
    bool refused;        // 770 on LPT1\smtolm
  };
  // A printer start shows a box, while a port-only start shows none and sends the refusal. The
  // statres case adds MB_SETFOREGROUND, and the box texts come from monres whenever monres is
  // installed.
  const Case cases[] = {
      {"no monres, printer", false, false, "LPT1:;Ulvar PX-03 Printer;PX-03", kFileMissingString, false, 0, false},
      {"no monres, port", false, false, "LPT1:", 0, false, 0, true},
      {"no statcore, printer", true, false, "LPT1:;Ulvar PX-03 Printer;PX-03", kServiceMissingString, true, 0, false},
      {"no statcore, port", true, false, "LPT1:", 0, false, 0, true},
      {"no statres, printer", true, true, "LPT1:;Ulvar PX-03 Printer;PX-03", kServiceMissingString, true,
       MB_SETFOREGROUND, false},
      {"no statres, port", true, true, "LPT1:", 0, false, 0, true},
  };
  for (const Case& c : cases) {
    ScopedMachine machine;
    if (c.monres) machine.Install(TRSM_BUILT_MODULE("monres"), "monres.so");
    if (c.statcore) machine.Install(TRSM_BUILT_MODULE("statmon_recording_statcore"), "statcore.so");
    // The slot is created before start-up runs, so a refusal sent to LPT1 has somewhere to arrive.
    auto smtolm = trsm::mailslot::CreateSlot(trsm::mailslot::MonitorToLangmonName("LPT1:"));
    ASSERT_TRUE(smtolm.valid());
    automation::ClearMessageBoxes();

    EXPECT_EQ(RunStatusMonitor(GetModuleHandleA(nullptr), "statmon.exe", c.command_line), 0) << c.name;

    auto boxes = automation::MessageBoxes();
    if (c.box_text) {
      ASSERT_EQ(boxes.size(), 1u) << c.name;
      // The expected texts are loaded from the same module the box used, so the comparison does
      // not depend on the wording of the texts.
      HMODULE texts = c.monres ? LoadLibraryA("monres.dll") : GetModuleHandleA(nullptr);
      char caption[256] = {}, text[512] = {};
      LoadStringA(texts, kCaptionString, caption, sizeof caption);
      LoadStringA(texts, c.box_text, text, sizeof text);
      if (c.monres) FreeLibrary(texts);
      EXPECT_EQ(boxes[0].caption, caption) << c.name;
      EXPECT_EQ(boxes[0].text, text) << c.name;
      EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONWARNING | c.box_extra_type) << c.name;
    } else {
      EXPECT_TRUE(boxes.empty()) << c.name;
    }
    std::array<uint8_t, 1024> buffer{};
    // The test waits 5 s when a refusal is expected and 200 ms otherwise, to show that nothing
    // arrives. A return of 1 means one message was read.
    const bool got = WaitUntil([&] { return trsm::mailslot::ReadNextMessage(smtolm.get(), buffer, 1024) == 1; },
                               std::chrono::milliseconds(c.refused ? 5000 : 200));
    EXPECT_EQ(got, c.refused) << c.name;
    if (got) {
      // The type sits in bytes 2–3, low byte first: 770 is 0x0302, so buffer[2] is 0x02 and
      // buffer[3] is 0x03.
      EXPECT_EQ(buffer[2] | (buffer[3] << 8), 770) << c.name;
    }
    // Nothing stays behind: neither the box's mutex nor the lock.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kMissingFileMutex), nullptr) << c.name;
    // Being able to create the lock slot again shows that start-up released it.
    EXPECT_TRUE(trsm::mailslot::CreateSlot(trsm::mailslot::ChannelName(trsm::mailslot::Channel::kComToSm)).valid());
  }
}

TEST(StatmonStartupSteps, AnotherMonitorShowingTheMissingFileBoxEndsStartUpSilently) {
  ScopedMachine machine;
  auto smtolm = trsm::mailslot::CreateSlot(trsm::mailslot::MonitorToLangmonName("LPT1:"));
  // Holding the mutex makes start-up see a missing-file box already shown elsewhere. It then ends
  // without its own box and without a refusal.
  HANDLE box_showing = CreateMutexA(nullptr, TRUE, kMissingFileMutex);
  ASSERT_NE(box_showing, nullptr);
  automation::ClearMessageBoxes();
  EXPECT_EQ(RunStatusMonitor(GetModuleHandleA(nullptr), "statmon.exe", "LPT1:"), 0);
  EXPECT_TRUE(automation::MessageBoxes().empty());
  std::array<uint8_t, 1024> buffer{};
  // Gives a refusal time to arrive before the test checks that none came.
  Sleep(200);
  EXPECT_EQ(trsm::mailslot::ReadNextMessage(smtolm.get(), buffer, 1024), 0);  // not even a refusal
  ReleaseMutex(box_showing);
  CloseHandle(box_showing);
}

TEST(StatmonStartupSteps, AProgramOutsideThePackageEndsAtOnce) {
  ScopedMachine machine;
  automation::ClearMessageBoxes();
  // Only the file name differs from a normal start, yet start-up ends at once with no box.
  EXPECT_EQ(RunStatusMonitor(GetModuleHandleA(nullptr), "monitor.exe", "LPT1:;Ulvar PX-03 Printer;PX-03"), 0);
  EXPECT_TRUE(automation::MessageBoxes().empty());
}

}  // namespace

// Remembered printers, their "ResParams" values and the start-up entry.
#include <settings/startup_entry.h>
#include <settings/startup_printers.h>

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace trsm::statmon {
namespace {

namespace fs = std::filesystem;

// strncpy never writes the last byte of a field, so a name longer than the field is cut one byte
// short of it.
RequestNames Names(const char* port, const char* driver, const char* printer) {
  RequestNames names;
  std::strncpy(names.port, port, sizeof(names.port) - 1);
  std::strncpy(names.driver, driver, sizeof(names.driver) - 1);
  std::strncpy(names.printer, printer, sizeof(names.printer) - 1);
  return names;
}

// Every text value of the settings key, by name.
std::map<std::string, std::string> TextValues() {
  std::map<std::string, std::string> values;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  // The loop ends at the first index RegEnumValueA does not return ERROR_SUCCESS for, either the
  // end of the values or an error. name_size and data_size are reset on each pass because the call
  // overwrites them with the sizes it read.
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD name_size = sizeof(name);
    BYTE data[1024];
    DWORD data_size = sizeof(data);
    DWORD type = 0;
    if (RegEnumValueA(key, i, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) break;
    // DWORD and other non-string values are skipped, so the map compares only the REG_SZ entries a
    // save writes.
    if (type == REG_SZ) values[name] = reinterpret_cast<const char*>(data);
  }
  RegCloseKey(key);
  return values;
}

// Only the key creation is asserted. A failed write shows up only through the test's later checks.
void SetDword(const char* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kSettingsKey, &key), ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

// A missing file gives an empty string, so the find checks fail and print that empty text.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A machine whose "Startup" shell folder is C:\Startup (inside the root).
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kShellFoldersKey, &key), ERROR_SUCCESS);
    const char folder[] = "C:\\Startup";
    // sizeof(folder) includes the terminating zero, which REG_SZ data carries.
    RegSetValueExA(key, "Startup", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof(folder));
    RegCloseKey(key);
    settings_.start_up = 1;
  }
  // The start-up entry is a desktop file named after the title with ".desktop" appended.
  fs::path EntryFile() const { return fs::path(machine_.root()) / "Startup" / "TR Status Monitor 540.lnk.desktop"; }
  void Save() { printers_.SaveStartupParameters(context_, settings_); }

  testing::ScopedMachine machine_;
  StartupPrinters printers_;
  SettingsBlock settings_;
  StartupContext context_{1, "auxsvc.exe"};
};

// Record normalises each port in place: "lpt3" becomes "LPT3:", and USB names are uppercased. LPT
// records come first in the saved values. The USB records follow in rising port order, so port 1,
// recorded last, is saved as ResParams2, before port 2. Each text is port;driver;printer; with a
// trailing separator.
TEST_F(StartupTest, LptAndUsbPrintersAreWrittenInSlotThenPortOrder) {
  auto lpt = Names("lpt3", "Ulvar PX-03 Printer", "Office");
  auto usb2 = Names("trusbprn02", "Ulvar PX-05", "Upstairs");
  auto usb1 = Names("TRUSBPRN01", "Ulvar PX-01", "Desk");
  printers_.Record(lpt);
  printers_.Record(usb2);
  printers_.Record(usb1);
  EXPECT_STREQ(lpt.port, "LPT3:");  // normalised in place
  Save();

  std::map<std::string, std::string> expected = {
      {"ResParams", "LPT3:;Ulvar PX-03 Printer;Office;"},
      {"ResParams2", "TRUSBPRN01;Ulvar PX-01;Desk;"},
      {"ResParams3", "TRUSBPRN02;Ulvar PX-05;Upstairs;"},
      {"ResTitle", "TR Status Monitor 540.lnk"},
  };
  EXPECT_EQ(TextValues(), expected);

  const std::string entry = ReadFile(EntryFile());
  // The Exec line runs the helper from the system directory without its ".exe", and passes
  // "ExecSM;" plus the title and a separator as one quoted argument.
  const std::string target = machine_.system_dir() + "/auxsvc";
  EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Exec=\"" + target + "\" \"ExecSM;TR Status Monitor 540.lnk;\"\n"), std::string::npos)
      << entry;
}

// Recording the same port again replaces that record's text instead of adding a second record.
// Port number 4 is taken from the name's trailing digits.
TEST_F(StartupTest, TheSameUsbPortTwiceKeepsOneRecordWithTheNewerText) {
  auto first = Names("TRUSBPRN04", "Ulvar PX-05", "Old name");
  auto second = Names("TRUSBPRN04", "Ulvar PX-05", "New name");
  printers_.Record(first);
  printers_.Record(second);
  ASSERT_EQ(printers_.usb().count, 1);
  EXPECT_STREQ(printers_.usb().records[0].text, "TRUSBPRN04;Ulvar PX-05;New name;");
  EXPECT_EQ(printers_.usb().records[0].port_number, 4);
}

// LPT0, COM, network, FILE and USB001-style ports are not remembered, so the save writes no values
// and no entry. A three-digit IEEE 1394 port name is uppercased, and "012" gives port number 12.
TEST_F(StartupTest, OnlyLptOneToNineUsbAndIeee1394PortsAreRemembered) {
  for (const char* port : {"LPT0:", "COM1:", "\\\\server\\queue", "FILE:", "USB001"}) {
    auto names = Names(port, "Ulvar PX-05", "P");
    printers_.Record(names);
  }
  Save();
  EXPECT_TRUE(TextValues().empty());
  EXPECT_FALSE(fs::exists(EntryFile()));

  auto ieee = Names("uvkv1394_012", "Ulvar PX-05", "Firewire");
  printers_.Record(ieee);
  ASSERT_EQ(printers_.ieee1394().count, 1);
  EXPECT_EQ(printers_.ieee1394().records[0].port_number, 12);
  EXPECT_STREQ(printers_.ieee1394().records[0].text, "UVKV1394_012;Ulvar PX-05;Firewire;");
}

// Ports 34, 32 and so on down to 2 are recorded in falling order into a list of 16 slots. The list
// stays sorted rising, so port 2, the last recorded, pushes out 34, the highest, and the list ends
// at 32.
TEST_F(StartupTest, AFullListDropsTheHighestPort) {
  for (int n = 17; n >= 1; --n) {
    char port[32];
    std::snprintf(port, sizeof(port), "TRUSBPRN%02d", n * 2);
    auto names = Names(port, "D", "P");
    printers_.Record(names);
  }
  // usb is a reference, so the later checks see the list as it stands after each Record.
  const PortList& usb = printers_.usb();
  ASSERT_EQ(usb.count, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(usb.records[i].port_number, (i + 1) * 2) << i;
  // A port above every kept one is dropped; one below pushes the highest out.
  auto high = Names("TRUSBPRN99", "D", "P");
  // Port 99 is above all sixteen kept ports, so it is dropped and the last slot still holds 32.
  // Port 1 then enters first and pushes 32 out, leaving 30 last.
  printers_.Record(high);
  EXPECT_EQ(usb.records[15].port_number, 32);
  auto low = Names("TRUSBPRN01", "D", "P");
  printers_.Record(low);
  EXPECT_EQ(usb.records[0].port_number, 1);
  EXPECT_EQ(usb.records[15].port_number, 30);
}

// Each pass first has another saver write one LPT printer, giving ResParams, ResTitle and the
// entry. Pass 1 then saves from the empty printers_ with start_up on. Pass 2 saves from the same
// remembered list with start_up off. Either way, everything must be removed.
TEST_F(StartupTest, NothingRememberedOrStartUpOffRemovesValuesTitleAndEntry) {
  for (int start_up : {1, 0}) {
    StartupPrinters remembered;
    auto names = Names("LPT1:", "Ulvar PX-03 Printer", "Office");
    remembered.Record(names);
    SettingsBlock on;
    on.start_up = 1;
    remembered.SaveStartupParameters(context_, on);
    ASSERT_TRUE(fs::exists(EntryFile()));
    ASSERT_EQ(TextValues().size(), 2u);

    settings_.start_up = start_up;
    StartupPrinters& saver = start_up == 1 ? printers_ : remembered;  // empty, or remembered but switched off
    saver.SaveStartupParameters(context_, settings_);
    EXPECT_TRUE(TextValues().empty()) << "StartUp " << start_up;
    EXPECT_FALSE(fs::exists(EntryFile())) << "StartUp " << start_up;
  }
}

// Once StartUpLST is set, switching start_up off removes only the ResParams values; ResTitle and
// the entry stay. The save also reads StartUpLST into settings_.start_up_lst.
TEST_F(StartupTest, TheListClientSwitchKeepsTitleAndEntryButNotTheParameters) {
  auto names = Names("LPT2:", "Ulvar PX-03 Printer", "Office");
  printers_.Record(names);
  Save();
  SetDword("StartUpLST", 1);
  settings_.start_up = 0;
  Save();
  EXPECT_EQ(settings_.start_up_lst, 1);
  std::map<std::string, std::string> expected = {{"ResTitle", "TR Status Monitor 540.lnk"}};
  EXPECT_EQ(TextValues(), expected);
  EXPECT_TRUE(fs::exists(EntryFile()));
}

// With start_mode 0 a save neither writes nor removes. The first save writes nothing, and after a
// start_mode 1 save, a start_mode 0 save with start_up off leaves both values and the entry in
// place.
TEST_F(StartupTest, StartModeZeroChangesNothing) {
  auto names = Names("LPT1:", "Ulvar PX-03 Printer", "Office");
  printers_.Record(names);
  context_.start_mode = 0;
  Save();
  EXPECT_TRUE(TextValues().empty());
  EXPECT_FALSE(fs::exists(EntryFile()));

  context_.start_mode = 1;
  Save();
  context_.start_mode = 0;
  settings_.start_up = 0;
  Save();
  EXPECT_EQ(TextValues().size(), 2u);
  EXPECT_TRUE(fs::exists(EntryFile()));
}

// Every list is filled: 9 LPT plus 16 USB plus 16 IEEE 1394 ports give 41 parameter values, plus
// ResTitle, making 42. The 16th IEEE port is last, as ResParams41.
TEST_F(StartupTest, AShorterListLeavesNoValueOfALongerOneBehind) {
  for (int n = 1; n <= 9; ++n) {
    char port[8];
    std::snprintf(port, sizeof(port), "LPT%d:", n);
    auto lpt = Names(port, "D", "P");
    printers_.Record(lpt);
  }
  for (int n = 1; n <= 16; ++n) {
    char usb_port[16], ieee_port[16];
    std::snprintf(usb_port, sizeof(usb_port), "TRUSBPRN%02d", n);
    std::snprintf(ieee_port, sizeof(ieee_port), "UVKV1394_%03d", n);
    auto usb = Names(usb_port, "D", "P");
    auto ieee = Names(ieee_port, "D", "P");
    printers_.Record(usb);
    printers_.Record(ieee);
  }
  Save();
  auto values = TextValues();
  EXPECT_EQ(values.size(), 42u);
  EXPECT_EQ(values["ResParams41"], "UVKV1394_016;D;P;");

  // A fresh StartupPrinters that knows one printer must still remove ResParams2 through
  // ResParams41. Those values are left from another object's save and appear in nothing it has
  // recorded.
  StartupPrinters one;
  auto names = Names("LPT1:", "D", "Q");
  one.Record(names);
  one.SaveStartupParameters(context_, settings_);
  std::map<std::string, std::string> expected = {{"ResParams", "LPT1:;D;Q;"},
                                                 {"ResTitle", "TR Status Monitor 540.lnk"}};
  EXPECT_EQ(TextValues(), expected);
}

// Three 255-character names joined with separators would be 255×3+3 = 768 characters. The text is
// cut to 511, and the first separator falls at index 255, right after the port.
TEST(ParameterText, IsCutTo511Characters) {
  RequestNames names;
  std::memset(names.port, 'P', 255);
  std::memset(names.driver, 'D', 255);
  std::memset(names.printer, 'N', 255);
  const std::string text = ParameterText(names);
  EXPECT_EQ(text.size(), 511u);
  EXPECT_EQ(text.substr(255, 1), ";");
}

// Target and arguments are each put in double quotes. Inside the quotes, a quote, dollar sign,
// backtick or backslash gets a backslash, and that backslash is then doubled. So "$1" is written
// as \\$1, a backslash as four backslashes, and a percent sign as %%.
TEST(DesktopEntry, QuotesEachArgumentAsDesktopEntriesRequire) {
  struct Case {
    const char* target;
    const char* arguments;
    const char* exec;
  } cases[] = {
      {"/opt/sys/auxsvc", "ExecSM;TR Status Monitor 540.lnk;", "Exec=\"/opt/sys/auxsvc\" \"ExecSM;TR Status Monitor 540.lnk;\""},
      {"/my dir/aux$1", "a\"b", "Exec=\"/my dir/aux\\\\$1\" \"a\\\\\"b\""},
      {"/x/100%", "back\\slash`", "Exec=\"/x/100%%\" \"back\\\\\\\\slash\\\\`\""},
  };
  for (const Case& c : cases) {
    const std::string text = DesktopEntryText(c.target, "Title", c.arguments);
    EXPECT_NE(text.find(std::string(c.exec) + "\n"), std::string::npos) << text;
  }
}

// This machine has no Startup shell folder written, so the start-up folder is the autostart folder
// under XDG_CONFIG_HOME, here pointed inside the root. Creating and deleting a shortcut adds and
// removes "<name>.desktop" there. The variable's old value is put back at the end, or it is unset
// if there was none.
TEST(StartupFolder, FallsBackToTheUserAutostartFolder) {
  testing::ScopedMachine machine;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  const std::string config = machine.root() + "/config";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(GetStartupFolder(), config + "/autostart");
  EXPECT_TRUE(CreateStartupShortcut("Test.lnk", "auxsvc.exe"));
  EXPECT_TRUE(fs::exists(config + "/autostart/Test.lnk.desktop"));
  EXPECT_TRUE(DeleteStartupShortcut("Test.lnk"));
  EXPECT_FALSE(fs::exists(config + "/autostart/Test.lnk.desktop"));
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace trsm::statmon

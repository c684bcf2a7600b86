// The printer status tree, the alias table and the discovery searches, read
// back from the machine's registry as other components read them.
#include "portcom/poll_codes.h"
#include "portcom/printer_status_registry.h"

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace trsm::portcom {
namespace {

// Kept as a std::string so key paths can be built with +.
const std::string kRoot = kStatusRootKey;
// The request whose field table each test's channel starts with; its fields are the ones the
// replies fill.
constexpr const char* kRequest = "SSR=STA,CHD,DWS,INK;";

// Reads a DWORD value under HKEY_LOCAL_MACHINE. A key that will not open, an absent value or a
// value that is not REG_DWORD gives nullopt, so tests can tell missing from zero.
std::optional<uint32_t> Number(const std::string& path, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

std::optional<std::string> Text(const std::string& path, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  // The buffer starts zeroed and the size passed is one short. The last byte therefore stays 0,
  // and std::string(value) stops even when the stored text has no terminator.
  char value[1100] = {};
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(value);
}

void SetNumber(const std::string& path, const char* name, DWORD value) {
  HKEY key;
  // ASSERT inside a void helper ends only this helper on failure; the test goes on.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// Takes its root key, so the discovery test can write under HKEY_DYN_DATA too. The stored size
// includes the terminator.
void SetText(HKEY root, const std::string& path, const char* name, const std::string& value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

void DeleteValue(const std::string& path, const char* name) {
  HKEY key;
  // The key must exist. A value that is already absent is passed over.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

bool KeyExists(const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

class PrinterStatusRegistryTest : public ::testing::Test {
 protected:
  // Each test gets a fresh machine, registry writer and channel. SetUp builds the channel's field
  // table from kRequest and stops the test if that fails.
  void SetUp() override {
    channel_.table = BuildFieldTable(reinterpret_cast<const uint8_t*>(kRequest), std::strlen(kRequest));
    ASSERT_TRUE(channel_.table);
  }

  // A cycle's reply and its registry writes, as the worker makes them.
  void Cycle(int32_t code, const char* reply = nullptr, const char* port = "LPT1:") {
    if (reply) ParseReplyIntoTable(channel_.table, reply, std::strlen(reply));
    registry_.WritePortState(port, code, channel_.device_id, channel_);
    registry_.WriteModelState(code, "PX-03", "Ulvar PX-03 Printer", channel_, port);
  }

  trsm::testing::ScopedMachine machine_;
  PrinterStatusRegistry registry_;
  PortChannel channel_;
};

TEST_F(PrinterStatusRegistryTest, EachCodeWritesItsPortAndModelValues) {
  struct Case {
    int32_t code;
    uint32_t monitoring, connection, state;
  };
  // Each row gives a code and the PortMonitoring, PortConnection and model Monitoring values it
  // writes. For example, 0 writes 1, 1, 1; 263, 264 and 1025 write all zeros; 1026 writes
  // connection 2.
  const Case cases[] = {{0, 1, 1, 1},        {258, 1, 0, 2},  {259, 1, 0, 2},   {261, 1, 1, 3},
                        {265, 1, 1, 4},      {268, 1, 0, 2},  {2454, 1, 1, 5},  {262, 1, 1, 2},
                        {260, 1, 1, 2},      {263, 0, 0, 0},  {264, 0, 0, 0},   {1025, 0, 0, 0},
                        {1026, 1, 2, 2}};
  for (const Case& c : cases) {
    Cycle(c.code, "STA:00;");
    EXPECT_EQ(Number(kRoot + "\\LPT1", "PortMonitoring"), c.monitoring) << c.code;
    EXPECT_EQ(Number(kRoot + "\\LPT1", "PortConnection"), c.connection) << c.code;
    EXPECT_EQ(Number(kRoot + "\\LPT1\\PX-03", "Monitoring"), c.state) << c.code;
    // The channel records the code it last wrote, which the later single-write checks depend on.
    EXPECT_EQ(channel_.registry_code, c.code);
  }
  // 257 and 269 leave the port key alone; the model key is only opened.
  Cycle(0);
  Cycle(257);
  EXPECT_EQ(Number(kRoot + "\\LPT1", "PortMonitoring"), 1u);
  EXPECT_EQ(Number(kRoot + "\\LPT1\\PX-03", "Monitoring"), 0u);
}

TEST_F(PrinterStatusRegistryTest, ClosingCodesOnlyOpenKeysThatExist) {
  // On a port with no key, these codes create neither the port key nor the model key; 259 creates
  // both.
  for (int32_t code : {257, 263, 264, 269, 1025}) {
    Cycle(code, nullptr, "LPT2:");
    EXPECT_FALSE(KeyExists(kRoot + "\\LPT2")) << code;
  }
  Cycle(259, nullptr, "LPT2:");
  EXPECT_TRUE(KeyExists(kRoot + "\\LPT2\\PX-03"));
}

// A second 263 in a row writes nothing. Deleting the values between the cycles shows they are not
// written back.
TEST_F(PrinterStatusRegistryTest, TwoCyclesWithCode263WriteOnce) {
  Cycle(0, "STA:00;");
  Cycle(263);
  EXPECT_EQ(Number(kRoot + "\\LPT1\\PX-03", "Monitoring"), 0u);
  DeleteValue(kRoot + "\\LPT1", "PortMonitoring");
  DeleteValue(kRoot + "\\LPT1\\PX-03", "Monitoring");
  Cycle(263);
  EXPECT_FALSE(Number(kRoot + "\\LPT1", "PortMonitoring"));
  EXPECT_FALSE(Number(kRoot + "\\LPT1\\PX-03", "Monitoring"));
}

TEST_F(PrinterStatusRegistryTest, FieldValuesAreReplacedAfterAnErrorAndKeptWhileUnchanged) {
  const std::string model = kRoot + "\\LPT1\\PX-03";
  Cycle(0, "STA:00;CHD:BK,CL;INK:50;");
  EXPECT_EQ(Text(model, "STA"), "00");
  EXPECT_EQ(Text(model, "INK"), "50");
  ASSERT_TRUE(KeyExists(model));
  // 262 keeps the fields written by the last reply.
  Cycle(262);  // no reply: the fields stay, the state says so

  // The next reply after the error: the old fields go, the new ones come
  // with the time of the update.
  ClearValues(channel_.table);
  DeleteValue(model, "UpdateTime");
  for (int i = 0; i < 40; ++i) SetText(HKEY_LOCAL_MACHINE, model, ("X" + std::to_string(i)).c_str(), "old");
  Cycle(0, "CHD:0;DWS:;");
  EXPECT_EQ(Text(model, "CHD"), "0");
  EXPECT_FALSE(Text(model, "STA"));
  EXPECT_FALSE(Text(model, "INK"));
  EXPECT_FALSE(Text(model, "X0"));
  EXPECT_FALSE(Text(model, "X39"));
  EXPECT_FALSE(Text(model, "DWS"));  // an empty value is no field of the text
  EXPECT_EQ(Number(model, "Monitoring"), 1u);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, model.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  uint8_t time[16];
  DWORD size = sizeof time;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "UpdateTime", nullptr, &type, time, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_BINARY);
  ASSERT_EQ(size, 8u);
  uint64_t ticks = 0;
  // The eight bytes form a FILETIME stored least significant byte first, so byte 7 is shifted in
  // first.
  for (int i = 7; i >= 0; --i) ticks = (ticks << 8) | time[i];
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t now_ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  EXPECT_LE(ticks, now_ticks);
  // 600000000 ticks of 100 ns each make 60 seconds.
  EXPECT_GT(ticks, now_ticks - 600000000ull);  // within the last minute

  // The same text again: only the state is written.
  DeleteValue(model, "CHD");
  SetNumber(model, "Monitoring", 7);
  Cycle(0);
  EXPECT_FALSE(Text(model, "CHD"));
  EXPECT_EQ(Number(model, "Monitoring"), 1u);

  // A changed text right after a reply keeps the values there and writes
  // every field of the text.
  SetText(HKEY_LOCAL_MACHINE, model, "OLD", "kept");
  Cycle(0, "STA:02;");
  EXPECT_EQ(Text(model, "STA"), "02");
  EXPECT_EQ(Text(model, "CHD"), "0");
  EXPECT_EQ(Text(model, "OLD"), "kept");
}

// A device ID is written only when it names a model (MDL) and differs from the last one written.
// The MDL value also becomes the port's Printer value. 258 writes no device ID, while
// WriteDeviceId writes one directly.
TEST_F(PrinterStatusRegistryTest, DeviceIdIsWrittenWhenItChangesAndNamesAModel) {
  const std::string port = kRoot + "\\LPT1";
  std::strcpy(channel_.device_id, "MFG:Ulvar;CMD:KVRaster;");  // no MDL
  Cycle(0);
  EXPECT_FALSE(Text(port, "Device ID"));
  std::strcpy(channel_.device_id, "MFG:Ulvar;MDL:PX-03;CMD:KVRaster;");
  Cycle(0);
  EXPECT_EQ(Text(port, "Device ID"), "MFG:Ulvar;MDL:PX-03;CMD:KVRaster;");
  EXPECT_EQ(Text(port, "Printer"), "PX-03");
  DeleteValue(port, "Printer");
  Cycle(0);  // unchanged: not written again
  EXPECT_FALSE(Text(port, "Printer"));
  std::strcpy(channel_.device_id, "MDL:PX-05;");
  Cycle(258);  // 258 writes no device ID
  EXPECT_FALSE(Text(port, "Printer"));
  registry_.WriteDeviceId("LPT1:", channel_.device_id, channel_);
  EXPECT_EQ(Text(port, "Printer"), "PX-05");
}

TEST_F(PrinterStatusRegistryTest, EnsurePortKeyMarksAnUnmonitoredPortAsConnectedThroughTheLanguageMonitor) {
  const std::string port = kRoot + "\\LPT1";
  // On a new port key, EnsurePortKey writes PortMonitoring 1 and PortConnection 2. If the key
  // already holds connection 1, it is left as it is.
  registry_.EnsurePortKey("LPT1:", channel_);
  EXPECT_EQ(Number(port, "PortMonitoring"), 1u);
  EXPECT_EQ(Number(port, "PortConnection"), 2u);
  SetNumber(port, "PortConnection", 1);
  registry_.EnsurePortKey("LPT1:", channel_);
  EXPECT_EQ(Number(port, "PortConnection"), 1u);  // already monitored: left as it is
}

TEST_F(PrinterStatusRegistryTest, LongPortNamesWriteUnderTheirAlias) {
  // GetPortAlias gives the first alias and records KVP0001 against TRUSBPRN01 in the alias key.
  // With use_alias set, all writes go under the alias.
  ASSERT_TRUE(registry_.GetPortAlias("TRUSBPRN01", channel_.alias, sizeof channel_.alias));
  EXPECT_STREQ(channel_.alias, "KVP0001");
  channel_.use_alias = 1;
  Cycle(0, "STA:00;", "TRUSBPRN01");
  EXPECT_EQ(Number(kRoot + "\\KVP0001", "PortMonitoring"), 1u);
  EXPECT_FALSE(KeyExists(kRoot + "\\TRUSBPRN01"));
  EXPECT_EQ(Text(std::string(kPortAliasKey), "KVP0001"), "TRUSBPRN01");

  // The same port (in any case) keeps its alias; an alias not made yet writes nothing.
  char again[kAliasBytes];
  // The port's name matches in any case, so the same alias comes back and PortNum stays 1.
  ASSERT_TRUE(registry_.GetPortAlias("trusbprn01", again, sizeof again));
  EXPECT_STREQ(again, "KVP0001");
  EXPECT_EQ(Number(kPortAliasKey, "PortNum"), 1u);
  // use_alias is set but the alias is empty, so nothing is written for the port.
  PortChannel without_alias;
  without_alias.use_alias = 1;
  registry_.WritePortState("TRUSBPRN02", 0, "", without_alias);
  EXPECT_FALSE(KeyExists(kRoot + "\\TRUSBPRN02"));

  char port[260];
  // LookUpPortAlias maps an alias back to its port and fails for an alias nobody holds.
  ASSERT_TRUE(LookUpPortAlias("KVP0001", port, sizeof port));
  EXPECT_STREQ(port, "TRUSBPRN01");
  EXPECT_FALSE(LookUpPortAlias("KVP0002", port, sizeof port));
}

// KVP0001 and KVP0003 are taken, and the Other value is no alias name. A new port therefore gets
// KVP0002, and PortNum goes from 2 to 3. A port that already has an alias gets it back.
TEST_F(PrinterStatusRegistryTest, NewAliasTakesTheSmallestFreeNumber) {
  SetText(HKEY_LOCAL_MACHINE, kPortAliasKey, "KVP0001", "TRUSBPRN01");
  SetText(HKEY_LOCAL_MACHINE, kPortAliasKey, "KVP0003", "UVKV1394_001");
  SetText(HKEY_LOCAL_MACHINE, kPortAliasKey, "Other", "TRUSBPRN07");  // no alias name: passed over
  SetNumber(kPortAliasKey, "PortNum", 2);
  char alias[kAliasBytes];
  ASSERT_TRUE(registry_.GetPortAlias("TRUSBPRN07", alias, sizeof alias));
  EXPECT_STREQ(alias, "KVP0002");
  EXPECT_EQ(Number(kPortAliasKey, "PortNum"), 3u);
  ASSERT_TRUE(registry_.GetPortAlias("UVKV1394_001", alias, sizeof alias));
  EXPECT_STREQ(alias, "KVP0003");
}

TEST_F(PrinterStatusRegistryTest, RecordModelAndResetMonitoringValues) {
  // RecordModel writes the display name with the model as its value under the root. An empty model
  // writes nothing.
  registry_.RecordModel("PX-03", "Ulvar PX-03 Printer");
  EXPECT_EQ(Text(kRoot, "Ulvar PX-03 Printer"), "PX-03");
  registry_.RecordModel("", "Ulvar PX-05 Printer");
  EXPECT_FALSE(Text(kRoot, "Ulvar PX-05 Printer"));

  Cycle(0, "STA:00;");
  std::strcpy(channel_.alias, "KVP0001");
  channel_.use_alias = 1;
  Cycle(2454, nullptr, "TRUSBPRN01");
  // ResetMonitoringValues sets the three state values to 0 under every port key, the aliased one
  // included. The last fields stay readable.
  ResetMonitoringValues();
  for (const char* port : {"LPT1", "KVP0001"}) {
    EXPECT_EQ(Number(kRoot + "\\" + port, "PortMonitoring"), 0u) << port;
    EXPECT_EQ(Number(kRoot + "\\" + port, "PortConnection"), 0u) << port;
    EXPECT_EQ(Number(kRoot + "\\" + port + "\\PX-03", "Monitoring"), 0u) << port;
  }
  EXPECT_EQ(Text(kRoot + "\\LPT1\\PX-03", "STA"), "00");  // the last fields stay readable
}

// With no configuration keys, both searches answer false. An infrared port is found only through a
// chain of keys: a dynamic-data entry whose HardWareKey names an Enum key, whose Class is ports,
// whose PortName matches, and whose Driver leads to a class key with the infrared PortDriver.
TEST_F(PrinterStatusRegistryTest, DiscoveryAnswersNoUnlessTheConfigurationKeysSaySo) {
  EXPECT_FALSE(registry_.IsInfraredPort("COM3:"));
  EXPECT_FALSE(registry_.IsPrintServerPort("NPS_01"));

  SetText(HKEY_DYN_DATA, "Config Manager\\Enum\\C29A1B40", "HardWareKey", "BIOS\\*PNP0510\\0D");
  SetText(HKEY_LOCAL_MACHINE, "Enum\\BIOS\\*PNP0510\\0D", "Class", "ports");
  SetText(HKEY_LOCAL_MACHINE, "Enum\\BIOS\\*PNP0510\\0D", "PortName", "COM3");
  SetText(HKEY_LOCAL_MACHINE, "Enum\\BIOS\\*PNP0510\\0D", "Driver", "Ports\\0002");
  SetText(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Class\\Ports\\0002", "PortDriver",
          "IRCOMM.VXD");
  // The name matches in any case but must carry its colon.
  EXPECT_TRUE(registry_.IsInfraredPort("com3:"));
  EXPECT_FALSE(registry_.IsInfraredPort("COM3"));
  EXPECT_FALSE(registry_.IsInfraredPort("COM1:"));

  // A print-server port needs the server software's key and a port key under its monitor's Ports
  // key. Port names there compare exactly.
  SetText(HKEY_LOCAL_MACHINE, "Software\\Ulvar\\KV Print Server\\KV Net Monitor", "", "");
  SetText(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Monitors\\KV Net Monitor\\Ports\\NPS_01",
          "", "");
  EXPECT_TRUE(registry_.IsPrintServerPort("NPS_01"));
  EXPECT_FALSE(registry_.IsPrintServerPort("nps_01"));  // port names compare exactly
}

}  // namespace
}  // namespace trsm::portcom

// The two port monitor stand-ins as the port service loads them: the table
// InitializeMonitorEx fills, the port list and its buffer protocol, and the
// names each monitor accepts.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Installs both monitors and maps four port names to socket paths under the machine root. Nothing
// behind those sockets answers, so opening a mapped port fails with ERROR_FILE_NOT_FOUND.
class PortMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.Install(TRSM_BUILT_MODULE("usbportmon"), "usbportmon.so");
    machine_.Install(TRSM_BUILT_MODULE("fwportmon"), "fwportmon.so");
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, trsm::platform::kPortDevicesKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // One name of the USB monitor that the cases below use, a second USB name, LPT1:, which
    // neither monitor takes, and one FireWire name.
    for (const char* port : {"TRUSBPRN01", "TRUSBPRN03", "LPT1:", "UVKV1394_001"}) {
      std::string path = machine_.root() + "/" + port + ".sock";
      RegSetValueExA(key, port, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size() + 1));
    }
    RegCloseKey(key);
  }
  void TearDown() override {
    for (HMODULE module : modules_) FreeLibrary(module);
  }

  // Each loaded module is kept in modules_ so that TearDown frees it. InitializeMonitorEx must
  // fill a table and must refuse a null one.
  MONITOR Load(const char* file) {
    HMODULE module = LoadLibraryA(file);
    EXPECT_NE(module, nullptr) << file;
    modules_.push_back(module);
    auto initialize = reinterpret_cast<InitializeMonitorExProc>(GetProcAddress(module, "InitializeMonitorEx"));
    EXPECT_NE(initialize, nullptr);
    MONITOR table{};
    EXPECT_TRUE(initialize(nullptr, &table));
    EXPECT_FALSE(initialize(nullptr, nullptr));
    return table;
  }

  // Runs the buffer protocol step by step: with no buffer the call fails and returned is reset
  // from 7 to 0, a buffer one byte short fails too, and the exact size from needed succeeds.
  std::vector<std::string> Ports(const MONITOR& table, DWORD level) {
    DWORD needed = 0, returned = 7;
    EXPECT_FALSE(table.pfnEnumPorts(nullptr, level, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(returned, 0u);
    std::vector<BYTE> buffer(needed);
    EXPECT_FALSE(table.pfnEnumPorts(nullptr, level, buffer.data(), needed - 1, &needed, &returned));
    EXPECT_TRUE(table.pfnEnumPorts(nullptr, level, buffer.data(), needed, &needed, &returned));
    std::vector<std::string> names;
    for (DWORD i = 0; i < returned; ++i) {
      if (level == 2) {
        PORT_INFO_2A info;
        // The byte vector gives no alignment for PORT_INFO_2A, so each record is copied out.
        std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
        // Every string lies inside the caller's buffer.
        EXPECT_GE(reinterpret_cast<BYTE*>(info.pMonitorName), buffer.data());
        EXPECT_LT(reinterpret_cast<BYTE*>(info.pDescription), buffer.data() + needed);
        names.push_back(info.pPortName);
      } else {
        // A level 1 record is just the name pointer, so records lie one pointer apart.
        LPSTR name;
        std::memcpy(&name, buffer.data() + i * sizeof name, sizeof name);
        names.push_back(name);
      }
    }
    return names;
  }

  static bool Has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  trsm::testing::ScopedMachine machine_;
  std::vector<HMODULE> modules_;
};

TEST_F(PortMonitorTest, EachMonitorListsItsOwnPorts) {
  MONITOR usb = Load("usbportmon.dll");
  MONITOR firewire = Load("fwportmon.dll");
  for (DWORD level : {1u, 2u}) {
    auto usb_ports = Ports(usb, level);
    EXPECT_TRUE(Has(usb_ports, "TRUSBPRN01") && Has(usb_ports, "TRUSBPRN03"));
    EXPECT_FALSE(Has(usb_ports, "LPT1:") || Has(usb_ports, "UVKV1394_001"));
    auto firewire_ports = Ports(firewire, level);
    EXPECT_EQ(firewire_ports, std::vector<std::string>{"UVKV1394_001"});
  }
  DWORD needed = 0, returned = 0;
  // Level 3 is neither of the two levels the monitor knows.
  EXPECT_FALSE(usb.pfnEnumPorts(nullptr, 3, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), 124u);  // an unknown level
}

TEST_F(PortMonitorTest, OpeningChecksTheNameAndTheDevice) {
  MONITOR usb = Load("usbportmon.dll");
  MONITOR firewire = Load("fwportmon.dll");
  HANDLE port = nullptr;
  struct Case {
    const MONITOR* table;
    const char* name;
    DWORD error;
  } cases[] = {
      {&usb, "TRUSBPRN01:", ERROR_INVALID_NAME},   // the port service takes the colon off first
      {&usb, "LPT1:", ERROR_INVALID_NAME},
      {&usb, "TRUSBPRN01", ERROR_FILE_NOT_FOUND},  // mapped, but no printer behind the socket
      {&firewire, "TRUSBPRN01", ERROR_INVALID_NAME},
      {&firewire, "UVKV1394_002", ERROR_FILE_NOT_FOUND},
  };
  // pfnOpenPort takes a non-const LPSTR, so each name is copied into a writable string first.
  for (const Case& c : cases) {
    std::string name = c.name;
    EXPECT_FALSE(c.table->pfnOpenPort(name.data(), &port)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

TEST_F(PortMonitorTest, EntriesThePortServiceNeverCallsSayNotSupported) {
  MONITOR usb = Load("usbportmon.dll");
  // The table is read as 13 pointers, which relies on MONITOR holding only its function pointers.
  const void* const* entries = reinterpret_cast<const void* const*>(&usb);
  for (int i = 0; i < 13; ++i) EXPECT_NE(entries[i], nullptr) << i;
  HANDLE port = nullptr;
  char name[] = "TRUSBPRN01";
  EXPECT_FALSE(usb.pfnOpenPortEx(name, nullptr, &port, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(usb.pfnAddPort(nullptr, nullptr, name));
  EXPECT_FALSE(usb.pfnConfigurePort(nullptr, nullptr, name));
  EXPECT_FALSE(usb.pfnDeletePort(nullptr, nullptr, name));
  // This checks the error of DeletePort, the last of the three calls.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // Calls on something that is no port of the monitor fail cleanly.
  DWORD count = 0;
  BYTE buffer[8];
  // A null handle and INVALID_HANDLE_VALUE are both refused by PortOf, which sets
  // ERROR_INVALID_HANDLE.
  EXPECT_FALSE(usb.pfnWritePort(nullptr, buffer, 1, &count));
  EXPECT_FALSE(usb.pfnClosePort(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace

// Device and configuration records: layouts, the size checks and the
// result codes of every query.
#include <analysis/device_info.h>
#include <catalogue/model_catalogue.h>
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace trsm::statcore {
namespace {

// Names every string by its id, so the record shows which id was asked for.
class IdStrings : public StringSource {
 public:
  // Writes "name" followed by the id, cut to the buffer by snprintf, and returns the length
  // actually written; id 4512 gives "name4512" and 8, so a record's text shows which ids the query
  // asked for.
  int Load(uint32_t id, char* buffer, int size) const override {
    std::string text = "name" + std::to_string(id);
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
    return static_cast<int>(std::strlen(buffer));
  }
};

// Reads two bytes little-endian, so bytes 0x34, 0x12 give 0x1234; U32 joins two such halves with
// the lower half first.
uint32_t U16(const uint8_t* at) { return static_cast<uint32_t>(at[0] | (at[1] << 8)); }
uint32_t U32(const uint8_t* at) { return U16(at) | (U16(at + 2) << 16); }

// Each test gets its own ScopedMachine; out is reused across calls, so every check reads what the
// latest call wrote.
class DeviceInfoTest : public ::testing::Test {
 protected:
  trsm::testing::ScopedMachine machine;
  IdStrings strings;
  DeviceInfoOut out;
};

// With no buffer the query fails but still reports the total size it needs; one byte short fails
// the same way and reports the same size, and only the exact size succeeds.
TEST_F(DeviceInfoTest, EveryModelNeedsTheSumOfItsRecords) {
  EXPECT_EQ(DeviceInfo(kQueryAllModels, nullptr, nullptr, 0, out, strings), 0);
  EXPECT_EQ(out.error, kDeviceInfoBufferTooSmall);
  EXPECT_EQ(out.count, 0u);
  const uint32_t needed = out.size;
  std::vector<uint8_t> buffer(needed);
  EXPECT_EQ(DeviceInfo(kQueryAllModels, nullptr, buffer.data(), needed - 1, out, strings), 0);
  EXPECT_EQ(out.size, needed);
  ASSERT_EQ(DeviceInfo(kQueryAllModels, nullptr, buffer.data(), needed, out, strings), 1);
  EXPECT_EQ(out.error, kDeviceInfoOk);
  EXPECT_EQ(out.count, 22u);
  EXPECT_EQ(out.size, needed);
  // The records follow each other in catalogue order.
  uint32_t at = 0;
  for (const catalogue::ModelRow& row : catalogue::CatalogueRows()) {
    ASSERT_LT(at, needed);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data() + at + 20), row.display_name);
    // Every record begins with its own 16-bit length, so stepping by it must land exactly on the
    // end; anything else means a gap or an overlap between records.
    at += U16(buffer.data() + at);
  }
  EXPECT_EQ(at, needed);
}

// The record has a 20-byte header, the display name at 20 and its NUL at 20+d, the short name at
// 21+d, the request bytes at 22+d+s with no terminator, then the cartridge text and a closing
// zero. For example, with d=19, s=5, q=3 and v=12 the record is 23+39 = 62 bytes: 20 header bytes
// plus three terminators.
TEST_F(DeviceInfoTest, ShortNameFindsTheFirstRowAndLaysItsRecordOut) {
  std::vector<uint8_t> buffer(1024);
  ASSERT_EQ(DeviceInfo(kQueryShortName, "PX-03", buffer.data(), 1024, out, strings), 1);
  const catalogue::ModelRow& row = *catalogue::FindModel("Ulvar PX-03 Printer");
  const uint8_t* r = buffer.data();
  const uint32_t d = U16(r + 12), s = U16(r + 14), q = U16(r + 16), v = U16(r + 18);
  EXPECT_EQ(U16(r), 23 + d + s + q + v);
  EXPECT_EQ(out.size, U16(r));
  EXPECT_EQ(out.count, 1u);
  EXPECT_EQ(U16(r + 2), 0u);
  EXPECT_EQ(U32(r + 4), row.flags);
  EXPECT_EQ(U32(r + 8), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 20)), "Ulvar PX-03 Printer");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 21 + d)), "PX-03");
  ASSERT_EQ(q, row.request->count);
  EXPECT_EQ(std::memcmp(r + 22 + d + s, row.request->command, q), 0);
  // One cartridge pair: the CL keyword and the colour cartridge's name.
  const std::string pair(reinterpret_cast<const char*>(r + 22 + d + s + q), v);
  // v counts both NULs inside the pair (keyword, NUL, name, NUL), so the record's closing zero
  // comes after them.
  EXPECT_EQ(pair, std::string("CL\0name4512\0", 12));
  EXPECT_EQ(r[22 + d + s + q + v], 0);
}

// Each model is looked up by its display name, and only the cartridge text after the request bytes
// is compared.
TEST_F(DeviceInfoTest, CartridgeTextFollowsEachModelsCartridgeTable) {
  struct Case {
    const char* driver;
    std::string text;
  };
  // The light-ink models' cartridge (mask 0x20) is named LS, which replies
  // have no head keyword for.
  const Case cases[] = {{"Ulvar PX-07", std::string("VC\0name4512\0", 12)},
                        {"Ulvar PX-01", std::string("CL\0name4512\0", 12)},
                        {"Ulvar PX-06", std::string("LS\0name4513\0", 12)},
                        {"Ulvar PX-16", std::string("LS\0name4513\0", 12)}};
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(1024);
    ASSERT_EQ(DeviceInfo(kQueryDisplayName, c.driver, buffer.data(), 1024, out, strings), 1);
    const uint8_t* r = buffer.data();
    const uint32_t d = U16(r + 12), s = U16(r + 14), q = U16(r + 16), v = U16(r + 18);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 22 + d + s + q), v), c.text) << c.driver;
  }
}

// Each failure keeps its own code: an unknown model, an unknown printer name and an unknown query
// value are told apart, and a record too large for 10 bytes reports its full length, not the space
// given.
TEST_F(DeviceInfoTest, FailuresReportTheirCodes) {
  std::vector<uint8_t> buffer(1024);
  EXPECT_EQ(DeviceInfo(kQueryDisplayName, "Ulvar PX-99", buffer.data(), 1024, out, strings), 0);
  EXPECT_EQ(out.error, kDeviceInfoNoModel);
  EXPECT_EQ(out.size, 0u);
  EXPECT_EQ(DeviceInfo(kQueryPrinterName, "Nowhere", buffer.data(), 1024, out, strings), 0);
  EXPECT_EQ(out.error, kDeviceInfoNoPrinter);
  EXPECT_EQ(DeviceInfo(0x80000, "PX-03", buffer.data(), 1024, out, strings), 0);
  EXPECT_EQ(out.error, kDeviceInfoUnknownQuery);
  // One record that does not fit reports its own length.
  EXPECT_EQ(DeviceInfo(kQueryShortName, "PX-03", buffer.data(), 10, out, strings), 0);
  EXPECT_EQ(out.error, kDeviceInfoBufferTooSmall);
  EXPECT_GT(out.size, 10u);
}

// The printer key is written inside the scoped machine, so the lookup goes from the printer name
// "Office" to its driver, and ConfigurationInfo accepts the same printer name.
TEST_F(DeviceInfoTest, PrinterNameIsResolvedThroughTheSpooler) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Printers\\Office", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The value length includes the terminating NUL, as REG_SZ data expect.
  for (auto [name, value] : {std::pair{"Name", "Office"}, std::pair{"Port", "LPT1:"},
                             std::pair{"Printer Driver", "Ulvar PX-02"}})
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(key);
  std::vector<uint8_t> buffer(1024);
  ASSERT_EQ(DeviceInfo(kQueryPrinterName, "Office", buffer.data(), 1024, out, strings), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data() + 20), "Ulvar PX-02");
  ASSERT_EQ(ConfigurationInfo(0x20202, "Office", buffer.data(), 1024, out), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 9 + U16(buffer.data() + 4))),
            "DWS:1561,1562,1541,1542,1910;");
}

// The configuration record's header is 8 bytes: its length at 0, the driver name's length d at 4
// and the text's length t at 6. The driver name starts at 8 and the text at 9+d, each followed by
// a NUL. For example, "Ulvar PX-01" with empty text gives 10+11+0 = 21 bytes.
TEST_F(DeviceInfoTest, ConfigurationTextsByKind) {
  struct Case {
    uint32_t kind;
    const char* driver;
    std::string text;
  };
  const Case cases[] = {{0x201, "Ulvar PX-01", ""},
                        {0x202, "Ulvar PX-01", "DWS:1561,1562,1541,1542,1910,2000,2100;"},
                        {0x204, "Ulvar PX-11", "DWS:1561,1562,1541,1542,1910;"},
                        {0x202, "Ulvar PX-03 Printer", "DWS:1910;"},
                        {0x203, "Ulvar PX-05", ""}};
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(512);
    ASSERT_EQ(ConfigurationInfo(c.kind, c.driver, buffer.data(), 512, out), 1) << c.driver;
    const uint8_t* r = buffer.data();
    const uint32_t d = U16(r + 4), t = U16(r + 6);
    EXPECT_EQ(U16(r), 10 + d + t);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 8)), c.driver);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 9 + d), t), c.text) << std::hex << c.kind;
    EXPECT_EQ(r[9 + d + t], 0);
  }
  // Kind 0x205 is refused. With no driver, kind 0x201 covers every model: the first call only
  // reports the size, and a buffer of exactly that size returns all 22 records.
  EXPECT_EQ(ConfigurationInfo(0x205, nullptr, nullptr, 0, out), 0);
  EXPECT_EQ(out.error, kDeviceInfoUnknownQuery);
  EXPECT_EQ(ConfigurationInfo(0x201, nullptr, nullptr, 0, out), 0);
  EXPECT_EQ(out.error, kDeviceInfoBufferTooSmall);
  std::vector<uint8_t> all(out.size);
  ASSERT_EQ(ConfigurationInfo(0x201, nullptr, all.data(), out.size, out), 1);
  EXPECT_EQ(out.count, 22u);
}

}  // namespace
}  // namespace trsm::statcore

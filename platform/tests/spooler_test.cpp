// EnumPrintersA at level 2 over the printers the registry holds.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using trsm::testing::ScopedMachine;

// One printer key's contents for Store. A null text or an attributes of ~0u leaves that value out
// of the key.
struct StoredPrinter {
  const char* key;
  const char* name;  // nullptr: value left out
  const char* port;
  const char* driver;
  DWORD attributes;  // ~0u: value left out
  std::vector<BYTE> dev_mode;
};

void Store(const StoredPrinter& printer) {
  // Each printer is a subkey of the Print\Printers key, named by key.
  std::string path = std::string("System\\CurrentControlSet\\Control\\Print\\Printers\\") + printer.key;
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Skips values whose data is null. RegSetValueExA results here are not checked; the enumeration
  // checks cover them.
  auto text = [&](const char* value, const char* data) {
    if (data)
      RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                     static_cast<DWORD>(std::strlen(data) + 1));
  };
  text("Name", printer.name);
  text("Port", printer.port);
  text("Printer Driver", printer.driver);
  if (printer.attributes != ~0u)
    RegSetValueExA(key, "Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&printer.attributes), 4);
  if (!printer.dev_mode.empty())
    RegSetValueExA(key, "Default DevMode", 0, REG_BINARY, printer.dev_mode.data(),
                   static_cast<DWORD>(printer.dev_mode.size()));
  RegCloseKey(key);
}

std::vector<BYTE> DevModeNamed(const char* device_name, size_t size) {
  // Fills the record with 0x5A, then zeroes the first CCHDEVICENAME bytes and copies the name over
  // them. For size 40 this gives "Ulvar Fax Device" with its terminator, zeros up to byte 32, and
  // 0x5A in bytes 32 through 39.
  std::vector<BYTE> record(size, 0x5A);
  std::memset(record.data(), 0, CCHDEVICENAME);
  std::memcpy(record.data(), device_name, std::strlen(device_name));
  return record;
}

// Asks for the size, then enumerates into a buffer of exactly that size.
std::vector<BYTE> Enumerate(DWORD& count) {
  DWORD needed = 0;
  // Preset to 99 so that the check that the sizing call sets it to 0 means something.
  count = 99;
  // A null buffer of size 0 must fail with ERROR_INSUFFICIENT_BUFFER and report the size needed in
  // needed.
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(count, 0u);
  std::vector<BYTE> buffer(needed);
  EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
  return buffer;
}

TEST(SpoolerTest, ListsTheRegistrysPrintersAtLevelTwo) {
  ScopedMachine machine;
  Store({"B Fax", "B Fax", "TRUSBPRN01", "Ulvar PX-04 Printer", PRINTER_ATTRIBUTE_LOCAL,
         DevModeNamed("Ulvar Fax Device", 40)});
  Store({"A Office", "A Office", "LPT1:", "Ulvar PX-03 Printer", ~0u, {}});
  Store({"C Broken", "C Broken", nullptr, "Ulvar PX-03 Printer", 0, {}});  // no port: not a printer

  DWORD count = 0;
  std::vector<BYTE> buffer = Enumerate(count);
  // "C Broken" has no port, so only two records are returned.
  ASSERT_EQ(count, 2u);
  const auto* records = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
  const BYTE* begin = buffer.data();
  const BYTE* end = begin + buffer.size();
  auto inside = [&](const void* p) { return p >= begin && p < end; };

  // Records are ordered by name: "A Office" comes first although it was stored after "B Fax".
  EXPECT_STREQ(records[0].pPrinterName, "A Office");
  EXPECT_STREQ(records[0].pPortName, "LPT1:");
  EXPECT_STREQ(records[0].pDriverName, "Ulvar PX-03 Printer");
  // A missing Attributes value reads as 0, and a missing DevMode gives a null pointer.
  EXPECT_EQ(records[0].Attributes, 0u);
  EXPECT_EQ(records[0].pDevMode, nullptr);
  EXPECT_EQ(records[0].cJobs, 0u);
  EXPECT_EQ(records[0].pComment, nullptr);

  EXPECT_STREQ(records[1].pPrinterName, "B Fax");
  EXPECT_EQ(records[1].Attributes, PRINTER_ATTRIBUTE_LOCAL);
  ASSERT_NE(records[1].pDevMode, nullptr);
  // The copied DEVMODE must start on an 8-byte boundary inside the buffer.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(records[1].pDevMode) % 8, 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(records[1].pDevMode->dmDeviceName), "Ulvar Fax Device");
  const BYTE* dev_mode = reinterpret_cast<const BYTE*>(records[1].pDevMode);
  EXPECT_EQ(dev_mode[39], 0x5A);  // stored bytes kept
  EXPECT_EQ(dev_mode[40], 0);     // padded to a whole record
  // The 40 stored bytes are padded out to a full DEVMODEA, and the whole record lies inside the
  // caller's buffer.
  EXPECT_EQ(dev_mode[sizeof(DEVMODEA) - 1], 0);
  EXPECT_TRUE(inside(dev_mode + sizeof(DEVMODEA) - 1));
  // Every string and its terminator must lie within the one buffer the caller gave, alongside the
  // records.
  for (const auto& record : {records[0], records[1]})
    for (const char* text : {record.pPrinterName, record.pPortName, record.pDriverName})
      EXPECT_TRUE(inside(text) && inside(text + std::strlen(text)));
}

TEST(SpoolerTest, WritesNothingIntoABufferOneByteShort) {
  ScopedMachine machine;
  Store({"P", "P", "LPT1:", "Ulvar PX-03 Printer", 0, DevModeNamed("P", 200)});
  DWORD needed = 0, count = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  // needed must cover at least the record plus the 200-byte DEVMODE copy.
  ASSERT_GT(needed, sizeof(PRINTER_INFO_2A) + 200);

  // Filled with 0xEE so any byte the short call writes shows up in the comparison below.
  std::vector<BYTE> buffer(needed, 0xEE);
  DWORD asked = 0;
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed - 1, &asked, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // A buffer one byte short still reports the full needed size and a count of 0, and leaves every
  // byte as it was.
  EXPECT_EQ(asked, needed);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer, std::vector<BYTE>(needed, 0xEE));

  ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &asked, &count));
  const auto* record = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
  EXPECT_EQ(reinterpret_cast<const BYTE*>(record->pDevMode)[199], 0x5A);  // a long record is kept whole
}

TEST(SpoolerTest, AnswersEmptyListsAndRefusesOtherLevels) {
  ScopedMachine machine;
  DWORD needed = 7, count = 7;
  // With no printers, even a null buffer succeeds and reports zero size and zero count.
  EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);

  Store({"P", "P", "LPT1:", "Ulvar PX-03 Printer", 0, {}});
  // PRINTER_ENUM_CONNECTIONS lists nothing, even with a local printer stored.
  EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  // A null pcbNeeded is refused rather than written through.
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, nullptr, &count));
}

}  // namespace

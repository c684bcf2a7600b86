// Printer discovery: the registry's printer list with job counts, the choice
// of an entry's printer, port names, the port translation, the queue
// window, the analysis records, and the package version check.
#include <catalogue/package_files.h>
#include <catalogue/printer_discovery.h>

#include <mailslot/message_record.h>

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include "spool_setup.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace trsm::catalogue;
using trsm::testing::ScopedMachine;
using trsm::testing::WaitUntil;
using trsm::tools::AddJob;
using trsm::tools::AddPrinter;

// Holds one enumerated record's fields copied out, so whole lists can be compared with the
// defaulted ==.
struct Found {
  std::string name, port, driver;
  DWORD attributes, jobs;
  bool operator==(const Found&) const = default;
};

// EnumeratePrinters as a caller uses it: the size first, then the list.
std::vector<Found> Enumerate(DWORD* needed_out = nullptr) {
  DWORD needed = 0, count = 0;
  // Whenever needed > 0, the probe with no buffer must fail. A FALSE return with needed 0 also
  // passes.
  EXPECT_FALSE(EnumeratePrinters(nullptr, 0, &needed, &count) && needed > 0);
  if (needed_out) *needed_out = needed;
  // Whole 8-byte words keep the records aligned, and needed / 8 + 1 words covers needed bytes.
  std::vector<uint64_t> block(needed / 8 + 1);
  std::vector<Found> found;
  if (!EnumeratePrinters(reinterpret_cast<BYTE*>(block.data()), needed, &needed, &count)) return found;
  const BYTE* begin = reinterpret_cast<const BYTE*>(block.data());
  const auto* records = reinterpret_cast<const PRINTER_INFO_2A*>(begin);
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2A& r = records[i];
    for (const char* text : {r.pPrinterName, r.pPortName, r.pDriverName}) {
      // Each text pointer must lie after the records, and its full slot must end within needed.
      EXPECT_GE(reinterpret_cast<const BYTE*>(text), begin + count * sizeof(PRINTER_INFO_2A));
      EXPECT_LE(reinterpret_cast<const BYTE*>(text) + kPrinterTextBytes, begin + needed);
    }
    found.push_back({r.pPrinterName, r.pPortName, r.pDriverName, r.Attributes, r.cJobs});
  }
  return found;
}

// Adds one job with the given id to the named printer through the spool tool library.
void Job(const std::string& printer, DWORD id) {
  trsm::tools::JobSetup job;
  job.printer = printer;
  job.id = id;
  ASSERT_EQ(AddJob(job), ERROR_SUCCESS);
}

// Creates the key if it is missing and writes a REG_SZ including its NUL. This is used to build
// incomplete or oversized printer keys.
void SetText(const std::string& path, const char* name, const std::string& text) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

PrinterEntryNames Entry(const char* port, const char* driver, const char* printer) {
  PrinterEntryNames entry;
  // strncpy stops at the field size minus one, so the last byte of each field is not written.
  std::strncpy(entry.port, port, sizeof entry.port - 1);
  std::strncpy(entry.driver, driver, sizeof entry.driver - 1);
  std::strncpy(entry.printer, printer, sizeof entry.printer - 1);
  return entry;
}

TEST(PrinterDiscovery, TwoPrintersAndAJobSetUpWithTheTool) {
  ScopedMachine machine;
  const std::string tool = TRSM_BUILT_PROGRAM("trsm-spool");
  // Runs the built tool through the shell with its output discarded. It yields the exit code, or
  // -1 if the tool did not exit normally.
  auto run = [&](const std::string& arguments) {
    int status = std::system((tool + " " + arguments + " > /dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run("add-printer Office LPT1: 'Ulvar PX-03 Printer'"), 0);
  ASSERT_EQ(run("add-printer Upstairs TRUSBPRN01 'Ulvar PX-01'"), 0);
  ASSERT_EQ(run("add-job Office 3 --document Letter --size 1000"), 0);

  DWORD needed = 0;
  // Office holds the single job. Neither printer has bit 0x1, so the counts are filled in.
  EXPECT_EQ(Enumerate(&needed), (std::vector<Found>{{"Office", "LPT1:", "Ulvar PX-03 Printer", 0, 1},
                                                     {"Upstairs", "TRUSBPRN01", "Ulvar PX-01", 0, 0}}));
  // Two keys give twice kPrinterRecordBytes, which is one record plus three 256-byte slots.
  EXPECT_EQ(needed, 2 * kPrinterRecordBytes);
  EXPECT_EQ(kPrinterRecordBytes, 904u);
}

TEST(PrinterDiscovery, BufferSizeProtocolAndIncompleteKeys) {
  ScopedMachine machine;
  // Both start at 7 so the reset to zero can be seen.
  DWORD needed = 7, count = 7;
  // With no printers key at all, the call fails and count is reset.
  EXPECT_FALSE(EnumeratePrinters(nullptr, 0, &needed, &count));  // no printers key at all
  EXPECT_EQ(count, 0u);

  ASSERT_EQ(AddPrinter({"Office", "LPT1:", "Ulvar PX-03 Printer", 0}), ERROR_SUCCESS);
  const std::string broken = std::string(kPrintersKey) + "\\Broken";
  SetText(broken, "Name", "Broken");
  SetText(broken, "Port", "LPT2:");  // no driver, no attributes: skipped, yet counted in the size

  EXPECT_FALSE(EnumeratePrinters(nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Two keys give two records' worth, though only Office is readable.
  EXPECT_EQ(needed, 2 * kPrinterRecordBytes);
  // A marker fill shows whether anything is written.
  std::vector<uint64_t> block(needed / 8 + 1, 0xEEEEEEEEEEEEEEEEull);
  // One byte short fails before anything is written.
  EXPECT_FALSE(EnumeratePrinters(reinterpret_cast<BYTE*>(block.data()), needed - 1, &needed, &count));
  EXPECT_EQ(block[0], 0xEEEEEEEEEEEEEEEEull);  // nothing written
  ASSERT_TRUE(EnumeratePrinters(reinterpret_cast<BYTE*>(block.data()), needed, &needed, &count));
  EXPECT_EQ(count, 1u);

  // A value longer than 256 bytes with its NUL is not read: the key is skipped.
  SetText(std::string(kPrintersKey) + "\\Office", "Port", std::string(256, 'P'));
  // Office is now skipped as well, and Broken still is, so no printers remain.
  EXPECT_TRUE(Enumerate().empty());
}

TEST(PrinterDiscovery, JobCountsOnlyWhenNoPrinterIsQueued) {
  ScopedMachine machine;
  ASSERT_EQ(AddPrinter({"Office", "LPT1:", "Ulvar PX-03 Printer", 0}), ERROR_SUCCESS);
  ASSERT_EQ(AddPrinter({"Upstairs", "LPT2:", "Ulvar PX-03 Printer", 0}), ERROR_SUCCESS);
  Job("Office", 1);
  Job("Office", 2);
  Job("Upstairs", 9);
  std::vector<Found> found = Enumerate();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].jobs, 2u);
  EXPECT_EQ(found[1].jobs, 1u);

  // Upstairs now carries bit 0x1, so every count stays 0, Office's two jobs included.
  ASSERT_EQ(AddPrinter({"Upstairs", "LPT2:", "Ulvar PX-03 Printer", 0x1}), ERROR_SUCCESS);
  found = Enumerate();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].jobs, 0u);
  EXPECT_EQ(found[1].jobs, 0u);
}

TEST(PrinterDiscovery, JobCountOfTheLastPrinterOfThatName) {
  ScopedMachine machine;
  // Enough printers that the list outgrows the first 4096-byte buffer.
  for (int i = 0; i < 30; ++i)
    ASSERT_EQ(AddPrinter({"Printer " + std::to_string(i), "LPT1:", "Ulvar PX-03 Printer", 0}), ERROR_SUCCESS);
  // Jobs 4 and 5 give Printer 29 a count of 2; the ids are not the count.
  Job("Printer 29", 4);
  Job("Printer 29", 5);
  EXPECT_EQ(PrinterJobCount("Printer 29"), 2u);
  // "Printer 3" exists and has no jobs; it is not a prefix match for "Printer 30" or "Printer 29".
  EXPECT_EQ(PrinterJobCount("Printer 3"), 0u);
  EXPECT_EQ(PrinterJobCount("printer 29"), 0u);  // names compare exactly
  EXPECT_EQ(PrinterJobCount("Nowhere"), 0u);

  // A second key carrying the same name: the last one listed counts.
  const std::string twin = std::string(kPrintersKey) + "\\ZZ twin";
  SetText(twin, "Name", "Printer 29");
  SetText(twin, "Port", "LPT2:");
  SetText(twin, "Printer Driver", "Ulvar PX-03 Printer");
  EXPECT_EQ(PrinterJobCount("Printer 29"), 0u);
}

TEST(PrinterDiscovery, ChoosingTheEntrysPrinter) {
  const std::vector<PrinterNames> printers = {
      {"A", "LPT1:", "Ulvar PX-01"},
      {"B", "LPT1:", "Ulvar PX-03 Printer"},
      {"C", "LPT2:", "Ulvar PX-03 Printer"},
      {"D", "LPT2:", "Ulvar PX-03 Printer"},
      {"E", "LPT2:", "Ulvar PX-03 Printer"},
      {"F", "USB1", "Ulvar PX-05"},
  };
  struct Case {
    const char* what;
    PrinterEntryNames entry;
    int chosen;  // -1: none
  };
  // For LPT1 among B, C, D and E only B is on that port, so the result is 1. On LPT2, C, D and E
  // remain and the name "D" picks 3. With no "Z" the last one, E at index 4, is chosen. On LPT3
  // nothing remains even though B matches by name.
  const Case cases[] = {
      {"the only printer of the driver, whatever its port", Entry("LPT9:", "Ulvar PX-01", "X"), 0},
      {"several with the driver: the port decides", Entry("LPT1:", "Ulvar PX-03 Printer", "X"), 1},
      {"several on that port: the name decides", Entry("LPT2:", "Ulvar PX-03 Printer", "D"), 3},
      {"several on that port, no name matches: the last", Entry("LPT2:", "Ulvar PX-03 Printer", "Z"), 4},
      {"several with the driver, none on the port", Entry("LPT3:", "Ulvar PX-03 Printer", "B"), -1},
      {"no printer of the driver", Entry("LPT1:", "Ulvar PX-09", "A"), -1},
  };
  for (const Case& c : cases) {
    auto chosen = ChoosePrinter(printers, c.entry);
    EXPECT_EQ(chosen ? static_cast<int>(*chosen) : -1, c.chosen) << c.what;
  }
}

TEST(PrinterDiscovery, EntryTakesTheChosenPrintersName) {
  ScopedMachine machine;
  ASSERT_EQ(AddPrinter({"Office", "LPT1:", "Ulvar PX-03 Printer", 0}), ERROR_SUCCESS);
  int renamed = 0;
  // The callback counts how many times a rename is reported.
  auto count = [&](const PrinterEntryNames&) { ++renamed; };

  PrinterEntryNames entry = Entry("LPT1:", "Ulvar PX-03 Printer", "Old name");
  EXPECT_TRUE(FindPrinterForEntry(entry, count));
  EXPECT_STREQ(entry.printer, "Office");
  EXPECT_TRUE(entry.name_changed);
  EXPECT_EQ(renamed, 1);

  PrinterEntryNames same = Entry("LPT1:", "Ulvar PX-03 Printer", "Office");
  EXPECT_TRUE(FindPrinterForEntry(same, count));
  // The name already matches, so the flag stays false and the callback does not run again.
  EXPECT_FALSE(same.name_changed);
  EXPECT_EQ(renamed, 1);

  // A name starting with a space is skipped before the registry is read.
  PrinterEntryNames blank = Entry("LPT1:", "Ulvar PX-03 Printer", " ");
  EXPECT_FALSE(FindPrinterForEntry(blank, count));  // not looked up
  EXPECT_STREQ(blank.printer, " ");

  // No registry printer uses the driver "Ulvar PX-02".
  PrinterEntryNames unknown = Entry("LPT1:", "Ulvar PX-02", "Office");
  EXPECT_FALSE(FindPrinterForEntry(unknown, count));
}

TEST(PrinterDiscovery, PortNamesAsTheMonitorKeepsThem) {
  struct Case {
    const char* name;
    const char* normal;
  };
  // LPT followed by a digit is uppercased whole, and gains a colon only at exactly four
  // characters. The other two prefixes uppercase only the prefix. Any other name is returned
  // unchanged.
  const Case cases[] = {
      {"lpt1", "LPT1:"},         {"Lpt12", "LPT12"},           {"lpt1:", "LPT1:"},
      {"lptx", "lptx"},          {"lpt", "lpt"},               {"trusbprn01", "TRUSBPRN01"},
      {"TrUsBpRn01x", "TRUSBPRN01x"}, {"uvkv1394_001", "UVKV1394_001"}, {"uvkv1394_abc", "UVKV1394_abc"},
      {"com1:", "com1:"},        {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalisePortName(c.name), c.normal) << c.name;
}

TEST(PrinterDiscovery, LanguageMonitorPortTranslation) {
  ScopedMachine machine;
  std::string out;
  // Without the port entry key the result is 0 and out holds the port as given.
  EXPECT_EQ(TranslatePort("KVP0001", out), 0);  // no port entry key
  EXPECT_EQ(out, "KVP0001");

  SetText(kPortEntryKey, "KVP0001", "TRUSBPRN01");
  // 300 characters plus NUL is 301 bytes, which is over the 260-byte limit.
  SetText(kPortEntryKey, "KVP0002", std::string(300, 'x'));
  EXPECT_EQ(TranslatePort("KVP0001", out), 1);
  EXPECT_EQ(out, "TRUSBPRN01");
  // Registry value names ignore case, so lowercase finds the same value.
  EXPECT_EQ(TranslatePort("kvp0001", out), 1);  // registry names ignore case
  EXPECT_EQ(TranslatePort("KVP0002", out), 0);  // longer than 260 bytes: not read
  EXPECT_EQ(out, "KVP0002");
  EXPECT_EQ(TranslatePort("LPT1:", out), 0);
  EXPECT_EQ(out, "LPT1:");
}

TEST(PrinterDiscovery, QueueWindowThroughTheShell) {
  ScopedMachine machine;
  ASSERT_EQ(AddPrinter({"Office", "LPT1:", "Ulvar PX-03 Printer", 0}), ERROR_SUCCESS);
  // The shell fails with no viewer set. OpenPrinterWindow still waits before returning 0.
  EXPECT_EQ(OpenPrinterWindow(nullptr, "Office", "LPT1:"), 0);  // no viewer set: the shell fails
  EXPECT_EQ(OpenPrinterWindow(nullptr, "Office", "LPT2:"), 0);  // not that port

  machine.Install(TRSM_BUILT_PROGRAM("queue_viewer_probe"), "queue_viewer_probe");
  // The probe is installed and named as the queue viewer. The wait below polls ShellTest\\Opened
  // for the printer name the probe is expected to write.
  SetText("Software\\TRSM\\Shell", "PrinterQueueViewer", "C:\\WINDOWS\\SYSTEM\\queue_viewer_probe.exe");
  EXPECT_EQ(OpenPrinterWindow(nullptr, "Office", "LPT1:"), 1);
  EXPECT_TRUE(WaitUntil([] {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "ShellTest", 0, KEY_READ, &key)) return false;
    char text[64] = {};
    DWORD size = sizeof text - 1;
    RegQueryValueExA(key, "Opened", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return std::string(text) == "Office";
  }));
}

TEST(PrinterDiscovery, StatusRecordsForTheAnalysis) {
  PrinterEntryNames entry = Entry("LPT1:", "Ulvar PX-03 Printer", "Office");
  std::array<uint8_t, 524> record = MakeStatusRecord(entry, 0x40, kSetupClass);
  // The first word, low byte first, is the 524-byte length, and the second word is the record
  // type.
  EXPECT_EQ(record[0] | record[1] << 8, 524);
  EXPECT_EQ(record[2] | record[3] << 8, kSelectionRecord);
  auto decoded = trsm::mailslot::DecodeRecord(record);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->driver, "Ulvar PX-03 Printer");
  EXPECT_EQ(decoded->port, "LPT1:");
  EXPECT_TRUE(decoded->item.empty());
  // The head is 12 bytes, "Ulvar PX-03 Printer" with its NUL is 20 and "LPT1:" with its NUL is 6.
  // Every byte after these 38 must stay zero.
  for (size_t i = 12 + 20 + 6; i < record.size(); ++i) ASSERT_EQ(record[i], 0) << i;

  // Names that fill their fields still give a whole record.
  PrinterEntryNames full;
  // The fields are filled with no NUL, so RecordText must cut each one to 255 characters.
  std::memset(full.driver, 'd', sizeof full.driver);
  std::memset(full.port, 'p', sizeof full.port);
  record = MakeStatusRecord(full, 1, kEventClass);
  decoded = trsm::mailslot::DecodeRecord(record);
  ASSERT_TRUE(decoded);
  // The type is kEventClass OR-ed with sub-code 1.
  EXPECT_EQ(decoded->type, 0x0101);
  EXPECT_EQ(decoded->driver.size(), 255u);
  EXPECT_EQ(decoded->port.size(), 255u);
}

TEST(PackageVersions, StatusMonitorAndLanguageMonitorMustAgree) {
  ScopedMachine machine;
  const std::string driver = "Ulvar PX-03 Printer";
  // A driver with no package row reports agreement.
  EXPECT_EQ(CheckPackageVersions("Ulvar PX-03"), 1);  // no package row: nothing to compare
  EXPECT_EQ(CheckPackageVersions(driver), 0);         // neither file installed

  // monres carries the project's FileVersion, like every module of the build.
  machine.Install(TRSM_BUILT_MODULE("monres"), "statmon");
  // The status monitor alone is not enough; a missing language monitor gives 0.
  EXPECT_EQ(CheckPackageVersions(driver), 0);  // no language monitor
  machine.Install(TRSM_BUILT_MODULE("monres"), "langmon.so");
  // Both files come from the same module, so their FileVersion strings are equal.
  EXPECT_EQ(CheckPackageVersions(driver), 1);

  std::remove((machine.system_dir() + "/langmon.so").c_str());
  machine.Install(TRSM_BUILT_MODULE("probe"), "langmon.so");  // FileVersion 1.2.3.4
  // The language monitor's different FileVersion makes the check fail.
  EXPECT_EQ(CheckPackageVersions(driver), 0);
}

}  // namespace

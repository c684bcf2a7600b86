// The constant tables: request record bytes, the catalogue rows and their
// look-ups, the package file table and finding a program's own row.
#include <catalogue/model_catalogue.h>
#include <catalogue/package_files.h>
#include <catalogue/status_requests.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace trsm::catalogue;

// Rebuilds each record's expected bytes from its text and count, then compares the whole command
// array.
TEST(StatusRequests, BytesOfEveryRecord) {
  struct Case {
    int record;
    uint32_t count;
    const char* text;
  };
  const Case cases[] = {
      {1, 49, "SSR=PID,CHD,DBS,DWS,DOC,DSC,LVR,HCU,DJS;"},
      {2, 53, "SSR=PID,CHD,CIL,DJS,DBS,DWS,DOC,DSC,LVR,HCU;"},
      {3, 57, "SSR=PID,CHD,CIL,DJS,DBS,DWS,DOC,DSC,LVR,HCU,TNK;"},
      {4, 53, "SSR=PID,CHD,DBS,DWS,DOC,DSC,LVR,HCU,DJS,CIR;"},
      {5, 45, "SSR=PID,CIL,DJS,DBS,CHD,DWS,DOC,DSC;"},
      {6, 53, "SSR=PID,CHD,CIL,TNK,DJS,DBS,DWS,DOC,DSC,REG;"},
      {7, 49, "SSR=PID,CHD,DJS,DBS,DWS,DOC,DSC,HCU,CIR;"},
      {8, 45, "SSR=PID,CHD,DJS,DBS,DWS,DOC,DSC,HCU;"},
      {9, 45, "SSR=PID,CHD,DJS,DBS,DWS,DOC,DSC,LVR;"},
      {10, 57, "SSR=PID,CHD,CTK,CIL,TNK,DJS,DBS,DWS,DOC,DSC,LVR;"},
  };
  for (const Case& c : cases) {
    const StatusRequest* request = StatusRequestRecord(c.record);
    ASSERT_NE(request, nullptr);
    const std::string text = c.text;
    // For record 1 the count is 49, so n is 44.
    const uint32_t n = c.count - 5;
    // The expected head is ESC, '[', 'K', then n low byte first, then 0x00 and 0x1E, then text
    // length + 2 high byte first. Record 1's text is 40 characters, giving 42, and 9 head bytes +
    // 40 text bytes = 49, its count.
    std::vector<uint8_t> expected = {0x1B, '[', 'K', static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0x00, 0x1E,
                                     static_cast<uint8_t>((text.size() + 2) >> 8),
                                     static_cast<uint8_t>(text.size() + 2)};
    expected.insert(expected.end(), text.begin(), text.end());
    // Every byte after the text up to kRequestCommandBytes must be zero.
    expected.resize(kRequestCommandBytes, 0);
    EXPECT_EQ(request->count, c.count) << c.record;
    EXPECT_EQ(std::vector<uint8_t>(request->command, request->command + kRequestCommandBytes), expected)
        << c.record;
  }
  // Record 1 is 49 bytes: n = 44, text length + 2 = 42.
  const StatusRequest* first = StatusRequestRecord(1);
  EXPECT_EQ(std::vector<uint8_t>(first->command, first->command + 9),
            (std::vector<uint8_t>{0x1B, 0x5B, 0x4B, 0x2C, 0x00, 0x00, 0x1E, 0x00, 0x2A}));
  // Numbers outside 1 to 10 give null.
  EXPECT_EQ(StatusRequestRecord(0), nullptr);
  EXPECT_EQ(StatusRequestRecord(11), nullptr);
}

// Display and short ids share one set, so no id may repeat across the two kinds. Each short name
// must sit at offset 6, after "Ulvar ", in its display name.
TEST(ModelCatalogue, RowsKeepTheSharedValuesAndDistinctKeys) {
  std::set<uint32_t> ids;
  std::set<std::string> names;
  for (const ModelRow& row : CatalogueRows()) {
    EXPECT_TRUE(ids.insert(row.display_name_id).second) << row.display_name;
    EXPECT_TRUE(ids.insert(row.short_name_id).second) << row.short_name;
    EXPECT_TRUE(names.insert(row.display_name).second) << row.display_name;
    EXPECT_EQ(row.key_copy, row.display_name_id) << row.display_name;
    EXPECT_EQ(std::string(row.display_name).find(row.short_name), 6u) << row.display_name;
    EXPECT_NE(row.request, nullptr);
    EXPECT_EQ(row.cap1, 0);
    EXPECT_EQ(row.cartridge_display, 1);
    EXPECT_EQ(row.cap3, 3);
    EXPECT_EQ(row.keep_reply, 0);
    EXPECT_EQ(row.alt_offline, 0);
    EXPECT_EQ(row.cap4, 0);
    EXPECT_EQ(row.ink_text, 1);
  }
  // Rows do not use request records in row order: row 0 takes record 10 and row 9 takes record 3.
  EXPECT_EQ(CatalogueRows()[0].request, StatusRequestRecord(10));
  EXPECT_EQ(CatalogueRows()[9].request, StatusRequestRecord(3));
}

TEST(ModelCatalogue, LookUpsByExactDriverName) {
  struct Case {
    const char* driver;
    int row;  // -1: none
    uint32_t flags;
    int family_flag_off;
  };
  // An unknown driver must give no row, flags 0 and a family flag off of 1. Lookups are exact, so
  // case, a trailing space and the empty name all fail.
  const Case cases[] = {
      {"Ulvar PX-03 Printer", 2, 0x000F0057, 0},
      {"Ulvar PX-03", -1, 0, 1},  // the display name is "Ulvar PX-03 Printer"
      {"Ulvar PX-01", 0, 0x00480042, 1},  // familyFlag 0
      {"Ulvar PX-02", 1, 0x00080000, 1},
      {"Ulvar PX-16", 15, 0x02080157, 0},
      {"ulvar px-16", -1, 0, 1},  // exact, case included
      {"Ulvar PX-16 ", -1, 0, 1},
      {"", -1, 0, 1},
  };
  for (const Case& c : cases) {
    const ModelRow* row = FindModel(c.driver);
    // The row number is recovered by pointer difference from the table start.
    EXPECT_EQ(row ? static_cast<int>(row - CatalogueRows().data()) : -1, c.row) << c.driver;
    EXPECT_EQ(ModelFlags(c.driver), c.flags) << c.driver;
    EXPECT_EQ(FamilyFlagOff(c.driver), c.family_flag_off) << c.driver;
  }
  // Bit 8 marks the models whose first CHD item is dropped.
  EXPECT_TRUE(ModelFlags("Ulvar PX-17") & kSkipFirstHead);
  EXPECT_FALSE(ModelFlags("Ulvar PX-15") & kSkipFirstHead);
}

TEST(PackageFiles, RowsNameTheirModelsPackage) {
  // Row 2 has no model number, so every column holds the bare package name.
  const PackageRow& own = PackageRows()[2];
  const char* own_files[] = {"statmon.exe", "statcore.dll", "statres.dll", "monres.dll",  "monres.dll",
                             "auxtool.exe", "langmon.dll",  "portcom.exe", "auxsvc.exe",  "monhelp.hlp",
                             "monhelp.hlp", "drvhelp.hlp",  "drvhelp.hlp"};
  for (int column = 0; column < kPackageColumns; ++column) EXPECT_EQ(own.file(column), own_files[column]);
  EXPECT_EQ(PackageRows()[3].file(kUiLibraryFile), "monres.dll");
  EXPECT_EQ(PackageRows()[0].file(kStatusMonitorFile), "statmon01.exe");
  EXPECT_EQ(PackageRows()[21].file(kDriverHelpFile), "drvhelp22.hlp");
  EXPECT_EQ(PackageRows()[12].file(kLanguageMonitorFile), "langmon13.dll");
  for (int row = 0; row < kModelCount; ++row) {
    // The package table and the catalogue must agree row by row on the display name and the
    // resource library file.
    EXPECT_EQ(std::string(PackageRows()[row].display_name), CatalogueRows()[row].display_name);
    EXPECT_EQ(PackageRows()[row].file(kResourceLibraryFile), CatalogueRows()[row].statres_file);
  }
}

TEST(PackageFiles, OwnRowByFileNameAndMode) {
  struct Case {
    const char* file;
    int mode;
    int row;
  };
  // Lookup is by file name and mode together. A name found only in another mode's columns, or
  // under an unknown mode such as 3, gives -1.
  const Case cases[] = {
      {"statmon.exe", kOwnRowOfMonitor, 2},  // PX-03 and PX-04 share it: the first row
      {"STATMON01.EXE", kOwnRowOfMonitor, 0},
      {"statmon22.exe", kOwnRowOfMonitor, 21},
      {"statcore.dll", kOwnRowOfMonitor, -1},
      {"statmon.exe", kOwnRowOfAnalysis, 2},  // the analysis library hosted by the status monitor
      {"auxtool05.exe", kOwnRowOfAnalysis, 4},
      {"statcore16.dll", kOwnRowOfAnalysis, 15},
      {"auxtool.exe", kOwnRowOfAuxTool, 2},
      {"statmon.exe", kOwnRowOfAuxTool, -1},
      {"statmon.exe", 3, -1},
      {"portcom.exe", kOwnRowOfAnalysis, -1},
      {"", kOwnRowOfMonitor, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindPackageRowForFile(c.file, c.mode), c.row) << c.file << " " << c.mode;
  // The test program's own file name matches no package column.
  EXPECT_EQ(FindOwnPackageRow(kOwnRowOfMonitor), -1);  // this test program is in no package
  // Driver lookup needs the exact display name.
  EXPECT_EQ(FindPackageRowForDriver("Ulvar PX-04 Printer"), 3);
  EXPECT_EQ(FindPackageRowForDriver("Ulvar PX-04"), -1);
}

}  // namespace

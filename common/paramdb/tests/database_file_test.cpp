// Opening the database through the platform: the path rule, the file's
// errors, and the two reads of a print-mode table.
#include "print_mode_image.h"

#include <paramdb/database_file.h>

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace trsm::paramdb {
namespace {

using testing::JobWithKeys;
using testing::PrintModeTableBytes;
using testing::TableEntry;

// Each test runs on its own ScopedMachine. The tests expect the job directory C:\PARAMS to reach
// the files written under the fixture's root/params.
class DatabaseFileTest : public ::testing::Test {
 protected:
  // Writes `records` as <root>/params/<name>.
  void WriteDatabase(const std::string& name, std::span<const RecordImage> records) {
    std::filesystem::create_directories(machine_.root() + "/params");
    auto bytes = WriteCanonicalDatabase({}, records);
    std::ofstream(machine_.root() + "/params/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  JobParams Job(const char* name) {
    // Two nonzero key members keep the job's search key from being simply 0.
    JobParams params = JobWithKeys(0, 0, 1, 2);
    std::strncpy(params.database_name, name, sizeof params.database_name);
    SetDatabaseDirectory(params, directory_);
    return params;
  }

  trsm::testing::ScopedMachine machine_;
  // FileErrors points this at a much longer string before its last Job call.
  const char* directory_ = "C:\\PARAMS";
};

TEST_F(DatabaseFileTest, ReadsTheJobsPrintModeFromDirectoryAndName) {
  PrintModeRecord wanted;
  wanted.ink_table = 42;
  JobParams params = Job("PRINTER.PRM");
  // Table 2 is read from record 1002. A job left at table 0 reads record 1000, as in FileErrors.
  params.print_mode_table = 2;
  std::vector<RecordImage> records = {
      {RecordKind::kPrintMode, 1002, PrintModeTableBytes(0x00010002, {{PrintModeKey(params, 2), wanted}})}};
  WriteDatabase("printer.prm", records);  // names match without case, as on Windows

  // ReadPrintModeFormat reports the table's format. ReadPrintModeRecord then searches the entries
  // and copies the job's database name into the result.
  auto format = ReadPrintModeFormat(params);
  ASSERT_TRUE(format.ok());
  EXPECT_EQ(*format, 2);
  auto record = ReadPrintModeRecord(params);
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->ink_table, 42);
  EXPECT_STREQ(record->database_name, "PRINTER.PRM");
}

TEST_F(DatabaseFileTest, UnknownFormatIsReportedAsItsValue) {
  // The twelve bytes are format word 7, entry count 0 and stride 41. The format is reported as it
  // stands, while selecting a record refuses it.
  std::vector<RecordImage> records = {{RecordKind::kPrintMode, 1000, {7, 0, 0, 0, 0, 0, 0, 0, 41, 0, 0, 0}}};
  WriteDatabase("A.PRM", records);
  auto format = ReadPrintModeFormat(Job("A.PRM"));
  ASSERT_TRUE(format.ok());
  EXPECT_EQ(*format, 7);
  EXPECT_EQ(ReadPrintModeRecord(Job("A.PRM")).error(), Error::kInvalid);
}

TEST_F(DatabaseFileTest, FileErrors) {
  std::vector<RecordImage> records = {{RecordKind::kColourTable, 5, {1}}};
  WriteDatabase("B.PRM", records);
  // A database file that does not exist is a file error.
  EXPECT_EQ(ReadPrintModeRecord(Job("MISSING.PRM")).error(), Error::kFile);
  EXPECT_EQ(ReadPrintModeRecord(Job("B.PRM")).error(), Error::kFile);  // no print-mode table 1000

  char name[kDatabaseNameBytes + 1];
  JobParams params = Job("B.PRM");
  // JobDatabase fills name, which needs kDatabaseNameBytes plus a terminator. A number above 16
  // bits must not wrap onto record 5.
  EXPECT_TRUE(ReadDatabaseRecord(JobDatabase(params, name), RecordKind::kColourTable, 5).ok());
  EXPECT_EQ(ReadDatabaseRecord(JobDatabase(params, name), RecordKind::kColourTable, 5 + 65536).error(),
            Error::kFile);

  // A 283-character directory makes the path too long, and the reader reports that as a file
  // error.
  std::string long_directory = "C:\\" + std::string(280, 'd');
  directory_ = long_directory.c_str();
  EXPECT_EQ(ReadPrintModeRecord(Job("B.PRM")).error(), Error::kFile);
}

TEST_F(DatabaseFileTest, PathIsDirectoryBackslashNameOrTheNameAlone) {
  // A directory is joined to the name with one backslash, and a null directory leaves the name
  // alone.
  EXPECT_EQ(*DatabasePath({"C:\\X", "Y.PRM"}), "C:\\X\\Y.PRM");
  EXPECT_EQ(*DatabasePath({nullptr, "Y.PRM"}), "Y.PRM");
  std::string directory(282, 'd');  // 282 + 1 + 4 + terminator = 288
  EXPECT_TRUE(DatabasePath({directory.c_str(), "Y.PR"}).ok());
  EXPECT_FALSE(DatabasePath({directory.c_str(), "Y.PRM"}).ok());
}

TEST_F(DatabaseFileTest, ExtendedProfileComesFromTheRecordsFile) {
  ExtendedProfile profile;
  profile.profile_tag = 0x11223344;
  std::vector<RecordImage> records = {{RecordKind::kColourTable, 1601, EncodeExtendedProfile(profile)}};
  WriteDatabase("C.PRM", records);
  PrintModeRecord record;
  std::strcpy(record.database_name, "C.PRM");
  // The profile comes from the database named in the record, C.PRM, not from the job's OTHER.PRM.
  // Argument 2 selects record 1601, while 0 selects 1600, which this file does not have.
  auto read = ReadExtendedProfile(Job("OTHER.PRM"), record, 2);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->profile_tag, 0x11223344u);
  EXPECT_EQ(ReadExtendedProfile(Job("OTHER.PRM"), record, 0).error(), Error::kFile);
}

}  // namespace
}  // namespace trsm::paramdb

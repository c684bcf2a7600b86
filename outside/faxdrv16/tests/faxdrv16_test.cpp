// faxdrv16 end to end: it stores a two-page job through faxlink and
// imgstore, reads it back, reads the settings and takes the lock.
#include <imgstore/imgstore.h>

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using trsm::testing::ScopedMachine;

// exit_code stays -1 when popen fails or when the program does not exit normally.
struct ProgramRun {
  int exit_code = -1;
  std::string output;
};

class Faxdrv16Test : public ::testing::Test {
 protected:
  // Every test gets faxlink and faxdrv16, but imgstore is installed only by the tests that need
  // it, which lets ReportsAMissingStore run without a store.
  Faxdrv16Test() {
    machine_.Install(TRSM_BUILT_MODULE("faxlink"), "faxlink.so");
    machine_.Install(TRSM_BUILT_PROGRAM("faxdrv16"), "faxdrv16");
  }

  // Runs faxdrv16 from the machine's system directory with `arguments`
  // (single-quoted for the shell) and collects what it reports.
  ProgramRun RunFaxdrv16(const std::string& arguments) const {
    // Only the program path is quoted here, so `arguments` reach the shell as they are given and
    // the caller quotes or escapes them.
    std::string command = "'" + machine_.system_dir() + "/faxdrv16' " + arguments;
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) run.output += line;
    int status = ::pclose(pipe);
    // A process ended by a signal reports -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  std::string TempFile(const std::string& name) const {
    // The file is read from the host side of the machine's C:\WINDOWS\TEMP, and a file that is
    // missing gives an empty string.
    std::ifstream in(machine_.root() + "/windows/temp/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void SetSetting(const char* key_path, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    // ASSERT_EQ inside a helper returns only from the helper, so the calling test goes on after
    // recording the failure.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size passed for a string value counts its terminator, so "1" is 2 bytes.
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }

  ScopedMachine machine_;
};

// Reads every page of a job through the store.
std::vector<std::string> StoredPages(const char* job_name) {
  std::vector<std::string> pages;
  HIMJOB job = OpenIMJob(job_name, IMJOB_MODE_READ);
  // A job that does not open gives an empty list, which then differs from any expected page list.
  if (!job) return pages;
  IMJOBINFO info{};
  ReadIMJobInfo(job, &info);
  for (DWORD page = 1; page <= info.page_count; ++page) {
    std::string data;
    char chunk[4096];
    DWORD read = 0;
    OpenIMPage(job, page);
    while (ReadIMPage(job, page, chunk, sizeof chunk, &read) == 0 && read > 0) data.append(chunk, read);
    CloseIMPage(job, page);
    pages.push_back(data);
  }
  CloseIMJob(job);
  return pages;
}

TEST_F(Faxdrv16Test, StoresAndReadsBackATwoPageJob) {
  machine_.Install(TRSM_BUILT_MODULE("imgstore"), "imgstore.so");
  // These values come back in the "settings: colour 1, quality 2, fax only 0" line that is
  // expected below.
  SetSetting("Software\\Ulvar\\Polyvane5\\Devices\\T1", "SendColorFax", REG_SZ, "1", 2);
  SetSetting("Software\\Ulvar\\Polyvane5\\Devices\\T1", "SupportImageQuality", REG_SZ, "2", 2);
  DWORD zero = 0;
  SetSetting("Software\\Ulvar\\Polyvane5\\Shared\\Fax", "FaxOnly", REG_DWORD, &zero, sizeof zero);

  // /keep leaves the job and the page files in place, so the checks after the run can read them.
  ProgramRun run = RunFaxdrv16("'/job:C:\\WINDOWS\\TEMP\\RUN.MLJ' /keep");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // Each expected line is matched as a substring, and the trailing "\n" on some of them pins the
  // end of the line.
  for (const char* line : {"connect faxlink: thunk connected, 30 targets", "load image store: 1",
                           "create job C:\\WINDOWS\\TEMP\\RUN.MLJ: 0", "open job: status 0", "close job: 0",
                           "read back: 2 pages, each the same as its image",
                           "settings: colour 1, quality 2, fax only 0", "uninstall lock: taken\n",
                           "uninstall lock: dropped 1", "done\n"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;

  // The job holds the two drawn pages, as the store reads them to us too.
  std::string first = TempFile("FAXPAGE1.PBM"), second = TempFile("FAXPAGE2.PBM");
  // rfind(prefix, 0) == 0 tests that the page starts with the header for the 432 by 560 page size.
  EXPECT_EQ(first.rfind("P4\n432 560\n", 0), 0u);
  // Both pages are drawn at the same size, so both files are 11 header bytes plus 30240 bitmap
  // bytes.
  EXPECT_EQ(first.size(), second.size());
  EXPECT_NE(first, second);
  std::vector<std::string> expected = {first, second};
  // Comparing the stored pages with the page files shows that the store gives back exactly what
  // was written to it.
  EXPECT_EQ(StoredPages("C:\\WINDOWS\\TEMP\\RUN.MLJ"), expected);
}

TEST_F(Faxdrv16Test, UsesATemporaryJobAndLeavesNothingBehind) {
  machine_.Install(TRSM_BUILT_MODULE("imgstore"), "imgstore.so");
  // Each of these files is 9 bytes long, which the "page 2: 9 bytes in 1 writes" line below relies
  // on.
  std::ofstream(machine_.root() + "/a.pbm") << "P1\n1 1\n1\n";
  std::ofstream(machine_.root() + "/b.pbm") << "P1\n1 1\n0\n";
  // The shell turns each doubled backslash into one, so the program receives C:\A.PBM and
  // C:\B.PBM.
  ProgramRun run = RunFaxdrv16("C:\\\\A.PBM C:\\\\B.PBM");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("create job C:\\WINDOWS\\TEMP\\FAX"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("page 2: 9 bytes in 1 writes, stored"), std::string::npos) << run.output;
  // No registry values are set in this test, so these are the values reported without any
  // settings.
  EXPECT_NE(run.output.find("settings: colour 0, quality 1, fax only 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("delete job: 0"), std::string::npos) << run.output;
  // An empty temp directory shows that both the temporary job and any page files were removed.
  EXPECT_TRUE(std::filesystem::is_empty(machine_.root() + "/windows/temp"));
  // OpenMutexA returns null when no mutex has that name, which shows the lock was released.
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "TR5_FAX_BLOCKING_OBJ"), nullptr);
}

TEST_F(Faxdrv16Test, ReportsAMissingStore) {
  // imgstore is not installed here, so loading the store fails and the program exits with 1.
  ProgramRun run = RunFaxdrv16("");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("load image store: 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("failed: no image store"), std::string::npos) << run.output;
}

}  // namespace

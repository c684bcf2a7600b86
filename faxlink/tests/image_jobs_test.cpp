// The image-job exports: 1114 while the store is not loaded, temporary job
// names, forwarding to the store on the current job, and the binding's
// life from load to unload.
#include "faxlink_fixture.h"

#include <imgstore/imgstore.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using faxlink_testing::FaxlinkTest;

// Adds to the faxlink fixture a capture of debug output and helpers over the machine's temporary
// directory. The constructor never calls TrImg_Load32, so each test starts with no store bound.
class ImageJobsTest : public FaxlinkTest {
 protected:
  // Every debug text the platform receives during a test is appended to debug_, so tests can
  // compare the messages faxlink writes, such as the one it writes when it makes a temporary file.
  ImageJobsTest() {
    trsm::platform::testing::SetDebugOutputSink([this](const std::string& text) { debug_.push_back(text); });
  }
  ~ImageJobsTest() override {
    // The sink is cleared first because its lambda holds this, and a later debug output would
    // otherwise reach a destroyed object.
    trsm::platform::testing::SetDebugOutputSink({});
    // Only while faxlink is still loaded: UnloadAndReloadGiveTheStoreBack frees the module itself
    // and nulls module_, and an export lookup on a null module would fail.
    if (module_) FAXLINK(TrImg_Unload32)();
  }

  // The machine's C:\WINDOWS\TEMP seen from the host, under the machine root; the job names
  // faxlink makes land here.
  std::string TempDir() const { return machine_.root() + "/windows/temp"; }
  // Answers bare file names in directory order, so comparing with a one-name vector holds only
  // while the directory has at most one file.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(TempDir()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // Every operation but the load, with the 1114 each answers while the
  // store is not loaded.
  void ExpectStoreNotLoaded(const char* situation) {
    // A name that is already given, so no temporary name is made; the final check shows that no
    // create, even one refused with 1114, left a file of this name.
    char name[FAXLINK_JOB_NAME_BYTES] = "C:\\WINDOWS\\TEMP\\A.MLJ";
    DWORD status = 0;
    DWORD written = 0;
    const DWORD not_loaded = FAXLINK_STORE_NOT_LOADED;
    EXPECT_EQ(FAXLINK(TrImg_CreateIMJob32)(name), not_loaded) << situation;
    EXPECT_EQ(FAXLINK(TrImg_DeleteIMJob32)(name), not_loaded) << situation;
    // OpenIMJob answers a null job and reports the 1114 through status, which is why status is
    // checked on its own.
    EXPECT_EQ(FAXLINK(TrImg_OpenIMJob32)(name, 0, 0, &status, IMJOB_MODE_WRITE), nullptr) << situation;
    EXPECT_EQ(status, not_loaded) << situation;
    // The page and close exports get a null job here; without a store they answer 1114 whatever
    // job they are given.
    EXPECT_EQ(FAXLINK(TrImg_OpenIMPage32)(nullptr, 1), not_loaded) << situation;
    EXPECT_EQ(FAXLINK(TrImg_WriteIMPage32)(nullptr, 1, "x", 1, &written), not_loaded) << situation;
    EXPECT_EQ(FAXLINK(TrImg_CloseIMPage32)(nullptr, 1), not_loaded) << situation;
    EXPECT_EQ(FAXLINK(TrImg_CloseIMJob32)(nullptr), not_loaded) << situation;
    EXPECT_FALSE(std::filesystem::exists(TempDir() + "/A.MLJ")) << situation;
  }

  std::vector<std::string> debug_;
};

// Three unusable states: before any load, after a load with no imgstore.so on the machine, and
// after a load of a store that lacks ReadIMPage. Load32 answers 0 in the last two, and every
// export keeps answering 1114.
TEST_F(ImageJobsTest, AnswerNotLoadedWithoutACompleteStore) {
  ExpectStoreNotLoaded("before the first load");
  EXPECT_EQ(FAXLINK(TrImg_Load32)(), 0u);  // no store installed
  ExpectStoreNotLoaded("store missing");

  // The recording store built without ReadIMPage, installed under the real store's name so Load32
  // finds it and has to turn it down.
  machine_.Install(TRSM_BUILT_MODULE("faxlink_incomplete_store"), "imgstore.so");
  EXPECT_EQ(FAXLINK(TrImg_Load32)(), 0u);
  ExpectStoreNotLoaded("store incomplete");
  EXPECT_EQ(GetModuleHandleA("imgstore.dll"), nullptr);  // given back at once
}

// A full write through the real store: faxlink keeps the job that OpenIMJob answers as its current
// job, and the page and close exports use that job instead of their first argument.
TEST_F(ImageJobsTest, StoresATwoPageJobThroughTheCurrentJob) {
  InstallStore();
  ASSERT_EQ(FAXLINK(TrImg_Load32)(), 1u);
  char name[FAXLINK_JOB_NAME_BYTES] = "C:\\WINDOWS\\TEMP\\GIVEN.MLJ";
  ASSERT_EQ(FAXLINK(TrImg_CreateIMJob32)(name), 0u);
  EXPECT_STREQ(name, "C:\\WINDOWS\\TEMP\\GIVEN.MLJ");
  EXPECT_TRUE(debug_.empty());  // a given name needs no temporary file
  EXPECT_EQ(FAXLINK(TrImg_CreateIMJob32)(name), static_cast<DWORD>(ERROR_FILE_EXISTS));  // the store's answer

  // Starts at 7 so the check below proves OpenIMJob wrote 0 instead of leaving status untouched.
  DWORD status = 7;
  HIMJOB job = FAXLINK(TrImg_OpenIMJob32)(name, 123, 456, &status, IMJOB_MODE_WRITE);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(status, 0u);
  // The first argument of the page operations is not looked at.
  const auto ignored = reinterpret_cast<HIMJOB>(uintptr_t{0xBAD});
  const std::string pages[] = {"first page image", "second"};
  // Each page is written in two parts, the first 5 bytes and then the rest (16 is 5 + 11, and 6 is
  // 5 + 1), so the read-back shows that writes to one open page append. The second write passes a
  // null job to show again that the job argument is ignored.
  for (DWORD page = 1; page <= 2; ++page) {
    ASSERT_EQ(FAXLINK(TrImg_OpenIMPage32)(ignored, page), 0u);
    const std::string& data = pages[page - 1];
    DWORD written = 0;
    ASSERT_EQ(FAXLINK(TrImg_WriteIMPage32)(ignored, page, data.data(), 5, &written), 0u);
    EXPECT_EQ(written, 5u);
    ASSERT_EQ(FAXLINK(TrImg_WriteIMPage32)(nullptr, page, data.data() + 5, DWORD(data.size() - 5), &written), 0u);
    ASSERT_EQ(FAXLINK(TrImg_CloseIMPage32)(ignored, page), 0u);
  }
  // Closing ends the current job, so later page and close calls reach the store with a null job.
  EXPECT_EQ(FAXLINK(TrImg_CloseIMJob32)(ignored), 0u);
  // No current job any more: the store refuses the missing job.
  EXPECT_EQ(FAXLINK(TrImg_OpenIMPage32)(job, 3), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Passing the real handle changes nothing: faxlink forwards its own current job, which is now
  // null.
  EXPECT_EQ(FAXLINK(TrImg_CloseIMJob32)(job), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Read back with the store itself.
  HMODULE store = GetModuleHandleA("imgstore.dll");
  ASSERT_NE(store, nullptr);
  // The store's own exports, typed by its header, read the job back without going through faxlink.
  auto open = reinterpret_cast<decltype(&OpenIMJob)>(GetProcAddress(store, "OpenIMJob"));
  auto open_page = reinterpret_cast<decltype(&OpenIMPage)>(GetProcAddress(store, "OpenIMPage"));
  auto read_page = reinterpret_cast<decltype(&ReadIMPage)>(GetProcAddress(store, "ReadIMPage"));
  auto close_page = reinterpret_cast<decltype(&CloseIMPage)>(GetProcAddress(store, "CloseIMPage"));
  auto close = reinterpret_cast<decltype(&CloseIMJob)>(GetProcAddress(store, "CloseIMJob"));
  // A read-back that matches shows both split writes were kept in order, e.g. 5 then 11 bytes give
  // back the whole 16-byte first page.
  HIMJOB reader = open(name, IMJOB_MODE_READ);
  ASSERT_NE(reader, nullptr);
  for (DWORD page = 1; page <= 2; ++page) {
    char buffer[64] = {};
    DWORD read = 0;
    ASSERT_EQ(open_page(reader, page), 0u);
    ASSERT_EQ(read_page(reader, page, buffer, sizeof buffer, &read), 0u);
    EXPECT_EQ(std::string(buffer, read), pages[page - 1]);
    close_page(reader, page);
  }
  close(reader);

  // The delete goes through faxlink to the store, which removes the job file from the temporary
  // directory.
  EXPECT_EQ(FAXLINK(TrImg_DeleteIMJob32)(name), 0u);
  EXPECT_FALSE(std::filesystem::exists(TempDir() + "/GIVEN.MLJ"));
}

// With the recording store each forwarded call leaves one line, so the log shows exactly which
// arguments faxlink passed, and each answer shows the store's result coming back unchanged.
TEST_F(ImageJobsTest, ForwardToTheStoreOnTheCurrentJob) {
  machine_.Install(TRSM_BUILT_MODULE("faxlink_recording_store"), "imgstore.so");
  ASSERT_EQ(FAXLINK(TrImg_Load32)(), 1u);
  const auto ignored = reinterpret_cast<HIMJOB>(uintptr_t{0xBAD});
  char given[FAXLINK_JOB_NAME_BYTES] = "C:\\WINDOWS\\TEMP\\GIVEN.MLJ";
  // Empty, so faxlink chooses a temporary name; the expected log reads the name back from this
  // buffer because it is not known beforehand.
  char made[FAXLINK_JOB_NAME_BYTES] = "";
  char data[8] = "page";
  DWORD status = 0, written = 0;

  EXPECT_EQ(FAXLINK(TrImg_CreateIMJob32)(given), 1001u);
  // The made name shows existed=0 in the log, so faxlink removed its temporary file before calling
  // the store's CreateIMJob.
  EXPECT_EQ(FAXLINK(TrImg_CreateIMJob32)(made), 1001u);
  // 5 and 6 never reach the store; only the name and the mode 9 do. The store's job 0x1000 is
  // answered and becomes the current job.
  EXPECT_EQ(FAXLINK(TrImg_OpenIMJob32)(given, 5, 6, &status, 9), reinterpret_cast<HIMJOB>(uintptr_t{0x1000}));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(FAXLINK(TrImg_OpenIMPage32)(ignored, 3), 1004u);
  // The data and written pointers are passed through unchanged; the log records their addresses,
  // which hex below formats the way the recording store does.
  EXPECT_EQ(FAXLINK(TrImg_WriteIMPage32)(ignored, 3, data, 4, &written), 1006u);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(FAXLINK(TrImg_CloseIMPage32)(ignored, 3), 1005u);
  EXPECT_EQ(FAXLINK(TrImg_CloseIMJob32)(ignored), 1003u);
  // The current job is null after CloseIMJob, so this reaches the store as OpenIMPage 0 4.
  FAXLINK(TrImg_OpenIMPage32)(ignored, 4);  // no current job any more
  // The recording store answers null for a name containing NONE, and faxlink then reports 1114 in
  // status even though a store is loaded.
  EXPECT_EQ(FAXLINK(TrImg_OpenIMJob32)("C:\\NONE.MLJ", 0, 0, &status, 1), nullptr);
  EXPECT_EQ(status, FAXLINK_STORE_NOT_LOADED);
  FAXLINK(TrImg_CloseIMPage32)(ignored, 5);  // a failed open is the current job too
  EXPECT_EQ(FAXLINK(TrImg_DeleteIMJob32)(given), 1002u);

  // Formats a pointer with %llx, as the recording store does, so addresses compare as text and
  // null becomes 0.
  auto hex = [](const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return std::string(text);
  };
  const std::string expected = std::string("CreateIMJob C:\\WINDOWS\\TEMP\\GIVEN.MLJ existed=0\n") +
                               "CreateIMJob " + made + " existed=0\n" +
                               "OpenIMJob C:\\WINDOWS\\TEMP\\GIVEN.MLJ 9\n"
                               "OpenIMPage 1000 3\n"
                               "WriteIMPage 1000 3 " + hex(data) + " 4 " + hex(&written) + "\n"
                               "CloseIMPage 1000 3\n"
                               "CloseIMJob 1000\n"
                               "OpenIMPage 0 4\n"
                               "OpenIMJob C:\\NONE.MLJ 1\n"
                               "CloseIMPage 0 5\n"
                               "DeleteIMJob C:\\WINDOWS\\TEMP\\GIVEN.MLJ\n";
  // Looked up in the loaded imgstore.dll, which here is the recording build.
  auto recorded = reinterpret_cast<const char* (*)()>(
      GetProcAddress(GetModuleHandleA("imgstore.dll"), "RecordedStoreCalls"));
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(recorded(), expected);
}

// Without a store CreateIMJob still makes a name of the form C:\WINDOWS\TEMP\FAX...MLJ, writes one
// debug line and removes the file it made for the name before answering 1114.
TEST_F(ImageJobsTest, MakesATemporaryNameForAnEmptyOne) {
  // Without the store: the name is made, no file of that name exists.
  char name[FAXLINK_JOB_NAME_BYTES] = "";
  EXPECT_EQ(FAXLINK(TrImg_CreateIMJob32)(name), FAXLINK_STORE_NOT_LOADED);
  std::string made = name;
  EXPECT_EQ(made.rfind("C:\\WINDOWS\\TEMP\\FAX", 0), 0u) << made;
  EXPECT_EQ(made.substr(made.size() - 4), ".MLJ") << made;
  EXPECT_TRUE(TempFiles().empty());  // the temporary file went again
  EXPECT_EQ(debug_, std::vector<std::string>{"TrImg_CreateIMJob() create temp file\n"});

  // With the store the job is made under the new name.
  InstallStore();
  ASSERT_EQ(FAXLINK(TrImg_Load32)(), 1u);
  // Emptied again so that the create with the store loaded also goes the temporary-name way.
  name[0] = '\0';
  EXPECT_EQ(FAXLINK(TrImg_CreateIMJob32)(name), 0u);
  made = name;
  // Only the store's job file is left, named by the part of the made name after its last
  // backslash.
  EXPECT_EQ(TempFiles(), std::vector<std::string>{made.substr(made.rfind('\\') + 1)});
}

TEST_F(ImageJobsTest, PassesOverNamesOfJobsLeftBehind) {
  // The platform numbers temporary files one after the other: the number
  // after this one is taken by an old job file.
  char probe[MAX_PATH];
  // With unique 0 the platform creates the file itself and answers the number it used, so the
  // probe is deleted to free that number again.
  UINT number = GetTempFileNameA("C:\\WINDOWS\\TEMP\\", "FAX", 0, probe);
  ASSERT_NE(number, 0u);
  DeleteFileA(probe);
  auto job_name = [](UINT n) {
    char text[32];
    // The job name carries the low 16 bits in hexadecimal, e.g. 0x1A2B gives FAX1A2B.MLJ.
    std::snprintf(text, sizeof text, "FAX%X.MLJ", n & 0xFFFFu);
    return std::string(text);
  };
  std::ofstream(TempDir() + "/" + job_name(number + 1)) << "an old job";

  char name[FAXLINK_JOB_NAME_BYTES] = "";
  EXPECT_EQ(FAXLINK(TrImg_CreateIMJob32)(name), FAXLINK_STORE_NOT_LOADED);
  // Two past the probe: the probe used number, and number + 1 is skipped because its job file
  // already exists.
  EXPECT_EQ(std::string(name), "C:\\WINDOWS\\TEMP\\" + job_name(number + 2));
}

TEST_F(ImageJobsTest, Answers1359WhenNoTemporaryNameCanBeMade) {
  InstallStore();
  ASSERT_EQ(FAXLINK(TrImg_Load32)(), 1u);
  // std::filesystem::remove deletes only an empty directory; the file written next takes its path,
  // so no temporary file can be made there.
  std::filesystem::remove(TempDir());
  std::ofstream(TempDir()) << "a file where the temporary directory belongs";
  char name[FAXLINK_JOB_NAME_BYTES] = "";
  EXPECT_EQ(FAXLINK(TrImg_CreateIMJob32)(name), FAXLINK_NO_TEMP_NAME);
  EXPECT_STREQ(name, "");
  // The single debug line is written for the attempt even though making the file fails.
  EXPECT_EQ(debug_.size(), 1u);
  // A null buffer is turned down with ERROR_INVALID_PARAMETER, even with a store loaded.
  EXPECT_EQ(FAXLINK(TrImg_CreateIMJob32)(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ImageJobsTest, UnloadAndReloadGiveTheStoreBack) {
  InstallStore();
  ASSERT_EQ(FAXLINK(TrImg_Load32)(), 1u);
  // After a second load, one unload is enough to free imgstore.dll, so the replaced binding gave
  // its reference back when it was replaced.
  ASSERT_EQ(FAXLINK(TrImg_Load32)(), 1u);  // a new binding replaces the first
  EXPECT_NE(GetModuleHandleA("imgstore.dll"), nullptr);
  FAXLINK(TrImg_Unload32)();
  EXPECT_EQ(GetModuleHandleA("imgstore.dll"), nullptr);
  ExpectStoreNotLoaded("after unload");

  // Unloading faxlink itself gives back a store still bound.
  ASSERT_EQ(FAXLINK(TrImg_Load32)(), 1u);
  // Freeing faxlink while a store is bound unloads the store too. module_ is nulled so the
  // destructor neither calls Unload32 nor frees the module a second time.
  ASSERT_TRUE(FreeLibrary(module_));
  module_ = nullptr;
  EXPECT_EQ(GetModuleHandleA("imgstore.dll"), nullptr);
}

}  // namespace

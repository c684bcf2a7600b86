// Paths into the machine root and the file calls on regular files.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include "peer_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using trsm::testing::ScopedMachine;
namespace fs = std::filesystem;

// Reads the file straight from disk, past the platform calls, to check what they actually stored.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MachinePaths, WindowsPathsMapIntoTheRootIgnoringCase) {
  ScopedMachine machine;
  fs::create_directories(machine.root() + "/Program Files/Ulvar");
  struct Case {
    const char* windows;
    std::string linux_path;
  } cases[] = {
      {"C:\\WINDOWS\\SYSTEM\\statcore.dll", machine.system_dir() + "/statcore.dll"},
      {"c:\\windows\\system", machine.system_dir()},
      {"C:\\program files\\ULVAR\\new.txt", machine.root() + "/Program Files/Ulvar/new.txt"},
      {"\\WINDOWS\\temp\\x", machine.root() + "/windows/temp/x"},
      {"Z:\\tmp", "/tmp"},
      {"C:\\WINDOWS\\..\\windows\\.\\SYSTEM", machine.system_dir()},
  };
  for (const auto& c : cases) {
    auto mapped = trsm::platform::LinuxPathFromWindows(c.windows);
    ASSERT_TRUE(mapped) << c.windows;
    EXPECT_EQ(*mapped, c.linux_path) << c.windows;
  }
  // Only C: and Z: map, so other drives and UNC paths give no path.
  EXPECT_FALSE(trsm::platform::LinuxPathFromWindows("D:\\data"));
  EXPECT_FALSE(trsm::platform::LinuxPathFromWindows("\\\\server\\share"));
}

TEST(MachinePaths, LinuxPathsReadBackInWindowsSpelling) {
  ScopedMachine machine;
  using trsm::platform::WindowsPathFromLinux;
  // Paths inside the root read back on C:, and paths outside it read back on Z:, as the last line
  // shows. The windows and system folders come back in upper case, while other names keep their
  // case, like data\a.
  EXPECT_EQ(WindowsPathFromLinux(machine.system_dir() + "/statcore.so"), "C:\\WINDOWS\\SYSTEM\\statcore.so");
  EXPECT_EQ(WindowsPathFromLinux(machine.root() + "/windows"), "C:\\WINDOWS");
  EXPECT_EQ(WindowsPathFromLinux(machine.root() + "/data/a"), "C:\\data\\a");
  EXPECT_EQ(WindowsPathFromLinux("/usr/lib"), "Z:\\usr\\lib");
}

TEST(MachinePaths, ModuleNameRuleGoesBothWays) {
  using trsm::platform::LinuxModuleFileName;
  using trsm::platform::WindowsModuleFileName;
  // .dll and .so swap, .exe and no extension swap, and other extensions pass through unchanged.
  EXPECT_EQ(LinuxModuleFileName("statcore.dll"), "statcore.so");
  EXPECT_EQ(LinuxModuleFileName("STATMON.EXE"), "STATMON");
  EXPECT_EQ(LinuxModuleFileName("help.hlp"), "help.hlp");
  EXPECT_EQ(WindowsModuleFileName("/x/statcore.so"), "/x/statcore.dll");
  EXPECT_EQ(WindowsModuleFileName("portcom"), "portcom.exe");
  EXPECT_EQ(WindowsModuleFileName("notes.txt"), "notes.txt");
}

TEST(Directories, AnswerLengthOrNeededSize) {
  ScopedMachine machine;
  char buffer[64];
  // Success answers the length without the terminator: C:\WINDOWS\SYSTEM is 17 characters.
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 17u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS\\SYSTEM");
  // A 17-byte buffer has no room for the terminator, so the call answers the 18 bytes needed.
  EXPECT_EQ(GetSystemDirectoryA(buffer, 17), 18u);  // no room for the terminator: size needed
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  // GetTempPathA takes the size first, unlike the two calls above, and its answer ends in a
  // backslash.
  EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 16u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS\\TEMP\\");
  EXPECT_TRUE(fs::is_directory(machine.root() + "/windows/temp"));
}

TEST(Files, CreationDispositions) {
  ScopedMachine machine;
  const char* name = "C:\\WINDOWS\\TEMP\\file.bin";
  struct Step {
    DWORD creation;
    bool succeeds;
    DWORD error;
  } steps[] = {
      {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND}, {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {CREATE_NEW, true, ERROR_SUCCESS},            {CREATE_NEW, false, ERROR_FILE_EXISTS},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},    {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {OPEN_EXISTING, true, ERROR_SUCCESS},         {TRUNCATE_EXISTING, true, ERROR_SUCCESS},
  };
  for (const auto& step : steps) {
    // Share mode 0 causes no conflict because each handle is closed before the next step.
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, step.creation, 0, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, step.succeeds) << "disposition " << step.creation;
    EXPECT_EQ(GetLastError(), step.error) << "disposition " << step.creation;
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(file));
    }
  }
  // A missing folder reports ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(CreateFileA("C:\\missing\\dir\\f", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A folder cannot be opened as a file and gives ERROR_ACCESS_DENIED.
  EXPECT_EQ(CreateFileA("C:\\WINDOWS", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Files, ReadWriteSeekAndSize) {
  ScopedMachine machine;
  HANDLE file = CreateFileA("C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
  EXPECT_EQ(done, 10u);
  EXPECT_EQ(GetFileSize(file, nullptr), 10u);

  EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(file, buffer, 3, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "456");
  // The answer is the new position: 10 bytes minus 2 from the end gives 8.
  EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_END), 8u);
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "89");
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));  // end of file: success, nothing read
  EXPECT_EQ(done, 0u);

  // The position is 10 after reading to the end, and 10 - 20 = -10 would lie before the start, so
  // the seek is refused.
  EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LONG high = 1;  // 4 GiB + 0: a sparse seek far past the end is allowed
  // The position is split into a low part of 0 and a high part of 1, which comes back unchanged.
  EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_BEGIN), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(high, 1);
  EXPECT_TRUE(CloseHandle(file));
  // The handle was closed once already, so a second close fails.
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The far seek wrote nothing, so the file on disk still holds exactly the ten bytes.
  EXPECT_EQ(ReadAll(machine.root() + "/data.bin"), "0123456789");

  // Deleting ignores case like every other path, and the second delete finds nothing.
  EXPECT_TRUE(DeleteFileA("c:\\DATA.BIN"));
  EXPECT_FALSE(DeleteFileA("C:\\data.bin"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, TemporaryNamesAreUniqueAndCreated) {
  ScopedMachine machine;
  char path[MAX_PATH];
  GetTempPathA(sizeof path, path);
  char first[MAX_PATH], second[MAX_PATH];
  // With number 0 the function picks the number itself and creates the file, and the prefix is cut
  // to three characters: "FAXES" gives names starting FAX.
  UINT a = GetTempFileNameA(path, "FAXES", 0, first);
  UINT b = GetTempFileNameA(path, "FAXES", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_STRNE(first, second);
  EXPECT_EQ(std::string(first).rfind("C:\\WINDOWS\\TEMP\\FAX", 0), 0u);
  EXPECT_EQ(std::string(first).substr(std::string(first).size() - 4), ".TMP");
  EXPECT_NE(GetFileAttributesA(first), INVALID_FILE_ATTRIBUTES);
  // With a number given the name is only formed.
  EXPECT_EQ(GetTempFileNameA(path, "FAX", 0x1a2b, first), 0x1a2bu);
  // The number appears as upper-case hex: 0x1a2b gives FAX1A2B.TMP.
  EXPECT_STREQ(first, "C:\\WINDOWS\\TEMP\\FAX1A2B.TMP");
  EXPECT_EQ(GetFileAttributesA(first), INVALID_FILE_ATTRIBUTES);
}

// A second open of a file is refused when either open does not share what
// the other asks for, and allowed otherwise; truncation waits for the check.
TEST(Files, ShareModesDecideWhetherASecondOpenIsAllowed) {
  ScopedMachine machine;
  constexpr DWORD kRead = GENERIC_READ, kWrite = GENERIC_WRITE, kBoth = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kShareRead = FILE_SHARE_READ, kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const struct {
    DWORD first_access, first_share, second_access, second_share;
    bool allowed;
  } cases[] = {
      {kRead, kShareRead, kRead, kShareRead, true},      // two readers
      {kBoth, kShareRead, kBoth, kShareRead, false},     // a second writer
      {kBoth, kShareRead, kRead, kShareAll, true},       // a reader beside a writer that shares reading
      {kBoth, kShareRead, kRead, kShareRead, false},     // a reader that refuses to share the writer's access
      {kRead, kShareAll, kBoth, kShareRead, true},       // a writer after such a reader
      {kRead, 0, kRead, kShareAll, false},               // the first shares nothing
      {kWrite, kShareAll, kWrite, kShareAll, true},      // writers that share writing
      {kRead, kShareRead, 0, 0, true},                   // an open for attributes only
  };
  // The file is made straight on disk, so every case opens an existing 10-byte file.
  std::ofstream(machine.root() + "/windows/shared.bin") << "0123456789";
  // Both handles are closed at the end of each case, so no case sees an open left by another.
  for (const auto& c : cases) {
    HANDLE first = CreateFileA("C:\\WINDOWS\\shared.bin", c.first_access, c.first_share, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = CreateFileA("C:\\WINDOWS\\shared.bin", c.second_access, c.second_share, nullptr, OPEN_EXISTING,
                                0, nullptr);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed)
        << "first " << c.first_access << "/" << c.first_share << ", second " << c.second_access << "/"
        << c.second_share;
    if (second != INVALID_HANDLE_VALUE) {
      CloseHandle(second);
    } else {
      // A refused second open must report ERROR_SHARING_VIOLATION.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    CloseHandle(first);
  }

  // A refused CREATE_ALWAYS leaves the file as it was.
  HANDLE reader = CreateFileA("C:\\WINDOWS\\shared.bin", kRead, kShareRead, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA("C:\\WINDOWS\\shared.bin", kWrite, kShareAll, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  // The size is still 10, so the sharing check ran before any truncation.
  EXPECT_EQ(fs::file_size(machine.root() + "/windows/shared.bin"), 10u);
  CloseHandle(reader);
}

TEST(Files, ShareModesHoldAcrossProcessesUntilTheHolderEnds) {
  ScopedMachine machine;
  std::ofstream(machine.root() + "/windows/held.bin") << "data";
  trsm::testing::Peer holder(machine, "file-hold;C:\\WINDOWS\\held.bin;3221225472;1");  // read and write, share reading
  // The peer must hold the file open before the checks below, or they would test nothing.
  ASSERT_TRUE(trsm::testing::WaitUntil(trsm::testing::PeerReady));
  // The holder shares only reading, so a writer is refused. A reader that shares both is allowed
  // next.
  EXPECT_EQ(CreateFileA("C:\\WINDOWS\\held.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE reader = CreateFileA("C:\\WINDOWS\\held.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  // The holder's open lasts until its process is gone, which may take a moment after the kill, so
  // the exclusive open below is retried.
  holder.Kill();
  HANDLE writer = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(trsm::testing::WaitUntil([&] {
    // Share mode 0 succeeds only once no other open of the file remains.
    writer = CreateFileA("C:\\WINDOWS\\held.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return writer != INVALID_HANDLE_VALUE;
  }));
  CloseHandle(writer);
}

}  // namespace

// Loading modules by Windows name, their entry points, exports and version
// strings.
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using trsm::testing::ScopedMachine;

// Reads a counter that the probe module's entry point keeps under HKLM\Probe. A missing key or
// value both give 0.
DWORD ProbeCount(const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Probe", 0, KEY_READ, &key)) return 0;
  DWORD value = 0, size = sizeof value;
  RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return value;
}

// Sets the "Refuse" value that the probe checks on attach: 1 makes attach fail, any other value
// allows it. The ASSERT inside this void helper returns only from the helper.
void SetProbeRefusal(DWORD refuse) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  RegSetValueExA(key, "Refuse", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&refuse), sizeof refuse);
  RegCloseKey(key);
}

class ModuleTest : public ::testing::Test {
 protected:
  // Each test gets a fresh machine with the built probe installed as probe.so, which the loads
  // below find under the name probe.dll.
  ModuleTest() { machine_.Install(TRSM_BUILT_MODULE("probe"), "probe.so"); }
  std::string system_dir() const { return machine_.system_dir(); }
  ScopedMachine machine_;
};

TEST_F(ModuleTest, LoadsByWindowsNameWithReferenceCounts) {
  HMODULE first = LoadLibraryA("probe.dll");
  ASSERT_NE(first, nullptr) << GetLastError();
  // A full path in other case resolves to the same module. The second load only adds a reference,
  // so attach is counted once.
  HMODULE second = LoadLibraryA("C:\\WINDOWS\\SYSTEM\\PROBE.DLL");
  EXPECT_EQ(first, second);
  EXPECT_EQ(ProbeCount("ProcessAttach"), 1u);
  EXPECT_EQ(GetModuleHandleA("probe.dll"), first);
  // A name without its extension also finds the loaded module.
  EXPECT_EQ(GetModuleHandleA("PROBE"), first);

  char name[MAX_PATH];
  // 27 is the path length without the terminator: 18 for "C:\WINDOWS\SYSTEM\" plus 9 for
  // "probe.dll".
  EXPECT_EQ(GetModuleFileNameA(first, name, sizeof name), 27u);
  EXPECT_STREQ(name, "C:\\WINDOWS\\SYSTEM\\probe.dll");
  EXPECT_EQ(GetModuleFileNameA(first, name, 10), 10u);  // cut, terminated, reported
  // With room for 10, nine characters plus the terminator are copied and the full size of 10 is
  // returned.
  EXPECT_STREQ(name, "C:\\WINDOW");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(first, "ProbeAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // Only the module's own exports: not those of the libraries it uses.
  EXPECT_EQ(GetProcAddress(first, "GetLastError"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // A lookup by ordinal 1 also finds nothing.
  EXPECT_EQ(GetProcAddress(first, reinterpret_cast<LPCSTR>(1)), nullptr);

  // The first free only drops the extra reference, so no detach is counted. The second unloads and
  // counts the detach, and then a further free of the same handle fails.
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(ProbeCount("ProcessDetach"), 0u);
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(ProbeCount("ProcessDetach"), 1u);
  EXPECT_EQ(GetModuleHandleA("probe.dll"), nullptr);
  EXPECT_FALSE(FreeLibrary(second));
}

TEST_F(ModuleTest, RefusedAttachMakesTheLoadFail) {
  SetProbeRefusal(1);
  EXPECT_EQ(LoadLibraryA("probe.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // A refused attach still gets its detach call, and the module is not left loaded.
  EXPECT_EQ(ProbeCount("ProcessDetach"), 1u);
  EXPECT_EQ(GetModuleHandleA("probe.dll"), nullptr);

  SetProbeRefusal(0);
  HMODULE module = LoadLibraryA("probe.dll");
  EXPECT_NE(module, nullptr);
  // 2 because the counters persist in the machine's registry: one attach from the refused load and
  // one from this load.
  EXPECT_EQ(ProbeCount("ProcessAttach"), 2u);
  FreeLibrary(module);
}

TEST_F(ModuleTest, ThreadsAreAnnouncedToLoadedModules) {
  HMODULE module = LoadLibraryA("probe.dll");
  ASSERT_NE(module, nullptr);
  // A thread that starts and ends while the probe is loaded must cause exactly one thread attach
  // and one thread detach.
  HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 7; }, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(ProbeCount("ThreadAttach"), 1u);
  EXPECT_EQ(ProbeCount("ThreadDetach"), 1u);
  FreeLibrary(module);
}

TEST_F(ModuleTest, MissingAndBrokenFilesFailToLoad) {
  EXPECT_EQ(LoadLibraryA("absent.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A file that is found but is not a library fails with ERROR_BAD_EXE_FORMAT, distinct from the
  // ERROR_MOD_NOT_FOUND of an absent file.
  std::ofstream(system_dir() + "/broken.so") << "not a library";
  EXPECT_EQ(LoadLibraryA("broken.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

// The call sequence the package version check makes.
std::string FileVersionOf(const char* file) {
  DWORD handle = 0;
  // The handle filled in here is passed back to GetFileVersionInfoA. Each failing step returns its
  // own marker, so a test shows where the chain stopped.
  DWORD size = GetFileVersionInfoSizeA(file, &handle);
  if (!size) return "<no size>";
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(file, handle, size, block.data())) return "<no block>";
  WORD* translation = nullptr;
  UINT length = 0;
  // Translation holds two WORDs, a language and a code page, which together form the 8-hex-digit
  // name of the string table.
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation), &length))
    return "<no translation>";
  char query[64];
  // For example, the pair 0x0409, 0x04e4 gives "\StringFileInfo\040904e4\FileVersion".
  std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
  char* version = nullptr;
  if (!VerQueryValueA(block.data(), query, reinterpret_cast<LPVOID*>(&version), &length)) return "<no version>";
  return version;
}

TEST_F(ModuleTest, VersionStringsAreReadFromTheFile) {
  EXPECT_EQ(FileVersionOf("C:\\WINDOWS\\SYSTEM\\probe.dll"), "1.2.3.4");
  // A missing file stops at the size step, with ERROR_FILE_NOT_FOUND left as the last error.
  EXPECT_EQ(FileVersionOf("C:\\WINDOWS\\SYSTEM\\absent.dll"), "<no size>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  DWORD handle;
  std::vector<char> block(GetFileVersionInfoSizeA("C:\\WINDOWS\\SYSTEM\\probe.dll", &handle));
  ASSERT_TRUE(GetFileVersionInfoA("C:\\WINDOWS\\SYSTEM\\probe.dll", 0, static_cast<DWORD>(block.size()), block.data()));
  LPVOID value;
  UINT length;
  // A table key that the block lacks fails, and so does an unknown name inside an existing table.
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\04070000\\FileVersion", &value, &length));
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904e4\\NoSuchName", &value, &length));
  // The hex digits of the table key match regardless of case.
  EXPECT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\OriginalFilename", &value, &length));
  EXPECT_STREQ(static_cast<char*>(value), "probe");
  // An 8-byte buffer, smaller than the block, makes the fetch fail.
  EXPECT_FALSE(GetFileVersionInfoA("C:\\WINDOWS\\SYSTEM\\probe.dll", 0, 8, block.data()));
}

TEST_F(ModuleTest, InstallationIsPresenceInTheSystemDirectory) {
  char current[MAX_PATH], dest[MAX_PATH];
  UINT current_length = sizeof current, dest_length = sizeof dest;
  // When the file is present, both the current and the destination directory are the system
  // directory, and no flags are returned.
  EXPECT_EQ(VerFindFileA(0, "probe.dll", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", current, &current_length, dest,
                         &dest_length),
            0u);
  EXPECT_STREQ(current, "C:\\WINDOWS\\SYSTEM");
  EXPECT_STREQ(dest, "C:\\WINDOWS\\SYSTEM");

  current_length = sizeof current, dest_length = sizeof dest;
  // An absent file leaves the current directory empty and sets VFF_CURNEDEST.
  EXPECT_EQ(VerFindFileA(0, "absent.dll", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", current, &current_length, dest,
                         &dest_length),
            VFF_CURNEDEST);
  EXPECT_STREQ(current, "");

  // 4 is too small for the 17-character directory, so VFF_BUFFTOOSMALL is set and the length
  // becomes the needed 18, terminator included.
  current_length = 4;
  EXPECT_EQ(VerFindFileA(0, "probe.dll", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", current, &current_length, dest,
                         &dest_length) & VFF_BUFFTOOSMALL,
            VFF_BUFFTOOSMALL);
  EXPECT_EQ(current_length, 18u);
}

TEST(WindowsVersion, ClaimsWindows98UnlessTheSettingNamesAnother) {
  ScopedMachine machine;
  struct Case {
    const char* setting;  // nullptr: no setting
    DWORD major, minor, build, platform_id;
  };
  // Without a setting, the version is 4.10 on the Windows platform. A setting counts only with
  // exactly three numbers and nothing after them. "4.90.3000" keeps the Windows platform, while
  // "5.0.2195" reports NT with the plain build number.
  const Case cases[] = {
      {nullptr, 4, 10, 0x040A08AEu, VER_PLATFORM_WIN32_WINDOWS},
      {"4.90.3000", 4, 90, 0x045A0BB8u, VER_PLATFORM_WIN32_WINDOWS},
      {"5.0.2195", 5, 0, 2195u, VER_PLATFORM_WIN32_NT},
      {"5.0", 4, 10, 0x040A08AEu, VER_PLATFORM_WIN32_WINDOWS},       // malformed: ignored
      {"4.90.3000x", 4, 10, 0x040A08AEu, VER_PLATFORM_WIN32_WINDOWS},  // trailing junk: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(none)");
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\TRSM\\Platform", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              0);
    // Every case writes or deletes the value first, so no case inherits the previous one's
    // setting.
    if (c.setting)
      RegSetValueExA(key, "WindowsVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.setting),
                     static_cast<DWORD>(strlen(c.setting) + 1));
    else
      RegDeleteValueA(key, "WindowsVersion");
    RegCloseKey(key);

    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, c.major);
    EXPECT_EQ(info.dwMinorVersion, c.minor);
    EXPECT_EQ(info.dwBuildNumber, c.build);
    EXPECT_EQ(info.dwPlatformId, c.platform_id);
  }
  OSVERSIONINFOA wrong_size{};
  // A size one byte short of the structure is refused with ERROR_INSUFFICIENT_BUFFER.
  wrong_size.dwOSVersionInfoSize = sizeof wrong_size - 1;
  EXPECT_FALSE(GetVersionExA(&wrong_size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(ProgramModule, AnswersTheProgramsOwnName) {
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_NE(self, nullptr);
  char name[MAX_PATH];
  // The program's own file name ends in ".exe" and contains the test binary's name.
  ASSERT_GT(GetModuleFileNameA(nullptr, name, sizeof name), 0u);
  std::string text = name;
  EXPECT_EQ(text.substr(text.size() - 4), ".exe");
  EXPECT_NE(text.find("platform_module_test"), std::string::npos);
  EXPECT_TRUE(FreeLibrary(self));  // the program itself is never unloaded
}

}  // namespace

// The library as the 16-bit side meets it: its exports, the thunk
// connection made by its entry point, and calls through the target table.
#include "faxlink_fixture.h"
#include "../../htone/tests/dynamic_symbols.h"

#include <iterator>
#include <set>

#include <string>
#include <utility>
#include <vector>

namespace {

using faxlink_testing::FaxlinkTest;
using trsm::testing::ScopedMachine;
namespace seam = trsm::platform::testing;

// Installs a trace sink that captures this object and appends each thunk trace line in order; the
// destructor resets the sink to an empty function, so no line is delivered once lines_ is gone.
class ThunkTrace {
 public:
  ThunkTrace() {
    seam::SetThunkTraceSink([this](const std::string& line) { lines_.push_back(line); });
  }
  ~ThunkTrace() { seam::SetThunkTraceSink({}); }
  // Answers the lines gathered since the last Take and leaves the list empty, so each check sees
  // only the calls made after the previous one.
  std::vector<std::string> Take() { return std::exchange(lines_, {}); }

 private:
  std::vector<std::string> lines_;
};

TEST_F(FaxlinkTest, ExportsEveryNameOfItsInterface) {
  const char* names[] = {
      "AttachBitmap32", "CloseSession32", "EMFRendering32", "GetAllTemplates32", "GetTemplateInfo32",
      "GetTemplateMemoSize32", "GetTemplateName32", "GetTemplatePath32", "GetTemplateProperties32",
      "LoadTemplate32", "NumTemplatePages32", "OpenCSE32", "OpenFSS32", "Preview32", "RenderTemplate32",
      "ReplaceFaxFields32", "SetTemplateInfo32", "thk_ThunkData32", "TrImg_Load32", "TrImg_Unload32",
      "TrImg_DeleteIMJob32", "TrImg_CreateIMJob32", "TrImg_OpenIMJob32", "TrImg_CloseIMJob32",
      "TrImg_OpenIMPage32", "TrImg_CloseIMPage32", "TrImg_WriteIMPage32", "GetColorAndQuality32", "IsFaxOnly32",
      "FxLockUninstall32", "FxUnlockUninstall32", "InstallTemplateEngine32"};
  // Streaming the name makes a failure say which export is missing.
  for (const char* name : names) EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  // Its own helpers and C++ type information stay inside: the only other
  // dynamic symbol is the entry point the loader calls.
  EXPECT_EQ(GetProcAddress(module_, "ResolvePrinterName"), nullptr);
  // Comparing sets ignores order: any missing name or any extra dynamic symbol fails the check,
  // and DllMain is the one symbol allowed beyond the interface.
  std::set<std::string> exported(std::begin(names), std::end(names));
  exported.insert("DllMain");
  EXPECT_EQ(trsm::testing::DynamicSymbols(TRSM_BUILT_MODULE("faxlink")), exported);
}

TEST(FaxlinkThunkTest, ConnectsOnEveryEntryPointCall) {
  ScopedMachine machine;
  machine.Install(TRSM_BUILT_MODULE("faxlink"), "faxlink.so");
  ThunkTrace trace;
  HMODULE module = LoadLibraryA("faxlink.dll");
  ASSERT_NE(module, nullptr);
  auto* block = reinterpret_cast<ThunkData32*>(GetProcAddress(module, "thk_ThunkData32"));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(trsm::platform::IsThunkConnected(block));
  // The block must report the full table size, with every slot filled, before the 16-bit side may
  // call through it.
  EXPECT_EQ(block->target_count, static_cast<DWORD>(FAXLINK_THUNK_TARGET_COUNT));
  for (DWORD i = 0; i < block->target_count; ++i) EXPECT_NE(block->targets[i], nullptr) << "target " << i;

  // A thread that starts and ends makes the loader call the entry point for thread attach and
  // detach, which gives the middle two trace lines.
  HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_TRUE(FreeLibrary(module));

  // The trailing number is the entry point's reason: 1 process attach, 2 thread attach, 3 thread
  // detach, 0 process detach; each call connects again.
  const std::string connect = "ThunkConnect32 thk_ThunkData16 faxdrv16.dll faxlink.dll ";
  std::vector<std::string> expected = {connect + "1", connect + "2", connect + "3", connect + "0"};
  EXPECT_EQ(trace.Take(), expected);
}

// Refused connections make ThunkConnect32 fail, so DllMain answers FALSE on attach and the load
// fails; the second load shows the failed one left nothing that blocks it.
TEST(FaxlinkThunkTest, DoesNotLoadWithoutItsPartner) {
  ScopedMachine machine;
  machine.Install(TRSM_BUILT_MODULE("faxlink"), "faxlink.so");
  seam::RefuseThunkConnections(true);
  EXPECT_EQ(LoadLibraryA("faxlink.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  seam::RefuseThunkConnections(false);
  HMODULE module = LoadLibraryA("faxlink.dll");
  EXPECT_NE(module, nullptr);
  FreeLibrary(module);
}

class FaxlinkTargetTest : public FaxlinkTest {
 protected:
  FaxlinkTargetTest() : block_(Export<ThunkData32*>("thk_ThunkData32")) {}

  // Calls target `which` as the 16-bit side does.
  template <typename... Arguments>
  ULONG_PTR Call(FaxlinkThunkTarget which, Arguments... arguments) {
    // The argument types the caller spells out, such as DWORD{0} and SEGPTR, fix the signature the
    // entry is called with.
    auto target = reinterpret_cast<ULONG_PTR(WINAPI*)(Arguments...)>(block_->targets[which]);
    return target(arguments...);
  }
  // Turns a pointer into the SEGPTR form that address arguments travel in.
  static SEGPTR Address(const void* p) { return reinterpret_cast<SEGPTR>(p); }

  ThunkData32* block_;
  ThunkTrace trace_;
};

// Open-job has two address arguments, name and status, so two mappings happen in argument order
// and are released in one call of 2; the no-argument call maps nothing and skips the release.
TEST_F(FaxlinkTargetTest, MapsEachAddressInsideTheBracket) {
  DWORD status = 0;
  char name[] = "C:\\WINDOWS\\TEMP\\NONE.MLJ";
  ULONG_PTR job = Call(FAXLINK_THUNK_IMG_OPEN_JOB, Address(name), DWORD{0}, DWORD{0}, Address(&status), DWORD{1});
  EXPECT_EQ(job, 0u);
  EXPECT_EQ(status, FAXLINK_STORE_NOT_LOADED);
  std::vector<std::string> expected = {"K32Thk1632Prolog", "MapSLFix", "MapSLFix", "UnMapSLFixArray 2",
                                       "K32Thk1632Epilog"};
  EXPECT_EQ(trace_.Take(), expected);

  EXPECT_EQ(Call(FAXLINK_THUNK_IS_FAX_ONLY), 1u);
  expected = {"K32Thk1632Prolog", "K32Thk1632Epilog"};
  EXPECT_EQ(trace_.Take(), expected);
}

TEST_F(FaxlinkTargetTest, WidensResultsAsTheirTypesSay) {
  DWORD info = 0;
  ULONG_PTR result = Call(FAXLINK_THUNK_GET_TEMPLATE_INFO, Address(&info), DWORD{1}, DWORD{2}, DWORD{7});
  // E_FAIL is a signed result, so it comes back sign-extended to the full width of ULONG_PTR, as
  // does the -1 page count.
  EXPECT_EQ(result, static_cast<ULONG_PTR>(static_cast<LONG_PTR>(E_FAIL)));
  EXPECT_EQ(info, 7u);
  EXPECT_EQ(static_cast<LONG>(Call(FAXLINK_THUNK_NUM_TEMPLATE_PAGES, HFAXSESSION{})), -1);
  EXPECT_EQ(Call(FAXLINK_THUNK_IMG_CLOSE_JOB, HIMJOB{}), FAXLINK_STORE_NOT_LOADED);

  auto lock = reinterpret_cast<HANDLE>(Call(FAXLINK_THUNK_LOCK_UNINSTALL));
  ASSERT_NE(lock, nullptr);
  // The mutex was created owned by this thread, so a zero wait succeeds at once only if the full
  // handle value came back; the wait adds an acquisition that ReleaseMutex gives back.
  EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);  // the whole handle came back
  ReleaseMutex(lock);
  EXPECT_EQ(Call(FAXLINK_THUNK_UNLOCK_UNINSTALL, lock), 1u);
}

}  // namespace

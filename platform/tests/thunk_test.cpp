// Flat thunks: connecting a thunk data block on the library's entry-point
// calls, and the bracket of one call from the 16-bit side.
#include <platform/win32.h>

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

using trsm::platform::IsThunkConnected;
namespace testing_seam = trsm::platform::testing;

intptr_t Target() { return 7; }
// Static storage keeps the table alive after MakeBlock returns, so the pointer stored in every
// block stays valid.
const FARPROC kTargets[] = {reinterpret_cast<FARPROC>(&Target)};

// Builds a block that connects when the name and reason are right: both four-byte signatures, a
// table with one target, and every other field zeroed by value-initialisation, so connected starts
// at 0.
ThunkData32 MakeBlock() {
  ThunkData32 block{};
  // Exactly four bytes are copied with no terminating null; the spoil cases change byte 0 of one
  // signature and byte 3 of the other.
  std::memcpy(block.signature, "SL01", 4);
  std::memcpy(block.late_binding, "LB01", 4);
  block.targets = kTargets;
  block.target_count = 1;
  return block;
}

// The program's own name, as the 32-bit module name of its own instance.
std::string OwnName() {
  char path[MAX_PATH];
  // GetModuleFileNameA returns the number of characters written, so the string is built from that
  // length instead of from a terminator.
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string text(path, length);
  // find_last_of returns npos when there is no backslash, and npos + 1 wraps to 0, so the whole
  // text is kept; "C:\bin\app.exe" gives "app.exe".
  return text.substr(text.find_last_of('\\') + 1);
}

class ThunkTest : public ::testing::Test {
 protected:
  ThunkTest() {
    // Every trace line produced during a test is appended to trace_, which the tests compare with
    // the sequence they expect.
    testing_seam::SetThunkTraceSink([this](const std::string& line) { trace_.push_back(line); });
  }
  // Clears the sink so it no longer refers to this fixture's trace_, and turns refusal off again
  // in case a test switched it on.
  ~ThunkTest() override {
    testing_seam::SetThunkTraceSink({});
    testing_seam::RefuseThunkConnections(false);
  }
  BOOL Connect(ThunkData32* block, const char* module32, DWORD reason) {
    // The 16-bit table name, the partner module and the executable's own instance are fixed here,
    // so tests vary only the block, the 32-bit module name and the reason.
    return ThunkConnect32(block, "thk_ThunkData16", "partner16.dll", module32, GetModuleHandleA(nullptr), reason);
  }
  std::vector<std::string> trace_;
};

TEST_F(ThunkTest, ConnectsOnProcessAttachUntilDetach) {
  ThunkData32 block = MakeBlock();
  std::string self = OwnName();
  EXPECT_FALSE(IsThunkConnected(&block));
  // A thread attach before any process attach fails because the block is not connected yet.
  EXPECT_FALSE(Connect(&block, self.c_str(), DLL_THREAD_ATTACH));  // nothing connected yet

  ASSERT_TRUE(Connect(&block, self.c_str(), DLL_PROCESS_ATTACH));
  EXPECT_TRUE(IsThunkConnected(&block));
  EXPECT_TRUE(Connect(&block, self.c_str(), DLL_THREAD_ATTACH));
  EXPECT_TRUE(Connect(&block, self.c_str(), DLL_THREAD_DETACH));

  // The detach call itself succeeds, but it leaves the block disconnected.
  EXPECT_TRUE(Connect(&block, self.c_str(), DLL_PROCESS_DETACH));
  EXPECT_FALSE(IsThunkConnected(&block));
  // The first trace line comes from the refused thread attach, whose reason value is 2, so refused
  // calls are traced too; the five Connect calls give five lines.
  EXPECT_EQ(trace_.front(), "ThunkConnect32 thk_ThunkData16 partner16.dll " + self + " 2");
  EXPECT_EQ(trace_.size(), 5u);
}

TEST_F(ThunkTest, RefusesWhatIsNotItsPartner) {
  std::string self = OwnName();
  // Each case spoils one thing and names the error it expects; the block's connected field must
  // stay 0 in every case.
  struct Case {
    const char* what;
    void (*spoil)(ThunkData32&);
    const char* module32;
    DWORD error;
  };
  const Case cases[] = {
      {"first signature", [](ThunkData32& b) { b.signature[0] = 'X'; }, nullptr, ERROR_BAD_FORMAT},
      {"late-binding signature", [](ThunkData32& b) { b.late_binding[3] = '2'; }, nullptr, ERROR_BAD_FORMAT},
      {"another module's name", [](ThunkData32&) {}, "other.dll", ERROR_INVALID_NAME},
      {"empty module name", [](ThunkData32&) {}, "", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    ThunkData32 block = MakeBlock();
    c.spoil(block);
    // A null module32 means the real own name is used, so the signature cases fail on the
    // signature alone.
    EXPECT_FALSE(Connect(&block, c.module32 ? c.module32 : self.c_str(), DLL_PROCESS_ATTACH)) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.what;
    EXPECT_EQ(block.connected, 0u) << c.what;
  }
  // A null block is refused outright; 1 is the value of DLL_PROCESS_ATTACH.
  EXPECT_FALSE(ThunkConnect32(nullptr, "thk_ThunkData16", "partner16.dll", self.c_str(), nullptr, 1));

  ThunkData32 block = MakeBlock();
  // With refusal switched on, even a valid block and the right name fail to connect; the
  // destructor switches it off again.
  testing_seam::RefuseThunkConnections(true);
  EXPECT_FALSE(Connect(&block, self.c_str(), DLL_PROCESS_ATTACH));
  EXPECT_FALSE(IsThunkConnected(&block));
}

TEST_F(ThunkTest, AddressesMapToThemselvesInsideTheBracket) {
  char text[] = "page";
  // Flat pointers are cast to SEGPTR directly, because inside the bracket an address maps to
  // itself.
  SEGPTR addresses[] = {reinterpret_cast<SEGPTR>(text), reinterpret_cast<SEGPTR>(&trace_)};
  K32Thk1632Prolog();
  EXPECT_EQ(MapSLFix(addresses[0]), static_cast<void*>(text));
  EXPECT_EQ(MapSLFix(addresses[1]), static_cast<void*>(&trace_));
  // Address 0 maps to null, and that call is still traced as a MapSLFix line.
  EXPECT_EQ(MapSLFix(0), nullptr);
  // The unmap is traced once with its count, not once per address.
  UnMapSLFixArray(2, addresses);
  K32Thk1632Epilog();
  std::vector<std::string> expected = {"K32Thk1632Prolog", "MapSLFix",          "MapSLFix", "MapSLFix",
                                       "UnMapSLFixArray 2", "K32Thk1632Epilog"};
  EXPECT_EQ(trace_, expected);
  // Mapping and unmapping leave the memory they point at unchanged.
  EXPECT_STREQ(text, "page");
}

}  // namespace

// monres as the package loads it: found through the package file table,
// every string id the status monitor and the analysis library ask for, the
// texts quoted for the system, and templates that a one-argument format
// call can fill safely.
#include <catalogue/package_files.h>

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace trsm::catalogue;
using trsm::testing::ScopedMachine;

// The language offset of this package's texts.
constexpr UINT kLanguageOffset = 0;

// Both ends are included: Range(8270, 8286) gives 17 ids.
std::vector<UINT> Range(UINT first, UINT last) {
  std::vector<UINT> ids;
  for (UINT id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

// Every id the two programs ask of monres.
std::vector<UINT> AskedIds() {
  // Some ids appear in both this list and the analysis list; with an offset of 0 they are simply
  // checked twice.
  std::vector<UINT> ids = {183,  184,  185,  186,  191,  196,  1011, 1012, 1013, 1016, 1019, 1301, 4511, 4512,
                           4513, 4514, 4519, 4522, 4523, 4524, 4525, 4526, 4527, 4528, 4529, 4530, 4535, 4536,
                           4537, 8251, 8252, 8253, 8254, 8255, 8256, 8257, 8260, 8261, 8262, 8263, 8287, 8371,
                           8372, 8373, 8374, 8385, 8386, 8387, 8388, 8420, 8432, 8433, 8434, 8435, 8436,
                           // the status descriptors' titles and steps
                           8000, 8003, 8021, 8025, 8026, 8028, 8029, 8033, 8034, 8070, 8109, 8123, 8125, 8247,
                           8315, 8355, 8364, 8368,
                           // the analysis library's hot keys, without the offset
                           188, 189};
  // These ids are asked with the language offset added, unlike the hot keys above.
  std::vector<UINT> analysis = {4512, 4513, 4521, 4620, 4621, 4622, 4623, 4624, 4625, 4626, 4644, 4646, 4647, 4648,
                                4649, 4650, 4651, 4652, 4653, 4654, 4655, 4656, 4661, 4662, 4663, 4664, 4665, 4666,
                                4667, 8200, 8201, 8202, 8203, 8204, 8205, 8208, 8258, 8259, 8260, 8261, 8264, 8265,
                                8266, 8267};
  for (UINT id : Range(8270, 8286)) analysis.push_back(id);
  for (UINT id : analysis) ids.push_back(kLanguageOffset + id);
  return ids;
}

// The buffer starts zeroed, so an id that LoadStringA cannot find gives an empty string, which is
// what the emptiness checks look for. Longer texts are cut to the buffer's 1152 bytes.
std::string Text(HMODULE module, UINT id) {
  char text[1152] = {};
  LoadStringA(module, id, text, sizeof text);
  return text;
}

class MonresTest : public ::testing::Test {
 protected:
  // monres is found through the package row of the driver rather than by file name. If the row or
  // the library is missing, the ASSERT stops the set-up and the test body does not run.
  void SetUp() override {
    machine_.Install(TRSM_BUILT_MODULE("monres"), "monres.so");
    int row = FindPackageRowForDriver("Ulvar PX-03 Printer");
    ASSERT_GE(row, 0);
    module_ = LoadUiLibrary(row);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    // module_ stays null when loading failed in SetUp.
    if (module_) FreeLibrary(module_);
  }

  ScopedMachine machine_;
  HMODULE module_ = nullptr;
};

TEST_F(MonresTest, HoldsEveryStringTheProgramsAskFor) {
  for (UINT id : AskedIds()) EXPECT_FALSE(Text(module_, id).empty()) << "string " << id;
  EXPECT_EQ(Text(module_, 191), "Ulvar KV Status Monitor Version 5.40ME01");
  EXPECT_EQ(Text(module_, 1455),
            "A file required by the KV Status Monitor is missing.\nReinstall the Printer Driver.\n"
            "Click [OK] to close the Status Monitor.");
}

TEST_F(MonresTest, TemplatesTakeOneTextAndOtherStringsNone) {
  const std::vector<UINT> one_text = {4665, 8259, 8266, 8280, 8433, 8434, 8435};
  for (UINT id : AskedIds()) {
    const std::string text = Text(module_, id);
    size_t conversions = 0;
    // Each '%' must start "%s", and the search goes on two characters later. "%s%s" therefore
    // counts two, and a literal percent written "%%" fails the "%s" check.
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2)) {
      ++conversions;
      EXPECT_EQ(text.substr(at, 2), "%s") << "string " << id;
    }
    bool is_template = std::find(one_text.begin(), one_text.end(), id) != one_text.end();
    // The seven templates take exactly one %s and every other asked string takes none, so a format
    // call with one text argument never reads past its arguments.
    EXPECT_EQ(conversions, is_template ? 1u : 0u) << "string " << id << ": " << text;
  }
}

TEST_F(MonresTest, InkNamesEndInTheSeparatorTheInkTextDrops) {
  for (UINT id : {8200, 8201, 8202, 8203, 8204, 8205, 8208}) {
    const std::string text = Text(module_, kLanguageOffset + id);
    // Requiring more than two characters keeps substr inside the string and leaves at least one
    // character of name before the separator.
    ASSERT_GT(text.size(), 2u) << id;
    EXPECT_EQ(text.substr(text.size() - 2), ", ") << id;
  }
}

// Nothing is installed here, so even the row of a known driver loads nothing; -1 and kModelCount
// lie just outside the rows and also give null.
TEST(MonresLoading, NotLoadedWhenMissingFromTheSystemDirectory) {
  ScopedMachine machine;
  EXPECT_EQ(LoadUiLibrary(FindPackageRowForDriver("Ulvar PX-03 Printer")), nullptr);
  EXPECT_EQ(LoadUiLibrary(-1), nullptr);
  EXPECT_EQ(LoadUiLibrary(kModelCount), nullptr);
}

}  // namespace

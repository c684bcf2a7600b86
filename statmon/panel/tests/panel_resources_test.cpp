// The monitor resource library holds what the panel and the display window
// ask of it: every control of the page templates, the confirmation's
// buttons, the menu's commands and every string the text rules read.
#include <panel/panel_values.h>
#include <panel/status_texts.h>

#include <platform/resource_templates.h>
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

namespace trsm::statmon {
namespace {

class MonresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.Install(TRSM_BUILT_MODULE("monres"), "monres.so");
    monres_ = LoadLibraryA("monres.dll");
    ASSERT_NE(monres_, nullptr);
  }
  void TearDown() override {
    if (monres_) FreeLibrary(monres_);
  }
  std::optional<platform::DialogTemplate> Dialog(WORD id) {
    HRSRC found = FindResourceA(monres_, MAKEINTRESOURCEA(id), RT_DIALOG);
    if (!found) return std::nullopt;
    return platform::DecodeDialogTemplate(LockResource(LoadResource(monres_, found)), SizeofResource(monres_, found));
  }
  std::set<WORD> ControlIds(WORD id) {
    std::set<WORD> ids;
    if (auto dialog = Dialog(id))
      for (const auto& control : dialog->controls) ids.insert(control.id);
    return ids;
  }

  testing::ScopedMachine machine_;
  HMODULE monres_ = nullptr;
};

bool Includes(const std::set<WORD>& all, std::initializer_list<WORD> wanted) {
  for (WORD id : wanted)
    if (!all.count(id)) {
      ADD_FAILURE() << "control " << id << " is missing";
      return false;
    }
  return true;
}

TEST_F(MonresTest, PageTemplatesHoldEveryControlThePanelAddresses) {
  const std::initializer_list<WORD> pictures = {5301, 5302, 5303, 5305, 5306, 5307, 5308};
  for (WORD page : {1031, 1034}) {
    SCOPED_TRACE(page);
    const std::set<WORD> ids = ControlIds(page);
    EXPECT_TRUE(Includes(ids, {1160, 1161, 1162, 1163, 1164, 1165, 1171, 1172, 1173, 1174, 1175, 1176, 1187, 1188,
                               1189, 1190, 1193, 1199}));
    EXPECT_TRUE(Includes(ids, pictures));
    EXPECT_EQ(Dialog(page)->style & WS_CHILD, WS_CHILD);
  }
  const std::set<WORD> guidance = ControlIds(1032);
  EXPECT_TRUE(Includes(guidance, {1165, 1196, 1197, 1200, 1201}));
  EXPECT_TRUE(Includes(guidance, pictures));
  EXPECT_TRUE(Includes(ControlIds(1037), {IDOK, IDCANCEL}));
  EXPECT_TRUE(Includes(ControlIds(1303), {187, IDOK, IDCANCEL}));
}

TEST_F(MonresTest, TheMenuCarriesEverySettingAndHelpCommand) {
  HRSRC found = FindResourceA(monres_, MAKEINTRESOURCEA(1035), RT_MENU);
  ASSERT_NE(found, nullptr);
  auto menu = platform::DecodeMenuTemplate(LockResource(LoadResource(monres_, found)), SizeofResource(monres_, found));
  ASSERT_TRUE(menu.has_value());
  std::set<WORD> commands;
  std::function<void(const std::vector<platform::MenuItem>&)> walk = [&](const auto& items) {
    for (const auto& item : items) {
      if (item.kind == platform::MenuItemKind::kCommand) commands.insert(item.id);
      walk(item.children);
    }
  };
  walk(menu->items);
  EXPECT_EQ(commands, (std::set<WORD>{kCmdPrinting, kCmdAlwaysTop, 1214, 1215, kCmdStartUp, kCmdBannerGuide,
                                      kCmdPopupInkWarning}));
}

// That every string the text rules read exists is checked with the module's
// other ids in its own test; here only what the rules need of one text.
TEST_F(MonresTest, TheFormattedAdviceTakesTheInkWordsAsItsOneArgument) {
  PanelStrings strings = ModuleStrings(monres_);
  EXPECT_NE(strings(kStrWarningFormat350).find("%s"), std::string::npos);
}

}  // namespace
}  // namespace trsm::statmon

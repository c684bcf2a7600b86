// The catalogue names read again from a string table: what the table holds
// replaces the row's name, cut to its field; what it lacks stays.
#include <catalogue/model_catalogue.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace trsm::catalogue;

TEST(CatalogueTexts, NamesFromTheProgramsStringTable) {
  LoadCatalogueTexts(GetModuleHandleA(nullptr));

  const ModelRow* renamed = FindModel("Ulvar PX-01 Renamed");
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(renamed, &CatalogueRows()[0]);
  EXPECT_STREQ(renamed->short_name, "PX-01R");
  EXPECT_EQ(FindModel("Ulvar PX-01"), nullptr);

  const ModelRow& cut = CatalogueRows()[21];
  const std::string long_name = "A display name of exactly sixty-four characters, cut to its fiel";  // 64 characters
  EXPECT_EQ(std::string(cut.display_name), long_name.substr(0, kDisplayNameBytes - 1));
  EXPECT_EQ(std::string(cut.short_name), std::string("A short name far longer than the thirty-two bytes of its field").substr(0, kShortNameBytes - 1));

  EXPECT_NE(FindModel("Ulvar PX-03 Printer"), nullptr);  // not in the table: kept
  EXPECT_STREQ(FindModel("Ulvar PX-03 Printer")->short_name, "PX-03");
}

}  // namespace

// The constant tables against what they must hold: row counts, the feature
// switches and rule lists of every model, and descriptor arrays that are
// complete, ordered and name only texts and pictures the model has.
#include "classification_testing.h"

#include <catalogue/model_catalogue.h>
#include <catalogue/package_files.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace trsm::statcore {
namespace {

using namespace testing;

// Walks the list up to its Rule::kEnd entry and writes each rule as "R" plus a two-digit number,
// joined by single blanks. For example {R17, R01, kEnd} gives "R17 R01", and a list that starts
// with kEnd gives "".
std::string RuleListText(const Rule* rules) {
  std::string text;
  for (; *rules != Rule::kEnd; ++rules) {
    char name[8];
    std::snprintf(name, sizeof(name), "R%02d", static_cast<int>(*rules));
    text += text.empty() ? name : std::string(" ") + name;
  }
  return text;
}

// Collects the descriptor rows up to the code-0 row, using the same stop rule as FindDescriptor.
// The terminating row itself is never included, so the size is the number of described codes.
std::vector<const StatusDescriptor*> RowsOf(const StatusTableRow& table) {
  std::vector<const StatusDescriptor*> rows;
  for (const StatusDescriptor* row = table.descriptors; row->code != 0; ++row) rows.push_back(row);
  return rows;
}

// Only the 22 catalogue models have feature rows. The extra key 31004, which the rule and status
// tables still carry, finds none, and neither does key 0.
TEST(FeatureTable, HoldsOneRowPerCatalogueModelInCatalogueOrder) {
  const auto table = FeatureTable();
  ASSERT_EQ(table.size(), 22u);
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].key, kCatalogueKeys[i]) << i;
  EXPECT_EQ(FindFeatureRow(31004), nullptr);
  EXPECT_EQ(FindFeatureRow(0), nullptr);
}

// The catalogue, kCatalogueKeys and the package rows are matched by index, so all three must keep
// the same model order.
TEST(ModelTables, EveryCatalogueModelHasItsRows) {
  ASSERT_EQ(catalogue::CatalogueRows().size(), std::size(kCatalogueKeys));
  for (size_t i = 0; i < catalogue::CatalogueRows().size(); ++i) {
    const catalogue::ModelRow& model = catalogue::CatalogueRows()[i];
    SCOPED_TRACE(model.display_name);
    EXPECT_EQ(model.display_name_id, kCatalogueKeys[i]);
    const FeatureRow* features = FindFeatureRow(model.display_name_id);
    ASSERT_NE(features, nullptr);
    EXPECT_NE(FindRuleList(model.display_name_id), nullptr);
    EXPECT_NE(FindStatusTable(model.display_name_id), nullptr);
    // The help buttons open the driver help file of the model's package.
    EXPECT_EQ(features->helpFile, catalogue::PackageRows()[i].file(catalogue::kDriverHelpFile));
    EXPECT_EQ(ModelKeyOf(model.display_name), model.display_name_id);
  }
  // A display name that is not in the catalogue maps to key 0.
  EXPECT_EQ(ModelKeyOf("Ulvar PX-99"), 0u);
}

// Per model: dialog switches as one word, countDws1500, cancelTextAlt,
// inkTankTextAlt and the help file.
struct FeatureCase {
  ModelKey key;
  uint16_t switches;
  uint16_t count_dws_1500;
  uint16_t cancel_text_alt;
  uint16_t ink_tank_text_alt;
  const char* help_file;
};

TEST(FeatureTable, RowsCarryTheSwitchesOfTheirModel) {
  const FeatureCase cases[] = {
      {kPx01, 0xC405, 1, 1, 1, "drvhelp01.hlp"}, {kPx02, 0x440C, 1, 1, 0, "drvhelp02.hlp"},
      {kPx03, 0xC402, 1, 1, 0, "drvhelp.hlp"},   {kPx04, 0xC402, 1, 1, 0, "drvhelp.hlp"},
      {kPx06, 0xC402, 1, 1, 0, "drvhelp06.hlp"}, {kPx07, 0x4002, 0, 0, 0, "drvhelp07.hlp"},
      {kPx10, 0xC406, 1, 0, 0, "drvhelp10.hlp"}, {kPx11, 0x4002, 0, 0, 0, "drvhelp11.hlp"},
      {kPx16, 0xC402, 1, 0, 0, "drvhelp16.hlp"}, {kPx22, 0xC402, 1, 0, 0, "drvhelp22.hlp"},
  };
  for (const FeatureCase& c : cases) {
    SCOPED_TRACE(c.key);
    const FeatureRow* row = FindFeatureRow(c.key);
    ASSERT_NE(row, nullptr);
    // << binds tighter than |, so this reads dialogSwitches | (dialogSwitches2 << 8). For example,
    // 0xC405 is met by dialogSwitches2 0xC4 with dialogSwitches 0x05.
    EXPECT_EQ(row->dialogSwitches | row->dialogSwitches2 << 8, c.switches);
    EXPECT_EQ(row->countDws1500, c.count_dws_1500);
    EXPECT_EQ(row->cancelTextAlt, c.cancel_text_alt);
    EXPECT_EQ(row->inkTankTextAlt, c.ink_tank_text_alt);
    EXPECT_STREQ(row->helpFile, c.help_file);
    // Each sampled row carries the same file in both help fields.
    EXPECT_STREQ(row->helpFile2, c.help_file);
  }
}

// These switches must hold in every feature row. Tests that need twoHeads, dws1501ByHead or a
// dwsWarnMode on work on a modified copy of a row instead.
TEST(FeatureTable, EveryRowSharesTheCommonSwitches) {
  for (const FeatureRow& row : FeatureTable()) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(row.noIdleStatus, 1);
    EXPECT_EQ(row.keepStatusAtJobEnd, 1);
    EXPECT_EQ(row.noPrintingStatus, 1);
    EXPECT_EQ(row.printingStatusOnlyWhenIdle, 1);
    EXPECT_EQ(row.mergeVcVl, 1);
    EXPECT_EQ(row.helpContext, 42u);
    EXPECT_EQ(row.mediaNoteA, 1);
    EXPECT_EQ(row.leverOn2000C, 1);
    // Every one of these switches is off in each shipped row.
    for (uint16_t off : {row.recoverOnDws1300, row.idleOnDocDs, row.recoverOnHead, row.usbParallelStatus,
                         row.dwsWarnMode, row.dws1501ByHead, row.twoHeads, row.deviceInfoWord, row.mediaNoteB,
                         row.cancelTwoButtons})
      EXPECT_EQ(off, 0);
  }
}

// The strings fix each list's order as well as its members, so reordering a rule list fails this
// test. The keys 31004 and 31006 reuse the PX-03 and PX-16 lists, matching the status table rows
// they share.
TEST(RuleTable, GivesEveryKeyItsListInEvaluationOrder) {
  const std::string px01 =
      "R17 R01 R03 R20 R36 R06 R09 R08 R04 R33 R12 R13 R21 R19 R37 R14 R15 R16 R35 R34 R18 R28 R27 R23 R24 R22";
  const std::string px02 = "R02 R03 R20 R07 R09 R08 R05 R12 R13 R21 R19 R14 R15 R27 R23 R24 R22";
  const std::string px03 = "R01 R03 R20 R06 R09 R08 R04 R25 R18 R28 R11 R13 R21 R19 R14 R15 R16 R26 R23 R22";
  const std::string px06 = "R01 R03 R20 R06 R30 R10 R08 R38 R25 R11 R13 R21 R19 R14 R15 R16 R26 R23 R22";
  const std::string px16 = "R01 R03 R20 R06 R30 R10 R08 R38 R25 R11 R31 R13 R32 R21 R19 R14 R15 R16 R26 R23 R22";
  const std::string px08 = "R01 R03 R20 R06 R30 R09 R08 R04 R25 R11 R13 R21 R19 R14 R15 R16 R26 R23 R22";
  const std::string px10 = "R01 R03 R20 R06 R09 R08 R04 R29 R18 R28 R12 R13 R21 R19 R14 R15 R16 R27 R23 R24 R22";
  const std::string px07 = "R01 R03 R20 R06 R09 R08 R04 R18 R28 R11 R21 R19 R14 R15 R16 R27 R23 R24 R22";
  const std::pair<ModelKey, const std::string*> expected[] = {
      {kPx01, &px01}, {kPx02, &px02}, {kPx03, &px03}, {kPx04, &px03}, {kPx05, &px03}, {kPx06, &px06},
      {kPx07, &px07}, {kPx08, &px08}, {kPx09, &px03}, {kPx10, &px10}, {kPx11, &px07}, {kPx12, &px08},
      {kPx13, &px03}, {kPx14, &px03}, {kPx15, &px08}, {kPx16, &px16}, {kPx17, &px16}, {kPx18, &px03},
      {kPx19, &px10}, {kPx20, &px03}, {kPx21, &px03}, {kPx22, &px03}, {31004, &px03}, {31006, &px16}};
  // There are 24 rule lists, one per status table row, and not 22.
  ASSERT_EQ(RuleTable().size(), 24u);
  for (const auto& [key, list] : expected) {
    const Rule* rules = FindRuleList(key);
    ASSERT_NE(rules, nullptr) << key;
    EXPECT_EQ(RuleListText(rules), *list) << key;
  }
  // A key that is in no table gives nullptr rather than a default list.
  EXPECT_EQ(FindRuleList(12345), nullptr);
}

// Mask column of each model's cartridge table.
TEST(StatusDescriptionTable, GivesEachModelItsCartridgeTable) {
  // Only the head_mask column is compared, read up to its zero row, so {0, 0, 0} never appears;
  // light, for example, yields 0x20, 0x1, 0x200.
  const std::vector<uint32_t> colour = {0x4, 0x1}, light = {0x20, 0x1, 0x200}, vc = {0x40, 0x1},
                              colour_ns = {0x4, 0x1, 0x200};
  const std::pair<ModelKey, const std::vector<uint32_t>*> expected[] = {
      {kPx01, &colour},    {kPx02, &colour}, {kPx03, &colour_ns}, {kPx04, &colour_ns}, {kPx05, &colour_ns},
      {kPx06, &light},     {kPx07, &vc},     {kPx08, &light},     {kPx09, &colour},    {kPx10, &colour},
      {kPx11, &vc},        {kPx12, &light},  {kPx13, &colour},    {kPx14, &colour},    {kPx15, &light},
      {kPx16, &light},     {kPx17, &light},  {kPx18, &colour},    {kPx19, &colour},    {kPx20, &colour},
      {kPx21, &colour},    {kPx22, &colour}};
  // Two of the 24 rows have no catalogue model, so only the 22 catalogue keys are checked below.
  ASSERT_EQ(StatusDescriptionTable().size(), 24u);
  for (const auto& [key, masks] : expected) {
    const StatusTableRow* table = FindStatusTable(key);
    ASSERT_NE(table, nullptr) << key;
    std::vector<uint32_t> got;
    for (const CartridgeRow* row = table->cartridges; row->head_mask != 0; ++row) got.push_back(row->head_mask);
    EXPECT_EQ(got, *masks) << key;
  }
  // The device information query names the first cartridge of each table.
  EXPECT_EQ(FindStatusTable(kPx03)->cartridges[0].name_string_id, 4512u);
  // Only the light table names the light-ink cartridge; the colour and VC tables share 4512.
  EXPECT_EQ(FindStatusTable(kPx06)->cartridges[0].name_string_id, 4513u);
  EXPECT_EQ(FindStatusTable(kPx07)->cartridges[0].name_string_id, 4512u);
}

TEST(StatusDescriptors, HoldTheSampleRowsOfPx03) {
  const StatusDescriptor expected[] = {
      {1, 4005, 8021, 3749, 1, 1, {8033}, {3749}, {1}},
      {5, 4004, 8025, 3749, 1, 1, {8034}, {3749}, {1}},
      {10, 4006, 8000, 3754, 2, 1, {8026}, {3754}, {2}},
      {24, 4006, 8003, 3758, 3, 3, {8028, 8029, 8355}, {3758, 3764, 3767}, {3, 2, 2}},
      {60, 4006, 8109, 3760, 2, 3, {8123, 8368, 8125}, {3763, 3760, 3754}, {2, 2, 2}},
      {308, 4005, 8247, 3749, 1, 1, {8070}, {3749}, {1}},
      {350, 4005, 8315, 3750, 1, 1, {8364}, {3749}, {1}},
  };
  for (const StatusDescriptor& row : expected) {
    const StatusDescriptor* got = DescriptorFor(static_cast<int32_t>(row.code), kPx03);
    ASSERT_NE(got, nullptr) << row.code;
    // The comparison is a byte-wise match of the whole struct, so every field, including unused
    // step slots, must agree.
    EXPECT_EQ(std::memcmp(got, &row, sizeof(row)), 0) << row.code;
  }
}

TEST(StatusDescriptors, LookUpFindsOnlyCodesOfTheModel) {
  // A name lookup needs the full catalogue display name; the shorter "Ulvar PX-03" resolves to no
  // table.
  EXPECT_EQ(DescriptorFor(24, "Ulvar PX-03 Printer"), DescriptorFor(24, kPx03));
  EXPECT_EQ(DescriptorFor(24, "Ulvar PX-03"), nullptr);  // not a catalogue name
  StatusClassifier classifier;
  classifier.SelectStatusTable("Ulvar PX-06");
  EXPECT_EQ(classifier.status_table(), FindStatusTable(kPx06));
  classifier.SelectStatusTable("Ulvar PX-99");
  EXPECT_FALSE(classifier.HasStatusTable());
  // Code 11 appears only in kCodesPx01.
  EXPECT_EQ(DescriptorFor(11, kPx03), nullptr);  // PX-01 only
  EXPECT_NE(DescriptorFor(11, kPx01), nullptr);
  // FindDescriptor rejects 0 before scanning, because 0 is the terminator code. Code -1 never
  // matches a positive code.
  EXPECT_EQ(DescriptorFor(0, kPx03), nullptr);   // ends the array
  EXPECT_EQ(DescriptorFor(-1, kPx03), nullptr);
  EXPECT_EQ(DescriptorFor(5, 12345), nullptr);   // no table
}

// Codes that every status table must contain, whatever its rule list.
const std::set<uint32_t> kEveryModelCodes = {1,  2,  4,  5,  9,  10,  12,  13,  22,  24,  27, 32,
                                             33, 35, 62, 68, 216, 301, 305, 307, 308, 350, 352};
// Codes that only the PX-01 table may contain, and it must contain all of them.
const std::set<uint32_t> kPx01OnlyCodes = {11, 25, 364, 365, 366, 367, 368, 369};

TEST(StatusDescriptors, EachModelDescribesItsCodesInOrder) {
  std::set<uint32_t> every_code;
  for (const StatusTableRow& table : StatusDescriptionTable()) {
    SCOPED_TRACE(table.key);
    const auto rows = RowsOf(table);
    // The bounds span PX-03's 29 codes up to PX-01's 35.
    EXPECT_GE(rows.size(), 28u);
    EXPECT_LE(rows.size(), 35u);
    std::set<uint32_t> codes;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) {
        EXPECT_LT(rows[i - 1]->code, rows[i]->code);
      }
      codes.insert(rows[i]->code);
    }
    EXPECT_TRUE(std::includes(codes.begin(), codes.end(), kEveryModelCodes.begin(), kEveryModelCodes.end()));
    for (uint32_t code : kPx01OnlyCodes) EXPECT_EQ(codes.count(code), table.key == kPx01 ? 1u : 0u) << code;
    every_code.insert(codes.begin(), codes.end());
  }
  const std::set<uint32_t> described = {1,   2,   3,   4,   5,   9,   10,  11,  12,  13,  22,  24,  25,  27,  32,
                                        33,  35,  56,  60,  62,  68,  216, 218, 219, 300, 301, 305, 307, 308, 350,
                                        351, 352, 354, 355, 356, 357, 358, 364, 365, 366, 367, 368, 369};
  EXPECT_EQ(every_code, described);
}

// The picture range of a model: PX-03 and PX-01 have theirs; the others
// keep 19 pictures around their blink picture as PX-03 does.
std::pair<uint32_t, uint32_t> PictureRange(ModelKey key) {
  if (key == kPx01) return {3576, 3591};
  // The two keys with no catalogue model borrow the ranges of PX-03 and PX-16, whose rule lists
  // they share.
  const ModelKey model = key == 31004 ? kPx03 : key == 31006 ? kPx16 : key;
  for (const catalogue::ModelRow& row : catalogue::CatalogueRows())
    if (row.display_name_id == model) return {row.blink_picture - 2u, row.blink_picture + 16u};
  // With no catalogue row the range becomes {0, 0}, so every picture check for that key fails as
  // well.
  ADD_FAILURE() << "no catalogue row for " << key;
  return {0, 0};
}

// Descriptor texts must avoid these ids; for example, 8200 to 8208 are the ink names that InkText
// reads.
bool InFixedStringIds(uint32_t id) {
  // Ids the monitor and the dialogs read with meanings of their own.
  return (id >= 8200 && id <= 8208) || (id >= 8251 && id <= 8287) || (id >= 8371 && id <= 8374) ||
         (id >= 8385 && id <= 8388) || id == 8420;
}

// Each descriptor must have one of the three icons, a level from 1 to 3 and 1 to 4 steps. Used
// steps need levels from 1 to 3, unused slots must be zero, texts must fall in 8000 to 8420
// outside the fixed ids, and pictures must lie in the model's range.
TEST(StatusDescriptors, NameTextsAndPicturesInsideTheirRanges) {
  EXPECT_EQ(PictureRange(kPx03), std::make_pair(3749u, 3767u));
  for (const StatusTableRow& table : StatusDescriptionTable()) {
    const auto [first, last] = PictureRange(table.key);
    for (const StatusDescriptor* row : RowsOf(table)) {
      SCOPED_TRACE(std::to_string(table.key) + " code " + std::to_string(row->code));
      EXPECT_TRUE(row->icon == kIconInformation || row->icon == kIconWarning || row->icon == kIconError);
      EXPECT_GE(row->level, 1u);
      EXPECT_LE(row->level, 3u);
      // These checks are asserts because a step count out of range makes the per-step checks below
      // meaningless.
      ASSERT_GE(row->step_count, 1u);
      ASSERT_LE(row->step_count, 4u);
      std::vector<uint32_t> texts = {row->title_id}, pictures = {row->picture_id};
      for (size_t step = 0; step < kMaxGuidanceSteps; ++step) {
        if (step < row->step_count) {
          texts.push_back(row->step_text_ids[step]);
          pictures.push_back(row->step_picture_ids[step]);
          EXPECT_GE(row->step_levels[step], 1u);
          EXPECT_LE(row->step_levels[step], 3u);
        } else {
          // The OR is zero only when text, picture and level are all zero.
          EXPECT_EQ(row->step_text_ids[step] | row->step_picture_ids[step] | row->step_levels[step], 0u);
        }
      }
      for (uint32_t id : texts) {
        EXPECT_GE(id, 8000u);
        EXPECT_LE(id, 8420u);
        EXPECT_FALSE(InFixedStringIds(id)) << id;
      }
      for (uint32_t id : pictures) {
        EXPECT_GE(id, first);
        EXPECT_LE(id, last);
      }
    }
  }
}

// The statuses each rule can give.
const std::map<int, std::set<uint32_t>> kRuleStatuses = {
    {1, {22}},   {2, {22}},   {3, {24}},   {4, {27}},   {5, {27}},  {6, {12}},   {7, {12}},
    {8, {216}},  {9, {68}},   {10, {68}},  {11, {13}},  {12, {13}}, {13, {218}}, {14, {1}},
    {15, {2}},   {16, {3}},   {17, {368}}, {18, {}},    {19, {33}}, {20, {32}},  {21, {62}},
    {22, {5}},   {23, {352}}, {24, {356}}, {25, {60}},  {26, {4, 350, 56, 351}},
    {27, {4, 350, 354, 56, 351, 355}},     {28, {}},    {29, {60}}, {30, {219}}, {31, {357}},
    {32, {358}}, {33, {364}}, {34, {365}}, {35, {366}}, {36, {25}}, {37, {11, 367}}, {38, {27}}};

// Each status a model's rules can produce must have a descriptor in that model's table; rules 18
// and 28 produce none. kRuleStatuses.at throws for a rule missing from the map, so any new rule
// needs an entry there.
TEST(StatusDescriptors, DescribeEveryStatusTheRulesGive) {
  // PX-01 has room for 35 descriptors and leaves these out.
  const std::set<uint32_t> px01_without = {3, 218, 355};
  for (ModelKey key : kCatalogueKeys) {
    std::set<uint32_t> missing;
    for (const Rule* rule = FindRuleList(key); *rule != Rule::kEnd; ++rule)
      for (uint32_t status : kRuleStatuses.at(static_cast<int>(*rule)))
        if (DescriptorFor(static_cast<int32_t>(status), key) == nullptr) missing.insert(status);
    EXPECT_EQ(missing, key == kPx01 ? px01_without : std::set<uint32_t>{}) << key;
  }
}

// The strings of a resource script: id -> text.
std::map<uint32_t, std::string> ScriptStrings(const std::string& path) {
  // The path is relative to TRSM_SOURCE_DIR. If the file is missing, the check below fails and an
  // empty map is returned, so every later lookup fails.
  std::ifstream file(std::string(TRSM_SOURCE_DIR) + "/" + path);
  EXPECT_TRUE(file.good()) << path;
  std::map<uint32_t, std::string> texts;
  // Matches whole lines of the form string <id> "<text>". The text group is greedy, so it runs to
  // the last quote on the line, and lines of any other shape are skipped.
  const std::regex line(R"re(^string (\d+) "(.*)"$)re");
  for (std::string text; std::getline(file, text);) {
    std::smatch match;
    if (std::regex_match(text, match, line)) {
      // emplace keeps the first text for a repeated id and returns false, which flags the
      // duplicate.
      EXPECT_TRUE(texts.emplace(std::stoul(match[1]), match[2]).second) << path << ": twice " << match[1];
    }
  }
  return texts;
}

// Every descriptor text lives in the user-interface library.
TEST(StatusDescriptors, NameOnlyTextsThatExist) {
  // Every title and every used step text of any table must appear exactly once in the script.
  const std::map<uint32_t, std::string> texts = ScriptStrings("outside/monres/monres.rc");
  std::set<uint32_t> named;
  for (const StatusTableRow& table : StatusDescriptionTable()) {
    for (const StatusDescriptor* row : RowsOf(table)) {
      named.insert(row->title_id);
      for (size_t step = 0; step < row->step_count; ++step) named.insert(row->step_text_ids[step]);
    }
  }
  for (uint32_t id : named) EXPECT_EQ(texts.count(id), 1u) << id;
  // The first step of code 301 is a format with the printer name.
  const StatusDescriptor* another_model = DescriptorFor(301, kPx03);
  ASSERT_NE(another_model, nullptr);
  const std::string& format = texts.at(another_model->step_text_ids[0]);
  EXPECT_NE(format.find("%s"), std::string::npos);
  // The first '%' and the last '%' must be at the same position, so the format holds one
  // conversion: the %s for the printer name.
  EXPECT_EQ(format.find('%'), format.rfind('%'));
}

}  // namespace
}  // namespace trsm::statcore

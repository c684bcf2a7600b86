// The indicator words and summaries, computed from parsed reply texts: head
// summaries, warning bits under the model switches and the user's mask, ink
// levels, document and cartridge-set bits, lever, cartridge kinds, the page
// count and its wrap, the ink text, and the messages after a cleared reply.
#include "classification_testing.h"

namespace trsm::statcore {
namespace {

using namespace testing;

TEST(HeadSummary, FoldsTheHeadsIntoBits) {
  const struct {
    const char* text;
    uint16_t summary;
    uint16_t per_head;
  } cases[] = {
      {"CHD:NO,NO;", 0x1, 0x0101},     // every head empty keeps the NO bit
      {"CHD:NO,BK;", 0x8, 0x0108},     // a mix drops it
      {"CHD:PL;", 0x8000, 0x0000},     // unknown heads; item 0 falls off the top
      {"CHD:UK,UK;", 0x0, 0x0},        // UK adds nothing
      {"CHD:CL,VL,NS;", 0x284, 0x0680},  // NS of item 2 lands in the high byte
      {"CHD:VC,LD,SC;", 0x52, 0x4012},
      {"CHD:NS,CL;", 0x204, 0x0004},   // NS of item 0 shifts out
      {"PID:0000;", 0x0, 0x0},         // no CHD
  };
  for (const auto& c : cases) {
    const ReplyFields fields = FieldsOf(c.text);
    EXPECT_EQ(HeadSummary(fields), c.summary) << c.text;
    EXPECT_EQ(PerHeadSummary(fields), c.per_head) << c.text;
  }
}

TEST(WarningBits, MapEachDwsCode) {
  const FeatureRow& px03 = *FindFeatureRow(kPx03);
  const struct {
    const char* text;
    int32_t bits;
  } cases[] = {
      {"DWS:1500;", 0x1},   {"DWS:1501;", 0x2},    {"DWS:1510;", 0x4},    {"DWS:1511;", 0x8},
      {"DWS:1512;", 0x10},  {"DWS:1513;", 0x20},   {"DWS:1534;", 0x40},   {"DWS:1535;", 0x80},
      {"DWS:1590;", 0x100}, {"DWS:1531;", 0x200},  {"DWS:1532;", 0x400},  {"DWS:1562;", 0x800},
      {"DWS:1541;", 0x1000}, {"DWS:1542;", 0x2000}, {"DWS:1561;", 0x4000}, {"DWS:1900,1300;", 0},
      {"DWS:1501,1510,1542;", 0x2006},
      {"DWS:1501,NO,1510;", 0x2},  // the list ends at its first 0
  };
  for (const auto& c : cases) EXPECT_EQ(WarningBitsFor(FieldsOf(c.text), px03, 0, 0), c.bits) << c.text;
}

TEST(WarningBits, FollowTheUsersMaskAndTheModelSwitches) {
  FeatureRow masked;
  masked.countDws1500 = 1;
  masked.dwsWarnMode = 3;
  FeatureRow uncounted = masked;
  uncounted.countDws1500 = 0;
  FeatureRow by_head = masked;
  by_head.dws1501ByHead = 1;
  const FeatureRow& shipped = *FindFeatureRow(kPx03);  // dwsWarnMode 0: the mask has no say

  const ReplyFields three = FieldsOf("DWS:1500,1501,1510;");
  const struct {
    const FeatureRow* features;
    uint16_t head_summary;
    uint32_t mask;
    int32_t bits;
  } cases[] = {
      {&masked, 0, 0x0, 0x7},     {&masked, 0, 0x1, 0x6},     {&masked, 0, 0x2, 0x5},
      {&masked, 0, 0x4, 0x3},     {&masked, 0, 0x7, 0x0},     {&uncounted, 0, 0x1, 0x7},
      {&by_head, 0x8, 0x2, 0x5},  // 1501 counts as 0x1 with head bit 0x8, mask or not
      {&by_head, 0x0, 0x2, 0x7},  // without the head bit it stays 0x2: the mask does not apply
      {&shipped, 0, 0x7, 0x7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WarningBitsFor(three, *c.features, c.head_summary, c.mask), c.bits)
        << "mask " << c.mask << " head " << c.head_summary;
  }
}

TEST(WarningBits, AfterAClearedReplyAre0x8000SignExtended) {
  ReplyState reply;
  ClassificationState state;
  ClearReply(reply, state);
  EXPECT_EQ(WarningBitsFor(reply.fields, *FindFeatureRow(kPx03), 0, 0), -32768);
  EXPECT_EQ(reply.fields.cil, 2);
}

TEST(WarningBits, AreZeroWithoutStatusTable) {
  StatusClassifier classifier;
  classifier.SelectModel(kPx03);
  EXPECT_EQ(classifier.WarningBits(FieldsOf("DWS:1501;"), 0, 0), 0);
  classifier.SelectStatusTable(kPx03);
  EXPECT_EQ(classifier.WarningBits(FieldsOf("DWS:1501;"), 0, 0), 0x2);
}

TEST(DwsWarningMask, Counts1500OnlyWhenTheModelDoes) {
  const FeatureRow& counted = *FindFeatureRow(kPx03);
  const FeatureRow& uncounted = *FindFeatureRow(kPx07);
  EXPECT_EQ(DwsWarningMask(FieldsOf("DWS:1500;"), counted), 0x1u);
  EXPECT_EQ(DwsWarningMask(FieldsOf("DWS:1500;"), uncounted), 0x0u);
  EXPECT_EQ(DwsWarningMask(FieldsOf("DWS:1561,1562,1501;"), uncounted), 0x7u);
  EXPECT_EQ(DwsWarningMask(FieldsOf("DWS:1511,1512,1513,1534,1535,1590,1531,1532;"), uncounted), 0x7F8u);
  EXPECT_EQ(DwsWarningMask(FieldsOf("DWS:1541,1542,1800;"), counted), 0x0u);
}

TEST(InkLevelBits, MarkLowAndNearlyLowInks) {
  StatusClassifier classifier;
  classifier.SelectModel(kPx08);
  classifier.SelectStatusTable(kPx08);
  const struct {
    const char* text;
    int32_t bits;
  } cases[] = {
      {"CIR:K=50;", 0x80},
      {"CIR:K=70,C=40;", 0x40 | 0x2},
      {"CIR:K=90,C=90,M=30,Y=60,LC=55,LM=85;", 0x8 | 0x10 | 0x200 | 0x400},
      {"CIR:K=20;DOC:0001,00,1661,0002,00,1662;", 0x80 | 0x1000 | 0x2000},  // marked at the list's end
      {"DOC:0001,00,1662;", 0x2000},                                        // no CIR at all
      {"CIR:K=20,X=10,C=20;", 0x80},  // an unknown colour ends the walk
  };
  for (const auto& c : cases) EXPECT_EQ(classifier.InkLevelBits(FieldsOf(c.text)), c.bits) << c.text;

  StatusClassifier no_table;
  EXPECT_EQ(no_table.InkLevelBits(FieldsOf("CIR:K=50;")), 0);
}

TEST(DocBits, MapDocStatusCodes) {
  const struct {
    const char* text;
    int32_t bits;
  } cases[] = {
      {"DOC:0001,00,1601;", 0x1},
      {"DOC:0001,00,1611,0001,00,1612,0001,00,1613;", 0x38},
      {"DOC:0001,00,1623;", 0x40}, {"DOC:0001,00,1624;", 0x40}, {"DOC:0001,00,1634;", 0x40},
      {"DOC:0001,00,1625;", 0x80}, {"DOC:0001,00,1635;", 0x80}, {"DOC:0001,00,1610;", 0x80},
      {"DOC:0001,00,1620;", 0x80}, {"DOC:0001,00,1630;", 0x100}, {"DOC:0001,00,1690;", 0x100},
      {"DOC:1601,1601,NO;", 0x0},  // codes outside status positions do not count
  };
  for (const auto& c : cases) EXPECT_EQ(DocBits(FieldsOf(c.text)), c.bits) << c.text;
}

TEST(CartridgeSetBitsAndLever, ReadCtkAndLvr) {
  EXPECT_EQ(CartridgeSetBits(FieldsOf("CTK:BK,SET,CL,SET;")), 0x3);
  EXPECT_EQ(CartridgeSetBits(FieldsOf("CTK:BK,NO,CL,SET;")), 0x2);
  EXPECT_EQ(CartridgeSetBits(FieldsOf("CTK:CL,SET;")), 0x2);
  EXPECT_EQ(CartridgeSetBits(FieldsOf("CTK:XX,SET,BK,SET;")), 0x0);  // unknown cartridge ends the walk
  EXPECT_EQ(LeverPosition(FieldsOf("LVR:00,W;")), 1);
  EXPECT_EQ(LeverPosition(FieldsOf("LVR:00,N;")), 2);
  EXPECT_EQ(LeverPosition(FieldsOf("LVR:00,N,00,W;")), 1);  // W wins wherever it is
  EXPECT_EQ(LeverPosition(FieldsOf("LVR:00,U;")), 3);
  EXPECT_EQ(LeverPosition(FieldsOf("PID:0000;")), 3);
}

TEST(CartridgeKind, FollowsTheFirstMatchingHeadBit) {
  const FeatureRow& merging = *FindFeatureRow(kPx03);
  FeatureRow separate = merging;
  separate.mergeVcVl = 0;
  const CartridgeRow* colour = FindStatusTable(kPx01)->cartridges;     // 0x4, 0x1
  const CartridgeRow* light = FindStatusTable(kPx06)->cartridges;      // 0x20, 0x1, 0x200
  const CartridgeRow* vc = FindStatusTable(kPx07)->cartridges;         // 0x40, 0x1
  const struct {
    uint32_t bits;
    const CartridgeRow* table;
    const FeatureRow* features;
    int32_t kind;
  } cases[] = {
      {0x1, colour, &merging, 0},    {0x4, colour, &merging, 1},     {0x204, light, &merging, 10},
      {0x8, colour, &merging, 8},    // shares no mask: counted as nothing
      {0x0, colour, &merging, 8},    {0x24, light, &merging, 1},     {0x20, light, &merging, 2},
      {0x40, vc, &merging, 1},       {0x40, vc, &separate, 5},       {0xC1, vc, &merging, 0},
      {0x42, vc, &merging, 4},       {0x48, vc, &merging, 3},        {0x50, vc, &merging, 2},
      {0x8040, vc, &separate, 5},    {0x8000, vc, &merging, 8},
  };
  for (const auto& c : cases) EXPECT_EQ(CartridgeKind(c.bits, c.table, *c.features), c.kind) << std::hex << c.bits;
}

TEST(CartridgeKinds, AreSentOncePerSlot) {
  StatusClassifier classifier;
  classifier.SelectModel(kPx03);
  classifier.SelectStatusTable(kPx03);
  const ReplyFields fields = FieldsOf("CHD:CL,NO;");
  RecordingSink one_head;
  classifier.SendCartridgeKinds(fields, HeadSummary(fields), one_head);
  EXPECT_EQ(one_head.cartridges, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));

  FeatureRow two_heads = *FindFeatureRow(kPx03);
  two_heads.twoHeads = 1;
  classifier.SelectFeatures(two_heads);
  RecordingSink two;
  classifier.SendCartridgeKinds(fields, HeadSummary(fields), two);
  // Slot 0 (flag 1) from heads 1 to 50, slot 1 (flag 0) from head 0.
  EXPECT_EQ(two.cartridges, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, 1}}));

  StatusClassifier no_table;
  no_table.SelectModel(kPx03);
  RecordingSink none;
  no_table.SendCartridgeKinds(fields, HeadSummary(fields), none);
  EXPECT_EQ(none.cartridges, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
}

TEST(SendIndicators, AfterAClearedReplySendTheClearedWords) {
  StatusClassifier classifier;
  classifier.SelectModel(kPx01);
  classifier.SelectStatusTable(kPx01);
  ReplyState reply;
  reply.fields = FieldsOf("DWS:1501;DOC:0001,00,1601;CIR:K=10;LVR:00,W;CHD:BK;");
  ClassificationState state;
  state.rule_status = 60;
  state.head_summary = 0x8;
  state.cartridge_warning = 1;
  ClearReply(reply, state);
  EXPECT_EQ(state.head_summary, 0);
  EXPECT_EQ(state.cartridge_warning, 0);
  EXPECT_EQ(state.rule_status, 60);  // the status is the analysis' to change

  RecordingSink lever_model;
  classifier.SendIndicators(reply, state, true, 0, lever_model);
  const std::vector<std::pair<uint32_t, intptr_t>> expected = {
      {SCM_DOC_BITS, 0}, {SCM_WARNINGS, -32768}, {SCM_INK_LEVELS, 0}, {SCM_CARTRIDGE_SET, 0}, {SCM_LEVER, 3}};
  ASSERT_EQ(lever_model.messages.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lever_model.messages[i], expected[i]) << i;
  EXPECT_EQ(lever_model.messages.back().first, SCM_CARTRIDGE);
  EXPECT_EQ(lever_model.cartridges, (std::vector<std::pair<int32_t, int32_t>>{{0, 8}}));

  RecordingSink no_lever;
  classifier.SendIndicators(reply, state, false, 0, no_lever);
  for (const auto& [message, wparam] : no_lever.messages) EXPECT_NE(message, SCM_LEVER);
  EXPECT_EQ(no_lever.messages.size(), 5u);
}

TEST(PageCount, WrapsAfter126AndStaysQuietOutsideAPrintingJob) {
  PageCounter pages;
  JobCounts counts{.count_0114_events = 0, .count_0104_events = 1};
  const PortJob job{.has_entry = true, .bytes_sent = 4096.0};
  EXPECT_EQ(UpdatePageCount(FieldsOf("PID:017E;"), pages, counts, job), 126);
  EXPECT_EQ(UpdatePageCount(FieldsOf("PID:017E;"), pages, counts, job), std::nullopt);  // no change
  EXPECT_EQ(UpdatePageCount(FieldsOf("PID:0103;"), pages, counts, job), 130);
  EXPECT_EQ(UpdatePageCount(FieldsOf("PID:0105;"), pages, counts, job), 132);
  EXPECT_EQ(pages.wrap_offset, 127);

  // Not counted: without a job entry, before a page started, with too few
  // bytes sent, or once the job's data were all counted.
  const struct {
    JobCounts counts;
    PortJob job;
  } quiet[] = {
      {{0, 1}, {false, 4096.0}}, {{0, 0}, {true, 4096.0}}, {{0, 1}, {true, 8.5}}, {{1, 1}, {true, 4096.0}}};
  for (const auto& q : quiet) {
    PageCounter untouched{.total = 5, .wrap_offset = 0, .last_raw = 5};
    EXPECT_EQ(UpdatePageCount(FieldsOf("PID:0107;"), untouched, q.counts, q.job), std::nullopt);
    EXPECT_EQ(untouched.total, 5);
  }

  // Counter 0 starts over and sends 0, job or not.
  EXPECT_EQ(UpdatePageCount(FieldsOf("PID:0000;"), pages, {}, {}), 0);
  EXPECT_EQ(pages.total, 0);
  EXPECT_EQ(pages.wrap_offset, 0);
  EXPECT_EQ(pages.last_raw, 0);
}

TEST(InkText, NamesTheEmptyInksInParentheses) {
  // Double-byte names end with a double-byte comma and a blank.
  const TableStrings strings({{8200, "Black, "}, {8201, "Cyan, "}, {8202, "Magenta, "}, {8208, "Light cyan, "},
                              {1008200, "\x8D\x95\x81\x41 "}, {1008202, "\x83\x7D\x83\x5E\x81\x41 "}});
  const struct {
    const char* text;
    uint32_t language_offset;
    const char* ink_text;
  } cases[] = {
      {"DOC:0001,00,1601;", 0, "(Black)"},
      {"DOC:0001,00,1610,0001,00,1612,0001,00,1601;", 0, "(Black, Magenta, Light cyan)"},  // table order
      {"DOC:0001,00,1613;", 0, "()"},  // a name missing from the library
      {"DOC:0001,00,1601,0001,00,1612;", 1000000, "\x81\x69\x8D\x95\x81\x41 \x83\x7D\x83\x5E\x81\x6A"},
  };
  for (const auto& c : cases) {
    char text[kInkTextBytes];
    const size_t length = InkText(FieldsOf(c.text), c.language_offset, strings, text, sizeof(text));
    EXPECT_EQ(std::string(text, length), c.ink_text) << c.text;
    EXPECT_EQ(text[length], '\0');
  }
}

TEST(InkText, IsEmptyWhenLongerThan384Characters) {
  // "(" + names - ", " + ")": names of 384 characters in all give exactly 384.
  const std::string first(190, 'a'), second(190, 'b');
  const ReplyFields fields = FieldsOf("DOC:0001,00,1601,0001,00,1611;");
  char text[kInkTextBytes];
  const TableStrings fits({{8200, first + ", "}, {8201, second + ", "}});
  EXPECT_EQ(InkText(fields, 0, fits, text, sizeof(text)), 384u);
  const TableStrings too_long({{8200, first + ", "}, {8201, second + "b, "}});
  EXPECT_EQ(InkText(fields, 0, too_long, text, sizeof(text)), 0u);
  EXPECT_STREQ(text, "");
}

}  // namespace
}  // namespace trsm::statcore

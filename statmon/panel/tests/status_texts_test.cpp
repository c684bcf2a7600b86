// The status text of 1173 by code range, its additions, and the warning
// texts and slots, as tables of cases.
#include <panel/status_texts.h>

#include "panel_test_strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trsm::statmon {
namespace {

using testing_strings::kTitle;
using testing_strings::Strings;

// One table row. It holds the entry's code, warning bits, cil state and both warning texts, the
// model's ink_warning and warning_text words, and the expected result; nullopt means StatusText
// gives no text for that code.
struct StatusCase {
  uint32_t code;
  uint16_t ink_warning;
  uint16_t warning_text;
  int32_t warning_bits;
  int32_t cil;
  const char* w1;
  const char* w2;
  std::optional<std::string> expected;
};

// Every row uses kTitle, whose test text is "T". The expectations therefore show where the title
// stays, where code 350 replaces it, and where the formats 8432 to 8435 wrap "ink".
TEST(StatusText, FollowsTheRuleOfEachCodeRange) {
  const StatusCase cases[] = {
      // 350: the warning advice replaces the title, and only while warnings are present.
      {350, 0, 0, 0x2, -1, "\r\nK", "", "T\r\nK"},
      {350, 0, 1, 0x2, -1, "\r\nK", "", "X350(ink)\r\nK"},
      {350, 0, 1, 0, -1, "", "", ""},
      {350, 0, 0, kNoWarningsYet, -1, "", "", ""},
      // 351 and 352 (and codes up to 56 but 4, 5, 56): a blank line and the advice.
      {351, 0, 0, 0x8, -1, "\r\ns8252", "", "T\r\n\r\nADV\r\ns8252"},
      {351, 0, 1, 0x8, -1, "\r\ns8252", "", "T\r\n\r\nX351(ink)\r\ns8252"},
      {351, 0, 1, 0, -1, "", "", "T"},
      {352, 0, 1, 0x2, -1, "\r\nK", "", "T\r\n\r\nX352(ink)\r\nK"},
      {352, 0, 0, kNoWarningsYet, -1, "", "", "T"},
      {1, 1, 0, 0x2, -1, "\r\nK", "", "T\r\n\r\nADV\r\nK"},
      {5, 0, 0, 0x2, 1, "\r\nK", "", "T\r\n\r\nADV\r\nK"},
      // 354 to 356: the ink-level warnings of w2 with their own advice.
      {354, 0, 0, 0x1000, -1, "", "\r\nK", "T\r\n\r\nLOW\r\nKREADY"},
      {355, 0, 1, 0x2000, -1, "", "\r\nC", "T\r\n\r\nX354(ink)\r\nCREADY"},
      {356, 0, 1, 0x2, -1, "\r\nK", "", "T"},
      // 4, 56 and 5 with the ink-warning word: the ink check state.
      {4, 1, 0, 0x2, 1, "\r\nK", "", "T\r\n\r\nON"},
      {4, 1, 0, 0, 0, "", "", "T\r\n\r\nOFF"},
      {56, 1, 0, 0, -1, "", "", "T"},
      {5, 1, 0, 0, 1, "", "", "T\r\n\r\nON"},
      // Codes the rules leave alone.
      {4, 0, 0, 0x2, 1, "\r\nK", "", std::nullopt},
      {56, 0, 0, 0, 1, "", "", std::nullopt},
      {57, 0, 0, 0x2, -1, "\r\nK", "", std::nullopt},
      {60, 0, 0, 0x2, -1, "\r\nK", "", std::nullopt},
      {349, 0, 0, 0x2, -1, "\r\nK", "", std::nullopt},
      {353, 0, 0, 0x2, -1, "\r\nK", "", std::nullopt},
      {357, 0, 0, 0x1000, -1, "", "\r\nK", std::nullopt},
      {364, 0, 0, 0, -1, "", "", std::nullopt},
  };
  for (const StatusCase& c : cases) {
    PrinterEntry entry;
    entry.main_status.code = c.code;
    entry.main_status.title_id = kTitle;
    entry.warning_bits = c.warning_bits;
    entry.cil_state = c.cil;
    // The texts go through SetText into the entry's fixed buffers, as a real report would store
    // them. Row 351 with warning_text 1 shows the result: format 8434 "X351(%s)" with "ink" makes
    // "X351(ink)" in place of "ADV".
    SetText(entry.warning_text1, c.w1);
    SetText(entry.warning_text2, c.w2);
    PanelModel model;
    model.ink_warning = c.ink_warning;
    model.warning_text = c.warning_text;
    // The streamed values name the failing row, since the table rows carry no labels.
    EXPECT_EQ(StatusText(entry, model, Strings()), c.expected)
        << "code " << c.code << " ink-warning " << c.ink_warning << " warning-text " << c.warning_text << " bits "
        << c.warning_bits;
  }
}

TEST(StatusText, KeepsTheErrorCodeAdditionOfCode24) {
  PrinterEntry entry;
  entry.main_status.code = 24;
  entry.main_status.title_id = kTitle;
  entry.dsc_code = 0x1A;
  entry.warning_bits = 0;
  // 0x1A prints as lower-case hex padded to four places in brackets. The 0x12345 case below shows
  // that a longer value is not cut.
  EXPECT_EQ(StatusText(entry, PanelModel{}, Strings()), "T[  1a]");
}

struct MainCase {
  uint32_t code;
  int32_t dsc;
  const char* ink_text;
  uint16_t ink_text_word;
  int32_t ink_level_bits;
  uint16_t cartridge_set_bits;
  const char* expected;
};

// Codes 24 and 201 append the dsc code in brackets. Code 60 appends ink_text, and adds REPLACE
// (8371) only when the model's ink_text word is set. Code 364 adds a new line, then K or C for ink
// bit 0x1000 or 0x2000, then TANKS (8420). Code 5 adds nothing, even with every field set.
TEST(MainStatusText, AddsTheCodesOwnDetails) {
  const MainCase cases[] = {
      {24, 0x1A, "", 0, 0, 0, "T[  1a]"},
      {201, 0x12345, "", 0, 0, 0, "T[12345]"},
      {60, 0, "(Black)", 1, 0, 0, "T(Black)\r\nREPLACE"},
      {60, 0, "(Black)", 0, 0, 0, "T(Black)"},
      {364, 0, "", 0, 0x1000, 0x20, "T\r\nKTANKS"},
      {364, 0, "", 0, 0x2000, 0x20, "T\r\nCTANKS"},
      {364, 0, "", 0, 0, 0, "T\r\nTANKS"},
      {5, 0x1A, "(Black)", 1, 0x1000, 0, "T"},
  };
  for (const MainCase& c : cases) {
    PrinterEntry entry;
    entry.main_status.code = c.code;
    entry.main_status.title_id = kTitle;
    entry.dsc_code = c.dsc;
    SetText(entry.ink_text, c.ink_text);
    entry.ink_level_bits = c.ink_level_bits;
    entry.cartridge_set_bits = c.cartridge_set_bits;
    PanelModel model;
    model.ink_text = c.ink_text_word;
    EXPECT_EQ(MainStatusText(entry, model, Strings()), c.expected) << "code " << c.code;
  }
}

struct WarningCase {
  int32_t bits;
  uint16_t ink_warning;
  const char* w1;
  const char* w2;
};

// w1 gets "\r\n" and then one string per set bit in bit order; 0x7F8 shows 0x8 to 0x400 as 8252 to
// 8256, 8287, 8262 and 8263. The ink_warning word changes which bits count: with it set, 0x2 gives
// K and 0x804 gives C while 0x4001 and 0x800 give nothing. With it clear, 0x4001 gives K and 0x800
// gives C. Bits 0x1000 and 0x2000 go to w2 instead.
TEST(WarningTexts, AppendTheStringsOfTheSetBitsInOrder) {
  const WarningCase cases[] = {
      {0x4001, 0, "\r\nK", ""},
      {0x4001, 1, "", ""},
      {0x2, 1, "\r\nK", ""},
      {0x804, 1, "\r\nC", ""},
      {0x800, 1, "", ""},
      {0x800, 0, "\r\nC", ""},
      {0x7F8, 0, "\r\ns8252s8253s8254s8255s8256s8287s8262s8263", ""},
      {0x3000, 0, "", "\r\nKC"},
      {0x3002, 1, "\r\nK", "\r\nKC"},
      {0, 0, "", ""},
      {kNoWarningsYet, 0, "", ""},
  };
  for (const WarningCase& c : cases) {
    PanelModel model;
    model.ink_warning = c.ink_warning;
    const WarningTexts texts = BuildWarningTexts(c.bits, model, Strings());
    EXPECT_EQ(texts.w1, c.w1) << std::hex << c.bits << " word " << c.ink_warning;
    EXPECT_EQ(texts.w2, c.w2) << std::hex << c.bits << " word " << c.ink_warning;
  }
}

TEST(WarningTexts, ATextThatWouldNotFitIsCleared) {
  // Only 8252 (bit 0x8) and 8253 (bit 0x10) are long; every other id gives an empty string.
  PanelStrings long_strings = [](UINT id) { return id == 8252 || id == 8253 ? std::string(127, 'x') : std::string(); };
  EXPECT_EQ(BuildWarningTexts(0x8, PanelModel{}, long_strings).w1.size(), 129u);
  // Bit 0x8 alone gives "\r\n" plus 127 characters, which is 129. Adding bit 0x10 would make 256,
  // and the whole of w1 is emptied rather than cut.
  EXPECT_EQ(BuildWarningTexts(0x18, PanelModel{}, long_strings).w1, "");
}

struct SlotCase {
  int32_t bits;
  uint16_t layout;
  std::array<int32_t, kWarningSlots> slots;
  std::array<int32_t, 2> single;
};

// Layouts 3 to 7 put bits into the six slots in a layout's own order. For 0x1C3 with layout 5 that
// is 0x100, 0x2, 0x1, 0x80, 0x40, and the sixth slot stays 0. Layout 3 with 0x1FF fills all six
// and leaves out 0x4, 0x8 and 0x10. Other layouts put one bit in single[0], with 0x405 choosing 1
// over 4, and 0x400 in single[1] when another bit is present.
TEST(WarningSlots, LayoutsThreeToSevenOrderTheBitsOthersFillTheSingleWords) {
  const SlotCase cases[] = {
      {0x1C3, 5, {0x100, 0x2, 0x1, 0x80, 0x40, 0}, {0, 0}},
      {0x1FF, 3, {0x100, 0x2, 0x1, 0x80, 0x40, 0x20}, {0, 0}},
      {0x18, 7, {0x10, 0x8, 0, 0, 0, 0}, {0, 0}},
      {0x1C3, 8, {}, {1, 0}},
      {0x201, 0, {}, {0x200, 0}},
      {0x404, 2, {}, {4, 0x400}},
      {0x405, 2, {}, {1, 0x400}},
      {0x400, 0, {}, {0x400, 0}},
  };
  for (const SlotCase& c : cases) {
    const WarningSlots slots = FillWarningSlots(c.bits, c.layout);
    EXPECT_EQ(slots.slots, c.slots) << std::hex << c.bits << " layout " << c.layout;
    EXPECT_EQ(slots.single, c.single) << std::hex << c.bits << " layout " << c.layout;
  }
}

TEST(WarningSlots, AReportStoresTextsAndSlotsInTheEntry) {
  PrinterEntry entry;
  PanelModel model;
  model.warning_layout = 5;
  // ApplyWarnings writes both texts and the slots into the entry in one call. For 0x1C3, bits
  // 0x40, 0x80 and 0x100 append 8255, 8256 and 8287 after a single K.
  ApplyWarnings(entry, 0x1C3, model, Strings());
  EXPECT_STREQ(entry.warning_text1, "\r\nKs8255s8256s8287");
  EXPECT_STREQ(entry.warning_text2, "");
  EXPECT_EQ(entry.warning_slots[0], 0x100);
  EXPECT_EQ(entry.warning_slots[4], 0x40);
  EXPECT_EQ(entry.warning_slots[5], 0);
}

TEST(FormatWithText, SubstitutesOnlyTheFirstTextArgument) {
  // Only the first %s is replaced and %% becomes %. Other directives such as %d, %n and a second
  // %s stay as text, as does a trailing lone %.
  EXPECT_EQ(FormatWithText("Replace %s soon.", "the ink"), "Replace the ink soon.");
  EXPECT_EQ(FormatWithText("%s and %s, %d%% %n", "a"), "a and %s, %d% %n");
  EXPECT_EQ(FormatWithText("no argument", "a"), "no argument");
  EXPECT_EQ(FormatWithText("ends in %", "a"), "ends in %");
}

}  // namespace
}  // namespace trsm::statmon

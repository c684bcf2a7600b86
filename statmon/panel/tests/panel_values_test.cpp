// Cartridge and lever texts, the status icon, pop-up permission, blinking
// and the progress gauge.
#include <panel/panel_values.h>

#include <gtest/gtest.h>

namespace trsm::statmon {
namespace {

// Each case gives one cartridge kind and the id expected for three models: one with no text words
// set, one with ink_text, and one with both ink_text and alternative_text. Kind -1 expects the
// same three ids as kind 8, and most kinds expect 0 from the two models with text words.
TEST(CartridgeTextId, ByKindAndByTheModelsTextWords) {
  struct Case {
    int kind;
    UINT plain, ink_text, alternative;
  } cases[] = {
      {0, 4527, 4527, 4535},  {10, 4522, 4522, 4537}, {1, 4512, 0, 0}, {2, 4513, 0, 0}, {3, 4511, 0, 0},
      {4, 4514, 0, 0},        {5, 4523, 0, 0},        {6, 4524, 0, 0}, {7, 4525, 0, 0}, {9, 4526, 0, 0},
      {8, 4528, 4528, 4536},  {-1, 4528, 4528, 4536},
  };
  // plain keeps its default words; the other two differ from it only in the words set below, so
  // each column isolates one word's effect.
  PanelModel plain, ink_text, alternative;
  ink_text.ink_text = 1;
  alternative.ink_text = 1;
  alternative.alternative_text = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(CartridgeTextId(c.kind, plain), c.plain) << c.kind;
    EXPECT_EQ(CartridgeTextId(c.kind, ink_text), c.ink_text) << c.kind;
    EXPECT_EQ(CartridgeTextId(c.kind, alternative), c.alternative) << c.kind;
  }
}

TEST(LeverTextId, NamesThePositionsOnlyForLeverKindsOneAndThree) {
  // The first argument picks the lever kind and the second the position; this checks only these
  // five pairs.
  EXPECT_EQ(LeverTextId(1, 2), 4530u);
  EXPECT_EQ(LeverTextId(1, 1), 8261u);
  EXPECT_EQ(LeverTextId(2, 3), 8260u);
  EXPECT_EQ(LeverTextId(2, 0), 4529u);
  EXPECT_EQ(LeverTextId(3, 1), 4519u);
}

// The second argument wins when it is set, so the two calls with kAlertInformation first give
// different icons. Zero in both, or an error with a detail of 17, gives 0, which means no icon.
TEST(StatusIconId, TakesTheDetailsAlertKindFirst) {
  EXPECT_EQ(StatusIconId(kAlertInformation, 0), 1053u);
  EXPECT_EQ(StatusIconId(kAlertInformation, kAlertError), 1051u);
  EXPECT_EQ(StatusIconId(kAlertError, kAlertWarning), 1054u);
  EXPECT_EQ(StatusIconId(0, 0), 0u);
  EXPECT_EQ(StatusIconId(kAlertError, 17), 0u);
}

TEST(PopupAllowed, InkWarningCodesFollowTheSetting) {
  // on relies on the block's default popup_ink_warning of 1; only off is changed.
  SettingsBlock on, off;
  off.popup_ink_warning = 0;
  for (uint32_t code : {15u, 17u, 19u, 21u, 310u, 311u, 312u, 350u, 351u, 352u}) {
    EXPECT_TRUE(PopupAllowed(code, on)) << code;
    EXPECT_FALSE(PopupAllowed(code, off)) << code;
  }
  // These codes stay allowed even with the setting off.
  for (uint32_t code : {4u, 16u, 24u, 353u}) EXPECT_TRUE(PopupAllowed(code, off)) << code;
}

TEST(BlinkingCode, OnlyTheListedCodes) {
  for (uint32_t code : {4u, 7u, 8u, 9u, 56u, 71u, 350u, 351u, 354u, 355u, 367u}) EXPECT_TRUE(BlinkingCode(code));
  for (uint32_t code : {5u, 10u, 24u, 55u, 70u, 352u, 356u}) EXPECT_FALSE(BlinkingCode(code));
}

// The gauge width is clamped between 1 and the full width: 150 of 200 stops at 200, and 0 or -5
// still draws 1. 50 of 201 gives 100, since 201 * 50 / 100 = 100.5 is truncated.
TEST(Progress, TextShowsTheValueAndTheGaugeStopsAtFull) {
  EXPECT_EQ(ProgressText(150), "150%");
  EXPECT_EQ(ProgressText(0), "0%");
  EXPECT_EQ(GaugeFillWidth(150, 200), 200);
  EXPECT_EQ(GaugeFillWidth(0, 200), 1);
  EXPECT_EQ(GaugeFillWidth(-5, 200), 1);
  EXPECT_EQ(GaugeFillWidth(50, 201), 100);
}

}  // namespace
}  // namespace trsm::statmon

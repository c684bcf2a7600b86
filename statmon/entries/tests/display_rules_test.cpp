// Language monitor events, suspend queries and showing the window for a reason.
#include <entries/display_rules.h>

#include <gtest/gtest.h>

namespace trsm::statmon {
namespace {

// PassLangmonEvent both answers whether the event goes on and updates `held` in place. A release
// with nothing held is dropped. A hold sets the flag, and the release after it clears the flag
// again.
TEST(LangmonEvents, AReleaseIsPassedOnOnlyWhileAJobIsHeld) {
  bool held = false;
  EXPECT_FALSE(PassLangmonEvent(kLangmonJobReleased, held));
  EXPECT_FALSE(held);
  EXPECT_TRUE(PassLangmonEvent(kLangmonJobHeld, held));
  EXPECT_TRUE(held);
  EXPECT_TRUE(PassLangmonEvent(kLangmonJobReleased, held));
  EXPECT_FALSE(held);

  // Cancelling a hold clears the flag and is passed on. The numeric event 265 is also passed on
  // and leaves the flag cleared.
  held = true;
  EXPECT_TRUE(PassLangmonEvent(kLangmonJobHeldCancel, held));
  EXPECT_FALSE(held);
  EXPECT_TRUE(PassLangmonEvent(265, held));
  EXPECT_FALSE(held);
}

TEST(SuspendQuery, IsDeniedWhileTheDisplayedPrinterFollowsAJob) {
  // With no displayed entry the window may close. An entry whose job view has not ended denies the
  // suspend, and once the view ends it closes again.
  EXPECT_EQ(AnswerSuspendQuery(nullptr), SuspendAnswer::kCloseWindow);
  PrinterEntry entry;
  entry.request.job_view_ended = false;
  EXPECT_EQ(AnswerSuspendQuery(&entry), SuspendAnswer::kDeny);
  entry.request.job_view_ended = true;
  EXPECT_EQ(AnswerSuspendQuery(&entry), SuspendAnswer::kCloseWindow);
}

TEST(ShowingForReason, FollowsTheReasonTheSettingsAndTheWindowState) {
  using Action = WindowShowing::Action;
  // Each row gives the reason, the settings' printing value, the start mode, and whether the
  // window is visible and iconic. It then gives the expected action and whether the title is set.
  struct Case {
    int reason;
    int printing;
    int start_mode;
    bool visible, iconic;
    Action action;
    bool title;
  } cases[] = {
      {8, 0, 0, true, false, Action::kShowNormal, true},
      {1, 1, 1, false, false, Action::kShowNormal, true},
      {2, 1, 1, true, true, Action::kShowNormal, true},
      {1, 1, 1, true, false, Action::kNone, false},
      {1, 0, 1, false, false, Action::kShowMinimised, false},
      {1, 0, 1, true, true, Action::kNone, false},
      {4, 1, 0, true, false, Action::kHide, false},
      {4, 0, 1, true, false, Action::kNone, false},
      {3, 1, 1, false, false, Action::kShowMinimised, false},
  };
  for (const Case& c : cases) {
    SettingsBlock settings;
    settings.printing = c.printing;
    const WindowShowing showing = ShowingForReason(c.reason, settings, c.start_mode, c.visible, c.iconic);
    EXPECT_EQ(showing.action, c.action) << "reason " << c.reason << " printing " << c.printing;
    EXPECT_EQ(showing.set_title, c.title) << "reason " << c.reason;
    // No row sets always_top, so none may keep the window topmost. The check after the loop shows
    // that this setting alone turns it on.
    EXPECT_FALSE(showing.stay_topmost);
  }
  SettingsBlock top;
  top.always_top = 1;
  EXPECT_TRUE(ShowingForReason(8, top, 1, true, false).stay_topmost);
}

}  // namespace
TEST(MenuStates, ThePopupItemFollowsTheModelsWordAndTheInkLevelState) {
  const struct {
    uint16_t word;
    int32_t cil_state;
    bool enabled;
  } cases[] = {
      {0, 0, false}, {0, 1, false},  // the model offers no ink-warning pop-ups
      {2, 1, true},  {2, -1, true},  // always offered
      {1, 0, true},  {1, -1, true}, {1, 1, false},  // offered unless the ink levels are unavailable
  };
  // The word and the state are streamed on failure so the failing row can be told apart.
  for (const auto& c : cases)
    EXPECT_EQ(PopupInkWarningItemEnabled(c.word, c.cil_state), c.enabled) << c.word << " " << c.cil_state;
}

}  // namespace trsm::statmon

// Panel lock states, the keyboard ring and the hot keys.
#include <panel/panel_controls.h>

#include <gtest/gtest.h>

namespace trsm::statmon {
namespace {

TEST(PanelLock, LockingDisablesTheJobControlsAndUnlockingFollowsTheJob) {
  // Each row gives the lock, the entry's progress mode, its job_counted value and announced flag,
  // then the expected label, progress-text and page-count states.
  struct Case {
    int lock;
    int32_t progress_mode;
    int32_t job_counted;
    bool job_announced;
    bool labels, progress, pages;
  } cases[] = {
      {1, 1, 0, false, false, false, false},
      {0, 1, 0, false, true, true, true},
      {0, 0, 0, false, true, false, true},
      {0, 1, 1, false, true, true, false},
      {0, 1, 2, false, true, true, true},
      {0, 1, 0, true, true, true, false},
  };
  // The rows show that job_counted 1 or an announced job disables the page count even when
  // unlocked, while job_counted 2 does not.
  for (const Case& c : cases) {
    PrinterEntry entry;
    entry.progress_mode = c.progress_mode;
    entry.job_counted = c.job_counted;
    entry.job_announced = c.job_announced;
    const PanelLockStates states = PanelLockFor(c.lock, entry);
    EXPECT_EQ(states.labels_enabled, c.labels);
    EXPECT_EQ(states.progress_text_enabled, c.progress);
    EXPECT_EQ(states.page_count_enabled, c.pages);
    // The port-comment and progress-mode effects follow the lock alone.
    EXPECT_EQ(states.clear_port_comment, c.lock == 1);
    EXPECT_EQ(states.progress_mode_off, c.lock == 1);
  }
}

TEST(KeyboardRing, TabSkipsUnusableButtonsAndWraps) {
  const auto all = StatusPageRing(true, true, true);
  // Forward from the option button reaches cancel. Forward from utility wraps to the option
  // button, and backward from the option button wraps to utility.
  EXPECT_EQ(NextInRing(all, kCtlOptionButton, false), kCtlCancelButton);
  EXPECT_EQ(NextInRing(all, kCtlUtilityButton, false), kCtlOptionButton);
  EXPECT_EQ(NextInRing(all, kCtlOptionButton, true), kCtlUtilityButton);

  const auto no_cancel = StatusPageRing(false, false, true);
  // When utility is the only usable button, Tab from it returns itself. From id 0, outside the
  // ring, backward starts after the last button and lands on it too.
  EXPECT_EQ(NextInRing(no_cancel, kCtlUtilityButton, false), kCtlUtilityButton);
  EXPECT_EQ(NextInRing(no_cancel, 0, true), kCtlUtilityButton);
  // With no usable button the answer is 0.
  EXPECT_EQ(NextInRing(StatusPageRing(false, false, false), kCtlUtilityButton, false), 0);

  const auto guidance = GuidancePageRing(false, false, true);
  // From outside the ring, forward starts at the last index and wraps, so it finds the first
  // usable button. With every button usable, backward gives the last one, 1201.
  EXPECT_EQ(NextInRing(guidance, 0, false), 1201);
  EXPECT_EQ(NextInRing(GuidancePageRing(true, true, true), 0, false), kCtlOptionButton);
  EXPECT_EQ(NextInRing(GuidancePageRing(true, true, true), 0, true), 1201);
}

TEST(HotKeys, PressEnabledButtonsWithoutRegardToCase) {
  // Case is ignored on both sides. The second row reaches utility only because the typed letter
  // does not match cancel's key.
  EXPECT_EQ(HotKeyButton('c', "C", "Q", true, true), kCtlCancelButton);
  EXPECT_EQ(HotKeyButton('Q', "C", "q", true, true), kCtlUtilityButton);
  EXPECT_EQ(HotKeyButton('c', "C", "Q", false, true), 0);
  EXPECT_EQ(HotKeyButton('x', "C", "Q", true, true), 0);
  // An empty key never matches any typed character.
  EXPECT_EQ(HotKeyButton('c', "", "", true, true), 0);
}

}  // namespace
}  // namespace trsm::statmon

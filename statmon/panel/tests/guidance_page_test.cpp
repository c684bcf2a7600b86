// The guidance page's texts and its previous and next buttons.
#include <panel/guidance_page.h>

#include "panel_test_strings.h"

#include <gtest/gtest.h>

namespace trsm::statmon {
namespace {

using testing_strings::Strings;

// Apart from the code and the step count, every entry gets the same descriptor. The tests read
// step text ids 8123 and 8368 and picture id 3754.
PrinterEntry EntryWithDetail(uint32_t code, uint32_t steps) {
  PrinterEntry entry;
  entry.detail_status = {code, 4006, 8000, 3749, 2, steps, {8123, 8368, 8125, 0}, {3763, 3760, 3754, 0}, {2, 2, 2, 0}};
  return entry;
}

TEST(GuidanceText, AddsTheInkTextOrThePrinterNameOnTheFirstPage) {
  PrinterEntry ink = EntryWithDetail(61, 3);
  SetText(ink.ink_text, "(Cyan)");
  // Strings() renders id 8123 as "s8123", and the ink text is appended only on page 0 of code 61.
  EXPECT_EQ(GuidanceText(ink, 0, Strings()), "s8123(Cyan)");
  EXPECT_EQ(GuidanceText(ink, 1, Strings()), "s8368");

  PrinterEntry other = EntryWithDetail(301, 2);
  other.detail_status.step_text_ids[0] = 8433;  // "X350(%s)"
  other.detail_status.step_text_ids[1] = 8433;
  SetText(other.request.names.printer, "Office %s%n");
  // The name's own "%s" and "%n" stay as plain text. Page 1 keeps the format's "%s" because only
  // page 0 of code 301 substitutes.
  EXPECT_EQ(GuidanceText(other, 0, Strings()), "X350(Office %s%n)");
  EXPECT_EQ(GuidanceText(other, 1, Strings()), "X350(%s)");

  PrinterEntry plain = EntryWithDetail(60, 3);
  SetText(plain.ink_text, "(Cyan)");
  // Code 60 gets no ink text here; only code 61 appends it.
  EXPECT_EQ(GuidanceText(plain, 0, Strings()), "s8123");
  // Page 3 lies beyond the three steps, so its text is empty and its picture is 0.
  EXPECT_EQ(GuidanceText(plain, 3, Strings()), "");
  EXPECT_EQ(GuidancePicture(plain.detail_status, 2), 3754u);
  EXPECT_EQ(GuidancePicture(plain.detail_status, 3), 0u);
}

TEST(GuidancePageCount, StaysWithinTheDescriptorsSteps) {
  EXPECT_EQ(GuidancePageCount(EntryWithDetail(5, 0).detail_status), 1);
  EXPECT_EQ(GuidancePageCount(EntryWithDetail(5, 3).detail_status), 3);
  // 99 steps are cut to the four id slots.
  EXPECT_EQ(GuidancePageCount(EntryWithDetail(5, 99).detail_status), 4);
}

TEST(GuidancePaging, TurnsWithinThePagesAndNeverLeavesTheFocusOnADisabledButton) {
  GuidancePaging paging{0, 3};
  EXPECT_FALSE(paging.previous_enabled());
  EXPECT_TRUE(paging.next_enabled());
  EXPECT_EQ(paging.Next(kGuidanceNext), kGuidanceNext);
  EXPECT_EQ(paging.page, 1);
  EXPECT_EQ(paging.Next(kGuidanceNext), kGuidancePrevious);  // the last page disables next
  EXPECT_EQ(paging.page, 2);
  EXPECT_FALSE(paging.next_enabled());
  // Next on the last page stays there. The focus on previous is kept because previous is still
  // enabled.
  EXPECT_EQ(paging.Next(kGuidancePrevious), kGuidancePrevious);
  EXPECT_EQ(paging.page, 2);
  EXPECT_EQ(paging.Previous(kGuidancePrevious), kGuidancePrevious);
  EXPECT_EQ(paging.Previous(kGuidancePrevious), kGuidanceNext);  // the first page disables previous
  EXPECT_EQ(paging.page, 0);

  GuidancePaging single{0, 1};
  // With one page both buttons are disabled, so the focus goes to the tab control and the page
  // stays 0.
  EXPECT_EQ(single.Next(kGuidanceNext), kTabControlFocus);
  EXPECT_EQ(single.page, 0);
}

}  // namespace
}  // namespace trsm::statmon

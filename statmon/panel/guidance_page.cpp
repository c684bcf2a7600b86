// Guidance page texts and paging.
#include <panel/guidance_page.h>

#include <algorithm>

namespace trsm::statmon {

int GuidancePageCount(const statcore::StatusDescriptor& detail) {
  // A step count of 0 still gives one page, and a count above kMaxGuidanceSteps is cut to it. For
  // example, 99 steps give 4 pages in the tests.
  return static_cast<int>(std::clamp<uint32_t>(detail.step_count, 1, statcore::kMaxGuidanceSteps));
}

std::string GuidanceText(const PrinterEntry& entry, int page, const PanelStrings& strings) {
  const statcore::StatusDescriptor& detail = entry.detail_status;
  // A page out of range gives an empty text instead of reading past the descriptor's id arrays.
  if (page < 0 || page >= GuidancePageCount(detail)) return {};
  std::string text = strings(detail.step_text_ids[page]);
  if (page == 0 && detail.code == 61) text += entry.ink_text;
  // The printer name goes in as the substituted argument, so any '%' inside it is copied literally
  // and never read as a format.
  if (page == 0 && detail.code == 301) text = FormatWithText(text, entry.request.names.printer);
  return text;
}

uint32_t GuidancePicture(const statcore::StatusDescriptor& detail, int page) {
  if (page < 0 || page >= GuidancePageCount(detail)) return 0;
  return detail.step_picture_ids[page];
}

// The focus moves only when the focused paging button has just become disabled. It goes to the
// other paging button if that one is usable, else to the tab control.
int GuidancePaging::FocusAfterTurn(int focused) const {
  if (focused == kGuidancePrevious && !previous_enabled())
    return next_enabled() ? kGuidanceNext : kTabControlFocus;
  if (focused == kGuidanceNext && !next_enabled())
    return previous_enabled() ? kGuidancePrevious : kTabControlFocus;
  return focused;
}

int GuidancePaging::Previous(int focused) {
  // The upper bound is max(count - 1, 0), so a count of 0 or less holds the page at 0 instead of
  // handing clamp an inverted range.
  page = std::clamp(page - 1, 0, std::max(count - 1, 0));
  return FocusAfterTurn(focused);
}

int GuidancePaging::Next(int focused) {
  page = std::clamp(page + 1, 0, std::max(count - 1, 0));
  return FocusAfterTurn(focused);
}

}  // namespace trsm::statmon

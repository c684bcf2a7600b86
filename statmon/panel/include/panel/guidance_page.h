// The guidance page: the detail status as pages of text and pictures, with
// previous and next buttons.
#pragma once

#include <entries/printer_entry.h>
#include <panel/panel_strings.h>

#include <cstdint>
#include <string>

namespace trsm::statmon {

inline constexpr int kGuidancePrevious = 1200;
inline constexpr int kGuidanceNext = 1201;
inline constexpr int kTabControlFocus = 0;  // the focus goes to the tab control

// Pages of the detail descriptor: its step count, held to 1 to 4 so a
// damaged descriptor never leads past its id arrays.
int GuidancePageCount(const statcore::StatusDescriptor& detail);

// The text of page `page`: its string; page 0 of code 61 adds the ink text,
// page 0 of code 301 takes the printer name as the argument of its "%s".
std::string GuidanceText(const PrinterEntry& entry, int page, const PanelStrings& strings);

// The picture of page `page` in the model's resource library (0: none).
uint32_t GuidancePicture(const statcore::StatusDescriptor& detail, int page);

struct GuidancePaging {
  int page = 0;
  int count = 1;

  bool previous_enabled() const { return page > 0; }
  bool next_enabled() const { return page + 1 < count; }
  // Turn a page (within 0 and count - 1); answer the control that has the
  // focus afterwards when `focused` had it, so a disabled button never keeps it.
  int Previous(int focused);
  int Next(int focused);

 private:
  int FocusAfterTurn(int focused) const;
};

}  // namespace trsm::statmon

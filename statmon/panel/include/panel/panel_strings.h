// What the status panel's text rules read: the monitor resource library's
// strings by id, and the catalogue words of the displayed model.
#pragma once

#include <catalogue/model_catalogue.h>

#include <platform/win32.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace trsm::statmon {

// A string of the monitor resource library; empty when it has none.
using PanelStrings = std::function<std::string(UINT id)>;

// Strings of `monres` through LoadStringA (up to 1023 bytes each).
PanelStrings ModuleStrings(HMODULE monres);

// The catalogue row's words the panel's rules look at.
struct PanelModel {
  uint16_t ink_warning = 0;       // ink-warning handling; also picks the warning-text rules
  uint16_t warning_text = 0;      // formatted warning texts
  uint16_t ink_text = 0;          // ink and cartridge text switch
  uint16_t alternative_text = 0;  // alternative cartridge texts
  uint16_t lever_kind = 0;        // 0: no lever
  uint16_t warning_layout = 0;    // 3 to 7: the ordered warning slots

  static PanelModel FromRow(const catalogue::ModelRow& row);
};

// `format` with its first "%s" replaced by `argument` and "%%" read as "%";
// any other '%' stays as it is, so a resource text can never act as a
// format beyond that one argument.
std::string FormatWithText(std::string_view format, std::string_view argument);

}  // namespace trsm::statmon

// Value rules of the status panel and the display window.
#include <panel/panel_values.h>

#include <algorithm>

namespace trsm::statmon {

UINT CartridgeTextId(int kind, const PanelModel& model) {
  // Kind 8, negative kinds and kinds above 10 keep the default 4528.
  UINT id = 4528;
  switch (kind) {
    case 0: id = 4527; break;
    case 1: id = 4512; break;
    case 2: id = 4513; break;
    case 3: id = 4511; break;
    case 4: id = 4514; break;
    case 5: id = 4523; break;
    case 6: id = 4524; break;
    case 7: id = 4525; break;
    case 9: id = 4526; break;
    case 10: id = 4522; break;
    default: break;
  }
  // Without the ink-text word the kind's id is returned unchanged.
  if (model.ink_text == 0) return id;
  // Models with the ink-text word name only missing, unknown and unusable cartridges.
  const bool alternative = model.alternative_text == 1;
  // For example, kind 10 with alternative_text 1 gives 4537, and kind 1 maps to 4512 and so to 0,
  // which shows nothing.
  switch (id) {
    case 4527: return alternative ? 4535 : 4527;
    case 4528: return alternative ? 4536 : 4528;
    case 4522: return alternative ? 4537 : 4522;
    default: return 0;
  }
}

UINT LeverTextId(int position, uint16_t lever_kind) {
  // Lever kinds 1 and 3 use the other pair of ids for positions 1 and 2. Any other position gives
  // 4519 whatever the kind.
  const bool named_positions = lever_kind == 1 || lever_kind == 3;
  if (position == 1) return named_positions ? 8261 : 4530;
  if (position == 2) return named_positions ? 8260 : 4529;
  return 4519;
}

UINT StatusIconId(uint32_t main_alert, uint32_t detail_alert) {
  // A non-zero detail alert overrides the main one. For example, a main error with a detail
  // warning gives 1054.
  switch (detail_alert != 0 ? detail_alert : main_alert) {
    case kAlertInformation: return 1053;
    case kAlertWarning: return 1054;
    case kAlertError: return 1051;
    default: return 0;
  }
}

bool PopupAllowed(uint32_t code, const SettingsBlock& settings) {
  switch (code) {
    case 15: case 17: case 19: case 21: case 310: case 311: case 312: case 350: case 351: case 352:
      // For these codes any non-zero setting allows the pop-up.
      return settings.popup_ink_warning != 0;
    default: return true;
  }
}

bool BlinkingCode(uint32_t code) {
  switch (code) {
    case 4: case 7: case 8: case 9: case 56: case 71: case 350: case 351: case 354: case 355: case 367:
      return true;
    default: return false;
  }
}

std::string ProgressText(int32_t percent) { return std::to_string(percent) + "%"; }

int GaugeFillWidth(int32_t value, int width_px) {
  // Clamping in 64 bits keeps capped * width from overflowing, and a negative width counts as 0.
  // For example, value 250 with width 80 gives 80, and value 0 still gives 1.
  const int64_t capped = std::clamp<int64_t>(value, 0, 100);
  return static_cast<int>(std::max<int64_t>(1, capped * std::max(width_px, 0) / 100));
}

}  // namespace trsm::statmon

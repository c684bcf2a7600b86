// The small decisions of the status panel and the display window that
// depend only on values: cartridge and lever text ids, the status icon,
// pop-up permission, blinking, and the progress text and gauge.
#pragma once

#include <panel/panel_strings.h>
#include <settings/settings_block.h>

#include <cstdint>
#include <string>

namespace trsm::statmon {

inline constexpr uint32_t kAlertInformation = 4004;
inline constexpr uint32_t kAlertWarning = 4005;
inline constexpr uint32_t kAlertError = 4006;

// The cartridge text id of a kind, or 0 where the model shows nothing.
UINT CartridgeTextId(int kind, const PanelModel& model);

// The lever text id of a reported lever position.
UINT LeverTextId(int position, uint16_t lever_kind);

// The icon of statmon for the alert kinds (the detail's when it has one),
// or 0 for none.
UINT StatusIconId(uint32_t main_alert, uint32_t detail_alert);

// Ink-warning codes pop the window up only by the "PopupInkWarning" setting.
bool PopupAllowed(uint32_t code, const SettingsBlock& settings);

// Codes whose printer picture blinks.
bool BlinkingCode(uint32_t code);

// "p%": the progress control's text.
std::string ProgressText(int32_t percent);

// The gauge's filled width: value/100 of `width_px`, the value capped at
// 100, at least one pixel.
int GaugeFillWidth(int32_t value, int width_px);

}  // namespace trsm::statmon

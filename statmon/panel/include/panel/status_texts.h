// The status panel's texts: the status text of control 1173 with its
// additions by status code, the two warning texts built on every warning
// report, and the ordered warning slots.
#pragma once

#include <entries/printer_entry.h>
#include <panel/panel_strings.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace trsm::statmon {

// String ids of the status texts.
inline constexpr UINT kStrInkWarningAdvice = 1019;
inline constexpr UINT kStrBlackInkLow = 8251;
inline constexpr UINT kStrColourInkLow = 8257;
inline constexpr UINT kStrEmptyInkAdvice = 8371;
inline constexpr UINT kStrInkLowShort = 8385;
inline constexpr UINT kStrHaveCartridgeReady = 8386;
inline constexpr UINT kStrInkCheckOn = 8387;
inline constexpr UINT kStrInkCheckOff = 8388;
inline constexpr UINT kStrCheckInkTanks = 8420;
inline constexpr UINT kStrWarningFormat352 = 8432;
inline constexpr UINT kStrWarningFormat350 = 8433;
inline constexpr UINT kStrWarningFormat351 = 8434;
inline constexpr UINT kStrWarningFormat354 = 8435;
inline constexpr UINT kStrWarningArgument = 8436;

// The main status text with the additions of its code: the DSC code in
// hexadecimal for 24 and 201, the ink text for 60, the ink and cartridge
// notes for 364. (For 364 the caller then takes the ink level bits as shown.)
std::string MainStatusText(const PrinterEntry& entry, const PanelModel& model, const PanelStrings& strings);

// The text of 1173 by the main status code, built on the main text with its
// additions and the entry's warning texts; nullopt where the code's rule
// leaves the control's text as it is.
std::optional<std::string> StatusText(const PrinterEntry& entry, const PanelModel& model, const PanelStrings& strings);

struct WarningTexts {
  std::string w1;  // ink and cartridge warnings
  std::string w2;  // ink-level warnings of the 354 to 356 group
};

// Each text is "\r\n" and the strings of its set bits, or empty when no bit
// applies or it would not fit the entry's 256-byte field.
WarningTexts BuildWarningTexts(int32_t warning_bits, const PanelModel& model, const PanelStrings& strings);

struct WarningSlots {
  std::array<int32_t, kWarningSlots> slots{};
  std::array<int32_t, 2> single{};
};

// Layouts 3 to 7 fill the slots with the set bits in the order 0x100, 0x2,
// 0x1, 0x80, 0x40, 0x20, 0x10, 0x8 (at most six); other layouts fill the two
// single-cartridge words.
WarningSlots FillWarningSlots(int32_t warning_bits, uint16_t warning_layout);

// Stores both into the entry, as a warning report does.
void ApplyWarnings(PrinterEntry& entry, int32_t warning_bits, const PanelModel& model, const PanelStrings& strings);

}  // namespace trsm::statmon

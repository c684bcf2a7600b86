// The keyword tables of the status reply: the words a printer puts in a
// field's value and the numbers they stand for. A value that is no keyword
// of its field is read as hexadecimal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace trsm::statcore {

struct ReplyKeyword {
  std::string_view text;
  int16_t number;
};

// The "keep the field as it was" value of DJS, DBS, CIL, TNK and the scalar lists.
inline constexpr std::string_view kKeepValue = "OB";

std::span<const ReplyKeyword> DjsKeywords();
std::span<const ReplyKeyword> DbsKeywords();
std::span<const ReplyKeyword> CilKeywords();
std::span<const ReplyKeyword> TnkKeywords();
std::span<const ReplyKeyword> DwsDscKeywords();
// Status items of DOC (positions 2, 5, 8, ...).
std::span<const ReplyKeyword> DocStatusKeywords();
// In table order NO, NS, SC, CL, LD, BK, VC, VL, PL, MY, MM, MC, MR, MG, MB, UK;
// the device information queries walk it in this order.
std::span<const ReplyKeyword> ChdKeywords();
std::span<const ReplyKeyword> SpsKeywords();
std::span<const ReplyKeyword> OptKeywords();
// LVR status items (odd positions); anything else is 0.
std::span<const ReplyKeyword> LvrKeywords();
// CIR colour prefixes; the level follows the prefix.
std::span<const ReplyKeyword> CirPrefixes();
// CTK cartridges (even positions) and states (odd positions); anything else is 0.
std::span<const ReplyKeyword> CtkCartridgeKeywords();
std::span<const ReplyKeyword> CtkStateKeywords();

// The number of `text` in `table`, compared whole and exactly.
std::optional<int16_t> FindKeyword(std::span<const ReplyKeyword> table, std::string_view text);

}  // namespace trsm::statcore

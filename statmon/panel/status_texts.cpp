// The status text rules: which additions a status code gets, and the
// warning texts and slots built from a warning report.
#include <panel/status_texts.h>

#include <algorithm>
#include <cstdio>
#include <span>

namespace trsm::statmon {
namespace {

constexpr const char* kLineBreak = "\r\n";
constexpr const char* kBlankLine = "\r\n\r\n";

// Both 0 and kNoWarningsYet count as no warnings.
bool WarningsPresent(int32_t bits) { return bits != 0 && bits != kNoWarningsYet; }

// x, the warning advice of codes 350 to 352: the formatted text of `format_id`
// on models with formatted warning texts, else the plain advice.
std::string WarningAdvice(const PrinterEntry& entry, const PanelModel& model, const PanelStrings& strings,
                          UINT format_id) {
  // With no warnings the advice is empty, so WithAdvice adds no blank line.
  if (!WarningsPresent(entry.warning_bits)) return {};
  // Any non-zero warning_text word selects the formatted text.
  if (model.warning_text != 0) return FormatWithText(strings(format_id), strings(kStrWarningArgument));
  return strings(kStrInkWarningAdvice);
}

std::string WithAdvice(const std::string& t, const std::string& x, const std::string& w) {
  // Only a non-empty advice brings the blank line, while `w` is appended either way.
  return x.empty() ? t + w : t + kBlankLine + x + w;
}

std::string CilText(const std::string& t, const PrinterEntry& entry, const PanelStrings& strings) {
  // cil_state 1 and 0 each add their note after a blank line. Any other state, such as -1, leaves
  // t as it is.
  if (entry.cil_state == 1) return t + kBlankLine + strings(kStrInkCheckOn);
  if (entry.cil_state == 0) return t + kBlankLine + strings(kStrInkCheckOff);
  return t;
}

}  // namespace

std::string MainStatusText(const PrinterEntry& entry, const PanelModel& model, const PanelStrings& strings) {
  const std::string t = strings(entry.main_status.title_id);
  switch (entry.main_status.code) {
    case 24:
    case 201: {
      char code[16];
      // %4x pads to four hex digits with spaces, so dsc_code 0x2a gives "[  2a]". The buffer of 16
      // holds the 8 digits of any 32-bit value plus the brackets.
      std::snprintf(code, sizeof(code), "[%4x]", static_cast<unsigned>(entry.dsc_code));
      return t + code;
    }
    case 60: {
      std::string text = t + entry.ink_text;
      // The empty-ink advice goes on its own line only on models with the ink-text word.
      if (model.ink_text != 0) text += kLineBreak + strings(kStrEmptyInkAdvice);
      return text;
    }
    case 364: {
      std::string note;
      // The black-ink bit wins over the colour bit. With neither bit set the note is empty and the
      // check-ink text follows the line break directly.
      if (entry.ink_level_bits & 0x1000)
        note = strings(kStrBlackInkLow);
      else if (entry.cartridge_set_bits & 0x20)
        note = strings(kStrColourInkLow);
      return t + kLineBreak + note + strings(kStrCheckInkTanks);
    }
    default: return t;
  }
}

std::optional<std::string> StatusText(const PrinterEntry& entry, const PanelModel& model, const PanelStrings& strings) {
  const uint32_t code = entry.main_status.code;
  const std::string w1 = entry.warning_text1;
  const std::string w2 = entry.warning_text2;
  // Code 353, codes 57 to 349 and codes above 356 have no rule, so the caller leaves the control's
  // text. Codes 0 to 56 and 350 to 356 go on.
  if (code == 353 || (code >= 57 && code <= 349) || code > 356) return std::nullopt;
  const std::string t = MainStatusText(entry, model, strings);
  switch (code) {
    case 350: {
      std::string s;
      // Code 350 uses the formatted text only when warning_text is exactly 1, unlike 351's test
      // for any non-zero word. With no warnings only w1 remains.
      if (WarningsPresent(entry.warning_bits))
        s = model.warning_text == 1 ? FormatWithText(strings(kStrWarningFormat350), strings(kStrWarningArgument)) : t;
      return s + w1;
    }
    case 351: return WithAdvice(t, WarningAdvice(entry, model, strings, kStrWarningFormat351), w1);
    case 354:
    case 355:
    case 356: {
      // Only the w2 bits 0x1000 and 0x2000 bring the advice and the cartridge-ready text.
      if ((entry.warning_bits & 0x3000) == 0) return t + w2;
      const std::string x = model.warning_text != 0
                                ? FormatWithText(strings(kStrWarningFormat354), strings(kStrWarningArgument))
                                : strings(kStrInkLowShort);
      // An empty advice keeps the plain form, so no blank line is left dangling.
      if (x.empty()) return t + w2;
      return t + kBlankLine + x + w2 + strings(kStrHaveCartridgeReady);
    }
    case 4:
    case 56:
      if (model.ink_warning == 0) return std::nullopt;  // no rule for these without the word
      return CilText(t, entry, strings);
    case 5:
      // Code 5 uses the ink-check text only with the ink-warning word. Otherwise it falls through
      // to the advice rule of 352.
      if (model.ink_warning != 0) return CilText(t, entry, strings);
      [[fallthrough]];
    default:  // 352, and every other code up to 56
      return WithAdvice(t, WarningAdvice(entry, model, strings, kStrWarningFormat352), w1);
  }
}

WarningTexts BuildWarningTexts(int32_t bits, const PanelModel& model, const PanelStrings& strings) {
  // Without the ink-warning word, the black and colour strings also answer to the 0x4001 and 0x800
  // bits.
  const bool word = model.ink_warning != 0;
  struct Rule {
    int32_t mask;
    UINT id;
  };
  const Rule w1_rules[] = {
      {word ? 0x2 : 0x4001 | 0x2, kStrBlackInkLow},
      {0x8, 8252},
      {0x10, 8253},
      {0x20, 8254},
      {0x40, 8255},
      {0x80, 8256},
      {0x100, 8287},
      {0x200, 8262},
      {word ? 0x4 : 0x4 | 0x800, kStrColourInkLow},
      {0x400, 8263},
  };
  const Rule w2_rules[] = {{0x1000, kStrBlackInkLow}, {0x2000, kStrColourInkLow}};
  auto build = [&](std::span<const Rule> rules) {
    std::string text;
    for (const Rule& rule : rules)
      if (bits & rule.mask) text += strings(rule.id);
    if (text.empty()) return text;
    text = kLineBreak + text;
    // The size counts the leading "\r\n". A text that reaches kWarningTextBytes is cleared
    // entirely rather than cut.
    if (text.size() >= kWarningTextBytes) text.clear();
    return text;
  };
  return {build(w1_rules), build(w2_rules)};
}

WarningSlots FillWarningSlots(int32_t bits, uint16_t warning_layout) {
  WarningSlots result;
  if (warning_layout >= 3 && warning_layout <= 7) {
    constexpr int32_t kOrder[] = {0x100, 0x2, 0x1, 0x80, 0x40, 0x20, 0x10, 0x8};
    size_t filled = 0;
    // Bits are taken in kOrder, not by value, and once every slot is filled the rest are ignored.
    // For example, bits 0x103 with layout 3 give the slots 0x100, 0x2, 0x1.
    for (int32_t bit : kOrder)
      if ((bits & bit) && filled < result.slots.size()) result.slots[filled++] = bit;
    return result;
  }
  auto& single = result.single;
  // The black bits 0x1 or 0x2 mark single[0] with 1, and 0x200 then replaces that mark.
  if (bits & 0x3) single[0] = 1;
  if (bits & 0x200) single[0] = 0x200;
  for (int32_t bit : {0x4, 0x400})
    if (bits & bit) (single[0] == 0 ? single[0] : single[1]) = bit;
  return result;
}

void ApplyWarnings(PrinterEntry& entry, int32_t bits, const PanelModel& model, const PanelStrings& strings) {
  const WarningTexts texts = BuildWarningTexts(bits, model, strings);
  SetText(entry.warning_text1, texts.w1);
  SetText(entry.warning_text2, texts.w2);
  const WarningSlots slots = FillWarningSlots(bits, model.warning_layout);
  // All slots are copied, zeros included, so slots left by an earlier report with more bits are
  // overwritten.
  std::copy(slots.slots.begin(), slots.slots.end(), entry.warning_slots);
  // Both single words are written, so the layout 3 to 7 path, which leaves them 0, clears them.
  entry.single_warnings[0] = slots.single[0];
  entry.single_warnings[1] = slots.single[1];
}

}  // namespace trsm::statmon

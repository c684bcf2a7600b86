// Where the panel's static texts break into lines, and the reflow that keeps
// a closing mark from starting a line: such a mark is moved down together
// with the character before it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trsm::statmon {

// Width in pixels of a run of text in the control's font.
using TextWidth = std::function<int(std::string_view)>;

// True for a byte that starts a double-byte character of the code page.
using LeadByte = std::function<bool(unsigned char)>;

struct TextLine {
  size_t start = 0;     // byte offset of the line's first character
  bool wrapped = false; // it begins where the previous line was wrapped, not after a line break
};

// The lines of `text` as a word-wrapping static control lays them out in
// `width_px`: "\r\n", "\n" and "\r" end a line; otherwise a line ends at
// the last blank that keeps it inside the width (the blanks are dropped),
// and a word wider than the whole line is cut between characters.
std::vector<TextLine> WrapLines(std::string_view text, int width_px, const TextWidth& measure,
                                const LeadByte& lead_byte);

// The text with a line break ("\r\n") inserted before the last character of
// the line before the first wrapped line, from the second line on, that
// starts with one of the bytes that must not start a line (0xA1, 0xA4,
// 0x29 ')', 0xA3, 0x5D ']'); nothing when no line needs it. Only the first
// such line is treated.
std::optional<std::string> ReflowText(std::string_view text, const std::vector<TextLine>& lines,
                                      const LeadByte& lead_byte);

}  // namespace trsm::statmon

// Line layout of word-wrapped panel texts and the reflow before closing marks.
#include "text_reflow.h"

#include <algorithm>

namespace trsm::statmon {
namespace {

constexpr unsigned char kNoLineStart[] = {0xA1, 0xA4, 0x29, 0xA3, 0x5D};

size_t CharLength(std::string_view text, size_t at, const LeadByte& lead_byte) {
  return at + 1 < text.size() && lead_byte(static_cast<unsigned char>(text[at])) ? 2 : 1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Lays out one paragraph (no line breaks inside) from `start`, appending
// the starts of its wrapped lines.
void WrapParagraph(std::string_view text, size_t start, size_t end, int width_px, const TextWidth& measure,
                   const LeadByte& lead_byte, std::vector<TextLine>& lines) {
  size_t line_start = start;
  while (line_start < end && measure(text.substr(line_start, end - line_start)) > width_px) {
    size_t last_blank = 0;
    size_t cut = end;
    for (size_t at = line_start; at < end; at += CharLength(text, at, lead_byte)) {
      const size_t next = std::min(end, at + CharLength(text, at, lead_byte));
      if (IsBlank(text[at]) && at > line_start) last_blank = at;
      if (measure(text.substr(line_start, next - line_start)) > width_px) {
        // At least one character per line, so that a narrow control still ends.
        cut = at > line_start ? at : next;
        break;
      }
    }
    size_t next_start = last_blank ? last_blank : cut;
    while (next_start < end && IsBlank(text[next_start])) ++next_start;
    if (next_start >= end) return;
    lines.push_back({next_start, true});
    line_start = next_start;
  }
}

}  // namespace

std::vector<TextLine> WrapLines(std::string_view text, int width_px, const TextWidth& measure,
                                const LeadByte& lead_byte) {
  std::vector<TextLine> lines{{0, false}};
  size_t start = 0;
  while (true) {
    const size_t end = std::min(text.size(), text.find_first_of("\r\n", start));
    WrapParagraph(text, start, end, width_px, measure, lead_byte, lines);
    if (end >= text.size()) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    lines.push_back({start, false});
  }
  return lines;
}

std::optional<std::string> ReflowText(std::string_view text, const std::vector<TextLine>& lines,
                                      const LeadByte& lead_byte) {
  for (size_t i = 1; i < lines.size(); ++i) {
    const TextLine& line = lines[i];
    // A line after a line break already starts its paragraph: nothing can move down with it.
    if (!line.wrapped || line.start >= text.size()) continue;
    const auto first = static_cast<unsigned char>(text[line.start]);
    if (std::find(std::begin(kNoLineStart), std::end(kNoLineStart), first) == std::end(kNoLineStart)) continue;
    // The last character before the line, found from the previous line's
    // start so that a trail byte is never taken for a lead byte.
    size_t before = lines[i - 1].start;
    for (size_t at = before; at < line.start; at += CharLength(text, at, lead_byte)) before = at;
    std::string result(text.substr(0, before));
    result += "\r\n";
    result += text.substr(before);
    return result;
  }
  return std::nullopt;
}

}  // namespace trsm::statmon

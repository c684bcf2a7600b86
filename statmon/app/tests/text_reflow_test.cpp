// Line layout of the panel's wrapped texts and the reflow that keeps a
// closing mark from starting a line. Widths are one pixel per byte, so a
// line of width N holds N bytes.
#include "text_reflow.h"

#include <gtest/gtest.h>

namespace trsm::statmon {
namespace {

int BytesWide(std::string_view text) { return static_cast<int>(text.size()); }
bool SingleByte(unsigned char) { return false; }
// A double-byte code page: 0x81..0x9F and 0xE0..0xFC lead.
bool ShiftLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::vector<std::string> LineTexts(std::string_view text, const std::vector<TextLine>& lines) {
  std::vector<std::string> out;
  for (const TextLine& line : lines) out.push_back((line.wrapped ? "~" : "") + std::string(text.substr(line.start, 3)));
  return out;
}

TEST(WrapLines, BreaksAtBlanksLineEndsAndInsideLongWords) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;  // first three bytes of each line, "~" marks a wrapped one
  } cases[] = {
      {"abc def ghi", 20, {"abc"}},
      {"abc def ghi", 8, {"abc", "~ghi"}},
      {"abc def ghi", 5, {"abc", "~def", "~ghi"}},
      {"abc  def", 4, {"abc", "~def"}},               // every blank at the break is dropped
      {"abcdefghij", 4, {"abc", "~efg", "~ij"}},      // a word wider than the line is cut
      {"ab\r\ncd\nef\rgh", 20, {"ab\r", "cd\n", "ef\r", "gh"}},
      {"ab\r\n\r\ncd", 20, {"ab\r", "\r\nc", "cd"}},  // an empty line between
      {"x", 0, {"x"}},                                // a line holds at least one character
  };
  for (const Case& c : cases)
    EXPECT_EQ(LineTexts(c.text, WrapLines(c.text, c.width, BytesWide, SingleByte)), c.lines) << c.text << " in "
                                                                                             << c.width;
}

TEST(WrapLines, NeverCutsADoubleByteCharacter) {
  const std::string text = "\x82\xA0\x82\xA2\x82\xA4";  // three double-byte characters
  const auto lines = WrapLines(text, 3, BytesWide, ShiftLead);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].start, 2u);
  EXPECT_EQ(lines[2].start, 4u);
}

TEST(ReflowText, MovesTheCharacterBeforeALineThatStartsWithAClosingMark) {
  struct Case {
    const char* text;
    int width;
    const char* reflowed;  // nullptr: nothing to do
  } cases[] = {
      {"abcd)ef", 4, "abc\r\nd)ef"},
      {"abcd]ef", 4, "abc\r\nd]ef"},
      {"abcd\xA1"
       "ef",
       4, "abc\r\nd\xA1"
          "ef"},
      {"abcdef", 4, nullptr},
      {"ab\r\n)cd", 10, nullptr},       // a line after a line break starts its own paragraph
      {"abcd)efg)h", 4, "abc\r\nd)efg)h"},  // only the first such line
      {")abc", 2, nullptr},              // the first line is never treated
  };
  for (const Case& c : cases) {
    const auto result = ReflowText(c.text, WrapLines(c.text, c.width, BytesWide, SingleByte), SingleByte);
    if (!c.reflowed) {
      EXPECT_FALSE(result) << c.text;
      continue;
    }
    ASSERT_TRUE(result) << c.text;
    EXPECT_EQ(*result, c.reflowed) << c.text;
  }
}

TEST(ReflowText, MovesBothBytesOfADoubleByteCharacter) {
  // "\x82\xA0\x82\xA2" then ")": the second double-byte character goes down with the mark.
  const std::string text = "\x82\xA0\x82\xA2)";
  const auto result = ReflowText(text, WrapLines(text, 4, BytesWide, ShiftLead), ShiftLead);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "\x82\xA0\r\n\x82\xA2)");
  // The same bytes read as single-byte characters move only the last byte.
  const auto single = ReflowText(text, WrapLines(text, 4, BytesWide, SingleByte), SingleByte);
  ASSERT_TRUE(single);
  EXPECT_EQ(*single, "\x82\xA0\x82\r\n\xA2)");
}

}  // namespace
}  // namespace trsm::statmon

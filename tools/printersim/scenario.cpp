// Reading scenario files.
#include "scenario.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace trsm::printersim {
namespace {

// "5s", "2.5s", "1500ms": milliseconds, or nothing.
std::optional<uint32_t> Duration(std::string_view text) {
  // "ms" is tried before "s", because "1500ms" also ends in 's'. The size checks demand at least
  // one character before the suffix, so a bare "s" or "ms" is no duration.
  double scale = 0;
  if (text.size() > 2 && text.substr(text.size() - 2) == "ms") {
    scale = 1;
    text.remove_suffix(2);
  } else if (text.size() > 1 && text.back() == 's') {
    scale = 1000;
    text.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole number part must parse, with no trailing characters. Negative values and anything
  // over a day (86400000 ms) are rejected, which keeps the result within uint32_t.
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value * scale > 86400000.0)
    return std::nullopt;
  // Rounded to the nearest millisecond: "1.0004s" gives 1000.4, then 1000.
  return static_cast<uint32_t>(std::lround(value * scale));
}

}  // namespace

// Blanks, tabs and carriage returns all separate words, and a run of them yields no empty word, so
// "  idle\r" gives just "idle".
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t\r", start);
    if (end == std::string_view::npos) end = line.size();
    words.emplace_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

std::optional<std::vector<ScenarioStep>> ParseScenario(std::string_view text, std::string& error) {
  std::vector<ScenarioStep> steps;
  uint32_t previous_ms = 0;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still read, and the loop then ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The comment is cut off before trimming, so a line holding only "# ..." is skipped as blank.
    line = line.substr(0, line.find('#'));
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    size_t blank = line.find_first_of(" \t");
    std::string_view time = line.substr(0, blank);
    std::string_view command = blank == std::string_view::npos ? std::string_view() : line.substr(blank);
    const bool relative = !time.empty() && time.front() == '+';
    auto at = Duration(relative ? time.substr(1) : time);
    if (!at) {
      error = "line " + std::to_string(line_number) + ": a step starts with a time such as 5s, 2.5s or 1500ms";
      return std::nullopt;
    }
    auto words = SplitWords(command);
    if (words.empty()) {
      error = "line " + std::to_string(line_number) + ": the time has no command";
      return std::nullopt;
    }
    // A "+" time adds to the previous line's time in file order, before sorting. For example, "5s"
    // then "+7s" gives 5000 and 12000.
    const uint32_t at_ms = relative ? previous_ms + *at : *at;
    std::string joined;
    // The words are joined again with single spaces, so extra blanks inside the command are
    // dropped.
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    steps.push_back({at_ms, joined});
    previous_ms = at_ms;
  }
  // A stable sort keeps file order among steps that share the same time.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const ScenarioStep& a, const ScenarioStep& b) { return a.at_ms < b.at_ms; });
  return steps;
}

}  // namespace trsm::printersim

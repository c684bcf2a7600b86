// Help, version, one-line messages and exit codes, the same in every program.
#include <cli/command_line.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The version block of the program this is linked into; weak, so a program
// built without one still links and says so.
extern "C" __attribute__((weak)) const char trsm_version_block[];

namespace trsm::cli {
namespace {

// The value of `key` in the block's name/value pairs.
std::string VersionValue(const char* block, const char* key) {
  // Empty when no version block is linked in (the weak symbol is then null) or the block does not
  // begin with "TRSV"; the name/value pairs start 8 bytes in.
  if (!block || std::memcmp(block, "TRSV", 4) != 0) return {};
  const char* at = block + 8;
  // Each pair is a NUL-terminated name followed by a NUL-terminated value, and an empty name ends
  // the list, so an absent key gives an empty string.
  while (*at) {
    const char* value = at + std::strlen(at) + 1;
    if (std::strcmp(at, key) == 0) return value;
    at = value + std::strlen(value) + 1;
  }
  return {};
}

// Trailing line breaks are dropped and inner ones become blanks, so "a\nb\r\n" gives "a b".
std::string OneLine(std::string_view text) {
  std::string line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

}  // namespace

std::string VersionLine(const char* name) {
  const std::string version = VersionValue(trsm_version_block, "FileVersion");
  // A block without FileVersion reads the same as no block; a missing FileDescription leaves the
  // parentheses empty.
  if (version.empty()) return std::string(name) + " (no version block)";
  return std::string(name) + " " + version + " (" + VersionValue(trsm_version_block, "FileDescription") + ")";
}

int Report(const char* name, std::string_view message, int code) {
  // Flushed first so that whatever the program already printed comes before the message when both
  // streams go to one place.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", name, OneLine(message).c_str());
  return code;
}

std::optional<int> AnswerHelpOrVersion(const Program& program, int argc, char** argv, bool only_alone) {
  for (int i = 1; i < argc; ++i) {
    // With only_alone, only argv[1] of a two-word command line counts; any other shape ends the
    // scan at once.
    if (only_alone && (argc != 2 || i != 1)) break;
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help" || (argument == "-h" && !only_alone)) {
      std::fputs(program.help, stdout);
      // The first match wins; if standard output cannot be flushed the answer is exit 1.
      return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
    }
    if (argument == "--version") {
      std::printf("%s\n", VersionLine(program.name).c_str());
      return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
    }
  }
  return std::nullopt;
}

std::optional<int> AnswerHelpOrVersion(const Program& program, std::string_view command_tail) {
  while (!command_tail.empty() && (command_tail.front() == ' ' || command_tail.front() == '\t'))
    command_tail.remove_prefix(1);
  while (!command_tail.empty() && (command_tail.back() == ' ' || command_tail.back() == '\t'))
    command_tail.remove_suffix(1);
  // Only a trimmed tail of exactly "--help" or "--version" is answered; "-h" and any extra word go
  // on to the program.
  if (command_tail != "--help" && command_tail != "--version") return std::nullopt;
  std::string argument(command_tail);
  char name[] = "";
  // A two-word argv with an empty program name lets the argc/argv overload do the answering, with
  // only_alone set.
  char* argv[] = {name, argument.data(), nullptr};
  return AnswerHelpOrVersion(program, 2, argv, true);
}

int RunMain(const Program& program, int argc, char** argv, const std::function<int()>& body) {
  try {
    // Help and version are answered inside the try, so a failure while printing them is reported
    // like any other.
    if (auto answered = AnswerHelpOrVersion(program, argc, argv)) return *answered;
    return body();
  } catch (const UsageError& error) {
    return Report(program.name, std::string(error.what()) + " (see --help)", kExitUsage);
  } catch (const std::bad_alloc&) {
    return Report(program.name, "out of memory", kExitFailure);
  } catch (const std::exception& error) {
    return Report(program.name, error.what(), kExitFailure);
  } catch (...) {
    return Report(program.name, "an unknown failure ended the program", kExitFailure);
  }
}

int64_t ParseInteger(std::string_view option, std::string_view text, int64_t low, int64_t high) {
  int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars takes no leading '+', so one is skipped: "+7" gives 7, and "+" alone leaves
  // nothing and is refused below.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // from_chars refuses overflow and a leading blank, and end != last catches trailing text such as
  // "1x".
  if (first == last || error != std::errc() || end != last || value < low || value > high) {
    throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + std::string(text) + "'");
  }
  return value;
}

}  // namespace trsm::cli

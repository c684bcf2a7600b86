// The command-line convention every program of ours follows:
//   --help       the help text on standard output, exit 0
//   --version    the program's name and version (from its version block), exit 0
//   usage error  one line on standard error, exit 2
//   failure      one line on standard error naming the file or value, exit 1
// No exception leaves a main that runs its work through RunMain.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace trsm::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A bad command line: said in one line, exit 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the work: said in one line, exit 1.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Program {
  const char* name;  // as it prefixes every message
  const char* help;  // the whole --help text, ending in a newline
};

// The version line: "NAME VERSION (DESCRIPTION)", from the block the build
// embeds into every program; "NAME (no version block)" without one.
std::string VersionLine(const char* name);

// Answers --help (or -h) or --version when it is one of the arguments (`only_alone`:
// only as the first and only one, for programs whose command line is fixed
// by their callers, and then without -h). nullopt: go on with the program.
std::optional<int> AnswerHelpOrVersion(const Program& program, int argc, char** argv, bool only_alone = false);

// The same for a window program's command tail: answers only a tail that
// is "--help" or "--version" alone.
std::optional<int> AnswerHelpOrVersion(const Program& program, std::string_view command_tail);

// Runs `body` after AnswerHelpOrVersion; every exception that escapes it
// becomes one line on standard error and exit 2 (UsageError) or 1 (others).
int RunMain(const Program& program, int argc, char** argv, const std::function<int()>& body);

// Prints "NAME: MESSAGE" as one line on standard error (line breaks in the
// message become blanks) and answers `code`.
int Report(const char* name, std::string_view message, int code);

// A whole number from LOW to HIGH, or a UsageError naming the option.
int64_t ParseInteger(std::string_view option, std::string_view text, int64_t low, int64_t high);

// An existing regular file to read, or a Failure naming it: missing, a
// folder, not a file, unreadable.
void RequireInputFile(const std::string& path);

// Reads a whole input file (after RequireInputFile), at most `limit_bytes`.
std::string ReadInputFile(const std::string& path, uint64_t limit_bytes = uint64_t(1) << 30);

// Writes `contents` beside `path` and renames it into place, so a failed run
// leaves neither a half file nor a removed old one. Failure names the path.
void WriteOutputFile(const std::string& path, std::string_view contents);

// Makes `path` ready as this program's output folder: a new or empty folder,
// or one that holds this program's own marker from an earlier run (its
// contents are then replaced). Anything else (a file, a folder with other
// things in it) is refused with a Failure, so nothing is deleted that the
// program did not make. Leaves the marker in the folder.
void PrepareOwnOutputFolder(const std::string& path, const char* program);

// The marker's file name inside an output folder.
inline constexpr const char* kOutputMarker = ".trsm-output";

}  // namespace trsm::cli

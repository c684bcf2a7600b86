// paramdb: builds parameter databases from descriptions, dumps them back
// and checks them.
//
//   paramdb build DESC... -o FILE   descriptions are read in order, as one
//   paramdb dump FILE [-o DESC]     prints the description of any database
//   paramdb check FILE              one line per problem; exit status 1 if any
#include "description.h"

#include <cli/command_line.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using trsm::paramdb_tool::Bytes;
using trsm::paramdb_tool::ToolError;
using trsm::cli::UsageError;

// The help text states the exit statuses: Check returns 1 itself when it finds problems, while the
// UsageError and ToolError throws below are left to RunMain to report.
constexpr trsm::cli::Program kProgram{"paramdb",
                                      "usage: paramdb build DESC... -o FILE\n"
                                      "       paramdb dump FILE [-o DESC]\n"
                                      "       paramdb check FILE\n"
                                      "Builds a parameter database from descriptions (read in order, as one),\n"
                                      "prints the description of any database, or checks one.\n"
                                      "Exit status: 0 done (check: no problem), 1 a problem or a file that cannot\n"
                                      "be used, 2 a bad command line.\n"};

// Databases and descriptions are small; this bounds what a wrong file costs.
constexpr uint64_t kMostInputBytes = uint64_t(256) << 20;

// Reads the whole file, refusing anything over kMostInputBytes, and copies the text into a byte
// vector for the database functions.
Bytes ReadFile(const std::string& path) {
  const std::string text = trsm::cli::ReadInputFile(path, kMostInputBytes);
  return Bytes(text.begin(), text.end());
}

// Wraps the caller's pointer and size as a string_view, so the buffer only has to live until
// WriteOutputFile returns.
void WriteFile(const std::string& path, const void* data, size_t size) {
  trsm::cli::WriteOutputFile(path, std::string_view(static_cast<const char*>(data), size));
}

// Splits "... -o PATH" off the arguments; other options are refused.
std::string OutputOf(std::vector<std::string>& args) {
  // Edits args in place so that only operands remain, and the last -o wins; for example {"a",
  // "-o", "x", "b"} leaves {"a", "b"} and returns "x". A lone "-" counts as an operand because of
  // the size check.
  std::string output;
  for (size_t i = 0; i < args.size();) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) throw UsageError("-o needs a file");
      output = args[i + 1];
      // The index is not advanced after the erase, because the next argument has shifted into
      // position i.
      args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      throw UsageError("unknown option " + args[i]);
    } else {
      ++i;
    }
  }
  return output;
}

// Merges all descriptions into the first one: the first file's whole Description, layout included,
// is kept, and later files only add records.
int Build(std::vector<std::string> args) {
  std::string output = OutputOf(args);
  if (output.empty() || args.empty()) throw UsageError("build wants descriptions and -o FILE");
  trsm::paramdb_tool::Description all;
  for (const std::string& path : args) {
    Bytes text = ReadFile(path);
    auto part = trsm::paramdb_tool::ParseDescription(std::string(text.begin(), text.end()), path);
    // Comparing addresses finds the first element even when the same path is given twice.
    if (&path == &args.front()) {
      all = std::move(part);
    } else {
      // A later file's layout would otherwise be dropped without notice, since only its records
      // are copied.
      if (part.explicit_layout) throw ToolError(path + ": an explicit layout is one whole file");
      for (auto& record : part.records) all.records.push_back(std::move(record));
    }
  }
  // The database is built only after every file has parsed, so a failing file throws before
  // anything is written to the output.
  Bytes file = trsm::paramdb_tool::BuildDatabase(all);
  WriteFile(output, file.data(), file.size());
  return 0;
}

int Dump(std::vector<std::string> args) {
  std::string output = OutputOf(args);
  if (args.size() != 1) throw UsageError("dump wants one database");
  // Without -o the description goes to standard output.
  std::string text = trsm::paramdb_tool::PrintDescription(trsm::paramdb_tool::DumpDatabase(ReadFile(args[0])));
  if (output.empty())
    std::cout << text;
  else
    WriteFile(output, text.data(), text.size());
  return 0;
}

int Check(std::vector<std::string> args) {
  // Check accepts no -o, so any output path is a usage error.
  if (!OutputOf(args).empty() || args.size() != 1) throw UsageError("check wants one database");
  auto problems = trsm::paramdb_tool::CheckDatabase(ReadFile(args[0]));
  for (const std::string& problem : problems) std::cout << args[0] << ": " << problem << "\n";
  return problems.empty() ? 0 : 1;
}

// argv[1] picks the command, and the arguments after it are passed on as a copy.
int Run(int argc, char** argv) {
  if (argc < 2) throw UsageError("wants a command: build, dump or check");
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "build") return Build(args);
  if (command == "dump") return Dump(args);
  if (command == "check") return Check(args);
  throw UsageError("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Run(argc, argv); });
}

// paramdb: builds parameter databases from descriptions, dumps them back
// and checks them.
//
//   paramdb build DESC... -o FILE   descriptions are read in order, as one
//   paramdb dump FILE [-o DESC]     prints the description of any database
//   paramdb check FILE              one line per problem; exit status 1 if any
#include "description.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

using trsm::paramdb_tool::Bytes;
using trsm::paramdb_tool::ToolError;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(path + ": cannot be opened");
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  if (!out) throw ToolError(path + ": cannot be written");
}

int Usage() {
  std::cerr << "usage: paramdb build DESC... -o FILE\n"
               "       paramdb dump FILE [-o DESC]\n"
               "       paramdb check FILE\n";
  return 2;
}

// Splits "... -o PATH" off the arguments.
std::string OutputOf(std::vector<std::string>& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-o") {
      std::string path = args[i + 1];
      args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
      return path;
    }
  return "";
}

int Build(std::vector<std::string> args) {
  std::string output = OutputOf(args);
  if (output.empty() || args.empty()) return Usage();
  trsm::paramdb_tool::Description all;
  for (const std::string& path : args) {
    Bytes text = ReadFile(path);
    auto part = trsm::paramdb_tool::ParseDescription(std::string(text.begin(), text.end()), path);
    if (&path == &args.front()) {
      all = std::move(part);
    } else {
      if (part.explicit_layout) throw ToolError(path + ": an explicit layout is one whole file");
      for (auto& record : part.records) all.records.push_back(std::move(record));
    }
  }
  Bytes file = trsm::paramdb_tool::BuildDatabase(all);
  WriteFile(output, file.data(), file.size());
  return 0;
}

int Dump(std::vector<std::string> args) {
  std::string output = OutputOf(args);
  if (args.size() != 1) return Usage();
  std::string text = trsm::paramdb_tool::PrintDescription(trsm::paramdb_tool::DumpDatabase(ReadFile(args[0])));
  if (output.empty())
    std::cout << text;
  else
    WriteFile(output, text.data(), text.size());
  return 0;
}

int Check(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  auto problems = trsm::paramdb_tool::CheckDatabase(ReadFile(args[0]));
  for (const std::string& problem : problems) std::cout << args[0] << ": " << problem << "\n";
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command == "build") return Build(args);
    if (command == "dump") return Dump(args);
    if (command == "check") return Check(args);
  } catch (const ToolError& error) {
    std::cerr << "paramdb: " << error.what() << "\n";
    return 1;
  }
  return Usage();
}

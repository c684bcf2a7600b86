// trsm-reg: query, set, delete, export and import the registry of the
// machine root named by TRSM_ROOT.
#include "registry_text.h"

#include <cli/command_line.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using namespace trsm::tools;

constexpr trsm::cli::Program kProgram{
    "trsm-reg",
    "usage: trsm-reg query  KEY [VALUE]\n"
    "       trsm-reg set    KEY VALUE sz|dword|binary DATA\n"
    "       trsm-reg delete KEY [VALUE]\n"
    "       trsm-reg export [KEY]\n"
    "       trsm-reg import FILE|-\n"
    "KEY starts with HKLM, HKCU, HKDD (or their long names); VALUE @ is the default value.\n"
    "The registry is that of the machine root (TRSM_ROOT, see trsm-machine).\n"
    "Exit status: 0 done, 1 not found or a file that cannot be used, 2 a bad command line.\n"};

// Every error path passes through here with the program's name; code defaults to 1, and callers
// pass 2 when the command line itself is at fault.
int Fail(const std::string& message, int code = 1) { return trsm::cli::Report(kProgram.name, message, code); }

// "@" stands for the default value, whose name is the empty string.
std::string ValueName(const char* argument) { return std::strcmp(argument, "@") == 0 ? std::string() : argument; }

std::string ErrorText(LONG code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "not found";
    case ERROR_REGISTRY_CORRUPT: return "the registry database is damaged or not a registry";
    case ERROR_CANTOPEN: return "the registry database cannot be opened";
    case ERROR_ACCESS_DENIED: return "access denied";
    default: return "error " + std::to_string(code);
  }
}

// A parsed KEY argument: the root handle, the path below the root (empty for the root itself) and
// the root's long name used in key lines.
struct Target {
  HKEY root;
  std::string rest;
  std::string root_name;
};

bool ParseTarget(const char* path, Target& target) {
  return SplitRootedPath(path, target.root, target.rest, target.root_name);
}

// Without a value name, the whole subtree is printed in the text form; with one, that value is
// printed as one line. The key is opened first either way, so a missing key fails before any
// export starts.
int Query(const Target& target, const char* value_name) {
  HKEY key;
  if (LONG result = RegOpenKeyExA(target.root, target.rest.c_str(), 0, KEY_READ, &key)) return Fail(ErrorText(result));
  if (!value_name) {
    RegCloseKey(key);
    std::string out;
    if (LONG result = ExportKey(target.root, target.root_name, target.rest, out)) return Fail(ErrorText(result));
    std::cout << out;
    return 0;
  }
  TextValue value;
  value.name = ValueName(value_name);
  DWORD size = 0;
  // The first call passes no buffer and only learns the type and size; the second reads the data
  // into a buffer of that size.
  LONG result = RegQueryValueExA(key, value.name.c_str(), nullptr, &value.type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    value.data.resize(size);
    result = RegQueryValueExA(key, value.name.c_str(), nullptr, &value.type, value.data.data(), &size);
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return Fail(ErrorText(result));
  std::cout << FormatValue(value) << "\n";
  return 0;
}

// sz stores the text plus a terminating zero, dword takes any strtoull form up to 0xFFFFFFFF, and
// binary goes through the text parser's hex: form.
bool ParseSetData(const std::string& type, const std::string& data, TextValue& value) {
  std::string line;
  if (type == "sz") {
    value.type = REG_SZ;
    value.data.assign(data.begin(), data.end());
    value.data.push_back(0);
    return true;
  }
  if (type == "dword") {
    char* end = nullptr;
    errno = 0;
    // Base 0 reads 0x as hex, a leading 0 as octal and anything else as decimal; "-1" wraps to a
    // huge number that the range test then refuses.
    unsigned long long number = std::strtoull(data.c_str(), &end, 0);
    if (data.empty() || *end || errno || number > 0xFFFFFFFFull) return false;
    DWORD word = static_cast<DWORD>(number);
    value.type = REG_DWORD;
    value.data.resize(4);
    std::memcpy(value.data.data(), &word, 4);
    return true;
  }
  if (type == "binary") {
    std::string error;
    // The one-key text's default value holds the hex, so commas, spaces and bad digits are handled
    // as in an import; only the parsed type and bytes are used.
    auto parsed = ParseRegistryText("[HKLM]\n@=hex:" + data + "\n", error);
    if (!parsed) return false;
    value = parsed->front().values.front();
    return true;
  }
  return false;
}

int Set(const Target& target, const char* name, const std::string& type, const std::string& data) {
  TextValue value;
  // Bad data is a command-line error with status 2, caught before any key is created.
  if (!ParseSetData(type, data, value)) return Fail("cannot read '" + data + "' as " + type, 2);
  HKEY key;
  if (LONG result = RegCreateKeyExA(target.root, target.rest.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr))
    return Fail(ErrorText(result));
  LONG result = RegSetValueExA(key, ValueName(name).c_str(), 0, value.type, value.data.data(),
                               static_cast<DWORD>(value.data.size()));
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? 0 : Fail(ErrorText(result));
}

int Delete(const Target& target, const char* value_name) {
  if (!value_name) {
    LONG result = RegDeleteKeyA(target.root, target.rest.c_str());
    return result == ERROR_SUCCESS ? 0 : Fail(ErrorText(result));
  }
  HKEY key;
  if (LONG result = RegOpenKeyExA(target.root, target.rest.c_str(), 0, KEY_ALL_ACCESS, &key))
    return Fail(ErrorText(result));
  LONG result = RegDeleteValueA(key, ValueName(value_name).c_str());
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? 0 : Fail(ErrorText(result));
}

int ExportAll(const char* path) {
  // The output opens with a comment naming the machine root, which an import skips.
  std::string out = "; registry of " + trsm::platform::MachineRoot() + "\n\n";
  if (path) {
    Target target;
    if (!ParseTarget(path, target)) return Fail(std::string("unknown root in ") + path, 2);
    if (LONG result = ExportKey(target.root, target.root_name, target.rest, out)) return Fail(ErrorText(result));
  } else {
    // Without a KEY, these three roots are exported in this order; the first failure stops the
    // export and nothing is printed.
    for (auto [root, name] : {std::pair{HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
                              std::pair{HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                              std::pair{HKEY_DYN_DATA, "HKEY_DYN_DATA"}}) {
      if (LONG result = ExportKey(root, name, "", out)) return Fail(ErrorText(result));
    }
  }
  std::cout << out;
  return 0;
}

int Import(const char* file) {
  std::string text;
  if (std::strcmp(file, "-") == 0) {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    text = trsm::cli::ReadInputFile(file);
  }
  std::string error;
  auto keys = ParseRegistryText(text, error);
  // The whole text is parsed before anything is written, so a bad line leaves the registry
  // unchanged.
  if (!keys) return Fail(std::string(file) + ": " + error + " (nothing imported)");
  // Keys imported before a failing one stay in place.
  if (LONG result = ImportKeys(*keys, error)) return Fail(error + ": " + ErrorText(result));
  return 0;
}

int Run(int argc, char** argv) {
  using trsm::cli::UsageError;
  // export and import are dispatched first because their second argument is not a KEY; every other
  // form needs a parsable KEY in argv[2].
  if (argc < 2) throw UsageError("wants a command: query, set, delete, export or import");
  const std::string command = argv[1];
  if (command == "export" && argc <= 3) return ExportAll(argc == 3 ? argv[2] : nullptr);
  if (command == "import" && argc == 3) return Import(argv[2]);
  // A known command whose argument count fit none of the forms above falls through to the checks
  // below.
  if (command != "query" && command != "set" && command != "delete" && command != "export" && command != "import")
    throw UsageError("unknown command " + command);
  if (argc < 3) throw UsageError(command + " wants a key");
  Target target;
  // An unknown root gets status 2, like the other command-line errors.
  if (!ParseTarget(argv[2], target)) return Fail(std::string("unknown root in ") + argv[2], 2);
  if (command == "query" && argc <= 4) return Query(target, argc == 4 ? argv[3] : nullptr);
  if (command == "set" && argc == 6) return Set(target, argv[3], argv[4], argv[5]);
  if (command == "delete" && argc <= 4) return Delete(target, argc == 4 ? argv[3] : nullptr);
  // Reached for a known command with an argument count none of its forms takes, such as set with
  // only a value name.
  throw UsageError("wrong number of arguments for " + command);
}

}  // namespace

int main(int argc, char** argv) {
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Run(argc, argv); });
}

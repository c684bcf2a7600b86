// trsm-spool: sets up the printers and print jobs of the machine root named
// by TRSM_ROOT, as the spooler of the platform reads them.
#include "spool_setup.h"

#include <cli/command_line.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace trsm::tools;

using trsm::cli::UsageError;

// Turns the trsm-spool command line into calls to the spool_setup functions, or, for list, into a
// listing read back through the spooler. Run picks a handler by the first word. Each handler
// checks the word count, reads "--name value" options into strings, and converts numbers with
// Number before making its one call. A bad command line throws UsageError through Usage, while a
// refused call is reported through Fail with an ErrorText message and exit status 1. kProgram
// carries the name and usage text handed to RunMain.
constexpr trsm::cli::Program kProgram{
    "trsm-spool",
    "usage: trsm-spool add-printer NAME PORT DRIVER [--attributes N]\n"
    "       trsm-spool remove-printer NAME\n"
    "       trsm-spool add-job PRINTER ID [--document TEXT] [--size BYTES] [--status BITS]\n"
    "                          [--pages N] [--printed N] [--datatype TEXT]\n"
    "       trsm-spool remove-job PRINTER ID\n"
    "       trsm-spool list\n"
    "Numbers are decimal or 0x hexadecimal; --status takes JOB_STATUS_* bits (8 = spooling).\n"
    "The printers are those of the machine root (TRSM_ROOT, see trsm-machine).\n"
    "Exit status: 0 done, 1 the spooler refused, 2 a bad command line.\n"};

// Declared to return int only so handlers can write "return Usage(...)"; it always throws.
[[noreturn]] int Usage(const std::string& why) { throw UsageError(why); }

// Reports the message under the program's name and gives exit status 1.
int Fail(const std::string& message) { return trsm::cli::Report(kProgram.name, message, 1); }

// Unlisted codes fall through to their plain number, for example "error 5".
std::string ErrorText(LONG code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "not found";
    case ERROR_INVALID_NAME: return "a name is empty, too long or holds a backslash";
    case ERROR_INVALID_PRINTER_NAME: return "no printer of that name";
    case ERROR_ALREADY_EXISTS: return "the printer already has a job of that id";
    case ERROR_INVALID_PARAMETER: return "job ids start at 1";
    case ERROR_REGISTRY_CORRUPT: return "the registry database is damaged or not a registry";
    case ERROR_CANTOPEN: return "the registry database cannot be opened";
    default: return "error " + std::to_string(code);
  }
}

std::optional<DWORD> Number(const std::string& text) {
  // strtoull accepts a minus sign and wraps the result, so text that starts with '-' is refused
  // before parsing.
  if (text.empty() || text[0] == '-') return std::nullopt;
  char* end = nullptr;
  // Cleared so that a set errno can only come from this strtoull call.
  errno = 0;
  // Base 0 takes the base from the prefix: "0x40" reads as 64, "2048" as 2048.
  unsigned long long number = std::strtoull(text.c_str(), &end, 0);
  // Trailing text such as "12x" leaves end on the 'x'; 0x100000000 parses but is over 32 bits, so
  // both are refused.
  if (*end || errno || number > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<DWORD>(number);
}

// Reads "--name value" pairs into `options`; false on anything else.
bool ReadOptions(const std::vector<std::string>& words, size_t first,
                 const std::vector<std::pair<std::string, std::string*>>& options) {
  // Steps two words at a time, name then value, so a value is never taken for an option name. A
  // repeated option keeps its last value.
  for (size_t i = first; i < words.size(); i += 2) {
    bool known = false;
    for (const auto& [name, value] : options)
      if (words[i] == name) {
        // An option name given as the last word has no value to go with it.
        if (i + 1 >= words.size()) throw UsageError(words[i] + " needs a value");
        *value = words[i + 1], known = true;
      }
    if (!known) throw UsageError("unknown option " + words[i] + " for " + words[0]);
  }
  return true;
}

// Words 1 to 3 are NAME, PORT and DRIVER; options start at word 4, so any extra bare word is
// reported as an unknown option.
int AddPrinterCommand(const std::vector<std::string>& words) {
  if (words.size() < 4) return Usage("add-printer wants NAME PORT DRIVER");
  std::string attributes = "0";
  ReadOptions(words, 4, {{"--attributes", &attributes}});
  auto number = Number(attributes);
  if (!number) return Usage("--attributes needs a number from 0 to 0xFFFFFFFF, not '" + attributes + "'");
  LONG result = AddPrinter({words[1], words[2], words[3], *number});
  return result == ERROR_SUCCESS ? 0 : Fail(ErrorText(result));
}

int AddJobCommand(const std::vector<std::string>& words) {
  if (words.size() < 3) return Usage("add-job wants PRINTER ID");
  JobSetup job;
  job.printer = words[1];
  // The defaults are kept as text and go through the same Number check as typed values.
  std::string id = words[2], size = "0", status = "0", pages = "0", printed = "0";
  if (!ReadOptions(words, 3, {{"--document", &job.document}, {"--size", &size}, {"--status", &status},
                              {"--pages", &pages}, {"--printed", &printed}, {"--datatype", &job.datatype}}))
    return 2;
  // Id 0 passes here; AddJob refuses it and ErrorText turns that into "job ids start at 1". The
  // datatype stays "RAW" unless --datatype sets it.
  for (auto [text, out] : {std::pair{&id, &job.id}, std::pair{&size, &job.size}, std::pair{&status, &job.status},
                           std::pair{&pages, &job.total_pages}, std::pair{&printed, &job.pages_printed}}) {
    auto number = Number(*text);
    if (!number) return Usage("needs a number from 0 to 0xFFFFFFFF, not '" + *text + "'");
    *out = *number;
  }
  LONG result = AddJob(job);
  return result == ERROR_SUCCESS ? 0 : Fail(ErrorText(result));
}

int RemoveJobCommand(const std::vector<std::string>& words) {
  if (words.size() != 3) return Usage("remove-job wants PRINTER ID");
  auto id = Number(words[2]);
  if (!id) return Usage("the job id needs a number from 0 to 0xFFFFFFFF, not '" + words[2] + "'");
  LONG result = RemoveJob(words[1], *id);
  return result == ERROR_SUCCESS ? 0 : Fail(ErrorText(result));
}

// One line per printer (name, port, driver, attributes, job count), then one
// indented line per job (id, size, status, document).
int List() {
  DWORD needed = 0, count = 0;
  // The same size-then-fill pattern as two calls: the first only fills needed.
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<PRINTER_INFO_2A> records(needed / sizeof(PRINTER_INFO_2A) + 1);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<BYTE*>(records.data()),
                     static_cast<DWORD>(records.size() * sizeof(PRINTER_INFO_2A)), &needed, &count))
    return Fail("cannot list the printers: error " + std::to_string(GetLastError()));
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2A& printer = records[i];
    std::cout << printer.pPrinterName << "\t" << printer.pPortName << "\t" << printer.pDriverName << "\tattributes "
              << printer.Attributes << "\tjobs " << printer.cJobs << "\n";
    std::vector<JobListing> jobs;
    // Jobs are looked up by the name the spooler reports, so each printer's jobs print right under
    // its line.
    ListJobs(printer.pPrinterName, jobs);
    for (const JobListing& job : jobs)
      std::cout << "  job " << job.id << "\tsize " << job.size << "\tstatus " << job.status << "\t" << job.document
                << "\n";
  }
  return 0;
}

int Run(int argc, char** argv) {
  // The program's own name is left out, so words[0] is the command.
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty()) return Usage("wants a command: add-printer, remove-printer, add-job, remove-job or list");
  const std::string& command = words[0];
  if (command == "add-printer") return AddPrinterCommand(words);
  if (command == "remove-printer") {
    if (words.size() != 2) return Usage("remove-printer wants NAME");
    LONG result = RemovePrinter(words[1]);
    return result == ERROR_SUCCESS ? 0 : Fail(ErrorText(result));
  }
  if (command == "add-job") return AddJobCommand(words);
  if (command == "remove-job") return RemoveJobCommand(words);
  if (command == "list") return words.size() == 1 ? List() : Usage("list takes no arguments");
  return Usage("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  // RunMain runs Run with kProgram; the tests show that a thrown UsageError ends with exit status
  // 2.
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Run(argc, argv); });
}

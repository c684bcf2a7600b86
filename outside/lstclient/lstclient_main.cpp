// lstclient: asks the port service about one printer, the way the package's
// list client does: attach, one status query, the device ID, optionally raw
// bytes for the printer, detach. Prints what comes back.
#include "list_client.h"

#include <catalogue/model_catalogue.h>
#include <cli/command_line.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using trsm::lstclient::DescribeCode;
using trsm::lstclient::ListAnswer;

// The exit statuses listed here are the ones Run produces: 1 through Report, 3 through
// kExitNoStatus, 0 when the status came as text; 2 comes from the UsageError that Run throws,
// which the tests see as status 2.
constexpr const char* kHelp =
    "usage: lstclient [--port PORT] [--driver DRIVER] [--raw HEX] [--wait-ms N] PRINTER\n"
    "\n"
    "Asks the port service (portcom, started with LST when none runs) for the\n"
    "status and the device ID of PRINTER, optionally writes raw bytes to it,\n"
    "and prints the answers. Port and driver come from the printer's entry\n"
    "unless given; the status request is the catalogue's for the driver.\n"
    "\n"
    "  --port PORT      the printer's port (LPT1:, TRUSBPRN01, ...)\n"
    "  --driver DRIVER  the printer's driver name\n"
    "  --raw HEX        bytes to write to the printer, e.g. 1b40\n"
    "  --wait-ms N      how long to wait for each answer, 1..600000 (default 10000)\n"
    "\n"
    "The printer must be set up with the list client's attribute, e.g.\n"
    "  trsm-spool add-printer NAME PORT DRIVER --attributes 0x800\n"
    "\n"
    "Exit status: 0 when the status was answered, 1 on a set-up error, 2 on a\n"
    "usage error, 3 when the service answered with a code or not at all.\n";

// Apart from usage errors (2), so that a script can tell them apart.
constexpr int kExitNoStatus = 3;

// The name is the prefix Report puts before each set-up error.
constexpr trsm::cli::Program kProgram{"lstclient", kHelp};

// An empty raw vector means nothing is written; wait_ms starts at the help text's default of
// 10000.
struct Options {
  trsm::lstclient::PrinterTarget target;
  std::vector<uint8_t> raw;
  long wait_ms = 10000;
};

// Reads two characters at a time and appends to out, so two --raw options add up to one byte run.
// An odd or zero length is rejected before the loop, which keeps text[i + 1] inside the string.
// Example: "1b40" gives 0x1b and 0x40, while "1b4" has length 3 and fails, which the tests see as
// a usage error.
bool ParseHex(const char* text, std::vector<uint8_t>& out) {
  const size_t length = std::strlen(text);
  if (length == 0 || length % 2 != 0) return false;
  for (size_t i = 0; i < length; i += 2) {
    char pair[3] = {text[i], text[i + 1], '\0'};
    char* end = nullptr;
    const long value = std::strtol(pair, &end, 16);
    // strtol stops at the first character that is not a hex digit, so for "1g" end points at 'g',
    // not at the terminator, and the pair is refused.
    if (*end != '\0') return false;
    // Two hex digits give at most 0xff, so the cast keeps the whole value.
    out.push_back(static_cast<uint8_t>(value));
  }
  return true;
}

// An option that takes a value counts as one only when another argument follows it; otherwise it
// falls through to the "--" branch. The first argument that is not an option is the printer, and a
// second one is refused.
bool ParseArguments(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool has_value = i + 1 < argc;
    if (argument == "--port" && has_value) {
      options.target.port = argv[++i];
    } else if (argument == "--driver" && has_value) {
      options.target.driver = argv[++i];
    } else if (argument == "--raw" && has_value) {
      if (!ParseHex(argv[++i], options.raw)) {
        error = "--raw wants pairs of hex digits";
        return false;
      }
    } else if (argument == "--wait-ms" && has_value) {
      // The bounds are the 1..600000 of the help text.
      options.wait_ms = static_cast<long>(trsm::cli::ParseInteger(argument, argv[++i], 1, 600000));
    } else if (argument.rfind("--", 0) == 0) {
      error = (has_value ? "unknown option " : "a value is missing after ") + argument;
      return false;
    } else if (!options.target.printer.empty()) {
      error = "one printer at a time, not also " + argument;
      return false;
    } else {
      options.target.printer = argument;
    }
  }
  // An empty command line ends here, and Run turns the error into a UsageError.
  if (options.target.printer.empty()) {
    error = "no printer named";
    return false;
  }
  return true;
}

// text_type is the answer type that carries text, 1 for the status and 2 for the device ID. Any
// other type is printed as a code, so a printer that is switched off gives "status: code 259" in
// the tests.
void PrintAnswer(const char* what, const std::optional<ListAnswer>& answer, int16_t text_type) {
  if (!answer) {
    std::printf("%s: no answer\n", what);
  } else if (answer->type == text_type) {
    std::printf("%s: %s\n", what, answer->text.empty() ? "(nothing yet)" : answer->text.c_str());
  } else {
    std::printf("%s: code %s\n", what, DescribeCode(answer->type).c_str());
  }
}

int Run(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseArguments(argc, argv, options, error)) throw trsm::cli::UsageError(error);
  // The target is resolved before any mailslot is created, so a missing printer entry or catalogue
  // model exits with 1 without touching COMtoLST.
  if (!trsm::lstclient::ResolveTarget(options.target, error)) {
    return trsm::cli::Report(kProgram.name, error, 1);
  }
  trsm::lstclient::ListClient client{std::chrono::milliseconds(options.wait_ms)};
  // Open comes before EnsureService because EnsureService waits for the service's ready answer,
  // which the client reads from the COMtoLST slot that Open creates.
  if (!client.Open()) {
    return trsm::cli::Report(kProgram.name, "another list client is attached (COMtoLST exists)", 1);
  }
  if (!client.EnsureService()) {
    return trsm::cli::Report(kProgram.name, "the port service does not run and could not be started", 1);
  }
  client.Attach();
  std::printf("printer: %s on %s (%s, model %s)\n", options.target.printer.c_str(), options.target.port.c_str(),
              options.target.driver.c_str(), options.target.model.c_str());
  // The status answer is kept because it decides the exit status; the device ID answer is only
  // printed.
  const auto status = client.QueryStatus(options.target);
  PrintAnswer("status", status, 1);
  PrintAnswer("device ID", client.QueryDeviceId(options.target), 2);
  // Raw bytes go out only after both queries have been answered or have timed out.
  if (!options.raw.empty()) {
    if (client.WriteRaw(options.target, options.raw))
      std::printf("raw: %zu bytes sent\n", options.raw.size());
    else
      std::printf("raw: not sent\n");
  }
  client.Detach();
  std::printf("detached\n");
  std::fflush(stdout);
  // Only a type 1 status answer gives 0. A code or no answer gives 3, whatever the device ID query
  // or the raw write returned.
  return status && status->type == 1 ? 0 : kExitNoStatus;
}

}  // namespace

int main(int argc, char** argv) {
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Run(argc, argv); });
}

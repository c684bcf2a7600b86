// lstclient: asks the port service about one printer, the way the package's
// list client does: attach, one status query, the device ID, optionally raw
// bytes for the printer, detach. Prints what comes back.
#include "list_client.h"

#include <catalogue/model_catalogue.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using trsm::lstclient::DescribeCode;
using trsm::lstclient::ListAnswer;

constexpr const char* kUsage =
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
    "  --wait-ms N      how long to wait for each answer (default 10000)\n"
    "\n"
    "Exit status: 0 when the status was answered, 1 on a usage or set-up\n"
    "error, 2 when the service answered with a code or not at all.\n";

struct Options {
  trsm::lstclient::PrinterTarget target;
  std::vector<uint8_t> raw;
  long wait_ms = 10000;
};

bool ParseHex(const char* text, std::vector<uint8_t>& out) {
  const size_t length = std::strlen(text);
  if (length == 0 || length % 2 != 0) return false;
  for (size_t i = 0; i < length; i += 2) {
    char pair[3] = {text[i], text[i + 1], '\0'};
    char* end = nullptr;
    const long value = std::strtol(pair, &end, 16);
    if (*end != '\0') return false;
    out.push_back(static_cast<uint8_t>(value));
  }
  return true;
}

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
      char* end = nullptr;
      options.wait_ms = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || options.wait_ms <= 0) {
        error = "--wait-ms wants a positive number";
        return false;
      }
    } else if (argument.rfind("--", 0) == 0 || !options.target.printer.empty()) {
      error = "unexpected argument " + argument;
      return false;
    } else {
      options.target.printer = argument;
    }
  }
  if (options.target.printer.empty()) {
    error = "no printer named";
    return false;
  }
  return true;
}

void PrintAnswer(const char* what, const std::optional<ListAnswer>& answer, int16_t text_type) {
  if (!answer) {
    std::printf("%s: no answer\n", what);
  } else if (answer->type == text_type) {
    std::printf("%s: %s\n", what, answer->text.empty() ? "(nothing yet)" : answer->text.c_str());
  } else {
    std::printf("%s: code %s\n", what, DescribeCode(answer->type).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options options;
  std::string error;
  if (!ParseArguments(argc, argv, options, error)) {
    std::fprintf(stderr, "lstclient: %s\n\n%s", error.c_str(), kUsage);
    return 1;
  }
  if (!trsm::lstclient::ResolveTarget(options.target, error)) {
    std::fprintf(stderr, "lstclient: %s\n", error.c_str());
    return 1;
  }
  trsm::lstclient::ListClient client{std::chrono::milliseconds(options.wait_ms)};
  if (!client.Open()) {
    std::fprintf(stderr, "lstclient: another list client is attached (COMtoLST exists)\n");
    return 1;
  }
  if (!client.EnsureService()) {
    std::fprintf(stderr, "lstclient: the port service does not run and could not be started\n");
    return 1;
  }
  client.Attach();
  std::printf("printer: %s on %s (%s, model %s)\n", options.target.printer.c_str(), options.target.port.c_str(),
              options.target.driver.c_str(), options.target.model.c_str());
  const auto status = client.QueryStatus(options.target);
  PrintAnswer("status", status, 1);
  PrintAnswer("device ID", client.QueryDeviceId(options.target), 2);
  if (!options.raw.empty()) {
    if (client.WriteRaw(options.target, options.raw))
      std::printf("raw: %zu bytes sent\n", options.raw.size());
    else
      std::printf("raw: not sent\n");
  }
  client.Detach();
  std::printf("detached\n");
  std::fflush(stdout);
  return status && status->type == 1 ? 0 : 2;
}

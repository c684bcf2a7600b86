// The LST client's side of the port service: it owns COMtoLST, starts
// portcom with LST when none runs, attaches, asks for a printer's status
// once, asks for its device ID, writes raw bytes, and detaches.
#pragma once

#include <mailslot/slot_transport.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trsm::lstclient {

// What a printer is, as the client asks about it.
struct PrinterTarget {
  std::string printer;  // the spooler's printer name
  std::string port;
  std::string driver;
  std::string model;    // the model name in the device ID
  uint32_t flags = 0;
  std::span<const uint8_t> request;  // the status request command
};

// One answer on COMtoLST: a type and, for types 1 and 2, a text.
struct ListAnswer {
  int16_t type = 0;
  std::string text;
};

// Fills port and driver from the spooler's printer entry where they are
// empty, then model, flags and request from the model catalogue. An
// explanation in `error` when something is missing.
bool ResolveTarget(PrinterTarget& target, std::string& error);

class ListClient {
 public:
  explicit ListClient(std::chrono::milliseconds answer_wait) : answer_wait_(answer_wait) {}

  // Creates COMtoLST; false when another client holds it.
  bool Open();
  // Starts "portcom LST" when no port service runs and waits for its ready
  // answer; true when a service runs.
  bool EnsureService();
  bool Attach();
  // The status query: type 1 with the status text, or a code; nothing when
  // no answer came in time.
  std::optional<ListAnswer> QueryStatus(const PrinterTarget& target);
  // Type 2 with the device ID, or a code.
  std::optional<ListAnswer> QueryDeviceId(const PrinterTarget& target);
  bool WriteRaw(const PrinterTarget& target, std::span<const uint8_t> bytes);
  bool Detach();

 private:
  std::optional<ListAnswer> NextAnswer();
  void DropWaitingAnswers();

  std::chrono::milliseconds answer_wait_;
  trsm::mailslot::ScopedHandle slot_;
};

// A readable line for an answer code of the port service.
std::string DescribeCode(int16_t type);

}  // namespace trsm::lstclient

// A machine for polling tests: a fresh root with both port monitors
// installed, a printer simulator serving a parallel, a USB and an IEEE 1394
// port through real sockets, the ports mapped to it in the registry, the
// printer "Printer PX-03" with bidirectional support, and helpers to build
// the messages a client sends and to read what the service answers.
#pragma once

#include "portcom/poll_codes.h"
#include "portcom/port_channel.h"
#include "portcom/request_framing.h"
#include "simulator.h"

#include <catalogue/model_catalogue.h>
#include <catalogue/status_requests.h>
#include <mailslot/channel_names.h>
#include <mailslot/message_record.h>
#include <mailslot/request_block.h>
#include <mailslot/slot_transport.h>
#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace trsm::portcom::testing {

inline constexpr const char* kPrinter = "Printer PX-03";
inline constexpr const char* kDriver = "Ulvar PX-03 Printer";
inline constexpr const char* kModel = "PX-03";
// PX-03's row of the model catalogue: its flags (USB and parallel ports,
// device ID state checks) and its request (record 1).
inline const trsm::catalogue::ModelRow& Px03() { return trsm::catalogue::CatalogueRows()[2]; }
inline const uint32_t kPx03Flags = Px03().flags;
inline const std::string_view kRequestText = DecodeStatusRequest(Px03().request->bytes()).value();

inline std::vector<uint8_t> RequestCommand(std::string_view text = kRequestText) {
  const auto request = trsm::catalogue::MakeStatusRequest(text);
  return std::vector<uint8_t>(request.bytes().begin(), request.bytes().end());
}

// Points a port's channel at the request and model, as a start request would.
inline void PrepareChannel(PortChannel& channel, int32_t kind, uint32_t flags = kPx03Flags,
                           std::string_view request = kRequestText, const char* model = kModel) {
  AssignKind(channel, kind);
  auto command = RequestCommand(request);
  TakeRequest(channel, command.data(), command.size(), flags, model, std::strlen(model));
  channel.table = BuildFieldTable(command.data(), command.size());
}

// One message record as a client sends it, with the status monitor's length rule.
inline std::vector<uint8_t> Record(int16_t type, std::string_view driver, std::string_view port,
                                   std::span<const uint8_t> item = {}) {
  std::vector<uint8_t> message(trsm::mailslot::kMaxMessageBytes);
  trsm::mailslot::RecordFields fields{type, driver, port, item};
  message.resize(
      trsm::mailslot::EncodeRecord(trsm::mailslot::LengthRule::kStatusMonitor, fields, message).value());
  return message;
}

inline std::vector<uint8_t> TextRecord(int16_t type, std::string_view driver, std::string_view port,
                                       std::string_view text) {
  return Record(type, driver, port, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A start (or LST query) record with its monitoring request block.
inline std::vector<uint8_t> StartRecord(int16_t type, std::string_view port, uint32_t interval_ms = 2000,
                                        uint32_t flags = kPx03Flags, std::string_view printer = kPrinter,
                                        std::string_view model = kModel,
                                        std::string_view request = kRequestText) {
  auto command = RequestCommand(request);
  trsm::mailslot::MonitoringRequest block{interval_ms, flags, printer, model, command};
  std::vector<uint8_t> bytes(trsm::mailslot::kMaxMessageBytes);
  bytes.resize(trsm::mailslot::EncodeRequestBlock(block, bytes).value());
  return Record(type, kDriver, port, bytes);
}

struct Answer {
  int16_t type;
  std::string port;
  std::string text;
};

// A slot the service answers on (COMtosm, COMtoLST or <port>\COMtolm),
// read as its client would.
class AnswerSlot {
 public:
  explicit AnswerSlot(const std::string& name) : slot_(trsm::mailslot::CreateSlot(name)) {}
  bool valid() const { return slot_.valid(); }

  std::vector<Answer> Take() {
    std::vector<Answer> answers;
    uint8_t buffer[trsm::mailslot::kMaxMessageBytes + 1];
    while (trsm::mailslot::ReadNextMessage(slot_.get(), buffer, trsm::mailslot::kMaxMessageBytes) == 1) {
      if (auto record = trsm::mailslot::DecodeRecord(std::span(buffer, trsm::mailslot::kMaxMessageBytes))) {
        answers.push_back({record->type, std::string(record->port), std::string(record->ItemText())});
      } else {
        // The short language-monitor message: its type word only.
        answers.push_back({static_cast<int16_t>(buffer[2] | (buffer[3] << 8)), "", ""});
      }
    }
    return answers;
  }

  // Waits for the next answer (up to `limit`).
  std::optional<Answer> Next(std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    return NextMatching([](const Answer&) { return true; }, limit);
  }

  // Waits for the next answer that `wanted` accepts, passing over others.
  std::optional<Answer> NextMatching(const std::function<bool(const Answer&)>& wanted,
                                     std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    std::optional<Answer> found;
    trsm::testing::WaitUntil(
        [&] {
          auto more = Take();
          pending_.insert(pending_.end(), more.begin(), more.end());
          while (!pending_.empty()) {
            Answer next = pending_.front();
            pending_.erase(pending_.begin());
            if (wanted(next)) {
              found = next;
              return true;
            }
          }
          return false;
        },
        limit);
    return found;
  }

 private:
  trsm::mailslot::ScopedHandle slot_;
  std::vector<Answer> pending_;
};

class PollingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.Install(TRSM_BUILT_MODULE("usbportmon"), "usbportmon.so");
    machine_.Install(TRSM_BUILT_MODULE("fwportmon"), "fwportmon.so");
    trsm::printersim::SimulatorOptions options;
    options.ports = {{"LPT1:", Socket("lpt1"), kModel, 4},
                     {"TRUSBPRN01", Socket("usb1"), kModel, 4},
                     {"UVKV1394_001", Socket("fw1"), kModel, 4}};
    options.log_path = LogPath();
    simulator_ = std::make_unique<trsm::printersim::Simulator>(options);
    std::string error;
    ASSERT_TRUE(simulator_->Start(error)) << error;
    for (const auto& port : options.ports) MapPort(port.name, port.socket_path);
    AddPrinter(kPrinter, 0x800);
  }

  void TearDown() override { simulator_->Stop(); }

  std::string Socket(const char* name) const { return machine_.root() + "/" + name + ".sock"; }
  std::string LogPath() const { return machine_.root() + "/printersim.log"; }

  void MapPort(const std::string& port, const std::string& path) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, trsm::platform::kPortDevicesKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, port.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
  }

  void AddPrinter(const std::string& printer, DWORD attributes) {
    HKEY key;
    std::string path = "System\\CurrentControlSet\\Control\\Print\\Printers\\" + printer;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&attributes), sizeof attributes);
    RegCloseKey(key);
  }

  void RemovePrinter(const std::string& printer) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("System\\CurrentControlSet\\Control\\Print\\Printers\\" + printer).c_str());
  }

  // A command to the simulated printers; fails the test when refused.
  void Printer(const std::string& command) { ASSERT_EQ(simulator_->Command(command), "") << command; }

  std::string Log() const {
    std::ifstream file(LogPath());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  size_t CountInLog(const std::string& needle) const {
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
    return count;
  }

  trsm::testing::ScopedMachine machine_;
  std::unique_ptr<trsm::printersim::Simulator> simulator_;
};

}  // namespace trsm::portcom::testing

// What polling publishes in the registry and asks of it: the port and model
// status records after each cycle, the port alias, and the two port
// discovery searches. PrinterStatusRegistry (printer_status_registry.h)
// keeps them in the machine's registry; RecordingRegistry keeps the calls so
// that tests of polling can check them.
#pragma once

#include "portcom/port_channel.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace trsm::portcom {

class StatusRegistry {
 public:
  virtual ~StatusRegistry() = default;

  // Creates the port's key at the start of a cycle (not in closing cycles).
  virtual void EnsurePortKey(const char* port, PortChannel& channel) = 0;
  // The port key's values for a code (a poll code, or 1025 / 1026).
  virtual void WritePortState(const char* port, int32_t code, const char* device_id, PortChannel& channel) = 0;
  // The model key's values for a code.
  virtual void WriteModelState(int32_t code, const char* model, const char* driver, PortChannel& channel,
                               const char* port) = 0;
  virtual void WriteDeviceId(const char* port, const char* device_id, PortChannel& channel) = 0;
  // The driver's model name under the status root.
  virtual void RecordModel(const char* model, const char* driver) = 0;
  // The port's short alias (at most 10 characters) into `alias`; false when
  // none could be found or made.
  virtual bool GetPortAlias(const char* port, char* alias, size_t alias_size) = 0;
  virtual bool IsInfraredPort(const char* port) = 0;
  virtual bool IsPrintServerPort(const char* port) = 0;
};

// Keeps the last 2048 calls in order, in fixed records (texts cut to their
// first 127 bytes), so recording allocates nothing; the discovery searches
// answer "no" unless told otherwise, and aliases are numbered KVP0001,
// KVP0002, ... per port. Safe to call from the workers and the window
// thread at once.
class RecordingRegistry final : public StatusRegistry {
 public:
  struct Call {
    std::string operation;  // "EnsurePortKey", "WritePortState", ...
    std::string port;
    int32_t code = 0;
    std::string model;
    std::string driver;
    std::string text;  // device ID, or the channel's status text for model states
  };

  void EnsurePortKey(const char* port, PortChannel& channel) override;
  void WritePortState(const char* port, int32_t code, const char* device_id, PortChannel& channel) override;
  void WriteModelState(int32_t code, const char* model, const char* driver, PortChannel& channel,
                       const char* port) override;
  void WriteDeviceId(const char* port, const char* device_id, PortChannel& channel) override;
  void RecordModel(const char* model, const char* driver) override;
  bool GetPortAlias(const char* port, char* alias, size_t alias_size) override;
  bool IsInfraredPort(const char* port) override;
  bool IsPrintServerPort(const char* port) override;

  // Ports the discovery searches answer "yes" for.
  void SetInfraredPort(const std::string& port);
  void SetPrintServerPort(const std::string& port);

  std::vector<Call> Calls();
  // The codes written by one operation for one port, in order.
  std::vector<int32_t> Codes(const std::string& operation, const std::string& port);

 private:
  struct Record {
    const char* operation;
    int32_t code;
    char port[128];
    char model[128];
    char driver[128];
    char text[128];
  };
  static constexpr size_t kKeptCalls = 2048;

  void Add(const char* operation, const char* port, int32_t code, const char* model, const char* driver,
           const char* text);

  std::mutex mutex_;
  Record records_[kKeptCalls] = {};
  size_t recorded_ = 0;  // calls so far; the ring holds the last kKeptCalls
  std::vector<std::string> aliases_;  // index + 1 is the alias number
  std::vector<std::string> infrared_;
  std::vector<std::string> print_servers_;
};

}  // namespace trsm::portcom

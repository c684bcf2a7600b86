// The recording stand-in for the registry publishing of the port service.
#include "portcom/status_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace trsm::portcom {
namespace {

// A null text becomes empty; snprintf cuts longer text to 127 bytes and ends it with a zero.
void CopyText(char (&out)[128], const char* text) {
  std::snprintf(out, sizeof out, "%s", text ? text : "");
}

// Names are compared without regard to case, so a port listed in any casing matches.
bool Listed(const std::vector<std::string>& ports, const char* port) {
  return std::any_of(ports.begin(), ports.end(),
                     [&](const std::string& listed) { return trsm::platform::EqualsIgnoreCase(listed, port); });
}

}  // namespace

void RecordingRegistry::Add(const char* operation, const char* port, int32_t code, const char* model,
                            const char* driver, const char* text) {
  std::lock_guard lock(mutex_);
  // The index wraps at kKeptCalls, so the 2049th call overwrites the first; operation is kept as
  // the pointer itself, and every caller here passes a string literal that outlives the record.
  Record& record = records_[recorded_ % kKeptCalls];
  record.operation = operation;
  record.code = code;
  CopyText(record.port, port);
  CopyText(record.model, model);
  CopyText(record.driver, driver);
  CopyText(record.text, text);
  ++recorded_;
}

void RecordingRegistry::EnsurePortKey(const char* port, PortChannel&) {
  Add("EnsurePortKey", port, 0, nullptr, nullptr, nullptr);
}

void RecordingRegistry::WritePortState(const char* port, int32_t code, const char* device_id, PortChannel&) {
  Add("WritePortState", port, code, nullptr, nullptr, device_id);
}

void RecordingRegistry::WriteModelState(int32_t code, const char* model, const char* driver, PortChannel& channel,
                                        const char* port) {
  // A model record keeps the channel's registry text in place of a device ID.
  Add("WriteModelState", port, code, model, driver, channel.registry_text);
}

void RecordingRegistry::WriteDeviceId(const char* port, const char* device_id, PortChannel&) {
  Add("WriteDeviceId", port, 0, nullptr, nullptr, device_id);
}

void RecordingRegistry::RecordModel(const char* model, const char* driver) {
  Add("RecordModel", nullptr, 0, model, driver, nullptr);
}

bool RecordingRegistry::GetPortAlias(const char* port, char* alias, size_t alias_size) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(aliases_.begin(), aliases_.end(),
                            [&](const std::string& known) { return trsm::platform::EqualsIgnoreCase(known, port); });
  // An unknown port is appended, so alias numbers follow the order in which ports are first asked
  // for: the third distinct port gets KVP0003, and asking again in another casing gives the same
  // number.
  if (found == aliases_.end()) found = aliases_.insert(aliases_.end(), port);
  return std::snprintf(alias, alias_size, "KVP%04d", static_cast<int>(found - aliases_.begin()) + 1) > 0;
}

bool RecordingRegistry::IsInfraredPort(const char* port) {
  std::lock_guard lock(mutex_);
  return Listed(infrared_, port);
}

bool RecordingRegistry::IsPrintServerPort(const char* port) {
  std::lock_guard lock(mutex_);
  return Listed(print_servers_, port);
}

void RecordingRegistry::SetInfraredPort(const std::string& port) {
  std::lock_guard lock(mutex_);
  infrared_.push_back(port);
}

void RecordingRegistry::SetPrintServerPort(const std::string& port) {
  std::lock_guard lock(mutex_);
  print_servers_.push_back(port);
}

std::vector<RecordingRegistry::Call> RecordingRegistry::Calls() {
  std::lock_guard lock(mutex_);
  std::vector<Call> calls;
  // Once more than kKeptCalls calls are recorded, only the newest kKeptCalls come back, oldest
  // first, starting at recorded_ - kKeptCalls.
  const size_t first = recorded_ > kKeptCalls ? recorded_ - kKeptCalls : 0;
  for (size_t i = first; i < recorded_; ++i) {
    const Record& record = records_[i % kKeptCalls];
    // Each record becomes owned strings, so the returned calls stay valid after the lock is
    // released and the ring is overwritten.
    calls.push_back({record.operation, record.port, record.code, record.model, record.driver, record.text});
  }
  return calls;
}

std::vector<int32_t> RecordingRegistry::Codes(const std::string& operation, const std::string& port) {
  // Takes no lock of its own because Calls() takes it; calls already dropped from the ring are not
  // seen.
  std::vector<int32_t> codes;
  for (const Call& call : Calls())
    if (call.operation == operation && call.port == port) codes.push_back(call.code);
  return codes;
}

}  // namespace trsm::portcom

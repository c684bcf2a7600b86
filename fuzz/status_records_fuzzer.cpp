// Fuzz target for message records as the status monitor hands them to the
// analysis: a sequence of records per input, so that port tables, kept
// replies, jobs and the displayed printer build up state across records.
// The sink reads every text and pair the analysis points to while the call
// lasts, so a text read past its record or its buffer is caught.
//
// Input: steps until the input ends, each one byte of operation then:
//   0 a port service datagram: u16 length, bytes (decoded, given the
//     analysis type, dropped when the type has none)
//   1 a language monitor datagram: u16 length, bytes (handed over as is)
//   2 an export on one of the known ports (no more bytes)
//   3 a well-formed record: u16 type, port and driver choice, u8 item
//     length, item bytes
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include "fuzz_machine.h"
#include "recording_sink.h"

#include <catalogue/model_catalogue.h>
#include <mailslot/message_record.h>
#include <mailslot/monitor_side.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using namespace trsm;
using namespace trsm::statcore;

constexpr const char* kPorts[] = {"LPT1:", "USB001", "TRUSBPRN0", "COM1:"};
constexpr const char* kDrivers[] = {"Ulvar PX-01", "Ulvar PX-03 Printer", "Ulvar PX-06", "Ulvar PX-07",
                                    "Some Other Printer"};
constexpr int kMaxSteps = 64;

class Steps {
 public:
  Steps(const uint8_t* data, size_t size) : rest_(data, size) {}
  bool empty() const { return rest_.empty(); }
  uint8_t Byte() {
    if (rest_.empty()) return 0;
    uint8_t value = rest_[0];
    rest_ = rest_.subspan(1);
    return value;
  }
  uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }
  std::span<const uint8_t> Bytes(size_t count) {
    count = std::min(count, rest_.size());
    auto taken = rest_.first(count);
    rest_ = rest_.subspan(count);
    return taken;
  }

 private:
  std::span<const uint8_t> rest_;
};

bool AlternativeOffline(std::string_view driver) {
  const catalogue::ModelRow* row = catalogue::FindModel(driver);
  return row && row->alt_offline == 1;
}

void ServiceDatagram(StatusAnalyzer& analyzer, std::span<const uint8_t> bytes) {
  std::array<uint8_t, mailslot::kMonitorReadBytes> buffer{};
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  auto record = mailslot::DecodeRecord(buffer);
  if (!record) return;
  auto type = mailslot::AnalysisType(record->type, AlternativeOffline(record->driver));
  if (!type) return;
  mailslot::SetRecordType(buffer, *type);
  analyzer.Analyse(buffer.data());
}

void LangmonDatagram(StatusAnalyzer& analyzer, std::span<const uint8_t> bytes) {
  std::array<uint8_t, mailslot::kMonitorReadBytes> buffer{};
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  analyzer.Analyse(buffer.data());
}

void WellFormedRecord(StatusAnalyzer& analyzer, Steps& steps) {
  int16_t type = int16_t(steps.Word());
  uint8_t choice = steps.Byte();
  auto item = steps.Bytes(steps.Byte());
  std::array<uint8_t, mailslot::kMonitorReadBytes> buffer{};
  mailslot::RecordFields fields{type, kDrivers[(choice >> 2) % std::size(kDrivers)], kPorts[choice % 4], item};
  if (mailslot::EncodeRecord(mailslot::LengthRule::kStatusMonitor, fields, buffer)) analyzer.Analyse(buffer.data());
}

void PortExport(StatusAnalyzer& analyzer, uint8_t operation) {
  const char* port = kPorts[(operation >> 2) % 4];
  const char* driver = kDrivers[(operation >> 4) % std::size(kDrivers)];
  switch ((operation >> 6) & 3) {
    case 0: analyzer.DisplayPair({port, driver}); break;
    case 1: analyzer.ReplayKeptReply(port); break;
    case 2: analyzer.CloseCheck(port); break;
    case 3: analyzer.EndJob(port); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchMachine machine;
  statcore::testing::RecordingSink sink;
  StatusAnalyzer analyzer(sink);
  analyzer.ResetForNewWindow();
  Steps steps(data, size);
  for (int step = 0; step < kMaxSteps && !steps.empty(); ++step) {
    uint8_t operation = steps.Byte();
    switch (operation & 3) {
      case 0: ServiceDatagram(analyzer, steps.Bytes(std::min<size_t>(steps.Word(), mailslot::kMonitorReadBytes))); break;
      case 1: LangmonDatagram(analyzer, steps.Bytes(std::min<size_t>(steps.Word(), mailslot::kMonitorReadBytes))); break;
      case 2: PortExport(analyzer, operation); break;
      case 3: WellFormedRecord(analyzer, steps); break;
    }
    sink.messages.clear();
  }
  return 0;
}

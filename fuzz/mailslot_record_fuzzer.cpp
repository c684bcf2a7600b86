// Fuzz target for the mailslot decoders: any datagram read as a message
// record (and its item 3 as a monitoring request block) and as a short
// language-monitor message.
//
// Whatever decodes must encode back under the sender's rule to a message
// that decodes to the same fields, so decoder and encoder agree on every
// layout they accept.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include <mailslot/message_record.h>
#include <mailslot/request_block.h>
#include <mailslot/short_message.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using namespace trsm::mailslot;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void CheckRecordRoundTrip(const DecodedRecord& record) {
  std::array<uint8_t, kMaxMessageBytes> out;
  auto bytes = EncodeRecord(LengthRule::kStatusMonitor, {record.type, record.driver, record.port, record.item}, out);
  if (!bytes) return;  // beyond what the status monitor may send
  auto again = DecodeRecord(std::span<const uint8_t>(out).first(*bytes));
  Require(again.has_value());
  Require(again->type == record.type && again->driver == record.driver && again->port == record.port);
  Require(SameBytes(again->item, record.item));
  Require(again->length_word == static_cast<int16_t>(*bytes));
}

void CheckRequestBlock(std::span<const uint8_t> item) {
  auto request = DecodeRequestBlock(item);
  if (!request) return;
  std::array<uint8_t, 0x10000> out;
  auto bytes = EncodeRequestBlock(*request, out);
  Require(bytes.has_value() && *bytes <= item.size());
  auto again = DecodeRequestBlock(std::span<const uint8_t>(out).first(*bytes));
  Require(again.has_value());
  Require(again->printer_name == request->printer_name && again->short_name == request->short_name);
  Require(again->flags == request->flags && again->poll_interval_ms == request->poll_interval_ms);
  Require(SameBytes(again->command, request->command));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> message(data, std::min(size, kMaxMessageBytes));
  if (auto record = DecodeRecord(message)) {
    Require(record->driver.size() + record->port.size() + record->item.size() + 14 <= message.size());
    Require(record->ItemText().size() <= record->item.size());
    CheckRecordRoundTrip(*record);
    CheckRequestBlock(record->item);
  }
  if (auto short_message = DecodeShortMessage(message))
    Require(short_message->data.size() + kShortMessageHeaderBytes <= message.size());
  return 0;
}

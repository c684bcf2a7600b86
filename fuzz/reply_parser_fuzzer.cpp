// Fuzz target for the status reply parser: any text, parsed in place in a
// reply buffer, then every query.
//
// Input: one byte of switches (bit 0: the model drops its first CHD item;
// bit 1: pass a length one short of the text), then the text, at most 512
// bytes. The parse may only turn ';' into NUL inside the length it is given
// and must leave every other byte of the buffer as it was.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include <reply/reply_parser.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace trsm::statcore;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void AskEverything(const ReplyFields& fields) {
  const uint16_t values[] = {0, 1, 2, 3, 0xFF, 0x1500, 0x1601, 0x5B00, kUnknownItem};
  int answers = 0;
  for (uint16_t value : values) {
    answers += DscHas(fields, value) + DwsHas(fields, value) + DocStatusHas(fields, value) +
               DocCodeHas(fields, value) + LvrHas(fields, value) + DbsIs(fields, value) + CilIs(fields, value) +
               TnkIs(fields, value);
  }
  int djs = DjsValue(fields);
  Require(djs >= 0 && djs <= 6 && answers >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > kReplyBufferBytes - 2) return 0;
  const bool skip_first_head = data[0] & 1;
  size_t text_bytes = size - 1;
  if ((data[0] & 2) && text_bytes > 0) --text_bytes;

  std::array<uint8_t, kReplyBufferBytes> buffer{};
  buffer[0] = static_cast<uint8_t>((size + 1) >> 8);
  buffer[1] = static_cast<uint8_t>(size + 1);
  std::memcpy(buffer.data() + 2, data + 1, size - 1);
  const std::array<uint8_t, kReplyBufferBytes> before = buffer;
  const size_t length = text_bytes + 2;

  ReplyState state;
  int result = ParseReply(state, buffer, length, skip_first_head);
  Require(result == 0 || result == 1);
  for (size_t i = 0; i < buffer.size(); ++i) {
    bool may_change = i >= 2 && i < length && before[i] == ';';
    Require(buffer[i] == before[i] || (may_change && buffer[i] == 0));
  }
  AskEverything(state.fields);
  return 0;
}

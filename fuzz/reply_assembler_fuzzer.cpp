// Fuzz target for the reply assembly of status polling: any bytes as one
// read from a printer, reassembled in place, then parsed into a field table
// and rebuilt into a status text as a poll worker does.
//
// The bytes sit in a buffer of exactly their size, so a read past the data
// is caught. The reassembled reply may only be shorter, keeps the first
// length word, and is either empty or at least 3 bytes.
//
// Built with TRSM_LIBFUZZER (clang, -fsanitize=fuzzer) it is a libFuzzer
// target; otherwise main() replays the files and folders it is given, so
// the committed corpus runs with the ordinary tests.
#include "portcom/field_table.h"
#include "portcom/reply_framing.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace trsm::portcom;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The keys are found from "SSR=" on, so the request's text is enough.
FieldTable RequestTable() {
  static const char kRequest[] = "SSR=PID,CHD,DWS,DOC,DSC,LVR,CIR,CTK;";
  return BuildFieldTable(reinterpret_cast<const uint8_t*>(kRequest), sizeof kRequest - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;  // a read takes at most 1024 bytes
  std::unique_ptr<uint8_t[]> read(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(read.get(), data, size);
  const size_t length = AssembleReply(std::span(read.get(), size));
  Require(length <= size);
  Require(length == 0 || length >= 3);
  if (length > 0) Require(read[0] == data[0] && read[1] == data[1]);

  static FieldTable table = RequestTable();
  if (length > 2) ParseReplyIntoTable(table, reinterpret_cast<const char*>(read.get()) + 2, length - 2);
  std::array<char, 1026> text;
  const size_t text_length = BuildStatusText(table, text);
  Require(text_length < text.size() && text[text_length] == '\0');
  for (size_t i = 0; i < table.key_count(); ++i) Require(table.entries()[i].value_length <= kFieldValueBytes);
  return 0;
}

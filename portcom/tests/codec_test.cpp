// The byte formats of status polling: the request framing, the reply chunks,
// the device ID fields and the status field table.
#include "portcom/device_id.h"
#include "portcom/field_table.h"
#include "portcom/reply_framing.h"
#include "portcom/request_framing.h"

#include <catalogue/status_requests.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace trsm::portcom {
namespace {

// Copies the bytes as they are, zeros included, since the cases build their strings with explicit
// lengths.
std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A request as the catalogue builds it.
std::vector<uint8_t> Request(std::string_view text) {
  // Frames come from the catalogue builder, so the decoder is checked against the builder's output
  // rather than bytes written out here.
  const auto request = trsm::catalogue::MakeStatusRequest(text);
  return std::vector<uint8_t>(request.bytes().begin(), request.bytes().end());
}

TEST(RequestFramingTest, ReadsTheCatalogueRequestsAndOnlyConsistentFrames) {
  // Each catalogue record, numbered from 1, must decode to a text starting with SSR= and announce
  // exactly its own length.
  for (int number = 1; number <= trsm::catalogue::kStatusRequestCount; ++number) {
    auto record = trsm::catalogue::StatusRequestRecord(number)->bytes();
    auto text = DecodeStatusRequest(record);
    ASSERT_TRUE(text) << number;
    EXPECT_EQ(text->substr(0, 4), "SSR=") << number;
    EXPECT_EQ(AnnouncedRequestBytes(record), record.size()) << number;
  }
  // This 49-byte frame (9 header bytes and a 40-byte text) is the base that the broken cases below
  // change one byte at a time.
  const std::vector<uint8_t> frame = Request("SSR=PID,CHD,DBS,DWS,DOC,DSC,LVR,HCU,DJS;");
  EXPECT_EQ(DecodeStatusRequest(frame), "SSR=PID,CHD,DBS,DWS,DOC,DSC,LVR,HCU,DJS;");

  // The closing commands: 16 bytes, framed as any request.
  EXPECT_EQ(Request("SSR=NL;"), std::vector<uint8_t>(kClosingCommandNl.begin(), kClosingCommandNl.end()));
  EXPECT_EQ(Request("SSR=DF;"), std::vector<uint8_t>(kClosingCommandDf.begin(), kClosingCommandDf.end()));
  // Decoding a closing command gives back its 7-byte text.
  EXPECT_EQ(DecodeStatusRequest(kClosingCommandNl), "SSR=NL;");

  // Each case changes one byte: the first escape byte, the bracket, n's low byte, the second mark
  // byte, or m's low byte; any one of these must make the frame refused.
  struct Broken {
    const char* what;
    size_t offset;
    uint8_t value;
  } broken[] = {{"escape", 0, 0x1C}, {"bracket", 1, 'x'}, {"n", 3, 0x2D}, {"mark", 6, 0x1F}, {"m", 8, 0x2B}};
  for (const Broken& b : broken) {
    std::vector<uint8_t> bad = frame;
    bad[b.offset] = b.value;
    EXPECT_FALSE(DecodeStatusRequest(bad)) << b.what;
  }
  // At 48 bytes the frame still starts right but is one short of the 49 that n announces; four
  // bytes are too few to hold n at all.
  EXPECT_FALSE(DecodeStatusRequest(std::span(frame).first(48)));
  EXPECT_FALSE(AnnouncedRequestBytes(std::span(frame).first(4)));
}

TEST(ReplyFramingTest, ReassemblesChunksAndRefusesWhatDoesNotFrame) {
  // An empty expected reply means AssembleReply must return 0; otherwise the expected bytes
  // include the first chunk's length word, which reassembly keeps at the front.
  struct Case {
    const char* what;
    std::string read;
    std::string reply;  // empty: the read counts as empty
  } cases[] = {
      {"two chunks, 15 bytes to 13", std::string("\x00\x08" "CHD:1;" "\x00\x07" "DWS:;", 15),
       std::string("\x00\x08" "CHD:1;DWS:;", 13)},
      {"one chunk", std::string("\x00\x06" "PID:", 6), std::string("\x00\x06" "PID:", 6)},
      {"three chunks", std::string("\x00\x05" "PID" "\x00\x04" ":0" "\x00\x06" "012;", 15),
       std::string("\x00\x05" "PID:0012;", 11)},
      {"first length beyond the read", std::string("\x00\x20" "CHD:1;", 8), ""},
      {"first length below 3", std::string("\x00\x02" "CHD:1;", 8), ""},
      {"fewer than 3 bytes", std::string("\x00\x02", 2), ""},
      {"a later chunk below 3 ends the reply", std::string("\x00\x06" "PID:" "\x00\x01" "XY", 10),
       std::string("\x00\x06" "PID:", 6)},
      {"a later chunk past the data ends the reply", std::string("\x00\x06" "PID:" "\x00\x09" "XY", 10),
       std::string("\x00\x06" "PID:", 6)},
      {"two stray bytes after the last chunk", std::string("\x00\x06" "PID:" "\x00\x04", 8),
       std::string("\x00\x06" "PID:", 6)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = Bytes(c.read);
    size_t length = AssembleReply(data);
    EXPECT_EQ(std::string(data.begin(), data.begin() + static_cast<long>(length)), c.reply) << c.what;
  }
}

TEST(ReplyFramingTest, ChunksMadeBySplittingReassembleToTheText) {
  const std::string text = "PID:0012;DJS:PR;DBS:NO;CHD:BK,CL;DWS:NO;DOC:0001,32,NO;";
  // The 55-byte text gives 55 three-byte chunks (165 bytes) at payload 1, which the buffer of
  // three bytes per character plus 4 holds; payloads of 64 and 500 give a single chunk.
  for (size_t payload : {1u, 7u, 20u, 64u, 500u}) {
    std::vector<uint8_t> chunks(text.size() * 3 + 4);
    chunks.resize(EncodeReplyChunks(text, payload, chunks).value());
    size_t length = AssembleReply(chunks);
    // The reassembled reply keeps the first length word, so the text starts at byte 2.
    ASSERT_GE(length, 2u) << payload;
    EXPECT_EQ(std::string(chunks.begin() + 2, chunks.begin() + static_cast<long>(length)), text) << payload;
  }
  std::array<uint8_t, 8> small{};
  // Eight bytes cannot hold the text's first chunk, so encoding reports failure before writing
  // anything.
  EXPECT_FALSE(EncodeReplyChunks(text, 64, small));
}

// A read ends early only on a whole reply: complete chunks that carry
// every requested key; anything less waits for more.
TEST(ReplyFramingTest, AWholeReplyHasCompleteChunksAndEveryKey) {
  const std::string command = "SSR=PID,DJS,CHD;";
  FieldTable table = BuildFieldTable(reinterpret_cast<const uint8_t*>(command.data()), command.size());
  ReplyKeys keys;
  // CopyKeys turns the table built from the three-key request into the ReplyKeys a read checks
  // against.
  CopyKeys(table, keys);
  ASSERT_EQ(keys.count, 3u);
  // A chunk cut short, a lone trailing length byte, or a key seen only inside another field's
  // value each keep the reply from being whole; in that last case CHD follows "PID:" rather than a
  // ";".
  struct Case {
    const char* what;
    std::string read;
    bool whole;
  } cases[] = {
      {"one chunk with every key", std::string("\x00\x17" "PID:0000;DJS:NO;CHD:;", 23), true},
      {"keys split across chunks", std::string("\x00\x0A" "PID:0000" "\x00\x0F" ";DJS:NO;CHD:;", 25), true},
      {"a key still to come", std::string("\x00\x12" "PID:0000;DJS:NO;", 18), false},
      {"the last chunk cut short", std::string("\x00\x19" "PID:0000;DJS:NO;CHD:", 22), false},
      {"a length word alone at the end", std::string("\x00\x17" "PID:0000;DJS:NO;CHD:;" "\x00", 24), false},
      {"a key inside a value is no field", std::string("\x00\x18" "PID:CHD:;DJS:NO;XXX:1;", 24), false},
      {"a chunk length below 3", std::string("\x00\x02", 2), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsWholeReply(Bytes(c.read), &keys), c.whole) << c.what;
  // Without keys nothing says a reply is whole.
  EXPECT_FALSE(IsWholeReply(Bytes(cases[0].read), nullptr));
  // Assigning an empty ReplyKeys leaves a count of 0, which IsWholeReply treats like no keys at
  // all.
  EXPECT_FALSE(IsWholeReply(Bytes(cases[0].read), &(keys = ReplyKeys{})));
}

TEST(DeviceIdTest, ReadsModelCommandSetsAndState) {
  // Each case sets device_mode before parsing because the STA handling depends on it; found is
  // what ParseDeviceId returns, and the other fields are what the id leaves in the info.
  struct Case {
    const char* id;
    int32_t mode_before;
    int found;
    const char* model;
    int32_t raster, haps, bscc, mode;
  } cases[] = {
      {"MDL:X;CMD:KVRaster3,BSCC;STA:20;", 0, 7, "X", 3, 0, 1, 32},
      {"MFG:Ulvar;MDL:PX-03;CMD:KVRaster,HAPS;STA:10;", 0, 7, "PX-03", 1, 1, 0, 16},
      {"MDL:PX-03;STA:1F;", 16, 5, "PX-03", 0, 0, 0, 1},    // odd: busy
      {"MDL:PX-03;STA:G0;", 16, 5, "PX-03", 0, 0, 0, 16},   // 240: even, mode kept
      {"MDL:PX-03;STA:G0;", 0, 5, "PX-03", 0, 0, 0, 0},
      {"MDL:PX-03;STA:0;", 16, 5, "PX-03", 0, 0, 0, 16},    // 0 sets 32 only from 0
      {"MDL:PX-03;", 0, 1, "PX-03", 0, 0, 0, 32},           // no STA: as 0
      {"MDL:PX-03;STA:12", 0, 1, "PX-03", 0, 0, 0, 32},     // a field without ";" does not count
      {"CMD:BSCC;MDL:A;MDL:B;", 0, 3, "A", 0, 0, 1, 32},    // the first field of a key wins
      {"MDL;CMD:X;", 0, 3, "", 0, 0, 0, 32},                // a field too short for a value
      {"", 0, 0, "", 0, 0, 0, 32},
  };
  for (const Case& c : cases) {
    DeviceIdInfo info;
    info.device_mode = c.mode_before;
    std::string id = c.id;
    EXPECT_EQ(ParseDeviceId(id.data(), id.size(), info), c.found) << c.id;
    EXPECT_STREQ(info.model, c.model) << c.id;
    EXPECT_EQ(info.raster_level, c.raster) << c.id;
    EXPECT_EQ(info.haps, c.haps) << c.id;
    EXPECT_EQ(info.bscc, c.bscc) << c.id;
    EXPECT_EQ(info.device_mode, c.mode) << c.id;
  }
}

TEST(DeviceIdTest, KeepsWhatEarlierIdsSetAndCutsLongModels) {
  DeviceIdInfo info;
  std::string first = "MDL:PX-03;CMD:KVRaster3,BSCC;STA:10;";
  ParseDeviceId(first.data(), first.size(), info);
  std::string second = "STA:11;";
  // A second id carrying only STA must report just kFoundState and leave the model and raster
  // level from the first id in place.
  EXPECT_EQ(ParseDeviceId(second.data(), second.size(), info), kFoundState);
  EXPECT_STREQ(info.model, "PX-03");
  EXPECT_EQ(info.raster_level, 3);
  // The odd STA value gives mode 1, as in the busy case above.
  EXPECT_EQ(info.device_mode, 1);

  // A 400-character model comes back as its first 259 characters.
  std::string long_model = "MDL:" + std::string(400, 'M') + ";";
  ParseDeviceId(long_model.data(), long_model.size(), info);
  EXPECT_EQ(std::string(info.model), std::string(259, 'M'));
}

TEST(FieldTableTest, KeysComeFromTheRequestInOrder) {
  auto command = Request("SSR=PID,CHD,DBS,DWS,DOC,DSC,LVR,HCU,DJS;");
  FieldTable table = BuildFieldTable(command.data(), command.size());
  // Asserting the table's truth stops the test before entries() is read from a table that failed
  // to build.
  ASSERT_TRUE(table);
  ASSERT_EQ(table.key_count(), 9u);
  const char* keys[] = {"PID", "CHD", "DBS", "DWS", "DOC", "DSC", "LVR", "HCU", "DJS"};
  for (size_t i = 0; i < 9; ++i) EXPECT_STREQ(table.entries()[i].key, keys[i]);
  EXPECT_STREQ(table.entries()[9].key, "");

  // Of PID, LONGER, AB, an empty key and CHD after the ";", only the two three-letter keys count,
  // even behind a lowercase prefix.
  auto odd = Request("ssr=PID,LONGER,AB,;CHD;");
  FieldTable odd_table = BuildFieldTable(odd.data(), odd.size());
  ASSERT_EQ(odd_table.key_count(), 2u);
  EXPECT_STREQ(odd_table.entries()[1].key, "CHD");

  // SameRequest is expected to ignore key order but not a missing, added or replaced key.
  struct Same {
    const char* text;
    bool same;
  } sames[] = {
      {"SSR=DJS,HCU,LVR,DSC,DOC,DWS,DBS,CHD,PID;", true},
      {"SSR=PID,CHD,DBS,DWS,DOC,DSC,LVR,HCU;", false},
      {"SSR=PID,CHD,DBS,DWS,DOC,DSC,LVR,HCU,DJS,CIR;", false},
      {"SSR=PID,CHD,DBS,DWS,DOC,DSC,LVR,HCU,CIR;", false},
  };
  for (const Same& s : sames) {
    auto other = Request(s.text);
    EXPECT_EQ(SameRequest(other.data(), other.size(), table), s.same) << s.text;
  }
  // An empty table matches no request.
  EXPECT_FALSE(SameRequest(command.data(), command.size(), FieldTable()));
}

TEST(FieldTableTest, RepliesFillValuesAndRebuildTheText) {
  auto command = Request("SSR=PID,CHD,DWS,DOC;");
  FieldTable table = BuildFieldTable(command.data(), command.size());
  // XYZ is not a requested key and is skipped; DOC gets no value from this reply.
  std::string reply = "XYZ:skipped;PID:0012;DWS:;CHD:BK,CL;";
  ParseReplyIntoTable(table, reply.data(), reply.size());
  std::array<char, 1026> text{};
  size_t length = BuildStatusText(table, text);
  EXPECT_EQ(std::string(text.data(), length), "PID:0012;CHD:BK,CL;");  // table order, empty values left out
  // The rebuilt text is followed by a zero at position length.
  EXPECT_EQ(text[length], '\0');

  // Keys a later reply does not carry keep their values.
  std::string next = "DOC:0001,10,NO;PID:0013;";
  ParseReplyIntoTable(table, next.data(), next.size());
  length = BuildStatusText(table, text);
  EXPECT_EQ(std::string(text.data(), length), "PID:0013;CHD:BK,CL;DOC:0001,10,NO;");

  // A value over 257 bytes is cut; parsing resumes one byte after the cut.
  std::string long_value = "CHD:" + std::string(300, 'A') + ";PID:0099;";
  ParseReplyIntoTable(table, long_value.data(), long_value.size());
  EXPECT_EQ(table.entries()[1].value_length, kFieldValueBytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(table.entries()[0].value), table.entries()[0].value_length), "0099");

  // A text buffer too small for every field keeps whole fields only.
  std::array<char, 20> small{};
  length = BuildStatusText(table, small);
  // In table order PID's 9 bytes fit, CHD's 262-byte field does not, and DOC's 15 bytes would pass
  // 20, so only PID is written.
  EXPECT_EQ(std::string(small.data(), length), "PID:0099;");

  // After ClearValues no field is written and the length is 0, the same as for a table that was
  // never built.
  ClearValues(table);
  EXPECT_EQ(BuildStatusText(table, text), 0u);
  EXPECT_EQ(BuildStatusText(FieldTable(), text), 0u);
}

TEST(FieldTableTest, ParsingNeverReadsPastTheText) {
  auto command = Request("SSR=PID,CHD;");
  FieldTable table = BuildFieldTable(command.data(), command.size());
  // Each reply is cut at every length; a key at the very end, a value
  // without ";" and a lone key must all stay inside the bytes given.
  const std::string reply = "PID:0012;CHD:NO,NO;UNKNOWN:1;CH";
  // Each prefix, from empty to whole, goes into a vector of exactly its size, so a truncated key
  // or value is met at every position and any read past it leaves the allocation.
  for (size_t cut = 0; cut <= reply.size(); ++cut) {
    std::vector<char> exact(reply.begin(), reply.begin() + static_cast<long>(cut));
    ParseReplyIntoTable(table, exact.data(), exact.size());
  }
  std::array<char, 64> text{};
  // The whole reply, parsed last, leaves PID and CHD with their full values; UNKNOWN and the cut
  // CH add nothing.
  EXPECT_EQ(std::string(text.data(), BuildStatusText(table, text)), "PID:0012;CHD:NO,NO;");
}

}  // namespace
}  // namespace trsm::portcom

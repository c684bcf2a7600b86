// A record round trip between two processes through real mailslots: this
// process sends the status monitor's start request with its request block on
// smtoCOM, the peer (playing the port service) decodes it and answers with a
// status text on COMtosm and 769 on the port's COMtolm.
#include <mailslot/channel_names.h>
#include <mailslot/message_record.h>
#include <mailslot/monitor_side.h>
#include <mailslot/request_block.h>
#include <mailslot/short_message.h>
#include <mailslot/slot_transport.h>

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>
#include <platform_testing/test_process.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace trsm::mailslot;
using trsm::testing::ScopedMachine;
using trsm::testing::TestProcess;
using trsm::testing::WaitUntil;

// Returns true once the slot holds a message, and false if WaitUntil gives up first.
bool Waiting(HANDLE slot) {
  return WaitUntil([slot] {
    DWORD next = MAILSLOT_NO_MESSAGE;
    return GetMailslotInfo(slot, nullptr, &next, nullptr, nullptr) && next != MAILSLOT_NO_MESSAGE;
  });
}

// The peer counts as ready once the HKLM "MailslotPeer" key can be opened. RegOpenKeyExA returns
// nonzero when the key is absent.
bool PeerReady() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "MailslotPeer", 0, KEY_READ, &key)) return false;
  RegCloseKey(key);
  return true;
}

TEST(MailslotProcess, StartRequestAndStatusReplyBetweenTwoProcesses) {
  ScopedMachine machine;
  // Both reply slots exist before the peer starts, so its answers on COMtosm and the port's
  // COMtolm have somewhere to land.
  ScopedHandle com_to_sm = CreateSlot(kComToSmName);
  ScopedHandle com_to_lm = CreateSlot(ServiceToLangmonName("TRUSBPRN01"));
  ASSERT_TRUE(com_to_sm.valid() && com_to_lm.valid());

  TestProcess peer(machine, TRSM_BUILT_PROGRAM("mailslot_peer"), "mailslot_peer", "service-echo");
  ASSERT_TRUE(peer.started());
  // Waiting for the key keeps the request from being sent before the peer is ready to take it.
  ASSERT_TRUE(WaitUntil(PeerReady));

  const std::vector<uint8_t> command = {0x1B, '[', 'K', 0x04, 0x00, 0x00, 0x1E, 0x00, 0x02};
  std::array<uint8_t, kMonitorRecordBytes> block{};
  // EncodeRequestBlock returns the number of bytes it wrote. Only that prefix of the buffer goes
  // into the record.
  auto block_bytes =
      EncodeRequestBlock({kMonitorPollIntervalMs, 0x02080157, "Office; upstairs", "PX-16", command}, block);
  ASSERT_TRUE(block_bytes);
  ASSERT_TRUE(SendToPortService(1, "Ulvar PX-16", "TRUSBPRN01", std::span(block).first(*block_bytes)));
  // Waiting for the peer to exit with code 0 means it has finished writing both replies before
  // they are read.
  ASSERT_EQ(peer.ExitCode(), 0u);

  std::array<uint8_t, kMonitorReadBytes> buffer;
  ASSERT_TRUE(Waiting(com_to_sm.get()));
  ASSERT_EQ(ReadStatusSlot(com_to_sm.get(), buffer), 1);
  auto reply = DecodeRecord(buffer);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->type, 1);
  EXPECT_EQ(reply->driver, "Ulvar PX-16");
  EXPECT_EQ(reply->port, "TRUSBPRN01");
  // The peer renders the block as text. INT is the poll interval in milliseconds, FLG is the flags
  // as 8 hex digits, and CMD is the command bytes in hex.
  const std::string text = "PRN:Office; upstairs;MDL:PX-16;INT:2000;FLG:02080157;CMD:1B5B4B0400001E0002;";
  EXPECT_EQ(reply->ItemText(), text);
  // 11 and 10 are the lengths of "Ulvar PX-16" and "TRUSBPRN01". The length word adds them to the
  // text length plus 15.
  EXPECT_EQ(reply->length_word, static_cast<int16_t>(11 + 10 + text.size() + 15));
  // A second read returns 0, so the peer sent exactly one status record.
  EXPECT_EQ(ReadStatusSlot(com_to_sm.get(), buffer), 0);

  ASSERT_TRUE(Waiting(com_to_lm.get()));
  ASSERT_EQ(ReadStatusSlot(com_to_lm.get(), buffer), 1);
  // Only the plain short-message length is decoded, and its type must be 769.
  auto ready = DecodeShortMessage(std::span(buffer).first(kPlainShortMessageBytes));
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->type, 769);
}

}  // namespace

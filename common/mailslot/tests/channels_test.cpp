// The channel operations inside one process: what arrives on each slot,
// the list client's type translation, the service's all-or-nothing slots,
// and readers that never block and never stick.
#include <mailslot/channel_names.h>
#include <mailslot/message_record.h>
#include <mailslot/monitor_side.h>
#include <mailslot/request_block.h>
#include <mailslot/service_side.h>
#include <mailslot/short_message.h>

#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace trsm::mailslot;
using trsm::testing::ScopedMachine;
using trsm::testing::WaitUntil;
using Bytes = std::vector<uint8_t>;

// True once a message waits on `slot`; a written message reaches the
// reader's queue a moment after the write.
bool Waiting(HANDLE slot) {
  // GetMailslotInfo reports MAILSLOT_NO_MESSAGE as the next size while the queue is empty.
  return WaitUntil([slot] {
    DWORD next = MAILSLOT_NO_MESSAGE;
    return GetMailslotInfo(slot, nullptr, &next, nullptr, nullptr) && next != MAILSLOT_NO_MESSAGE;
  });
}

// The next message of `slot` as the status monitor's reader takes it: the
// whole 1024-byte buffer, zeroed past the message.
Bytes Next(HANDLE slot) {
  // An empty result, when nothing arrived or the read failed, makes the callers' decode assertions
  // fail.
  if (!Waiting(slot)) return {};
  std::array<uint8_t, kMonitorReadBytes> buffer;
  // The fill would show through anywhere the reader left a byte untouched.
  buffer.fill(0xEE);
  if (!ReadStatusSlot(slot, buffer)) return {};
  return Bytes(buffer.begin(), buffer.end());
}

TEST(MailslotChannels, ListClientGetsTranslatedTypesWithoutItem3) {
  ScopedMachine machine;
  ScopedHandle to_list = CreateSlot(ChannelName(Channel::kComToLst));
  ScopedHandle to_monitor = CreateSlot(ChannelName(Channel::kComToSm));
  ASSERT_TRUE(to_list.valid() && to_monitor.valid());

  struct Case {
    int16_t sent;
    int16_t to_list;
  };
  // The first three types are renumbered for the list client, and the other three pass unchanged.
  const Case cases[] = {{2454, 1}, {268, 259}, {269, 257}, {259, 259}, {1, 1}, {770, 770}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SendToClient(c.sent, "Ulvar PX-01", "LPT1:", true));
    const Bytes to_list_message = Next(to_list.get());
    auto decoded = DecodeRecord(to_list_message);
    ASSERT_TRUE(decoded) << c.sent;
    EXPECT_EQ(decoded->type, c.to_list) << c.sent;
    // The 11-character driver, the 5-character port and no item give 11 + 5 + 15 = 31 under the
    // port service's length rule.
    EXPECT_EQ(decoded->length_word, 11 + 5 + 15) << c.sent;
    EXPECT_TRUE(decoded->item.empty()) << c.sent;

    // Each case is also sent to the monitor, so the same type can be checked there untranslated.
    ASSERT_TRUE(SendToClient(c.sent, "Ulvar PX-01", "LPT1:", false));  // the monitor gets it as sent
    const Bytes to_monitor_message = Next(to_monitor.get());
    decoded = DecodeRecord(to_monitor_message);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->type, c.sent);
  }

  // A text is sent as it is, also to the list client.
  ASSERT_TRUE(SendTextToClient(2454, "PID:0012;", "Ulvar PX-01", "LPT1:", true));
  const Bytes text_message = Next(to_list.get());
  auto decoded = DecodeRecord(text_message);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->type, 2454);
  EXPECT_EQ(decoded->ItemText(), "PID:0012;");

  // A text longer than a record holds arrives cut to fill the record.
  const std::string long_text(1025, 'S');
  // With the 11-character driver and "LPT1:", 31 bytes of the record are taken, leaving room for
  // 993 of the 1025 characters.
  ASSERT_TRUE(SendTextToClient(2454, long_text, "Ulvar PX-01", "LPT1:", true));
  const Bytes long_message = Next(to_list.get());
  EXPECT_EQ(long_message.size(), kMaxMessageBytes);
  decoded = DecodeRecord(long_message);
  ASSERT_TRUE(decoded);
  EXPECT_GT(decoded->ItemText().size(), 900u);
  // The kept text must be the start of the original.
  EXPECT_EQ(decoded->ItemText(), long_text.substr(0, decoded->ItemText().size()));
}

TEST(MailslotChannels, MonitorMessagesArriveOnTheirPortChannels) {
  ScopedMachine machine;
  ScopedHandle to_langmon = CreateSlot(MonitorToLangmonName("LPT1:"));
  ScopedHandle to_driver = CreateSlot(MonitorToDriverName("LPT1:"));
  ScopedHandle to_service = CreateSlot(ChannelName(Channel::kSmToCom));
  ASSERT_TRUE(to_langmon.valid() && to_driver.valid() && to_service.valid());

  ASSERT_TRUE(SendToLangmon(265, "LPT1:"));
  const Bytes plain_message = Next(to_langmon.get());
  auto plain = DecodeShortMessage(plain_message);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->type, 265);

  const Bytes data = {0, 0};
  // The port's colon is cut before naming the channel, so "LPT1" reaches the same slot as "LPT1:".
  ASSERT_TRUE(SendToLangmonWithData(514, data, "LPT1"));  // the same channel without the colon
  const Bytes data_message = Next(to_langmon.get());
  auto with_data = DecodeShortMessage(data_message);
  ASSERT_TRUE(with_data);
  EXPECT_EQ(with_data->type, 514);
  EXPECT_EQ(with_data->data.size(), 2u);
  // The 517 data bytes push the message past the language monitor's 524-byte bound.
  EXPECT_FALSE(SendToLangmonWithData(259, Bytes(517, 1), "LPT1:"));  // beyond 524 bytes

  ASSERT_TRUE(SendToDriver("LPT1:"));
  Bytes driver = Next(to_driver.get());
  // The fifth byte shows that the reader zeroed the buffer after the four-byte driver message.
  EXPECT_EQ(Bytes(driver.begin(), driver.begin() + 5), (Bytes{0x4A, 0x06, 0x01, 0x00, 0x00}));

  Bytes block(200);
  // The request carries the monitor's poll interval, the flags, the names "Office" and "PX-03" and
  // an empty command.
  auto block_bytes = EncodeRequestBlock({kMonitorPollIntervalMs, 0x000F0057, "Office", "PX-03", {}}, block);
  ASSERT_TRUE(block_bytes);
  block.resize(*block_bytes);
  ASSERT_TRUE(SendToPortService(1, "Ulvar PX-03 Printer", "LPT1:", block));
  const Bytes record_message = Next(to_service.get());
  auto record = DecodeRecord(record_message);
  ASSERT_TRUE(record);
  // The header takes 12 bytes, the 19-character driver with its NUL 20, and the port with its NUL
  // 6. The status monitor counts no NUL after the block.
  EXPECT_EQ(record->length_word, 12 + 20 + 6 + static_cast<int>(block.size()));
  auto request = DecodeRequestBlock(record->item);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->printer_name, "Office");

  // Two 255-character names alone already pass the monitor's 524-byte bound.
  EXPECT_FALSE(SendToPortService(515, std::string(255, 'd'), std::string(255, 'p'), block));  // beyond 524
  // No slot exists for LPT9, so the write cannot open it and reports failure.
  EXPECT_FALSE(SendToLangmon(769, "LPT9:"));  // nobody reads that port: dropped
}

TEST(MailslotChannels, TypesTheAnalysisGetsFromThePortService) {
  struct Case {
    int16_t type;
    int expected;  // -1: dropped
    int alternative;
  };
  // The second column is what AnalysisType returns with its flag set; only 257 and 258 differ
  // between the columns, and -1 stands for no value.
  const Case cases[] = {{1, 0x1000, 0x1000}, {257, 0x101, 0x10C}, {258, 0x101, 0x10C}, {259, 0x101, 0x101},
                        {260, 0x11F, 0x11F}, {261, 0x11E, 0x11E}, {262, 0x108, 0x108}, {263, 0x115, 0x115},
                        {264, 0x116, 0x116}, {265, 0x109, 0x109}, {268, 0x10C, 0x10C}, {269, 0x117, 0x117},
                        {769, -1, -1},       {770, -1, -1},       {2, -1, -1},         {266, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(AnalysisType(c.type, false).value_or(-1), c.expected) << c.type;
    EXPECT_EQ(AnalysisType(c.type, true).value_or(-1), c.alternative) << c.type;
  }
}

TEST(MailslotChannels, ServiceSlotsAreMadeAllOrNone) {
  ScopedMachine machine;
  {
    // Another reader holds lmtoCOM: smtoCOM, made first, is closed again.
    ScopedHandle taken = CreateSlot(ChannelName(Channel::kLmToCom));
    ASSERT_TRUE(taken.valid());
    ServiceSlots slots;
    EXPECT_FALSE(slots.Create());
    // Create hands back the error from the slot it could not make.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    for (int i = 0; i < kServiceSlotCount; ++i) EXPECT_EQ(slots.slot(i), INVALID_HANDLE_VALUE);
    // The name smtoCOM can be made again, which shows that the slot made before the failure was
    // closed.
    EXPECT_TRUE(CreateSlot(ChannelName(Channel::kSmToCom)).valid());
  }
  ServiceSlots slots;
  ASSERT_TRUE(slots.Create());
  ServiceSlots second;
  // A second set fails while the first holds all three names.
  EXPECT_FALSE(second.Create());

  std::array<uint8_t, kServiceReadBytes> buffer;
  EXPECT_EQ(ReadServiceSlot(slots, buffer, kFromListSlot), 0);  // nothing waits
  EXPECT_EQ(ReadServiceSlot(slots, buffer, 3), 0);              // not a slot
  ASSERT_TRUE(WriteToSlot(ChannelName(Channel::kLstToCom), Bytes(15, 0)));
  ASSERT_TRUE(Waiting(slots.slot(kFromListSlot)));
  // A message on the list slot is not seen by a read of the monitor slot.
  EXPECT_EQ(ReadServiceSlot(slots, buffer, kFromMonitorSlot), 0);
  EXPECT_EQ(ReadServiceSlot(slots, buffer, kFromListSlot), 1);
}

TEST(MailslotChannels, AnOversizedMessageIsCutAndDoesNotBlockTheNext) {
  ScopedMachine machine;
  ServiceSlots slots;
  ASSERT_TRUE(slots.Create());
  const std::string name = ChannelName(Channel::kSmToCom);
  // The 3000-byte message is larger than the read limit.
  ASSERT_TRUE(WriteToSlot(name, Bytes(3000, 'x')));
  ASSERT_TRUE(WriteToSlot(name, Bytes{'n', 'e', 'x', 't'}));
  ASSERT_TRUE(WaitUntil([&] {
    DWORD count = 0;
    return GetMailslotInfo(slots.slot(kFromMonitorSlot), nullptr, nullptr, &count, nullptr) && count == 2;
  }));

  std::array<uint8_t, kServiceReadBytes> buffer;
  buffer.fill(0xEE);
  ASSERT_EQ(ReadServiceSlot(slots, buffer, kFromMonitorSlot), 1);
  // Bytes 0 to 1023 hold the start of the long message, and the byte after them stays zero.
  EXPECT_EQ(buffer[1023], 'x');
  EXPECT_EQ(buffer[1024], 0);  // at most 1024 bytes, always NUL-terminated
  ASSERT_EQ(ReadServiceSlot(slots, buffer, kFromMonitorSlot), 1);
  // The message after the oversized one arrives whole, and the zeroed buffer ends it with a NUL.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data())), "next");
  // Both messages have been taken, so the queue is empty.
  EXPECT_EQ(ReadServiceSlot(slots, buffer, kFromMonitorSlot), 0);
}

}  // namespace

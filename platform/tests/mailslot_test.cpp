// Mailslots: one creator per name, whole messages in order, the size query,
// writes that never block, and slots that belong to a process and a root.
#include "peer_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using trsm::testing::Peer;
using trsm::testing::ScopedMachine;

// The slot name most tests create and write to. The test of separate roots shows that each
// ScopedMachine has its own copy of the name.
constexpr const char* kComToSm = "\\\\.\\mailslot\\TRSM9X\\WW\\540\\COMtosm";

// OPEN_EXISTING makes this fail with INVALID_HANDLE_VALUE when no one has created the slot; the
// first test relies on that.
HANDLE OpenWriter(const char* name) {
  return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Each call opens, writes and closes its own handle, so each message comes from a new writer.
// Success needs the whole text reported written; an empty text succeeds when 0 bytes are written.
bool Send(const char* name, const std::string& text) {
  HANDLE slot = OpenWriter(name);
  if (slot == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(slot, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(slot);
  return ok && written == text.size();
}

// Asks only for the size of the next message, which stays queued, so tests may call this
// repeatedly. An empty slot gives MAILSLOT_NO_MESSAGE; if the query itself fails, the expectation
// is recorded and 0 is returned.
DWORD NextSize(HANDLE slot) {
  DWORD next = 0, count = 0;
  EXPECT_TRUE(GetMailslotInfo(slot, nullptr, &next, &count, nullptr));
  return next;
}

// 2048 bytes fits every message read in this file: the largest is 1024 bytes and burst messages
// are about 210. A failed read returns "<failed>" so that the comparison shows it.
std::string Receive(HANDLE slot) {
  char buffer[2048];
  DWORD read = 0;
  if (!ReadFile(slot, buffer, sizeof buffer, &read, nullptr)) return "<failed>";
  return std::string(buffer, read);
}

TEST(Mailslot, OneCreatorAndWritersThatNeedIt) {
  ScopedMachine machine;
  // With no creator yet, a writer cannot open the name, and the error is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(OpenWriter(kComToSm), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  HANDLE slot = CreateMailslotA(kComToSm, 0, MAILSLOT_WAIT_FOREVER, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  // The same path in other case counts as the same name, so a second creation is refused with
  // ERROR_ALREADY_EXISTS.
  EXPECT_EQ(CreateMailslotA("\\\\.\\MAILSLOT\\trsm9x\\ww\\540\\comtosm", 0, MAILSLOT_WAIT_FOREVER, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // A path outside the mailslot namespace cannot be created as a slot.
  EXPECT_EQ(CreateMailslotA("\\\\.\\pipe\\COMtosm", 0, 0, nullptr), INVALID_HANDLE_VALUE);

  CloseHandle(slot);  // the name is free again
  slot = CreateMailslotA(kComToSm, 0, MAILSLOT_WAIT_FOREVER, nullptr);
  EXPECT_NE(slot, INVALID_HANDLE_VALUE);
  CloseHandle(slot);
}

TEST(Mailslot, WholeMessagesInOrderWithANonConsumingSizeQuery) {
  ScopedMachine machine;
  HANDLE slot = CreateMailslotA(kComToSm, 0, MAILSLOT_WAIT_FOREVER, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  // An empty queue reports MAILSLOT_NO_MESSAGE rather than 0, so an empty message can be told
  // apart from no message.
  EXPECT_EQ(NextSize(slot), MAILSLOT_NO_MESSAGE);

  std::string big(1024, 'r');
  // Three separate writes of 5, 0 and 1024 bytes; each must come out as a message of its own.
  for (const std::string& text : {std::string("first"), std::string(), big}) ASSERT_TRUE(Send(kComToSm, text));
  // Delivery may lag behind the write, so this polls until the first message is visible before
  // checking sizes.
  ASSERT_TRUE(trsm::testing::WaitUntil([&] { return NextSize(slot) != MAILSLOT_NO_MESSAGE; }));
  EXPECT_EQ(NextSize(slot), 5u);
  // Asking again still gives 5, so the size query does not consume the message.
  EXPECT_EQ(NextSize(slot), 5u);

  char small[4];
  DWORD read = 99;
  // A 4-byte buffer is smaller than the 5-byte message, so the read fails with
  // ERROR_INSUFFICIENT_BUFFER instead of truncating.
  EXPECT_FALSE(ReadFile(slot, small, sizeof small, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(Receive(slot), "first");  // the refused read left it there
  ASSERT_TRUE(trsm::testing::WaitUntil([&] { return NextSize(slot) != MAILSLOT_NO_MESSAGE; }));
  // The empty message reports size 0, distinct from MAILSLOT_NO_MESSAGE.
  EXPECT_EQ(NextSize(slot), 0u);
  EXPECT_EQ(Receive(slot), "");
  EXPECT_EQ(Receive(slot), big);
  EXPECT_EQ(NextSize(slot), MAILSLOT_NO_MESSAGE);

  // A read timeout of 0 replaces MAILSLOT_WAIT_FOREVER, so a read on the now empty slot returns at
  // once with ERROR_SEM_TIMEOUT.
  ASSERT_TRUE(SetMailslotInfo(slot, 0));
  EXPECT_FALSE(ReadFile(slot, small, sizeof small, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
  CloseHandle(slot);
}

TEST(Mailslot, ABurstFromOneWriterArrivesComplete) {
  ScopedMachine machine;
  HANDLE slot = CreateMailslotA(kComToSm, 0, MAILSLOT_WAIT_FOREVER, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  // One handle stays open for all 500 writes, unlike Send, so the whole burst comes from a single
  // writer.
  HANDLE writer = OpenWriter(kComToSm);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  constexpr int kMessages = 500;
  for (int i = 0; i < kMessages; ++i) {
    // The index in each text lets the reading loop check order. For example, i = 7 gives "burst-7"
    // plus 200 dots, 207 bytes.
    std::string text = "burst-" + std::to_string(i) + std::string(200, '.');
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) << i;
  }
  CloseHandle(writer);
  for (int i = 0; i < kMessages; ++i) {
    // Waits before every read because messages may still be in transit. ASSERT stops at the first
    // mismatch instead of reporting every later message.
    ASSERT_TRUE(trsm::testing::WaitUntil([&] { return NextSize(slot) != MAILSLOT_NO_MESSAGE; }));
    ASSERT_EQ(Receive(slot), "burst-" + std::to_string(i) + std::string(200, '.'));
  }
  CloseHandle(slot);
}

TEST(Mailslot, AFullReaderMakesWritesFailInsteadOfBlocking) {
  ScopedMachine machine;
  HANDLE slot = CreateMailslotA(kComToSm, 0, MAILSLOT_WAIT_FOREVER, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  HANDLE writer = OpenWriter(kComToSm);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // Large messages reach the reader's limit after a bounded number of writes.
  std::string message(60000, 'm');
  int accepted = 0;
  DWORD written = 0;
  // Writes until one fails. A write that blocked would hang the test instead of failing it.
  while (WriteFile(writer, message.data(), static_cast<DWORD>(message.size()), &written, nullptr)) {
    ++accepted;
    // Stops the loop if the reader never fills up.
    ASSERT_LT(accepted, 100000) << "writes never filled the reader";
  }
  // The refused write reports ERROR_BUSY.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_GT(accepted, 10);  // far more than the kernel's own queue holds
  // The messages already accepted are intact: the first still reports its full 60000 bytes.
  EXPECT_EQ(NextSize(slot), message.size());
  CloseHandle(writer);
  CloseHandle(slot);
}

TEST(Mailslot, LongNamesStayDistinctAndRootsAreSeparate) {
  // Two 240-character components that differ only in their last character, so a name shortened
  // anywhere before its end would make the two slots collide.
  std::string port_a(240, 'P'), port_b(240, 'P');
  port_b.back() = 'Q';
  auto name = [](const std::string& port) { return "\\\\.\\mailslot\\TRSM9X\\WW\\540\\" + port + "\\smtolm"; };
  // Created in the first root and closed only after both machines have gone out of scope.
  HANDLE other_root_slot;
  {
    ScopedMachine first;
    other_root_slot = CreateMailslotA(kComToSm, 0, MAILSLOT_WAIT_FOREVER, nullptr);
    ASSERT_NE(other_root_slot, INVALID_HANDLE_VALUE);
    // A second machine while the first is alive. Creation must succeed even though the first
    // root's slot with this name is still open.
    ScopedMachine second;
    HANDLE slot = CreateMailslotA(kComToSm, 0, MAILSLOT_WAIT_FOREVER, nullptr);
    EXPECT_NE(slot, INVALID_HANDLE_VALUE) << "the same name in another root is another slot";
    CloseHandle(slot);

    HANDLE a = CreateMailslotA(name(port_a).c_str(), 0, MAILSLOT_WAIT_FOREVER, nullptr);
    HANDLE b = CreateMailslotA(name(port_b).c_str(), 0, MAILSLOT_WAIT_FOREVER, nullptr);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    // A message to b's name must reach only b; a stays empty.
    ASSERT_TRUE(Send(name(port_b).c_str(), "for b"));
    EXPECT_EQ(Receive(b), "for b");
    EXPECT_EQ(NextSize(a), MAILSLOT_NO_MESSAGE);
    CloseHandle(a);
    CloseHandle(b);
  }
  CloseHandle(other_root_slot);
}

TEST(MailslotAcrossProcesses, MessagesFromAnotherProcessArriveWholeAndInOrder) {
  ScopedMachine machine;
  HANDLE slot = CreateMailslotA(kComToSm, 0, MAILSLOT_WAIT_FOREVER, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  // The peer opens the slot 20 times and writes "message-0" to "message-19"; exit code 0 means
  // each write was accepted whole.
  Peer peer(machine, std::string("mailslot-write;") + kComToSm + ";20");
  ASSERT_EQ(peer.ExitCode(), 0u);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(trsm::testing::WaitUntil([&] { return NextSize(slot) != MAILSLOT_NO_MESSAGE; }));
    EXPECT_EQ(Receive(slot), "message-" + std::to_string(i));
  }
  CloseHandle(slot);
}

TEST(MailslotAcrossProcesses, ASlotGoesAwayWithItsProcess) {
  ScopedMachine machine;
  // The peer creates the slot and never closes it. It signals readiness through the registry value
  // that PeerReady polls.
  Peer holder(machine, std::string("mailslot-hold;") + kComToSm);
  ASSERT_TRUE(trsm::testing::WaitUntil(trsm::testing::PeerReady));
  // While the peer holds the name, this process cannot create it.
  EXPECT_EQ(CreateMailslotA(kComToSm, 0, MAILSLOT_WAIT_FOREVER, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Writers in other processes can still send to the peer's slot.
  EXPECT_TRUE(Send(kComToSm, "to the holder"));
  // Ending the holder must free its name without any CloseHandle, so the creation that follows
  // succeeds.
  holder.Kill();
  HANDLE slot = CreateMailslotA(kComToSm, 0, MAILSLOT_WAIT_FOREVER, nullptr);
  EXPECT_NE(slot, INVALID_HANDLE_VALUE);
  CloseHandle(slot);
}

TEST(MailslotAcrossProcesses, TwoProcessesRacingToCreateGetOneSlot) {
  ScopedMachine machine;
  const std::string tail = std::string("mailslot-race;") + kComToSm;
  // Both peers try to create the same name and then sleep a second, which keeps the winner's slot
  // open while the other tries. Exit 0 means created, 1 means found existing, 2 means another
  // error.
  Peer first(machine, tail), second(machine, tail);
  DWORD a = first.ExitCode(), b = second.ExitCode();
  EXPECT_EQ(a + b, 1u) << "exit codes " << a << " and " << b;  // one created (0), one found it (1)
}

}  // namespace

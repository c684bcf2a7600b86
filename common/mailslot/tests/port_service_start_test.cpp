// The monitor's side of the start handshake inside one process: when the
// service counts as running, the guarded "cannot start" box, the ready
// wait on COMtosm, and the start request with its single retry.
#include <mailslot/channel_names.h>
#include <mailslot/message_record.h>
#include <mailslot/port_service_start.h>
#include <mailslot/service_side.h>
#include <vector>
#include <mailslot/slot_transport.h>

#include <platform/automation.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

using namespace trsm::mailslot;
using trsm::platform::automation::ClearMessageBoxes;
using trsm::platform::automation::MessageBoxes;
using trsm::testing::ScopedMachine;
using trsm::testing::WaitUntil;

// A window of the port service's class and title, as a running service has.
class ServiceWindow {
 public:
  // Registers the window class with the default window procedure, then creates a zero-sized window
  // with the service's class and title. The registration result is not checked, so valid() only
  // reports whether CreateWindowExA returned a window.
  ServiceWindow() {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.lpszClassName = kPortServiceClass;
    RegisterClassA(&window_class);
    window_ = CreateWindowExA(0, kPortServiceClass, kPortServiceTitle, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
  }
  // The window is destroyed before the class is unregistered, because Win32 refuses to unregister
  // a class while a window of it still exists.
  ~ServiceWindow() {
    DestroyWindow(window_);
    UnregisterClassA(kPortServiceClass, nullptr);
  }
  bool valid() const { return window_ != nullptr; }

 private:
  HWND window_ = nullptr;
};

// Builds a link with the given slot handle and poll word. The box caption and text are the values
// the warning test compares against.
PortServiceLink MakeLink(HANDLE com_to_sm, LONG volatile* poll_word) {
  PortServiceLink link;
  link.program_file = "portcom.exe";
  link.com_to_sm = com_to_sm;
  link.com_poll_word = poll_word;
  link.box = {nullptr, "Monitor caption", "The service is missing."};
  return link;
}

// StartPortService reports kServiceRunning when a window with the service's class and title
// exists, and it shows no message box.
TEST(PortServiceStart, ARunningServiceIsNotStartedAgain) {
  ScopedMachine machine;
  ServiceWindow service;
  ASSERT_TRUE(service.valid());
  ClearMessageBoxes();
  EXPECT_EQ(StartPortService(MakeLink(INVALID_HANDLE_VALUE, nullptr)), kServiceRunning);
  EXPECT_TRUE(MessageBoxes().empty());
}

// With no service window, StartPortService returns kServiceCannotStart and shows exactly one box.
// That box has the link's caption and text and a warning icon. Masking the type with 0xF0 keeps
// only the icon bits of the message-box type.
TEST(PortServiceStart, AMissingProgramShowsOneGuardedWarning) {
  ScopedMachine machine;
  ClearMessageBoxes();
  PortServiceLink link = MakeLink(INVALID_HANDLE_VALUE, nullptr);
  EXPECT_EQ(StartPortService(link), kServiceCannotStart);
  auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Monitor caption");
  EXPECT_EQ(boxes[0].text, "The service is missing.");
  EXPECT_EQ(boxes[0].type & 0xF0u, MB_ICONWARNING);

  // The box's mutex is gone again, so a later start shows its box; while
  // someone holds it, no box.
  HANDLE held = CreateMutexA(nullptr, TRUE, kDoubleExecuteMutex);
  ASSERT_NE(held, nullptr);
  // If the mutex already existed, the first StartPortService call would still be holding it.
  // Getting a fresh mutex here proves that call released it.
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ClearMessageBoxes();
  // While another owner holds kDoubleExecuteMutex, the start still fails, but no second box
  // appears.
  EXPECT_EQ(StartPortService(link), kServiceCannotStart);
  EXPECT_TRUE(MessageBoxes().empty());
  // The mutex is released and closed so it does not outlast this test and block a later box.
  ReleaseMutex(held);
  CloseHandle(held);
}

// The first record on COMtosm decides the result. kServiceReady gives 1 and clears the failed
// flag. kServiceRefused, or any other type such as status record 1, gives 0 and sets the flag.
// Silence gives 1 and leaves the flag as it was.
TEST(PortServiceStart, ReadyWaitTakesTheFirstRecordOfComToSm) {
  ScopedMachine machine;
  // One COMtosm slot serves every case. Each case sends at most one record, and the wait consumes
  // it, so no case sees an earlier case's answer.
  ScopedHandle com_to_sm = CreateSlot(ChannelName(Channel::kComToSm));
  ASSERT_TRUE(com_to_sm.valid());
  struct Case {
    std::optional<int16_t> answer;  // none: the service stays silent
    bool failed_before;
    int result;
    bool failed_after;
  };
  const Case cases[] = {
      {kServiceReady, true, 1, false},
      {kServiceRefused, false, 0, true},
      {1, false, 0, true},             // a status record is no ready answer
      {std::nullopt, true, 1, true},   // 30 empty reads: ready, flag kept
      {std::nullopt, false, 1, false},
  };
  for (const Case& c : cases) {
    // The poll word starts at kPollArmed and must hold kPollArmed again after every wait.
    LONG volatile poll_word = kPollArmed;
    PortServiceLink link = MakeLink(com_to_sm.get(), &poll_word);
    link.service_failed = c.failed_before;
    if (c.answer) {
      ASSERT_TRUE(SendToClient(*c.answer, "", "", false));
    }
    // The answer type, or -1 for the silent cases, is streamed out so a failure names its case.
    EXPECT_EQ(WaitPortServiceReady(link), c.result) << (c.answer ? *c.answer : -1);
    EXPECT_EQ(link.service_failed, c.failed_after) << (c.answer ? *c.answer : -1);
    EXPECT_EQ(poll_word, kPollArmed);
  }
}

TEST(PortServiceStart, StartRequestGoesToARunningServiceAndIsNotSentWithoutOne) {
  ScopedMachine machine;
  ServiceWindow service;
  ASSERT_TRUE(service.valid());
  const std::array<uint8_t, 3> block{1, 2, 3};
  PortServiceLink link = MakeLink(INVALID_HANDLE_VALUE, nullptr);

  // The window is there but its slot is not: the write and its retry fail.
  EXPECT_FALSE(SendStartMonitoring(link, "Ulvar PX-01", "LPT1:", block));

  // The service window alone is not enough. The request only gets through once the smtoCOM slot
  // exists to receive it.
  ScopedHandle sm_to_com = CreateSlot(ChannelName(Channel::kSmToCom));
  ASSERT_TRUE(sm_to_com.valid());
  EXPECT_TRUE(SendStartMonitoring(link, "Ulvar PX-01", "LPT1:", block));
  // GetMailslotInfo reports the size of the next message, and reports MAILSLOT_NO_MESSAGE while
  // the slot is empty. The loop polls until a message has arrived.
  ASSERT_TRUE(WaitUntil([&] {
    DWORD next = MAILSLOT_NO_MESSAGE;
    return GetMailslotInfo(sm_to_com.get(), nullptr, &next, nullptr, nullptr) && next != MAILSLOT_NO_MESSAGE;
  }));
  std::array<uint8_t, 1025> buffer{};
  ASSERT_EQ(ReadNextMessage(sm_to_com.get(), buffer, kMaxMessageBytes), 1);
  auto record = DecodeRecord(buffer);
  ASSERT_TRUE(record);
  // A start request is a type-1 record that carries the driver name, the port, and the request
  // block as its item.
  EXPECT_EQ(record->type, 1);
  EXPECT_EQ(record->driver, "Ulvar PX-01");
  EXPECT_EQ(record->port, "LPT1:");
  EXPECT_EQ(std::vector<uint8_t>(record->item.begin(), record->item.end()), std::vector<uint8_t>({1, 2, 3}));
}

// Without a service window, SendStartMonitoring returns false and writes nothing to smtoCOM.
TEST(PortServiceStart, NoServiceProgramMeansNoStartRequest) {
  ScopedMachine machine;
  ScopedHandle sm_to_com = CreateSlot(ChannelName(Channel::kSmToCom));
  ASSERT_TRUE(sm_to_com.valid());
  PortServiceLink link = MakeLink(INVALID_HANDLE_VALUE, nullptr);
  EXPECT_FALSE(SendStartMonitoring(link, "Ulvar PX-01", "LPT1:", {}));
  // The pause gives any stray write time to land before the slot is checked for emptiness.
  Sleep(200);
  DWORD next = 0;
  ASSERT_TRUE(GetMailslotInfo(sm_to_com.get(), nullptr, &next, nullptr, nullptr));
  EXPECT_EQ(next, MAILSLOT_NO_MESSAGE);
}

}  // namespace

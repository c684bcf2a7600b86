// The port service as its clients meet it: a real portcom process in the
// test's machine, started with each command line, talked to through its
// mailslots, polling the printer simulator, and read back in the registry.
#include "polling_fixture.h"

#include "portcom/printer_status_registry.h"

#include <mailslot/service_side.h>
#include <platform_testing/test_process.h>

#include <csignal>
#include <optional>
#include <thread>

namespace trsm::portcom {
namespace {

using namespace trsm::portcom::testing;
using trsm::mailslot::Channel;
using trsm::mailslot::ChannelName;
using trsm::testing::TestProcess;
using trsm::testing::WaitUntil;

constexpr int16_t kReady = 769;
constexpr int16_t kCannotStart = 770;
const std::string kRoot = kStatusRootKey;

std::optional<uint32_t> Number(const std::string& path, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return value;
}

std::optional<std::string> Text(const std::string& path, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char value[1100] = {};
  DWORD size = sizeof value - 1;
  const LONG result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return std::string(value);
}

void SetText(const std::string& path, const char* name, const std::string& value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

bool Send(Channel channel, const std::vector<uint8_t>& message) {
  return trsm::mailslot::WriteToSlot(ChannelName(channel), message);
}

bool ServiceWindowExists() {
  return FindWindowA("Ulvar TR Status Monitor WW Class", "Ulvar TR Status COM WW 540") != nullptr;
}

class PortcomProcessTest : public PollingTest {
 protected:
  void SetUp() override {
    PollingTest::SetUp();
    machine_.Install(TRSM_BUILT_PROGRAM("portcom"), "portcom");
    monitor_ = std::make_unique<AnswerSlot>(ChannelName(Channel::kComToSm));
    list_client_ = std::make_unique<AnswerSlot>(ChannelName(Channel::kComToLst));
    ASSERT_TRUE(monitor_->valid() && list_client_->valid());
  }

  std::unique_ptr<TestProcess> Start(const std::string& command_line) {
    return std::make_unique<TestProcess>(machine_, TRSM_BUILT_PROGRAM("portcom"), "portcom", command_line);
  }

  // Starts portcom for the status monitor and waits for its ready answer.
  std::unique_ptr<TestProcess> StartForMonitor() {
    auto process = Start("SM;");
    auto ready = monitor_->Next();
    EXPECT_TRUE(ready && ready->type == kReady);
    return process;
  }

  // Asks for a port to be watched and waits for its first status text.
  void Watch(const char* port, uint32_t interval_ms = 500) {
    ASSERT_TRUE(Send(Channel::kSmToCom, StartRecord(1, port, interval_ms)));
    auto reply = monitor_->NextMatching([](const Answer& answer) { return answer.type == 1; });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->port, port);
  }

  static bool StillRuns(TestProcess& process) { return process.ExitCode(0) == STILL_ACTIVE; }

  std::unique_ptr<AnswerSlot> monitor_;
  std::unique_ptr<AnswerSlot> list_client_;
};

TEST_F(PortcomProcessTest, EachClientStartsItsModeAndOtherCommandLinesEndAtOnce) {
  {
    auto process = StartForMonitor();
    EXPECT_TRUE(WaitUntil(ServiceWindowExists));
    process->Kill();
  }
  {
    auto process = Start("LST");
    auto ready = list_client_->Next();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->type, kReady);
    process->Kill();
  }
  {
    AnswerSlot langmon(trsm::mailslot::ServiceToLangmonName("LPT1:"));
    auto process = Start("LM;LPT1:");
    auto ready = langmon.Next();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->type, kReady);
    EXPECT_TRUE(StillRuns(*process));  // the language monitor's port keeps it
    process->Kill();
  }
  for (const char* rejected : {"LM", "LM;", "HELLO", ""}) {
    auto process = Start(rejected);
    EXPECT_EQ(process->ExitCode(5000), 0u) << rejected;
  }
  EXPECT_TRUE(monitor_->Take().empty());
  EXPECT_TRUE(list_client_->Take().empty());
}

TEST_F(PortcomProcessTest, SecondInstanceRefusesAndAnswersItsClient) {
  auto first = StartForMonitor();
  ASSERT_TRUE(WaitUntil(ServiceWindowExists));

  auto second = Start("SM;");
  EXPECT_EQ(second->ExitCode(), 0u);
  auto answer = monitor_->Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, kReady);  // the running instance serves the status monitor

  AnswerSlot langmon(trsm::mailslot::ServiceToLangmonName("LPT1:"));
  auto third = Start("LM;LPT1:");
  EXPECT_EQ(third->ExitCode(), 0u);
  auto refused = langmon.Next();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->type, kCannotStart);

  auto fourth = Start("LST");
  EXPECT_EQ(fourth->ExitCode(), 0u);
  auto list_answer = list_client_->Next();
  ASSERT_TRUE(list_answer);
  EXPECT_EQ(list_answer->type, kReady);
  EXPECT_TRUE(StillRuns(*first));
}

TEST_F(PortcomProcessTest, AliasOnTheCommandLineNamesThePortAndItsChannel) {
  SetText(kPortAliasKey, "KVP0001", "LPT1:");
  AnswerSlot by_alias(trsm::mailslot::ServiceToLangmonName("KVP0001"));
  auto process = Start("LM;KVP0001");
  auto ready = by_alias.Next();
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->type, kReady);

  // The language monitor speaks of LPT1:; the records go under the alias.
  ASSERT_TRUE(Send(Channel::kLmToCom, TextRecord(780, kDriver, "LPT1:", kModel)));
  ASSERT_TRUE(WaitUntil([] { return Number(kRoot + "\\KVP0001", "PortConnection") == 2u; }));
  EXPECT_FALSE(Number(kRoot + "\\LPT1", "PortConnection"));
  ASSERT_TRUE(Send(Channel::kLmToCom, TextRecord(1, kDriver, "LPT1:", "STA:00;")));
  ASSERT_TRUE(WaitUntil([] { return Number(kRoot + "\\KVP0001\\PX-03", "Monitoring") == 1u; }));

  // The release ends the last interest: records marked, and the service goes.
  ASSERT_TRUE(Send(Channel::kLmToCom, Record(519, kDriver, "LPT1:")));
  EXPECT_EQ(process->ExitCode(5000), 0u);
  EXPECT_EQ(Number(kRoot + "\\KVP0001", "PortMonitoring"), 0u);
  EXPECT_EQ(Number(kRoot + "\\KVP0001", "PortConnection"), 0u);
  EXPECT_EQ(Number(kRoot + "\\KVP0001\\PX-03", "Monitoring"), 0u);
}

TEST_F(PortcomProcessTest, PublishesRepliesAndClosesOneSecondAfterTheLastStop) {
  auto process = StartForMonitor();
  Watch("TRUSBPRN01");
  // A USB port name is long: its records go under its alias.
  const std::string port = kRoot + "\\KVP0001";
  ASSERT_TRUE(WaitUntil([&] {
    return Text(port + "\\PX-03", "CHD") == "BK,CL" && Number(port + "\\PX-03", "Monitoring") == 1u;
  }));
  EXPECT_EQ(Text(std::string(kPortAliasKey), "KVP0001"), "TRUSBPRN01");
  EXPECT_EQ(Number(port, "PortMonitoring"), 1u);
  EXPECT_EQ(Number(port, "PortConnection"), 1u);
  EXPECT_EQ(Text(port, "Printer"), "PX-03");
  EXPECT_EQ(Text(kRoot, kDriver), kModel);

  // Stop, and a new request within the second: the service stays.
  ASSERT_TRUE(Send(Channel::kSmToCom, Record(515, kDriver, "TRUSBPRN01")));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Watch("TRUSBPRN01");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(StillRuns(*process));

  // Stop again: the service ends about a second later, nothing left claiming monitoring.
  ASSERT_TRUE(Send(Channel::kSmToCom, Record(515, kDriver, "TRUSBPRN01")));
  const DWORD stopped = GetTickCount();
  EXPECT_EQ(process->ExitCode(10000), 0u);
  EXPECT_GE(GetTickCount() - stopped, 900u);
  EXPECT_EQ(Number(port, "PortMonitoring"), 0u);
  EXPECT_EQ(Number(port + "\\PX-03", "Monitoring"), 0u);
  EXPECT_GE(CountInLog("TRUSBPRN01 closing command"), 2u);
  EXPECT_FALSE(ServiceWindowExists());
}

// The service loads the IEEE 1394 monitor itself (this fixture only installs
// it): every way of reaching a 1394 printer works in a fresh service.
TEST_F(PortcomProcessTest, Ieee1394PortAnswersOnEveryPathThatOpensIt) {
  const uint32_t flags = kPx03Flags | kFlagFirewireAllowed;
  const char* port = "UVKV1394_001";
  {
    auto process = StartForMonitor();
    ASSERT_TRUE(Send(Channel::kSmToCom, StartRecord(1, port, 500, flags)));
    auto status = monitor_->Next();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->type, 1);
    EXPECT_NE(status->text.find("CHD:BK,CL;"), std::string::npos);
    process->Kill();
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> request;
    int16_t answer;  // 0: none, the simulator's log tells
    const char* expected;
  } cases[] = {
      {"status query", StartRecord(258, port, 2000, flags), 1, "CHD:BK,CL;"},
      {"device ID", Record(260, kDriver, port), 2, "MDL:PX-03;"},
      {"raw write", TextRecord(261, kDriver, port, "RAW-1394"), 0, "|RAW-1394|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto process = Start("LST");
    ASSERT_TRUE(list_client_->Next());
    ASSERT_TRUE(Send(Channel::kLstToCom, Record(257, "", "")));
    ASSERT_TRUE(Send(Channel::kLstToCom, c.request));
    if (c.answer) {
      auto answer = list_client_->Next();
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->type, c.answer);
      EXPECT_NE(answer->text.find(c.expected), std::string::npos) << answer->text;
    } else {
      EXPECT_TRUE(WaitUntil([&] { return CountInLog(std::string(port) + " > ") > 0 && CountInLog(c.expected) == 1; }));
    }
    process->Kill();
  }
}

// A port that another program holds open is reported busy, not broken, and
// polling picks up again once it is free.
TEST_F(PortcomProcessTest, PortHeldByAnotherProgramIsReportedBusy) {
  auto process = StartForMonitor();
  Watch("TRUSBPRN01");
  HANDLE other = trsm::platform::OpenPortDevice("TRUSBPRN01");
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  auto busy = monitor_->NextMatching([](const Answer& answer) { return answer.type != 1; });
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->type, kCodeBusy);
  ASSERT_TRUE(WaitUntil([&] { return Number(kRoot + "\\KVP0001\\PX-03", "Monitoring") == 4u; }));
  EXPECT_EQ(Number(kRoot + "\\KVP0001", "PortConnection"), 1u);
  CloseHandle(other);
  EXPECT_TRUE(monitor_->NextMatching([](const Answer& answer) { return answer.type == 1; }));
}

// Clients that end without their last message: what they held is let go
// once their slot is gone, and the service ends when nobody is left.
TEST_F(PortcomProcessTest, ClientsThatEndedWithoutTheirLastMessageLetGo) {
  {
    // The language monitor took the port (518) and ended without 519: polling resumes.
    auto process = StartForMonitor();
    Watch("LPT1:");
    auto langmon = std::make_unique<AnswerSlot>(trsm::mailslot::ServiceToLangmonName("LPT1:"));
    ASSERT_TRUE(Send(Channel::kLmToCom, Record(518, kDriver, "LPT1:")));
    auto taken = langmon->Next();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->type, 515);
    monitor_->Take();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(monitor_->Take().empty()) << "polled while the language monitor held the port";
    langmon.reset();
    EXPECT_TRUE(monitor_->NextMatching([](const Answer& answer) { return answer.type == 1; },
                                       std::chrono::milliseconds(6000)));
    // The status monitor ends without 515: the port is given up and the service ends.
    monitor_.reset();
    EXPECT_EQ(process->ExitCode(8000), 0u);
    EXPECT_EQ(Number(kRoot + "\\LPT1", "PortMonitoring"), 0u);
  }
  {
    // An LST client that attached and ended without 259.
    auto process = Start("LST");
    ASSERT_TRUE(list_client_->Next());
    ASSERT_TRUE(Send(Channel::kLstToCom, Record(257, "", "")));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_TRUE(StillRuns(*process));
    list_client_.reset();
    EXPECT_EQ(process->ExitCode(8000), 0u);
  }
}

TEST_F(PortcomProcessTest, PrinterWithoutDeviceIdIsPublishedAsNotConnected) {
  auto process = StartForMonitor();
  Watch("TRUSBPRN01");
  const std::string port = kRoot + "\\KVP0001";
  Printer("@TRUSBPRN01 power off");
  auto off = monitor_->NextMatching([](const Answer& answer) { return answer.type != 1; });
  ASSERT_TRUE(off);
  EXPECT_EQ(off->type, kCodeNoDeviceId);
  ASSERT_TRUE(WaitUntil([&] { return Number(port + "\\PX-03", "Monitoring") == 2u; }));
  EXPECT_EQ(Number(port, "PortMonitoring"), 1u);
  EXPECT_EQ(Number(port, "PortConnection"), 0u);
  EXPECT_EQ(Text(port + "\\PX-03", "CHD"), "BK,CL");  // the last fields stay readable

  Printer("@TRUSBPRN01 power on");
  ASSERT_TRUE(monitor_->NextMatching([](const Answer& answer) { return answer.type == 1; }));
  EXPECT_TRUE(WaitUntil([&] {
    return Number(port + "\\PX-03", "Monitoring") == 1u && Number(port, "PortConnection") == 1u;
  }));
}

TEST_F(PortcomProcessTest, ListQueryWaitingForTheParallelReplyIsRepeatedUntilAnswered) {
  auto process = Start("LST");
  ASSERT_TRUE(list_client_->Next());
  ASSERT_TRUE(Send(Channel::kLstToCom, Record(257, "", "")));
  Printer("@LPT1: fault no-reply always");
  ASSERT_TRUE(Send(Channel::kLstToCom, StartRecord(258, "LPT1:")));
  // The request is written once; every 1500 ms the query looks for the reply
  // again, and nothing is answered while the printer may still reply.
  ASSERT_TRUE(WaitUntil([&] { return CountInLog("LPT1: opened") >= 3; }, std::chrono::milliseconds(6000)));
  EXPECT_TRUE(list_client_->Take().empty());
  EXPECT_EQ(CountInLog("LPT1: fault no-reply"), 1u);
  // Once the printer's time is up, the query is answered "no reply".
  auto no_reply = list_client_->Next();
  ASSERT_TRUE(no_reply);
  EXPECT_EQ(no_reply->type, kCodeNoReply);
  EXPECT_TRUE(WaitUntil([] { return Number(kRoot + "\\LPT1\\PX-03", "Monitoring") == 2u; }));

  Printer("@LPT1: fault none");
  ASSERT_TRUE(Send(Channel::kLstToCom, StartRecord(258, "LPT1:")));
  auto answer = list_client_->Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, 1);
  EXPECT_NE(answer->text.find("CHD:BK,CL;"), std::string::npos);
  EXPECT_TRUE(WaitUntil([] { return Number(kRoot + "\\LPT1\\PX-03", "Monitoring") == 1u; }));

  // Detaching closes the printer's reports, marks its records and ends the service.
  ASSERT_TRUE(Send(Channel::kLstToCom, Record(259, "", "")));
  EXPECT_EQ(process->ExitCode(10000), 0u);
  EXPECT_EQ(CountInLog("LPT1: closing command"), 1u);
  EXPECT_EQ(Number(kRoot + "\\LPT1", "PortMonitoring"), 0u);
  EXPECT_EQ(Number(kRoot + "\\LPT1\\PX-03", "Monitoring"), 0u);
}

TEST_F(PortcomProcessTest, PrinterGoneMidReplyAndBackWhileTheWorkerKeepsRunning) {
  auto process = StartForMonitor();
  Watch("TRUSBPRN01");
  // The printer hangs up halfway through its next reply and stays away for
  // three seconds: the worker reports it and carries on.
  Printer("@TRUSBPRN01 fault vanish 1 3000");
  Printer("@TRUSBPRN01 paper-out");
  auto lost = monitor_->NextMatching([](const Answer& answer) { return answer.type != 1; });
  ASSERT_TRUE(lost);
  // Cut short, then gone: no reply, the port refusing, or no device ID.
  EXPECT_TRUE(lost->type == kCodeNoReply || lost->type == kCodeOpenFailed || lost->type == kCodeNoDeviceId)
      << lost->type;
  ASSERT_TRUE(WaitUntil([] { return Number(kRoot + "\\KVP0001\\PX-03", "Monitoring") == 2u; }));
  EXPECT_EQ(CountInLog("TRUSBPRN01 fault vanish"), 1u);

  // Back again: monitoring resumes with the printer's new state.
  auto back = monitor_->NextMatching([](const Answer& answer) { return answer.type == 1; });
  ASSERT_TRUE(back);
  EXPECT_NE(back->text.find("DOC:0000,00,1000;"), std::string::npos) << back->text;
  EXPECT_TRUE(WaitUntil([] { return Number(kRoot + "\\KVP0001\\PX-03", "Monitoring") == 1u; }));
  EXPECT_TRUE(StillRuns(*process));
}

TEST_F(PortcomProcessTest, EndOfSessionStopsWorkersAndResetsTheRegistry) {
  auto process = StartForMonitor();
  Watch("TRUSBPRN01");
  Watch("LPT1:");
  ASSERT_TRUE(WaitUntil([] { return Number(kRoot + "\\LPT1\\PX-03", "Monitoring") == 1u; }));
  ASSERT_EQ(::kill(static_cast<pid_t>(process->process_id()), SIGTERM), 0);
  EXPECT_EQ(process->ExitCode(), 0u);
  EXPECT_EQ(CountInLog("TRUSBPRN01 closing command"), 1u);
  EXPECT_EQ(CountInLog("LPT1: closing command"), 1u);
  for (const char* port : {"KVP0001", "LPT1"}) {
    EXPECT_EQ(Number(kRoot + "\\" + port, "PortMonitoring"), 0u) << port;
    EXPECT_EQ(Number(kRoot + "\\" + port, "PortConnection"), 0u) << port;
    EXPECT_EQ(Number(kRoot + "\\" + port + "\\PX-03", "Monitoring"), 0u) << port;
  }
}

}  // namespace
}  // namespace trsm::portcom

// The handlers that drive polling, each fed the message record its client
// sends: the status monitor's requests, the language monitor's messages and
// the LST client's queries, answered on real mailslots.
#include "polling_fixture.h"

#include "portcom/port_service.h"

namespace trsm::portcom {
namespace {

using namespace trsm::portcom::testing;

// The complete reply text an idle printer gives to the fixture's status request; replies are
// compared against it whole.
constexpr const char* kIdleText = "PID:0000;CHD:BK,CL;DBS:NO;DWS:NO;DOC:0000,00,NO;DSC:NO;LVR:00,N;HCU:NO;DJS:NO;";

class PortServiceTest : public PollingTest {
 protected:
  // The two mailslots the service answers on, status monitor and LST client, are opened before the
  // service is built, so its first answers have a reader.
  void SetUp() override {
    PollingTest::SetUp();
    ASSERT_EQ(LoadUsbMonitor(), 0);
    monitor_ = std::make_unique<AnswerSlot>(trsm::mailslot::ChannelName(trsm::mailslot::Channel::kComToSm));
    list_client_ = std::make_unique<AnswerSlot>(trsm::mailslot::ChannelName(trsm::mailslot::Channel::kComToLst));
    ASSERT_TRUE(monitor_->valid() && list_client_->valid());
    service_ = std::make_unique<PortService>(registry_);
  }
  void TearDown() override {
    // The service goes first, then the monitor libraries, the reverse of SetUp's order.
    service_.reset();
    UnloadUsbMonitor();
    UnloadFirewireMonitor();
    PollingTest::TearDown();
  }

  // Starts monitoring a port and waits for its first reply.
  void StartAndAwaitReply(const char* port, uint32_t interval_ms = 2000) {
    service_->OnMonitorMessage(StartRecord(1, port, interval_ms));
    auto reply = monitor_->Next();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->type, 1);
  }

  RecordingRegistry registry_;
  std::unique_ptr<AnswerSlot> monitor_;
  std::unique_ptr<AnswerSlot> list_client_;
  std::unique_ptr<PortService> service_;
};

TEST_F(PortServiceTest, MonitorRequestsSendNowWriteRawBytesAndStop) {
  // An interval of 60 s keeps any regular cycle out of the 2 s wait below, so a reply that arrives
  // comes from the send-now request.
  StartAndAwaitReply("TRUSBPRN01", 60000);
  // Send-now: the complete reply goes out at once, no cycle needed.
  service_->OnMonitorMessage(Record(3, kDriver, "TRUSBPRN01"));
  auto now = monitor_->Next(std::chrono::milliseconds(2000));  // long before the next cycle
  ASSERT_TRUE(now);
  EXPECT_EQ(now->text, kIdleText);

  const uint8_t raw[] = {0x1B, '@', 'E', 'J'};
  // Type 257 carries raw bytes to the port; the log shows them as hex and as text.
  service_->OnMonitorMessage(Record(257, kDriver, "TRUSBPRN01", raw));
  EXPECT_EQ(CountInLog("TRUSBPRN01 > 1b 40 45 4a |.@EJ|"), 1u);

  // Type 515 stops the port: its entry goes and the closing command is logged once.
  service_->OnMonitorMessage(Record(515, kDriver, "TRUSBPRN01"));
  EXPECT_EQ(service_->port_count(), 0u);
  EXPECT_EQ(CountInLog("TRUSBPRN01 closing command SSR=NL;"), 1u);
  // Requests for a port nobody watches are ignored.
  service_->OnMonitorMessage(Record(3, kDriver, "TRUSBPRN01"));
  service_->OnMonitorMessage(Record(515, kDriver, "TRUSBPRN01"));
  EXPECT_EQ(service_->port_count(), 0u);
}

TEST_F(PortServiceTest, PortsThatCannotBeMonitoredAreReported) {
  // Types 1 and 258 here go through StartRecord with its defaults, so COM1: is refused and
  // answered with kCodeCannotMonitor.
  service_->OnMonitorMessage(StartRecord(1, "COM1:"));
  auto answer = monitor_->Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, kCodeCannotMonitor);
  // IEEE 1394 without its flag: the same.
  service_->OnMonitorMessage(StartRecord(1, "UVKV1394_001"));
  answer = monitor_->Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, kCodeCannotMonitor);
  EXPECT_EQ(answer->port, "UVKV1394_001");
}

// A long name such as TRUSBPRN01 gets the alias KVP0001 and use_alias is set. LPT1: keeps an empty
// alias.
TEST_F(PortServiceTest, LongPortNamesAreKeptUnderAnAlias) {
  StartAndAwaitReply("TRUSBPRN01");
  PortEntry* entry = service_->FindPort("TRUSBPRN01");
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->channel.alias, "KVP0001");
  EXPECT_EQ(entry->channel.use_alias, 1);
  StartAndAwaitReply("LPT1:");
  EXPECT_STREQ(service_->FindPort("LPT1:")->channel.alias, "");
}

// Type 518 hands the port to the language monitor. It is answered with 515 on a slot named after
// the port. The entry gains kHeldByLangmon, and its worker is paused.
TEST_F(PortServiceTest, TheLanguageMonitorHoldsThePortAndGivesItBack) {
  StartAndAwaitReply("TRUSBPRN01");
  AnswerSlot langmon(trsm::mailslot::ServiceToLangmonName("TRUSBPRN01"));
  ASSERT_TRUE(langmon.valid());

  service_->OnLangmonMessage(Record(518, kDriver, "TRUSBPRN01"));
  auto taken = langmon.Next();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->type, 515);
  PortEntry& entry = *service_->FindPort("TRUSBPRN01");
  EXPECT_EQ(entry.interest, kWatchedForMonitor | kHeldByLangmon);
  EXPECT_EQ(entry.paused, 1);
  // The open count taken here shows later whether the paused worker opened the port again.
  const size_t opened = CountInLog("TRUSBPRN01 opened");

  // During the job the language monitor reports; the port service records it.
  service_->OnLangmonMessage(TextRecord(774, "Ulvar PX-03 Printer", "TRUSBPRN01", "Job Printer"));
  EXPECT_STREQ(entry.printer, "Job Printer");
  EXPECT_STREQ(entry.printer_kept, kPrinter);
  // Type 780 writes kCodeThroughLangmon as the port state. Type 1 with status text writes model
  // state 0. Type 265 sets last_code to kCodeBusy.
  service_->OnLangmonMessage(TextRecord(780, kDriver, "TRUSBPRN01", "PX-03"));
  EXPECT_EQ(registry_.Codes("WritePortState", "TRUSBPRN01").back(), kCodeThroughLangmon);
  service_->OnLangmonMessage(TextRecord(1, kDriver, "TRUSBPRN01", "PID:0005;DJS:PR;"));
  EXPECT_EQ(registry_.Codes("WriteModelState", "TRUSBPRN01").back(), 0);
  service_->OnLangmonMessage(Record(265, kDriver, "TRUSBPRN01"));
  EXPECT_EQ(entry.last_code, kCodeBusy);
  EXPECT_EQ(CountInLog("TRUSBPRN01 opened"), opened);  // the worker stayed paused

  // The job ends: names come back and polling goes on at once.
  service_->OnLangmonMessage(Record(519, kDriver, "TRUSBPRN01"));
  EXPECT_STREQ(entry.printer, kPrinter);
  EXPECT_EQ(entry.interest, kWatchedForMonitor);
  auto codes = registry_.Codes("WritePortState", "TRUSBPRN01");
  EXPECT_NE(std::find(codes.begin(), codes.end(), kCodeNoLongerMonitored), codes.end());
  // NextMatching skips any other answers queued on the slot before the resumed reply.
  auto resumed = monitor_->NextMatching([](const Answer& answer) { return answer.type == 1; });
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->text, kIdleText);

  // A port the language monitor alone holds goes when it releases it.
  AnswerSlot alias(trsm::mailslot::ServiceToLangmonName("KVP0009"));
  // Type 520 carries an alias as its text: the answer goes to the slot named by that alias, and
  // the entry keeps it.
  service_->OnLangmonMessage(TextRecord(520, kDriver, "LPT1:", "KVP0009"));
  auto answered = alias.Next();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->type, 515);
  EXPECT_STREQ(service_->FindPort("LPT1:")->channel.alias, "KVP0009");
  // Nothing but the language monitor held LPT1:, so releasing it removes the entry.
  service_->OnLangmonMessage(Record(519, kDriver, "LPT1:"));
  EXPECT_EQ(service_->FindPort("LPT1:"), nullptr);
}

// Type 781 with a request command replaces the channel's table with one for that request's two
// keys. The status monitor's nine-key table is parked until type 519 restores it and empties the
// parked slot.
TEST_F(PortServiceTest, ARequestCommandFromTheLanguageMonitorParksTheMonitorsTable) {
  StartAndAwaitReply("TRUSBPRN01", 60000);
  PortEntry& entry = *service_->FindPort("TRUSBPRN01");
  service_->OnLangmonMessage(Record(518, kDriver, "TRUSBPRN01"));
  auto command = RequestCommand("SSR=PID,DJS;");
  service_->OnLangmonMessage(Record(781, kDriver, "TRUSBPRN01", command));
  EXPECT_EQ(entry.channel.table.key_count(), 2u);
  EXPECT_EQ(entry.channel.parked_table.key_count(), 9u);
  service_->OnLangmonMessage(Record(519, kDriver, "TRUSBPRN01"));
  EXPECT_EQ(entry.channel.table.key_count(), 9u);
  EXPECT_FALSE(entry.channel.parked_table);
}

TEST_F(PortServiceTest, ListQueriesPollOrAnswerFromThePortsWorker) {
  // Nobody polls the port: the query polls it itself.
  EXPECT_EQ(service_->QueryForLst(StartRecord(258, "LPT1:")), 1);
  auto own = list_client_->Next();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->type, 1);
  EXPECT_EQ(own->text, kIdleText);
  EXPECT_EQ(service_->lst_count(), 1u);

  // The status monitor's worker polls it: the query takes the worker's text.
  StartAndAwaitReply("LPT1:");
  Printer("@LPT1: ink-low black");
  ASSERT_TRUE(monitor_->NextMatching([](const Answer& answer) { return answer.text.find("DWS:1501;") != std::string::npos; }));
  EXPECT_EQ(service_->QueryForLst(StartRecord(258, "LPT1:")), 1);
  auto shared = list_client_->Next();
  ASSERT_TRUE(shared);
  EXPECT_NE(shared->text.find("DWS:1501;"), std::string::npos);

  // A port that cannot be polled is answered with its code, and the entry goes.
  EXPECT_EQ(service_->QueryForLst(StartRecord(258, "COM1:", 2000, kPx03Flags, "COM Printer")), 1);
  auto refused = list_client_->Next();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->type, kCodeCannotMonitor);
  EXPECT_EQ(service_->FindLst("COM Printer"), nullptr);
}

TEST_F(PortServiceTest, AListQueryWaitingForAParallelReplyIsAskedAgain) {
  // With no parallel reply, the query answers 0, keeps its entry with kCodeParallelWaiting, and
  // sends the client nothing.
  Printer("@LPT1: fault no-reply always");
  EXPECT_EQ(service_->QueryForLst(StartRecord(258, "LPT1:")), 0);
  EXPECT_EQ(service_->FindLst(kPrinter)->last_code, kCodeParallelWaiting);
  EXPECT_TRUE(list_client_->Take().empty());
}

TEST_F(PortServiceTest, ListClientReadsTheDeviceIdAndWritesRawBytes) {
  // Type 260 asks for the device ID, answered as type 2. A port that will not open is answered
  // with kCodeOpenFailed, and COM1: with kCodeNoDeviceId.
  service_->OnLstDeviceIdRequest(Record(260, kDriver, "TRUSBPRN01"));
  auto id = list_client_->Next();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->type, 2);
  EXPECT_EQ(id->text, "MFG:Ulvar;MDL:PX-03;CMD:KVRaster3,BSCC;CLS:PRINTER;DES:Ulvar PX-03;STA:10;");

  MapPort("TRUSBPRN02", machine_.root() + "/absent.sock");
  service_->OnLstDeviceIdRequest(Record(260, kDriver, "TRUSBPRN02"));
  auto absent = list_client_->Next();
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->type, kCodeOpenFailed);
  service_->OnLstDeviceIdRequest(Record(260, kDriver, "COM1:"));
  auto no_port = list_client_->Next();
  ASSERT_TRUE(no_port);
  EXPECT_EQ(no_port->type, kCodeNoDeviceId);

  const uint8_t raw[] = {0x1B, 'X', '1'};
  // Type 261 writes raw bytes to the port for the LST client.
  service_->OnLstRawWrite(Record(261, kDriver, "LPT1:", raw));
  EXPECT_EQ(CountInLog("LPT1: > 1b 58 31 |.X1|"), 1u);
}

TEST_F(PortServiceTest, MalformedMessagesAreIgnored) {
  std::vector<uint8_t> start = StartRecord(1, "TRUSBPRN01");
  // The record is cut at 0, 5 and 20 bytes and at three bytes short of whole. Every handler must
  // ignore each cut: no entry is kept and no answer is sent. QueryForLst still answers 1.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{20}, start.size() - 3}) {
    // The cast gives the iterator offset a signed type.
    std::vector<uint8_t> short_message(start.begin(), start.begin() + static_cast<long>(cut));
    service_->OnMonitorMessage(short_message);
    service_->OnLangmonMessage(short_message);
    EXPECT_EQ(service_->QueryForLst(short_message), 1);
    service_->OnLstDeviceIdRequest(short_message);
    service_->OnLstRawWrite(short_message);
  }
  EXPECT_EQ(service_->port_count(), 0u);
  EXPECT_EQ(service_->lst_count(), 0u);
  EXPECT_TRUE(list_client_->Take().empty());
}

}  // namespace
}  // namespace trsm::portcom

// Status replies and the job's end: scripted records in, the monitor's
// messages out, with the dialogs reached where a printer's status changed.
#include "message_table.h"

#include <catalogue/model_catalogue.h>
#include <dialogs/status_dialogs.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trsm::statcore::testing {
namespace {

constexpr const char* kDriver = "Ulvar PX-03 Printer";
constexpr const char* kPrinting = "PID:0101;DJS:PR;DBS:NO;DOC:1500,00,NO;";
constexpr const char* kIdle = "PID:0000;DJS:NO;DBS:NO;DOC:1500,00,NO;DSC:NO;";
constexpr const char* kPaperOut = "PID:0000;DJS:NO;DBS:NO;DOC:1500,00,NO;DSC:5B00;";
constexpr const char* kCancelling = "PID:0101;DJS:CC;DBS:NO;DOC:1500,00,NO;";

struct Step {
  std::string what;
  std::array<uint8_t, kRecordBytes> record;
  std::vector<Out> out;
};

std::array<uint8_t, kRecordBytes> Reply(const std::string& port, const std::string& text) {
  return MakeRecord(0x1000, kDriver, port, std::vector<uint8_t>(text.begin(), text.end()));
}

std::array<uint8_t, kRecordBytes> Record(uint16_t type, const std::string& port, std::vector<uint8_t> item = {}) {
  return MakeRecord(type, kDriver, port, std::move(item));
}

class StatusRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    analyzer.SetDialogs(dialogs);
    analyzer.ResetForNewWindow();
  }

  void Feed(const std::array<uint8_t, kRecordBytes>& record) { analyzer.Analyse(record.data()); }

  // A port opened by the language monitor whose job started, so that it is
  // the displayed printer.
  void OpenJob(const std::string& port) {
    Feed(Record(0x0201, port));
    Feed(Record(0x0204, port));
  }

  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      sink.messages.clear();
      Feed(step.record);
      EXPECT_EQ(Render(sink.messages), Render(step.out)) << "after " << step.what;
    }
  }

  const PortJobEntry* Entry(const std::string& port) const {
    const int index = analyzer.FindPortEntry(port.c_str());
    return index < 0 ? nullptr : &analyzer.entry(index);
  }

  // The dialog calls of one kind, as "code port" lines.
  std::vector<std::string> DialogCalls(DialogCallKind kind) const {
    std::vector<std::string> calls;
    for (size_t i = 0; i < dialogs.recorded(); ++i) {
      const DialogCall& call = dialogs.call(i);
      if (call.kind != kind) continue;
      EXPECT_STREQ(call.driver, kDriver);
      calls.push_back(std::to_string(call.code) + " " + call.port);
    }
    return calls;
  }

  trsm::testing::ScopedMachine machine;
  RecordingSink sink;
  StatusDialogs dialogs;
  StatusAnalyzer analyzer{sink};
};

// A job from start to end on the displayed printer: the printer prints,
// the data are complete while it still prints, and the idle reply ends the
// job and removes the port.
TEST_F(StatusRepliesTest, JobWithRepliesOnTheDisplayedPrinter) {
  OpenJob("LPT1:");
  Run({
      {"job event 2", Record(0x0102, "LPT1:"), {{SCM_CANCEL_LOCK, 1, "LPT1:"}, {SCM_JOB_COUNTED, 0, "LPT1:"}}},
      {"printing reply", Reply("LPT1:", kPrinting), ReplyIndicators("LPT1:", 4)},
      {"page start",
       Record(0x0104, "LPT1:"),
       {{SCM_LANGMON_EVENT, 0x102, "LPT1:"},
        {SCM_CANCEL_LOCK, 0, "LPT1:"},
        {SCM_PORT_ACTIVE, 1, "LPT1:"},
        {SCM_SHOW_WINDOW, 1, "LPT1:"},
        {SCM_CANCEL_LOCK, 0, "LPT1:"},
        {SCM_LANGMON_EVENT, 0x104, "LPT1:"}}},
      {"job event 3", Record(0x0103, "LPT1:"), {{SCM_CANCEL_LOCK, 1, "LPT1:"}}},
      {"data complete", Record(0x0202, "LPT1:"), {{SCM_JOB_STARTED, 0, "LPT1:"}}},
      {"idle reply",
       Reply("LPT1:", kIdle),
       Join(ReplyIndicators("LPT1:", 5), {{SCM_PAGES, 0, "LPT1:"},
                                          {SCM_PROGRESS_MODE, 0, "LPT1:"},
                                          {SCM_PROGRESS, 0, "LPT1:"},
                                          {SCM_PAGES, 0, "LPT1:"},
                                          {SCM_LANGMON_EVENT, 0x401, "LPT1:"},
                                          {SCM_REMOVE_PRINTER, 0, "LPT1:"},
                                          {SCM_NO_PORTS, 0, ""}})},
  });
  EXPECT_EQ(Entry("LPT1:"), nullptr);
  EXPECT_STREQ(analyzer.displayed_port(), "");
  // Every event and reply of the displayed printer reached the dialogs.
  EXPECT_EQ(DialogCalls(DialogCallKind::kEventDialogs),
            (std::vector<std::string>{"2 LPT1:", "65536 LPT1:", "4 LPT1:", "3 LPT1:", "65536 LPT1:"}));
  EXPECT_EQ(DialogCalls(DialogCallKind::kPendingDialogs), (std::vector<std::string>{"0 LPT1:"}));
}

// A port error that came with the job: the page start that follows waits
// (job state 3) until a reply shows the error cleared, and is then
// analysed after all.
TEST_F(StatusRepliesTest, ErrorWithTheEndOfAJobIsWaitedOutAndThePageStartReplayed) {
  OpenJob("LPT1:");
  Feed(Record(0x0102, "LPT1:"));
  Feed(Record(0x0305, "LPT1:", Word32(0x10000)));
  Run({
      {"error reply", Reply("LPT1:", kPaperOut), Join(ReplyIndicators("LPT1:", 22), {{SCM_PAGES, 0, "LPT1:"}})},
      {"page start held", Record(0x0104, "LPT1:"), {{SCM_LANGMON_EVENT, 0x101, "LPT1:"}}},
  });
  ASSERT_NE(Entry("LPT1:"), nullptr);
  EXPECT_EQ(Entry("LPT1:")->job_state, 3u);
  EXPECT_EQ(Entry("LPT1:")->error_pending, 1u);
  EXPECT_EQ(Entry("LPT1:")->saved_port_error, 0x10000);
  EXPECT_EQ(Entry("LPT1:")->replay_b_valid, 1);
  EXPECT_EQ(analyzer.MonitorState("LPT1:"), 37);

  Run({{"error cleared",
        Reply("LPT1:", kIdle),
        Join(ReplyIndicators("LPT1:", 5),
             {{SCM_PAGES, 0, "LPT1:"},
              {SCM_DRIVER_NOTIFY, 0, "LPT1:"},
              // The kept page start, analysed now: the printer is idle.
              {SCM_PROGRESS_MODE, 0, "LPT1:"},
              {SCM_PROGRESS, 0, "LPT1:"},
              {SCM_PAGES, 0, "LPT1:"},
              {SCM_LANGMON_EVENT, 0x102, "LPT1:"},
              {SCM_CANCEL_LOCK, 0, "LPT1:"},
              {SCM_LANGMON_EVENT, 0x104, "LPT1:"},
              // The error is over.
              {SCM_LANGMON_EVENT, 0x102, "LPT1:"}})}});
  const PortJobEntry* entry = Entry("LPT1:");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->job_state, 0u);
  EXPECT_EQ(entry->error_pending, 0u);
  EXPECT_EQ(entry->replay_b_valid, 0);
  EXPECT_EQ(entry->saved_port_error, -1);
  EXPECT_EQ(analyzer.MonitorState("LPT1:"), 38);
  EXPECT_EQ(analyzer.live().counts.count_0104_events, 1);
}

// The cancel trigger arms on a reply that shows the job, fires once on a
// reply that reports a cancel, and a fired trigger ends the job at once.
TEST_F(StatusRepliesTest, CancelTriggerAsksOnceToCancelAndEndsTheJob) {
  OpenJob("LPT1:");
  Feed(Record(0x0102, "LPT1:"));
  Feed(Reply("LPT1:", kPrinting));
  EXPECT_EQ(analyzer.live().cancel_trigger, 0);
  Run({
      {"cancelling",
       Reply("LPT1:", kCancelling),
       Join(ReplyIndicators("LPT1:", 4), {{SCM_CANCEL_REQUEST, 0, "LPT1:"}})},
      {"still cancelling", Reply("LPT1:", kCancelling), ReplyIndicators("LPT1:", 4)},
      {"data complete",
       Record(0x0202, "LPT1:"),
       {{SCM_JOB_STARTED, 0, "LPT1:"},
        {SCM_LANGMON_EVENT, 0x401, "LPT1:"},
        {SCM_REMOVE_PRINTER, 0, "LPT1:"},
        {SCM_NO_PORTS, 0, ""}}},
  });
}

TEST_F(StatusRepliesTest, CancelTriggerStaysUnknownWhenTheFirstReplyAlreadyCancels) {
  OpenJob("LPT1:");
  Feed(Record(0x0102, "LPT1:"));
  Run({{"cancelling", Reply("LPT1:", kCancelling), ReplyIndicators("LPT1:", 4)}});
  EXPECT_EQ(analyzer.live().cancel_trigger, -1);
  // A reply without DJS does not arm it either.
  Feed(Reply("LPT1:", "PID:0101;DOC:1500,00,NO;"));
  EXPECT_EQ(analyzer.live().cancel_trigger, -1);
}

// Data complete while the printer is already idle: the port is done at
// once, also when the monitor ends the job itself on SCM_JOB_STARTED.
TEST_F(StatusRepliesTest, DataCompleteOnAnIdlePrinterEndsTheJob) {
  const std::vector<Out> port_done = {{SCM_JOB_STARTED, 0, "LPT1:"},   {SCM_PROGRESS_MODE, 0, "LPT1:"},
                                      {SCM_PROGRESS, 0, "LPT1:"},      {SCM_PAGES, 0, "LPT1:"},
                                      {SCM_LANGMON_EVENT, 0x401, "LPT1:"}, {SCM_REMOVE_PRINTER, 0, "LPT1:"},
                                      {SCM_NO_PORTS, 0, ""}};
  OpenJob("LPT1:");
  Run({{"data complete", Record(0x0202, "LPT1:"), port_done}});

  OpenJob("LPT1:");
  sink.on_message = [&](const SentMessage& sent) {
    if (sent.message == SCM_JOB_STARTED) analyzer.EndJob("LPT1:");
  };
  Run({{"data complete, job ended by the monitor",
        Record(0x0202, "LPT1:"),
        {{SCM_JOB_STARTED, 0, "LPT1:"},
         {SCM_LANGMON_EVENT, 0x401, "LPT1:"},
         {SCM_REMOVE_PRINTER, 0, "LPT1:"},
         {SCM_NO_PORTS, 0, ""}}}});
  EXPECT_EQ(Entry("LPT1:"), nullptr);
}

// A reply for a printer that is not displayed goes into its own saved
// status; the displayed printer's status stays and no dialog runs for it.
TEST_F(StatusRepliesTest, ReplyOfAPrinterNotDisplayedIsKeptInItsSnapshot) {
  OpenJob("LPT1:");
  Feed(Record(0x0201, "LPT2:"));
  Feed(Reply("LPT1:", kPrinting));
  dialogs.Forget();
  // Its saved status was never cleared for display, so its warnings are
  // plain 0 rather than the cleared mark.
  std::vector<Out> out = Join(ReplyIndicators("LPT2:", 22), {{SCM_PAGES, 0, "LPT2:"}});
  out[6].value = 0;
  Run({{"reply of LPT2:", Reply("LPT2:", kPaperOut), out}});
  EXPECT_EQ(analyzer.live().displayed_status, 4);
  const int snapshot = analyzer.FindSnapshot("LPT2:");
  ASSERT_GE(snapshot, 0);
  EXPECT_EQ(analyzer.snapshot(snapshot).saved.displayed_status, 22);
  EXPECT_EQ(dialogs.calls(), 0u);
}

// Replies the parse refuses change nothing and tell the monitor nothing.
TEST_F(StatusRepliesTest, RefusedRepliesAreNotAnalysed) {
  OpenJob("LPT1:");
  Feed(Reply("LPT1:", kPrinting));
  auto too_long = Reply("LPT1:", kPrinting);
  too_long[10] = 0xFF;  // L3 far beyond the reply buffer
  too_long[11] = 0x7F;
  Feed(Record(0x0201, "LPT2:"));
  auto negative = Reply("LPT2:", kPrinting);
  negative[10] = 0xFE;  // L3 = -2: not an empty reply that would display LPT2:
  negative[11] = 0xFF;
  Run({
      {"negative length", negative, {}},
      {"two-letter key", Reply("LPT1:", "AB:1;PID:0000;"), {}},
      {"no known key", Reply("LPT1:", "XYZ:1;"), {}},
      {"known key without ';'", Reply("LPT1:", "PID:0000"), {}},
      {"length beyond the buffer", too_long, {}},
      {"port without entry", Reply("LPT7:", kIdle), {}},
  });
  EXPECT_EQ(analyzer.live().displayed_status, 4);
}

TEST_F(StatusRepliesTest, DscCodeAndInkTextGoWithTheirStatuses) {
  OpenJob("LPT1:");
  sink.messages.clear();
  Feed(Reply("LPT1:", "PID:0000;DJS:NO;DBS:NO;DOC:1500,00,NO;DSC:5C01;"));
  std::vector<uint32_t> numbers;
  for (const SentMessage& sent : sink.messages) numbers.push_back(sent.message);
  ASSERT_GE(numbers.size(), 2u);
  EXPECT_EQ(numbers[1], SCM_DSC_CODE);
  EXPECT_EQ(sink.messages[1].wparam, 0x5C01u);
  EXPECT_EQ(analyzer.live().displayed_status, 24);

  sink.messages.clear();
  Feed(Reply("LPT1:", "PID:0000;DJS:NO;DBS:NO;DOC:1600,00,1601;DSC:NO;"));
  ASSERT_GE(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[1].message, SCM_INK_TEXT);
  EXPECT_EQ(sink.messages[1].text, "()");  // no ink names without the user-interface library
  EXPECT_EQ(analyzer.live().displayed_status, 60);
}

// Job information 7 counts the job's data: the page count is the monitor's
// from then on.
TEST_F(StatusRepliesTest, JobCountedEventComesFromJobInformation) {
  OpenJob("LPT1:");
  Feed(Record(0x0102, "LPT1:"));
  dialogs.Forget();
  Run({{"job information 7", Record(0x0307, "LPT1:"), {{SCM_JOB_COUNTED, 1, "LPT1:"}}}});
  EXPECT_EQ(analyzer.live().counts.count_0114_events, 1);
  EXPECT_EQ(DialogCalls(DialogCallKind::kEventDialogs), std::vector<std::string>{});
  // The idle reply no longer resets the pages.
  Run({{"idle reply", Reply("LPT1:", kIdle), ReplyIndicators("LPT1:", 5)}});
}

TEST_F(StatusRepliesTest, LeverEventWithoutPendingErrorReachesTheLanguageMonitor) {
  OpenJob("LPT1:");
  Feed(Record(0x0102, "LPT1:"));
  dialogs.Forget();
  Run({{"event 16", Record(0x0110, "LPT1:"), {{SCM_LANGMON_EVENT, 0x104, "LPT1:"}}}});
  EXPECT_EQ(analyzer.MonitorState("LPT1:"), 23);
  EXPECT_EQ(DialogCalls(DialogCallKind::kEventDialogs), std::vector<std::string>{"16 LPT1:"});
}

// Models whose catalogue row asks for it keep their last reply, which the
// monitor can have analysed again.
TEST_F(StatusRepliesTest, KeptReplyIsAnalysedAgainOnRequest) {
  catalogue::ModelRow* row = nullptr;
  for (catalogue::ModelRow& candidate : catalogue::CatalogueRows())
    if (std::string(candidate.display_name) == kDriver) row = &candidate;
  ASSERT_NE(row, nullptr);
  struct KeepReply {
    explicit KeepReply(catalogue::ModelRow& row) : row_(row) { row_.keep_reply = 1; }
    ~KeepReply() { row_.keep_reply = 0; }
    catalogue::ModelRow& row_;
  } keep(*row);

  OpenJob("LPT1:");
  EXPECT_EQ(analyzer.ReplayKeptReply("LPT1:"), 0);
  Feed(Reply("LPT1:", kPaperOut));
  EXPECT_EQ(Entry("LPT1:")->replay_a_valid, 1);
  Feed(Reply("LPT1:", kIdle));
  sink.messages.clear();
  analyzer.ReplayKeptReply("LPT1:");
  EXPECT_EQ(Render(sink.messages), Render(Join(ReplyIndicators("LPT1:", 5), {{SCM_PAGES, 0, "LPT1:"}})));
  // An off-line event forgets it.
  Feed(Record(0x0101, "LPT1:"));
  EXPECT_EQ(Entry("LPT1:")->replay_a_valid, 0);
}

}  // namespace
}  // namespace trsm::statcore::testing

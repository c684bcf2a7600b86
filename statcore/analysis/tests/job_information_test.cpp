// Job information records: the job id and queue settings, byte counts
// turned into progress through the spooler, port errors.
#include "recording_sink.h"

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace trsm::statcore::testing {
namespace {

constexpr const char* kDriver = "Ulvar PX-01";
constexpr const char* kPort = "LPT1:";
constexpr const char* kQueue = "Office";
constexpr uint32_t kJobId = 7;

// Creates or opens the key under HKEY_LOCAL_MACHINE, then writes Datatype (skipped when null) and
// the DWORD values Attributes, Size and Status. The same helper serves the printer key and the job
// key, so a test can rewrite a job's status between records. A failed ASSERT_EQ returns only from
// this helper, not from the calling test.
void SetValues(const std::string& path, const char* datatype, DWORD attributes, DWORD size, DWORD status) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (datatype)
    RegSetValueExA(key, "Datatype", 0, REG_SZ, reinterpret_cast<const BYTE*>(datatype),
                   static_cast<DWORD>(std::strlen(datatype) + 1));
  RegSetValueExA(key, "Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&attributes), sizeof attributes);
  RegSetValueExA(key, "Size", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), sizeof size);
  RegSetValueExA(key, "Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&status), sizeof status);
  RegCloseKey(key);
}

// Queue settings are written under this key; a test that never calls AddPrinter leaves it missing,
// which MissingQueueSettingsFailAndChangeNothingElse relies on.
const std::string kPrinterKey = std::string("System\\CurrentControlSet\\Control\\Print\\Printers\\") + kQueue;

// A printer on LPT1: with one queued job whose size and status the test sets.
void AddPrinter(const char* datatype, DWORD attributes, DWORD job_size, DWORD job_status) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPrinterKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  auto text = [&](const char* name, const char* value) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
  };
  text("Name", kQueue);
  text("Port", kPort);
  text("Printer Driver", kDriver);
  RegCloseKey(key);
  // The printer key gets Size and Status 0; only the job key below carries the size and status a
  // test chooses.
  SetValues(kPrinterKey, datatype, attributes, 0, 0);
  // The job key is named after kJobId, the id that the 0x0301 records carry, e.g.
  // Printers\Office\Jobs\7.
  SetValues(kPrinterKey + "\\Jobs\\" + std::to_string(kJobId), "RAW", 0, job_size, job_status);
}

class JobInformationTest : public ::testing::Test {
 protected:
  // LPT1: is opened (0x0201) and its queue named (0x0306) before each test; clearing the sink then
  // leaves only the test's own messages.
  void SetUp() override {
    analyzer.ResetForNewWindow();
    Feed(0x0201, kPort);
    Feed(0x0306, kPort, Text(kQueue));
    sink.messages.clear();
  }

  int Feed(uint16_t type, const std::string& port, std::vector<uint8_t> item = {}) {
    auto record = MakeRecord(type, kDriver, port, std::move(item));
    return analyzer.Analyse(record.data());
  }
  // Looks the entry up again on each call; it depends on LPT1: staying registered, which SetUp
  // ensures.
  const PortJobEntry& Entry() { return analyzer.entry(analyzer.FindPortEntry(kPort)); }

  trsm::testing::ScopedMachine machine;
  RecordingSink sink;
  // Members are built in declaration order, so sink exists before analyzer receives it.
  StatusAnalyzer analyzer{sink};
};

TEST_F(JobInformationTest, ByteCountsBecomeProgressThatOnlyGrows) {
  AddPrinter("RAW", 0, 1000, 0);
  // A 0x0301 record takes the job id and returns 1 once the queue settings are found.
  EXPECT_EQ(Feed(0x0301, kPort, Word32(kJobId)), 1);
  EXPECT_EQ(analyzer.JobId(kPort), kJobId);
  EXPECT_TRUE(sink.messages.empty());

  struct Step {
    uint32_t bytes;
    DWORD status;
    int32_t progress;
  };
  // 250 of 1000 is 25; a smaller count leaves it; while spooling 500 is halved to 25.
  // More bytes than the job's size are held at 100, even past the 32-bit range.
  const Step steps[] = {{250, 0, 25},  {200, 0, 25}, {500, JOB_STATUS_SPOOLING, 25}, {900, 0, 90},
                        {1500, 0, 100}, {4000000000u, 0, 100}};
  // Each step rewrites the job's status first, so spooling affects only its own byte count. For
  // example, 900 of 1000 gives 90, while the 200 that follows 250 keeps 25.
  for (const Step& step : steps) {
    SetValues(kPrinterKey + "\\Jobs\\" + std::to_string(kJobId), "RAW", 0, 1000, step.status);
    sink.messages.clear();
    Feed(0x0304, kPort, Word32(step.bytes));
    // Mode 1 and the progress are sent on every count, even when the value stays the same, as in
    // the 200 step.
    ExpectSequence(sink.messages,
                   {{SCM_PROGRESS_MODE, 1, kPort}, {SCM_PROGRESS, static_cast<uintptr_t>(step.progress), kPort}});
    EXPECT_EQ(Entry().progress, step.progress) << step.bytes;
  }
  // The job size read from the job key's Size stays 1000 throughout.
  EXPECT_EQ(Entry().job_size, 1000u);
}

// An item without a terminator ends with the record, not past it.
TEST_F(JobInformationTest, PortCommentEndsWithItsItem) {
  auto record = MakeRecord(0x0302, kDriver, kPort, {'O', 'f', 'f', 'i', 'c', 'e'});
  // End of the item: 14 bytes before the names, plus 11 for the driver, 5 for the port and 6 for
  // "Office", which gives 36.
  const size_t item_end = 14 + std::strlen(kDriver) + std::strlen(kPort) + 6;
  // Filling the rest of the record with 'x' shows the text runs to the record's end: the expected
  // text is "Office" followed by every byte up to the end.
  std::fill(record.begin() + item_end, record.end(), 'x');
  analyzer.Analyse(record.data());
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].message, static_cast<uint32_t>(SCM_PORT_COMMENT));
  EXPECT_EQ(sink.messages[0].text, "Office" + std::string(record.size() - item_end, 'x'));
}

TEST_F(JobInformationTest, QueuedPrintingHasNoProgress) {
  struct Case {
    const char* datatype;
    DWORD attributes;
  };
  // An EMF datatype and a RAW queue with PRINTER_ATTRIBUTE_QUEUED each turn progress off; the
  // second AddPrinter overwrites the first's values.
  for (const Case& c : {Case{"EMF", 0}, Case{"RAW", PRINTER_ATTRIBUTE_QUEUED}}) {
    AddPrinter(c.datatype, c.attributes, 1000, 0);
    sink.messages.clear();
    EXPECT_EQ(Feed(0x0301, kPort, Word32(kJobId)), 1);
    // Progress is switched off on the 0x0301 record itself, with mode 0 and value 0.
    ExpectSequence(sink.messages, {{SCM_PROGRESS_MODE, 0, kPort}, {SCM_PROGRESS, 0, kPort}});
    EXPECT_EQ(Entry().no_progress, 1u);
    // Byte counts are no longer turned into progress.
    sink.messages.clear();
    Feed(0x0304, kPort, Word32(500));
    EXPECT_TRUE(sink.messages.empty());
  }
}

TEST_F(JobInformationTest, JobOfSizeZeroTurnsProgressOff) {
  AddPrinter("RAW", 0, 0, 0);
  Feed(0x0301, kPort, Word32(kJobId));
  sink.messages.clear();
  // With a job size of 0, the first byte count switches progress off (mode 0, value 0) rather than
  // producing a percentage.
  Feed(0x0304, kPort, Word32(500));
  ExpectSequence(sink.messages, {{SCM_PROGRESS_MODE, 0, kPort}, {SCM_PROGRESS, 0, kPort}});
  EXPECT_EQ(Entry().no_progress, 1u);
}

TEST_F(JobInformationTest, MissingQueueSettingsFailAndChangeNothingElse) {
  // No printer key at all: the job id is taken, the progress state is not touched.
  EXPECT_EQ(Feed(0x0301, kPort, Word32(kJobId)), 0);
  EXPECT_EQ(Entry().no_progress, 0u);
  EXPECT_TRUE(sink.messages.empty());
  // A job the spooler does not know leaves the progress as it was.
  Feed(0x0304, kPort, Word32(500));
  EXPECT_TRUE(sink.messages.empty());
  // -1 is the progress a newly opened port starts with.
  EXPECT_EQ(Entry().progress, -1);
}

TEST_F(JobInformationTest, PortErrorsKeepKnownCodesAndReportTheRest) {
  struct Case {
    uint32_t value;
    int32_t stored;
  };
  // 0x10000 and 0x2000C are stored unchanged; 0 and 7 both become kOtherPortError.
  const Case cases[] = {{0x10000, 0x10000}, {0x2000C, 0x2000C}, {0, kOtherPortError}, {7, kOtherPortError}};
  for (const Case& c : cases) {
    Feed(0x0305, kPort, Word32(c.value));
    EXPECT_EQ(Entry().port_error, c.stored) << c.value;
    // Every port error, known or not, sets no_progress.
    EXPECT_EQ(Entry().no_progress, 1u);
  }
  EXPECT_EQ(Entry().saved_port_error, kOtherPortError);
}

TEST_F(JobInformationTest, FirstKnownPortErrorActivatesAndBringsTheWindowForwardOnce) {
  // The first known error activates the port, shows the window with 2, locks cancel and sets
  // progress mode 0.
  Feed(0x0305, kPort, Word32(0x20004));
  ExpectSequence(sink.messages, {{SCM_PORT_ACTIVE, 1, kPort},
                                 {SCM_SHOW_WINDOW, 2, kPort},
                                 {SCM_CANCEL_LOCK, 1, kPort},
                                 {SCM_PROGRESS_MODE, 0, kPort}});
  sink.messages.clear();
  Feed(0x0305, kPort, Word32(0x20004));
  // The repeated error leaves out activation and showing, so the window is brought forward only
  // once.
  ExpectSequence(sink.messages, {{SCM_CANCEL_LOCK, 1, kPort}, {SCM_PROGRESS_MODE, 0, kPort}});
}

TEST_F(JobInformationTest, PrinterNameMayBeSetAgainFromInsideTheMessage) {
  // The hook renames the queue while SCM_PRINTER_NAME is still being sent. The sink copied
  // "Upstairs" before the hook ran, and the entry ends as "Renamed", so the analysis does not
  // overwrite the name after sending it.
  sink.on_message = [&](const SentMessage& sent) {
    if (sent.message == SCM_PRINTER_NAME) analyzer.SetPrinterName(sent.port.c_str(), "Renamed");
  };
  Feed(0x0306, kPort, Text("Upstairs"));
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "Upstairs");
  EXPECT_STREQ(Entry().queue, "Renamed");
}

TEST_F(JobInformationTest, OptionWordsMediaAndReadyGoToTheSnapshot) {
  // The word 0x00020001 gives option words 1 (low half) and 2 (high half).
  Feed(0x0308, kPort, Word32(0x00020001));
  // Media byte 0x53 is saved as 3; the later 0x83 is saved as 0.
  Feed(0x0309, kPort, {0x53});
  Feed(0x030C, kPort);
  const PrinterSnapshot& snapshot = analyzer.snapshot(analyzer.FindSnapshot(kPort));
  EXPECT_EQ(snapshot.saved.option_words[0], 1);
  EXPECT_EQ(snapshot.saved.option_words[1], 2);
  EXPECT_EQ(snapshot.saved.media_byte, 3);
  EXPECT_EQ(snapshot.printer_ready, 1u);
  Feed(0x0309, kPort, {0x83});
  EXPECT_EQ(analyzer.snapshot(analyzer.FindSnapshot(kPort)).saved.media_byte, 0);
  // 0x03FF is not a handled type, so Analyse returns 0.
  EXPECT_EQ(Feed(0x03FF, kPort), 0);
}

}  // namespace
}  // namespace trsm::statcore::testing

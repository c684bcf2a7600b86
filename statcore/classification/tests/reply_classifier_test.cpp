// Reply texts classified for representative models, as the analysis will:
// every rule kind, the common printer states on models of each picture
// group, statuses kept when no rule fires, and the descriptor and
// indicators that go with a status.
#include "reply_classifier.h"

#include "classification_testing.h"

namespace trsm::statcore {
namespace {

using namespace testing;

ReplyReport ClassifyOnce(ModelKey key, const char* text) {
  ReplyClassifier printer(key);
  const auto report = printer.Classify(text);
  EXPECT_TRUE(report.has_value()) << text;
  return report.value_or(ReplyReport{});
}

struct StatusCase {
  ModelKey model;
  const char* text;
  int32_t status;
};

TEST(ReplyClassifier, EachRuleKindGivesItsStatus) {
  const StatusCase cases[] = {
      {kPx03, "DSC:5B00;DBS:WU;", 22},              // R01 comes before R14
      {kPx02, "DSC:5B10;", 22},                     // R02
      {kPx03, "DSC:5B10;", 24},                     // R03: any DSC item
      {kPx03, "DSC:1A;DBS:NO;", 24},
      {kPx03, "DBS:CC;CHD:NO,NO;", 27},             // R04: no cartridge in any head
      {kPx03, "DBS:CC;CHD:UK;", 27},                //      or nothing reported
      {kPx03, "DBS:CC;CHD:NO,BK;", 13},             // R11: a cartridge is there
      {kPx02, "DBS:TC;CHD:NO;", 27},                // R05
      {kPx02, "DBS:TC;CHD:BK;", 13},                // R12
      {kPx03, "DBS:TC;CHD:BK;", 5},                 // PX-03 has neither
      {kPx03, "DOC:0001,00,1700;", 12},             // R06
      {kPx02, "DOC:0001,00,1710;", 12},             // R07
      {kPx03, "DOC:0001,00,1710;", 5},
      {kPx03, "DOC:0001,00,1200;DWS:1900;", 216},   // R08
      {kPx03, "DOC:0001,00,1200;", 62},             // R21
      {kPx03, "DOC:0001,00,1401;", 68},             // R09
      {kPx06, "DOC:0001,00,1440;", 68},             // R10
      {kPx06, "DOC:0001,00,1400;", 5},
      {kPx03, "DOC:0001,00,1405;", 218},            // R13
      {kPx07, "DOC:0001,00,1405;", 5},              // PX-07 has no R13
      {kPx03, "DBS:WU;", 1},                        // R14
      {kPx03, "DBS:CL;", 2},                        // R15
      {kPx03, "DBS:TP;", 3},                        // R16
      {kPx01, "DBS:DS;DSC:5B00;", 368},             // R17 is first for PX-01
      {kPx03, "DBS:DS;", 5},                        // no status of its own for PX-03
      {kPx03, "DOC:0001,00,1000;", 33},             // R19
      {kPx03, "DOC:0001,00,1301;", 32},             // R20
      {kPx03, "DOC:0000,00,NO;DBS:NO;", 5},         // R22
      {kPx03, "DWS:1513;", 352},                    // R23
      {kPx10, "DWS:1542;", 356},                    // R24
      {kPx03, "DWS:1542;", 5},
      {kPx03, "DOC:0001,00,1635;", 60},             // R25
      {kPx10, "DOC:0001,00,1610;", 60},             // R29
      {kPx03, "DOC:0001,00,1610;", 5},
      {kPx03, "PID:0104;", 4},                      // R26
      {kPx03, "PID:0104;DWS:1561;", 350},
      {kPx03, "PID:0104;DWS:1500;", 350},           // PX-03 counts DWS 0x1500
      {kPx10, "PID:0104;DWS:1500;", 4},             // R27 does not
      {kPx10, "PID:0104;DWS:1510;", 350},
      {kPx10, "PID:0104;DWS:1541;", 354},
      {kPx07, "PID:0104;", 4},
      {kPx06, "DOC:0001,00,1485;", 219},            // R30
      {kPx03, "DOC:0001,00,1485;", 5},
      {kPx16, "DOC:0001,00,1441;", 357},            // R31
      {kPx16, "DOC:0001,00,1442;", 358},            // R32
      {kPx01, "DOC:0001,00,1662;", 364},            // R33
      {kPx01, "DJS:WP;", 365},                      // R34
      {kPx01, "DJS:DM;", 366},                      // R35
      {kPx01, "DOC:0001,00,1810;", 25},             // R36
      {kPx01, "DWS:1800;", 11},                     // R37
      {kPx01, "PID:0109;DWS:1800;", 367},
      {kPx06, "DBS:CC;CHD:NO,BK;", 27},             // R38: the first head is empty
      {kPx06, "DBS:CC;CHD:UK,BK;", 27},             //      or reports nothing
      {kPx06, "DBS:CC;CHD:BK,NO;", 13},
      {kPx16, "DBS:CC;CHD:BK,NO,CL;", 27},          // PX-16 skips the first CHD item
  };
  for (const StatusCase& c : cases) {
    const ReplyReport report = ClassifyOnce(c.model, c.text);
    EXPECT_EQ(report.status, c.status) << c.model << " " << c.text;
    ASSERT_NE(report.descriptor, nullptr) << c.model << " " << c.text;
    EXPECT_EQ(static_cast<int32_t>(report.descriptor->code), c.status);
  }
}

TEST(ReplyClassifier, PrintingStatusesChangeOnceTheJobWasCounted) {
  const StatusCase cases[] = {
      {kPx03, "PID:0104;", 56},           {kPx03, "PID:0104;DWS:1501;", 351},
      {kPx10, "PID:0104;", 56},           {kPx10, "PID:0104;DWS:1501;", 351},
      {kPx10, "PID:0104;DWS:1542;", 355},
  };
  for (const StatusCase& c : cases) {
    ReplyClassifier printer(c.model);
    printer.counts().count_0114_events = 1;
    const auto report = printer.Classify(c.text);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->status, c.status) << c.model << " " << c.text;
  }
}

// The common states of a printer, on models of five picture groups, with
// the warning and document bits that go with them.
TEST(ReplyClassifier, CommonPrinterStatesOnSeveralModels) {
  const struct {
    const char* text;
    int32_t status;
    int32_t warning_bits;
    int32_t doc_bits;
  } states[] = {
      {"PID:0000;DJS:NO;DBS:NO;DWS:NO;DOC:0000,00,NO;DSC:NO;CHD:BK,CL;", 5, 0, 0},  // idle
      {"PID:0103;DJS:PR;DBS:NO;DWS:NO;DOC:0000,00,NO;DSC:NO;CHD:BK,CL;", 4, 0, 0},  // printing
      {"PID:0000;DBS:NO;DOC:0001,00,1000;DSC:NO;CHD:BK,CL;", 33, 0, 0},             // paper out
      {"PID:0000;DBS:NO;DOC:0001,00,1200;DSC:NO;CHD:BK,CL;", 62, 0, 0},             // paper jam
      {"PID:0000;DBS:NO;DOC:0001,00,1300;DSC:NO;CHD:BK,CL;", 32, 0, 0},             // cover open
      {"PID:0000;DBS:NO;DWS:1501;DOC:0000,00,NO;DSC:NO;CHD:BK,CL;", 352, 0x2, 0},   // ink low
      {"PID:0000;DBS:NO;DOC:0001,00,1601;DSC:NO;CHD:BK,CL;", 60, 0, 0x1},           // ink out
      {"PID:0000;DBS:CC;DOC:0000,00,NO;DSC:NO;CHD:NO,NO;", 27, 0, 0},               // cartridge missing
      {"PID:0000;DBS:TP;DOC:0000,00,NO;DSC:NO;CHD:BK,CL;", 3, 0, 0},                // busy
  };
  for (ModelKey model : {kPx03, kPx06, kPx08, kPx10, kPx18}) {
    for (const auto& state : states) {
      SCOPED_TRACE(std::to_string(model) + " " + state.text);
      const ReplyReport report = ClassifyOnce(model, state.text);
      EXPECT_EQ(report.status, state.status);
      ASSERT_NE(report.descriptor, nullptr);
      EXPECT_EQ(static_cast<int32_t>(report.descriptor->code), state.status);
      EXPECT_EQ(report.warning_bits, state.warning_bits);
      EXPECT_EQ(report.doc_bits, state.doc_bits);
    }
  }
}

TEST(ReplyClassifier, KeepsTheStatusWhenNoRuleFires) {
  ReplyClassifier printer(kPx03);
  EXPECT_EQ(printer.Classify("DOC:0001,00,1000;")->status, 33);
  // The last DOC status item is OF and nothing else applies.
  const auto kept = printer.Classify("PID:0000;DBS:NO;DSC:NO;DOC:0001,00,OF;");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->status, 33);
  EXPECT_EQ(kept->descriptor->code, 33u);
  // A CIR field after DOC clears the document flag: ready again.
  EXPECT_EQ(printer.Classify("PID:0000;DBS:NO;DSC:NO;DOC:0001,00,OF;CIR:K=90;")->status, 5);
  // A refused reply changes nothing.
  EXPECT_FALSE(printer.Classify("AB:1;DOC:0001,00,1000;").has_value());
  EXPECT_EQ(printer.state().rule_status, 5);
  EXPECT_EQ(printer.reply().fields.doc[2], 1);
}

TEST(ReplyClassifier, AModelWithoutTablesYieldsNothing) {
  ReplyClassifier printer(12345);
  const auto report = printer.Classify("PID:0000;DBS:WU;DWS:1501;CIR:K=10;CHD:CL;");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->status, 0);
  EXPECT_EQ(report->descriptor, nullptr);
  EXPECT_EQ(report->warning_bits, 0);
  EXPECT_EQ(report->ink_level_bits, 0);
  ASSERT_EQ(report->cartridge_reports, 1);
  EXPECT_EQ(report->cartridges[0].kind, 0);
}

TEST(ReplyClassifier, RulesSetTheCartridgeWarning) {
  const struct {
    ModelKey model;
    const char* text;
    int32_t warning;
  } cases[] = {
      {kPx03, "CHD:BK;DWS:1501;", 1},        // R18: black head, colour ink low
      {kPx03, "CHD:BK;DWS:1510;", 0},
      {kPx03, "CHD:CL;DWS:1510,1501;", 6},   // R28
      {kPx03, "CHD:CL;DWS:1510;", 2},
      {kPx03, "CHD:VL;DWS:1501;", 4},
      {kPx10, "CHD:VC;DWS:1501;", 4},
      {kPx02, "CHD:BK;DWS:1501;", 0},        // PX-02 lists neither rule
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyOnce(c.model, c.text).cartridge_warning, c.warning) << c.text;

  // R28 without 0x1501 or 0x1510 keeps what R18 left.
  ReplyClassifier printer(kPx03);
  EXPECT_EQ(printer.Classify("CHD:BK,CL;DWS:1501;")->cartridge_warning, 4);
  EXPECT_EQ(printer.Classify("CHD:CL;DWS:1541;")->cartridge_warning, 4);
}

TEST(ReplyClassifier, ReportsDescriptorAndIndicatorsOfAnInkOutReply) {
  ReplyClassifier printer(kPx03);
  const TableStrings strings({{8200, "Black, "}, {8202, "Magenta, "}});
  printer.set_strings(&strings, 0);
  const auto report = printer.Classify("PID:0000;DOC:0001,00,1601,0001,00,1612;CIR:K=90,C=40;CHD:BK,CL;LVR:00,N;");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->status, 60);
  ASSERT_NE(report->descriptor, nullptr);
  EXPECT_EQ(report->descriptor->title_id, 8109u);
  EXPECT_EQ(report->descriptor->picture_id, 3760u);
  EXPECT_EQ(report->descriptor->step_count, 3u);
  EXPECT_EQ(report->ink_text, "(Black, Magenta)");
  EXPECT_EQ(report->doc_bits, 0x11);
  EXPECT_EQ(report->ink_level_bits, 0x2);
  EXPECT_EQ(report->head_summary, 0xC);
  EXPECT_EQ(report->lever_position, 2);
  ASSERT_EQ(report->cartridge_reports, 1);
  EXPECT_EQ(report->cartridges[0].slot_flag, 0);
  EXPECT_EQ(report->cartridges[0].kind, 1);
  EXPECT_EQ(report->pages, 0);
}

TEST(ReplyClassifier, CountsPagesAcrossTheCounterWrap) {
  ReplyClassifier printer(kPx10);
  printer.counts().count_0104_events = 1;
  printer.job() = {.has_entry = true, .bytes_sent = 100000.0};
  const auto first = printer.Classify("PID:017E;DWS:1501;");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->status, 350);
  EXPECT_EQ(first->warning_bits, 0x2);
  EXPECT_EQ(first->pages, 126);
  EXPECT_EQ(printer.Classify("PID:0103;")->pages, 130);
}

TEST(ReplyClassifier, WarningMaskOnlyCountsForModelsThatAllowIt) {
  // No shipped model lets the mask hide warnings.
  ReplyClassifier printer(kPx03);
  printer.set_warning_mask(0x7);
  EXPECT_EQ(printer.Classify("DWS:1500,1501,1510;")->warning_bits, 0x7);
}

}  // namespace
}  // namespace trsm::statcore

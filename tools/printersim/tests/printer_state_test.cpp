// The simulated printer: how its condition reads in the status fields and
// the device ID, the command language, faults, and scenario files.
#include "printer_state.h"
#include "scenario.h"
#include "simulator.h"

#include <gtest/gtest.h>

namespace trsm::printersim {
namespace {

const std::vector<std::string> kKeys = {"PID", "DJS", "DBS", "CHD", "DWS", "DOC", "CIR", "CTK"};

// Splits the line with SplitWords and passes the words to Printer::Apply. Every test here reads an
// empty answer as accepted and any other text as the refusal message.
std::string Apply(Printer& printer, const std::string& line) { return printer.Apply(SplitWords(line)); }

// Each case builds a fresh printer, applies its commands in order, and compares one field's text.
// For example, "ink-out yellow" followed by "paper-out" puts two condition groups into DOC, and
// the paper-out 1000 group comes first.
TEST(PrinterStateTest, ConditionsReadAsTheirStatusFields) {
  // FieldValue answers nothing for a key the printer does not report. That empty answer is printed
  // as "(none)", so an expected value that is absent shows up readably in a failure.
  struct Case {
    std::vector<std::string> commands;
    std::string key;
    std::string value;
  } cases[] = {
      {{}, "PID", "0000"},
      {{}, "DJS", "NO"},
      {{}, "DOC", "0000,00,NO"},
      {{}, "DWS", "NO"},
      {{}, "CHD", "BK,CL"},
      {{}, "CIR", "K=100,C=100,M=100,Y=100"},
      {{}, "CTK", "BK,SET,CL,SET"},
      {{"print 4 1000"}, "PID", "0001"},
      {{"print 4 1000"}, "DJS", "PR"},
      {{"print 4 1000"}, "DOC", "0001,00,NO"},
      {{"paper-out"}, "DOC", "0000,00,1000"},
      {{"jam"}, "DOC", "0000,00,1200"},
      {{"cover-open"}, "DOC", "0000,00,1300"},
      {{"cartridge-out black"}, "DOC", "0000,00,1400"},
      {{"cartridge-out black"}, "CHD", "NO,CL"},
      {{"cartridge-out colour"}, "CTK", "BK,SET,CL,NO"},
      {{"ink-low cyan", "ink-low K"}, "DWS", "1501,1511"},
      {{"ink-low cyan"}, "CIR", "K=100,C=15,M=100,Y=100"},
      {{"ink-out yellow", "paper-out"}, "DOC", "0000,00,1000,0000,00,1613"},
      {{"busy"}, "DBS", "WU"},
      {{"print 2", "cancel"}, "DJS", "CC"},
      {{"print 2", "cancel"}, "DBS", "CC"},
      {{"field DSC 5B00"}, "DSC", "5B00"},
      {{"field DSC 5B00", "field DSC -"}, "DSC", "NO"},
  };
  for (const Case& c : cases) {
    // A new printer for each case keeps the conditions of one case from leaking into the next.
    Printer printer("PX-03", 4);
    // ASSERT ends the whole test at the first refused command and names that command.
    for (const std::string& command : c.commands) ASSERT_EQ(Apply(printer, command), "") << command;
    // The number of commands in the message helps tell apart cases that check the same key.
    EXPECT_EQ(printer.FieldValue(c.key).value_or("(none)"), c.value) << c.key << " after " << c.commands.size();
  }
  Printer six("PX-06", 6);
  // A six-ink printer adds LC and LM to the ink levels after the four basic inks.
  EXPECT_EQ(six.FieldValue("CIR"), "K=100,C=100,M=100,Y=100,LC=100,LM=100");
  EXPECT_EQ(Apply(six, "ink-low light-magenta"), "");
  EXPECT_EQ(six.FieldValue("DWS"), "1535");
  Printer four("PX-03", 4);
  EXPECT_NE(Apply(four, "ink-low LC"), "");  // a four-ink printer has no light inks
  // An unknown key gives an empty optional rather than an empty string.
  EXPECT_FALSE(four.FieldValue("XYZ"));
  // StatusText skips keys it does not know and writes KEY:VALUE; for the rest, in the order
  // requested.
  EXPECT_EQ(four.StatusText({"PID", "XYZ", "DJS"}), "PID:0000;DJS:NO;");
}

TEST(PrinterStateTest, JobsMoveOnUnlessSomethingStopsThePrinter) {
  Printer printer("PX-03", 4);
  ASSERT_EQ(Apply(printer, "print 3 1000"), "");
  // Three pages at 1000 ms make a 3000 ms job, so after 1500 ms the printer is on page two.
  printer.Advance(1500);
  EXPECT_EQ(printer.FieldValue("PID"), "0002");
  EXPECT_EQ(printer.FieldValue("DOC"), "0001,32,NO");  // 1500 of 3000 ms: 50 % in hexadecimal
  ASSERT_EQ(Apply(printer, "paper-out"), "");
  // While the paper is out, time does not move the job: 5000 ms leave the page and progress
  // unchanged.
  printer.Advance(5000);
  EXPECT_EQ(printer.FieldValue("PID"), "0002");
  EXPECT_EQ(printer.FieldValue("DOC"), "0001,32,1000");
  ASSERT_EQ(Apply(printer, "paper-loaded"), "");
  // Only the 1500 ms left of the job count after the stop. At 1400 ms it is still printing, and at
  // 1500 ms it is done and PID returns to 0000.
  printer.Advance(1400);
  EXPECT_TRUE(printer.printing());
  printer.Advance(100);
  EXPECT_FALSE(printer.printing());
  EXPECT_EQ(printer.FieldValue("PID"), "0000");

  ASSERT_EQ(Apply(printer, "print 5 1000"), "");
  ASSERT_EQ(Apply(printer, "cancel"), "");
  // A cancelled job reads CC for exactly 1500 ms. It still reads CC at 1499 and reads NO one
  // millisecond later.
  printer.Advance(1499);
  EXPECT_EQ(printer.FieldValue("DJS"), "CC");
  printer.Advance(1);
  EXPECT_EQ(printer.FieldValue("DJS"), "NO");
}

TEST(PrinterStateTest, DeviceIdFollowsPowerBusyAndOverrides) {
  Printer printer("PX-03", 4);
  EXPECT_EQ(printer.DeviceId(), "MFG:Ulvar;MDL:PX-03;CMD:KVRaster3,BSCC;CLS:PRINTER;DES:Ulvar PX-03;STA:10;");
  Apply(printer, "busy");
  EXPECT_NE(printer.DeviceId().find("STA:11;"), std::string::npos);
  Apply(printer, "ready");
  // Offline changes STA to 20 and stops status answers, yet the device ID is still given.
  Apply(printer, "offline");
  EXPECT_NE(printer.DeviceId().find("STA:20;"), std::string::npos);
  EXPECT_FALSE(printer.AnswersStatus());
  Apply(printer, "online");
  Apply(printer, "id-field MDL PX-99");
  // "none" removes the STA field altogether. The override of MDL leaves DES with the built-in
  // model.
  Apply(printer, "id-field STA none");
  EXPECT_EQ(printer.DeviceId(), "MFG:Ulvar;MDL:PX-99;CMD:KVRaster3,BSCC;CLS:PRINTER;DES:Ulvar PX-03;");
  // With the power off the device ID is empty and writes are refused.
  Apply(printer, "power off");
  EXPECT_EQ(printer.DeviceId(), "");
  EXPECT_FALSE(printer.TakesWrites());
  Apply(printer, "reset");
  // Position 10 is just past "MFG:Ulvar;", so reset has brought back the built-in MDL as the
  // second field.
  EXPECT_EQ(printer.DeviceId().find("MDL:PX-03;"), 10u);
}

TEST(PrinterStateTest, FaultsCountDownOrStayUntilCleared) {
  Printer printer("PX-03", 4);
  // A count of 2 lets the fault be taken twice; the third take finds nothing.
  ASSERT_EQ(Apply(printer, "fault cut-short 2"), "");
  EXPECT_TRUE(printer.TakeFault(Fault::kCutShort));
  EXPECT_TRUE(printer.TakeFault(Fault::kCutShort));
  EXPECT_FALSE(printer.TakeFault(Fault::kCutShort));

  // "always" never runs out, and every take carries the 250 ms delay given.
  ASSERT_EQ(Apply(printer, "fault slow-chunks always 250"), "");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(printer.TakeFault(Fault::kSlowChunks).value().delay_ms, 250u);
  ASSERT_EQ(Apply(printer, "fault slow-chunks off"), "");
  EXPECT_FALSE(printer.FaultActive(Fault::kSlowChunks));

  ASSERT_EQ(Apply(printer, "fault vanish"), "");
  // Without a duration, vanish reports a 2000 ms delay.
  EXPECT_EQ(printer.TakeFault(Fault::kVanish).value().delay_ms, 2000u);
  ASSERT_EQ(Apply(printer, "fault none"), "");
  EXPECT_FALSE(printer.FaultActive(Fault::kVanish));

  // Each of these lacks an argument, has an extra argument, has a value out of range, or names
  // something unknown, and each must come back with refusal text.
  for (const char* refused : {"fault", "fault sideways", "fault no-reply 0", "fault no-reply 1 x", "print",
                              "print 0", "ink black 101", "cartridge-out head", "chunk-bytes 0", "field LONG 1",
                              "power sideways", "dance"})
    EXPECT_NE(Apply(printer, refused), "") << refused;
}

TEST(ScenarioTest, ReadsTimesCommentsAndRelativeSteps) {
  std::string error;
  // Comments and blank lines are dropped, and "+1500ms" counts from the step before it. So 5.5 s
  // plus 1.5 s gives 7000 ms, and sorting the steps gives 0, 3000, 5500, 7000.
  auto steps = ParseScenario(
      "# a job\n"
      "0s print 6 2000   # six pages\n"
      "\n"
      "5.5s   @TRUSBPRN01 paper-out\n"
      "+1500ms paper-loaded\n"
      "3s ink-low cyan\n",
      error);
  ASSERT_TRUE(steps) << error;
  ASSERT_EQ(steps->size(), 4u);
  EXPECT_EQ((*steps)[0].at_ms, 0u);
  EXPECT_EQ((*steps)[0].command, "print 6 2000");
  EXPECT_EQ((*steps)[1].at_ms, 3000u);  // steps run in time order
  EXPECT_EQ((*steps)[2].command, "@TRUSBPRN01 paper-out");
  EXPECT_EQ((*steps)[3].at_ms, 7000u);

  for (const char* bad : {"5 print 1\n", "5s\n", "soon paper-out\n", "-1s idle\n"}) {
    EXPECT_FALSE(ParseScenario(bad, error)) << bad;
    EXPECT_NE(error.find("line 1"), std::string::npos) << bad;
  }
}

TEST(ScenarioTest, ThePaperOutJobScenarioParses) {
  std::string error;
  // Reads a scenario kept in the source tree, so the shipped file is checked against the current
  // command language.
  std::FILE* file = std::fopen(TRSM_SOURCE_DIR "/tools/printersim/scenarios/paper_out_job.scn", "r");
  ASSERT_NE(file, nullptr);
  std::string text;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  std::fclose(file);
  auto steps = ParseScenario(text, error);
  ASSERT_TRUE(steps) << error;
  Printer printer("PX-03", 4);
  bool saw_paper_out = false;
  // Steps are applied in order with no time between them. Only whether each command is accepted
  // matters here.
  for (const ScenarioStep& step : *steps) {
    EXPECT_EQ(printer.Apply(SplitWords(step.command)), "") << step.command;
    saw_paper_out = saw_paper_out || step.command == "paper-out";
  }
  EXPECT_TRUE(saw_paper_out);
}

TEST(PortSpecTest, ReadsNameSocketModelAndInks) {
  std::string error;
  auto spec = ParsePortSpec("TRUSBPRN01=/tmp/usb1.sock,model=PX-06,inks=6", error);
  ASSERT_TRUE(spec) << error;
  EXPECT_EQ(spec->name, "TRUSBPRN01");
  EXPECT_EQ(spec->socket_path, "/tmp/usb1.sock");
  EXPECT_EQ(spec->model, "PX-06");
  EXPECT_EQ(spec->inks, 6);
  // The bad specs are a missing '=', an empty name, an empty socket, an ink count other than 4 or
  // 6, and an unknown option.
  for (const char* bad : {"TRUSBPRN01", "=/tmp/x", "LPT1:=", "LPT1:=/tmp/x,inks=5", "LPT1:=/tmp/x,colour=red"})
    EXPECT_FALSE(ParsePortSpec(bad, error)) << bad;
}

}  // namespace
}  // namespace trsm::printersim

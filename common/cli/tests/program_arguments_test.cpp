// Every program of ours against a table of bad command lines: a folder for a
// file, a missing file, a garbage file, absurd numbers, unknown options.
// Each must end at once with the right exit code and one line on standard
// error, never with a signal, and leave no output file and no change in the
// folders it was given.
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one run left: its exit code and everything it wrote to standard output and standard error.
struct Ran {
  int code = -1;  // -1: ended by a signal
  std::string out;
  std::string err;
};

// One bad command line, the exit code it must end with, and text its single error line must
// contain.
struct Case {
  const char* program;  // under the build's program folder
  const char* arguments;  // $DIR, $MISSING, $GARBAGE, $OUT, $PNG are replaced
  int code;
  const char* says;  // a part of the one line on standard error
};

// Every program and the name its messages start with.
const std::vector<std::pair<const char*, const char*>> kPrograms = {
    {"trsm-render", "trsm-render"},       {"paramdb", "paramdb"},
    {"trsm-rc", "trsm-rc"},               {"trsm-reg", "trsm-reg"},
    {"trsm-spool", "trsm-spool"},         {"printersim", "printersim"},
    {"trsm-selfcheck", "trsm-selfcheck"}, {"trsm-langmon", "trsm-langmon"},
    {"trsm-machine", "trsm-machine"},     {"lstclient", "lstclient"},
    {"faxdrv16", "faxdrv16"},             {"trsm-status-road", "trsm-status-road"},
    {"statmon_demo/statmon", "trsm-statmon-demo"}, {"statres-script", "statres-script"},
    {"statmon", "statmon"},               {"portcom", "portcom"},
    {"auxsvc", "auxsvc"},
};

// Every row runs against the same fixture; the $-names are expanded quoted for the command line
// and unquoted in `says`, so a message that repeats a path, like printersim's for $GARBAGE, can be
// matched.
const Case kCases[] = {
    {"trsm-render", "--bogus $PNG $OUT", 2, "unknown option --bogus"},
    {"trsm-render", "$DIR $OUT", 1, "is a folder, not a file"},
    {"trsm-render", "$MISSING $OUT", 1, "no such file"},
    {"trsm-render", "$GARBAGE $OUT", 1, "not a PNG picture"},
    {"trsm-render", "--scale 16 $PNG $OUT", 1, "pixels (and 32767 on a side) a page may have"},
    {"trsm-render", "--scale 99999999999999999999 $PNG $OUT", 2, "--scale needs a whole number from 1 to 16"},
    {"trsm-render", "--density -51 $PNG $OUT", 2, "--density needs a whole number from -50 to 50"},
    {"trsm-render", "--database $DIR $PNG $OUT", 1, "is a folder, not a file"},
    {"trsm-render", "$PNG", 2, "wants a picture and an output folder"},
    {"paramdb", "check $DIR", 1, "is a folder, not a file"},
    {"paramdb", "dump $MISSING", 1, "no such file"},
    {"paramdb", "build $DIR -o $OUT", 1, "is a folder, not a file"},
    {"paramdb", "build $GARBAGE -o $OUT", 1, "unknown item"},
    {"paramdb", "frobnicate", 2, "unknown command frobnicate"},
    {"paramdb", "check --bogus $GARBAGE", 2, "unknown option --bogus"},
    {"trsm-rc", "-o $OUT $DIR", 1, "is a folder, not a file"},
    {"trsm-rc", "-o $OUT $MISSING", 1, "no such file"},
    {"trsm-rc", "-o $OUT $GARBAGE", 1, "unknown keyword"},
    {"trsm-rc", "--bogus -o $OUT $GARBAGE", 2, "unknown option --bogus"},
    {"trsm-reg", "import $DIR", 1, "is a folder, not a file"},
    {"trsm-reg", "import $MISSING", 1, "no such file"},
    {"trsm-reg", "import $GARBAGE", 1, "nothing imported"},
    {"trsm-reg", "set HKLM\\\\Software\\\\T n dword 99999999999999999999", 2, "as dword"},
    {"trsm-reg", "frobnicate", 2, "unknown command frobnicate"},
    {"trsm-spool", "add-job P 99999999999999999999", 2, "not '99999999999999999999'"},
    {"trsm-spool", "add-printer P LPT1: D --bogus 1", 2, "unknown option --bogus"},
    {"trsm-spool", "frobnicate", 2, "unknown command frobnicate"},
    {"printersim", "--bogus", 2, "unknown option --bogus"},
    {"printersim", "--port LPT1:=$OUT --scenario $DIR", 1, "is a folder, not a file"},
    {"printersim", "--port LPT1:=$OUT --scenario $MISSING", 1, "no such file"},
    {"printersim", "--port LPT1:=$OUT --scenario $GARBAGE", 1, "$GARBAGE"},
    {"trsm-selfcheck", "--bogus", 2, "takes no arguments"},
    {"trsm-langmon", "LPT1: 'sleep|99999999999999999999'", 2, "the wait must be 0 to 3600000 ms"},
    {"trsm-langmon", "LPT1: 'listen|-1'", 2, "the wait must be"},
    {"trsm-langmon", "LPT1: frobnicate", 2, "unknown command 'frobnicate'"},
    {"trsm-langmon", "LPT1: -f $DIR", 1, "is a folder, not a file"},
    {"trsm-langmon", "LPT1: -f $MISSING", 1, "no such file"},
    {"trsm-langmon", "LPT1: -f $GARBAGE", 1, "unknown command"},
    {"trsm-machine", "check $MISSING", 1, "is not a complete machine root"},
    {"trsm-machine", "init $GARBAGE", 1, "is not a folder"},
    {"trsm-machine", "init $DIR", 1, "not a machine root"},
    {"trsm-machine", "init --from $DIR $OUT", 1, "is not a system directory"},
    {"trsm-machine", "frobnicate", 2, "unknown command frobnicate"},
    {"lstclient", "--wait-ms 99999999999999999999 P", 2, "--wait-ms needs a whole number from 1 to 600000"},
    {"lstclient", "--bogus 1 P", 2, "unknown option --bogus"},
    {"faxdrv16", "$DIR", 1, "is a folder, not a file"},
    {"faxdrv16", "$MISSING", 1, "no such file"},
    {"faxdrv16", "/bogus", 2, "unknown option /bogus"},
    {"trsm-status-road", "$DIR", 1, "not an earlier output of trsm-status-road"},
    {"trsm-status-road", "$GARBAGE", 1, "is not a folder"},
    {"trsm-status-road", "--bogus", 2, "unknown option --bogus"},
    {"statmon_demo/statmon", "$DIR", 1, "not an earlier output of trsm-statmon-demo"},
    {"statmon_demo/statmon", "$GARBAGE", 1, "is not a folder"},
    {"statres-script", "only-one", 2, "wants FILE.dll and OUTPUT.rc"},
    {"statres-script", "nosuch.dll $OUT", 1, "no model of the catalogue names nosuch.dll"},
    // Their command lines belong to their callers: a wrong one ends them with
    // the code their callers expect, said once.
    {"portcom", "--bogus", 0, "is none of SM, LM;PORT, LST"},
    {"auxsvc", "--bogus", 1, "is not ExecSM;ENTRY;"},
};

class ProgramArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The given folder holds one file, so a program that writes into it or deletes from it is
    // caught by the checks after each row.
    dir_ = machine_.root() + "/given-folder";
    fs::create_directories(dir_);
    std::ofstream(dir_ + "/keep.txt") << "not the program's";
    garbage_ = machine_.root() + "/garbage.bin";
    // Bytes that no program reads, some of them not text, so each parser must refuse the file
    // rather than accept it.
    std::ofstream(garbage_) << "garbage\n\x01\x02\xff not what any program reads\n";
    out_dir_ = machine_.root() + "/out";
    // The output folder starts empty and must stay so after every refused run.
    fs::create_directories(out_dir_);
  }

  // The fixtures' paths, quoted for the shell or as a message shows them.
  std::string Expand(std::string text, bool quoted = true) const {
    // The path for $MISSING has blanks in it, which is why values are quoted for the shell.
    const std::pair<std::string, std::string> names[] = {
        {"$DIR", dir_},
        {"$MISSING", machine_.root() + "/no such file"},
        {"$GARBAGE", garbage_},
        {"$OUT", out_dir_ + "/result"},
        {"$PNG", std::string(TRSM_SOURCE_DIR) + "/testdata/astronaut.png"},
    };
    // Every occurrence of every name is replaced; e.g. "$DIR $OUT" becomes "'ROOT/given-folder'
    // 'ROOT/out/result'" with ROOT the machine root.
    for (const auto& [name, value] : names)
      for (size_t at; (at = text.find(name)) != std::string::npos;)
        text.replace(at, name.size(), quoted ? "'" + value + "'" : value);
    return text;
  }

  // The whole file as text, used for both captured streams and for the kept file.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  Ran Run(const std::string& program, const std::string& arguments) const {
    // Both streams go to files under the machine root, overwritten on each run, and standard input
    // is /dev/null so a program that reads it finds the end at once.
    const std::string out = machine_.root() + "/stdout", err = machine_.root() + "/stderr";
    // A hang shows as the time-out's code rather than a stuck test.
    const std::string command = "timeout -s KILL 30 '" + std::string(TRSM_BUILD_BIN) + "/" + program + "' " +
                                Expand(arguments) + " > '" + out + "' 2> '" + err + "' < /dev/null";
    const int status = std::system(command.c_str());
    Ran ran;
    // A run that the shell does not report as a normal exit is recorded as -1.
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = Slurp(out);
    ran.err = Slurp(err);
    return ran;
  }

  // Counts newline characters, so one complete line is 1 and text without a final newline counts
  // one less.
  static int Lines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
  }

  // Its root() holds every fixture file, captured stream and output of this test.
  trsm::testing::ScopedMachine machine_;
  std::string dir_, garbage_, out_dir_;
};

TEST_F(ProgramArgumentsTest, HelpAndVersionGoToStandardOutput) {
  // Each program runs with --help and then --version alone, and neither may write to standard
  // error.
  for (const auto& [program, name] : kPrograms) {
    SCOPED_TRACE(program);
    Ran help = Run(program, "--help");
    EXPECT_EQ(help.code, 0);
    // The help text need only contain "usage: " somewhere.
    EXPECT_NE(help.out.find("usage: "), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    Ran version = Run(program, "--version");
    EXPECT_EQ(version.code, 0);
    const std::string prefix = std::string(name) + " ";
    // rfind at position 0 is a starts-with test: the line must begin with the message name and a
    // blank and then a digit, so "NAME (no version block)" fails here.
    EXPECT_EQ(version.out.rfind(prefix, 0), 0u) << version.out;
    EXPECT_TRUE(version.out.size() > prefix.size() &&
                std::isdigit(static_cast<unsigned char>(version.out[prefix.size()])))
        << version.out;
    EXPECT_EQ(Lines(version.out), 1) << version.out;
    EXPECT_EQ(version.err, "");
  }
}

TEST_F(ProgramArgumentsTest, BadArgumentsEndAtOnceInOneLineAndLeaveNothing) {
  // Rows share one fixture, so anything a row leaves behind also fails the rows after it.
  for (const Case& row : kCases) {
    SCOPED_TRACE(std::string(row.program) + " " + row.arguments);
    Ran ran = Run(row.program, row.arguments);
    EXPECT_EQ(ran.code, row.code) << ran.err;
    // Exactly one line on standard error, whatever the exit code.
    EXPECT_EQ(Lines(ran.err), 1) << ran.err;
    // The expected text is expanded unquoted, as a message shows a path.
    EXPECT_NE(ran.err.find(Expand(row.says, false)), std::string::npos) << ran.err;
    // out_dir_ must stay empty; $OUT names a file inside it.
    EXPECT_TRUE(fs::is_empty(out_dir_)) << "an output was left behind";
    EXPECT_EQ(Slurp(dir_ + "/keep.txt"), "not the program's");
    // The given folder must still hold only keep.txt, whose text is checked just above.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
        << "the folder given was changed";
  }
}

// A monitor started for a port by the language monitor answers it on a
// mailslot and shows no box; a missing library must still be named once on
// standard error, with the exit status its callers know (0).
TEST_F(ProgramArgumentsTest, AMonitorThatCannotStartNamesTheMissingFile) {
  // The first run has only the monitor installed and must name monres.dll.
  machine_.Install(std::string(TRSM_BUILD_BIN) + "/statmon", "statmon");
  const std::string monitor = machine_.root() + "/windows/system/statmon";
  const auto start = [&] {
    Ran ran;
    const std::string err = machine_.root() + "/stderr";
    // The port name is the only argument; standard output is discarded, and only the exit code and
    // standard error are checked.
    const std::string command = "timeout -s KILL 30 '" + monitor + "' 'LPT1:' > /dev/null 2> '" + err + "'";
    const int status = std::system(command.c_str());
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.err = Slurp(err);
    return ran;
  };
  Ran no_ui = start();
  // Exit 0 even though the monitor could not start, with one line saying why.
  EXPECT_EQ(no_ui.code, 0);
  EXPECT_EQ(Lines(no_ui.err), 1) << no_ui.err;
  EXPECT_NE(no_ui.err.find("statmon: the user-interface library C:\\WINDOWS\\SYSTEM\\monres.dll"), std::string::npos)
      << no_ui.err;

  // Once monres.so is installed, the one line must name statcore.dll as missing instead.
  machine_.Install(std::string(TRSM_BUILD_LIB) + "/monres.so", "monres.so");
  Ran no_analysis = start();
  EXPECT_EQ(no_analysis.code, 0);
  EXPECT_EQ(Lines(no_analysis.err), 1) << no_analysis.err;
  EXPECT_NE(no_analysis.err.find("the analysis library C:\\WINDOWS\\SYSTEM\\statcore.dll is missing"),
            std::string::npos)
      << no_analysis.err;
}

}  // namespace

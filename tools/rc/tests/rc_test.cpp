// trsm-rc as a program: a good script gives the block source and a dependency
// file; every kind of bad script is refused with "script:line: message", a
// non-zero exit and no output.
#include <platform_testing/machine_fixture.h>

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Tests the built trsm-rc program by running it through a shell. Each test gets a fresh temporary
// directory holding a small valid PNG drawn by cairo, a text file named like a PNG, and a PNG cut
// in half. Compile runs the program on a script in that directory and captures both of its output
// streams. The checks look at the exit status, the "script:line: " prefix and message on errors,
// the generated source and dependency rule on success, and that no out.cpp is left after a
// failure.
struct RunResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

class RcTest : public ::testing::Test {
 protected:
  RcTest() {
    std::string pattern = (fs::temp_directory_path() / "trsm-rc-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the directory, which is why the pattern is
    // a mutable string.
    dir_ = ::mkdtemp(pattern.data());
    WritePng("tiny.png", 2, 2);
    Write("not_a_picture.png", "This is text, not a picture.\n");
    std::string png = Read(dir_ + "/tiny.png");
    // Half of a valid PNG keeps its signature, so only decoding the whole file tells it apart from
    // a good picture.
    Write("truncated.png", png.substr(0, png.size() / 2));
  }
  // remove_all deletes the directory together with everything the program wrote into it.
  ~RcTest() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& contents) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << contents;
  }

  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  void WritePng(const std::string& name, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // ASSERT_EQ in a void helper returns only from the helper, not from the test.
    ASSERT_EQ(cairo_surface_write_to_png(surface, (dir_ + "/" + name).c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
  }

  RunResult Compile(const std::string& script_name, const std::string& extra = "") {
    // "2>&1" merges stderr into the pipe, so error messages land in output. The extra options come
    // before -o.
    std::string command = TRSM_BUILT_PROGRAM("trsm-rc") + " " + extra + " -o " + dir_ + "/out.cpp " + dir_ + "/" +
                          script_name + " 2>&1";
    RunResult run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    // The read loop below ends when fread returns 0 at the end of the stream.
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) run.output.append(chunk, n);
    int status = ::pclose(pipe);
    // A program killed by a signal yields -1, which no test expects.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  std::string dir_;
};

TEST_F(RcTest, CompilesAScriptAndNamesEveryInput) {
  Write("good.rc",
        "# every kind once\n"
        "string 1 \"one\" \" joined\"\n"
        "bitmap 2 \"tiny.png\"\n"
        "icon 3 \"tiny.png\"\n"
        "cursor 4 \"tiny.png\" hotspot 1 1\n"
        "menu 5 { popup \"P\" { item 0 \"x\" separator } }\n"
        "dialog 6 { rect 0 0 10 10 control 1 \"Button\" \"OK\" rect 1 1 5 5 }\n");
  // On success the program must print nothing at all, and the depfile must name the script and the
  // picture.
  RunResult run = Compile("good.rc", "--depfile " + dir_ + "/out.d");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  std::string source = Read(dir_ + "/out.cpp");
  EXPECT_NE(source.find("section(\".trsm_resources\")"), std::string::npos);
  EXPECT_NE(source.find("TRSR"), std::string::npos);
  EXPECT_NE(source.find("one joined"), std::string::npos);
  std::string rule = Read(dir_ + "/out.d");
  // rfind from position 0 checks that the rule starts with the target.
  EXPECT_EQ(rule.rfind(dir_ + "/out.cpp:", 0), 0u) << rule;
  EXPECT_NE(rule.find(dir_ + "/good.rc"), std::string::npos) << rule;
  EXPECT_NE(rule.find(dir_ + "/tiny.png"), std::string::npos) << rule;
}

TEST_F(RcTest, RefusesBadScriptsWithTheirLine) {
  struct Case {
    const char* script;
    int line;
    const char* message;
  };
  const Case cases[] = {
      // ids
      {"string 1 \"a\"\nstring 1 \"b\"\n", 2, "duplicate string id 1 (first defined at line 1)"},
      {"string 0 \"a\"\n", 1, "0 is out of range for a resource id (1..65535)"},
      {"\n\nbitmap 65536 \"tiny.png\"\n", 3, "65536 is out of range for a resource id"},
      {"menu 1 {\n item 70000 \"x\"\n}\n", 2, "out of range for a command id"},
      {"dialog 1 {\n rect 0 0 1 1\n control -2 \"Button\" \"\" rect 0 0 1 1\n}\n", 3,
       "out of range for a control id"},
      // numbers
      {"string 12abc \"a\"\n", 1, "bad number '12abc' for a resource id"},
      {"string 0xZZ \"a\"\n", 1, "bad number '0xZZ'"},
      {"dialog 1 {\n rect 0 0 40000 1\n}\n", 2, "40000 is out of range for a coordinate"},
      {"dialog 1 {\n rect 0 0 1 1\n style 0x100000000\n}\n", 3, "out of range for a style"},
      {"dialog 1 {\n rect 0 0 1 1\n style 1 | x\n}\n", 3, "bad number 'x' for a style"},
      // keywords and structure
      {"strings 1 \"a\"\n", 1, "unknown keyword 'strings'"},
      {"menu 1 {\n entry 1 \"x\"\n}\n", 2, "unknown keyword 'entry' in a menu"},
      {"dialog 1 {\n rect 0 0 1 1\n title \"x\"\n}\n", 3, "unknown keyword 'title' in a dialog"},
      {"\"text\"\n", 1, "expected a keyword, found 'text'"},
      {"string 1\n", 1, "script ends where a quoted text is expected"},
      {"string 1 \"a\"\nstring 2 3\n", 2, "expected a quoted text, found '3'"},
      {"dialog 1 {\n caption \"a\"\n caption \"b\"\n rect 0 0 1 1\n}\n", 3, "caption given twice (first at line 2)"},
      {"dialog 1 {\n caption \"a\"\n}\n", 1, "dialog 1 has no rect"},
      {"dialog 1 {\n rect 0 0 1 1\n control 5 \"Button\" \"OK\"\n}\n", 3, "control 5 has no rect"},
      {"dialog 1 {\n rect 0 0 1 1\n control 5 \"\" \"OK\" rect 0 0 1 1\n}\n", 3, "a control needs a class name"},
      {"dialog 1 {\n rect 0 0 1 1\n font 8 \"\"\n}\n", 3, "a font needs a face name"},
      // blocks
      {"menu 1 {\n popup \"a\" {\n  item 1 \"x\"\n}\n", 1, "'{' opened here is never closed"},
      {"menu 1 {\n popup \"a\" {\n  item 1 \"x\"\n", 2, "'{' opened here is never closed"},
      {"string 1 \"a\"\n}\n", 2, "'}' closes no block"},
      {"menu 1 item 1 \"x\"\n", 1, "expected '{', found 'item'"},
      // texts
      {"string 1 \"open\nstring 2 \"b\"\n", 1, "text is not closed on its line"},
      {"string 1 \"a\\qb\"\n", 1, "unknown escape \\q"},
      {"string 1 \"a\\x4\"\n", 1, "\\x needs two hexadecimal digits"},
      {"string 1 \"a\\x00b\"\n", 1, "a text cannot hold a zero byte"},
      // pictures
      {"icon 1 \"missing.png\"\n", 1, "cannot read picture"},
      {"bitmap 1 \"not_a_picture.png\"\n", 1, "is not a readable PNG file"},
      {"\nbitmap 1 \"truncated.png\"\n", 2, "is not a readable PNG file"},
      {"cursor 1 \"tiny.png\" hotspot 1\n", 1, "script ends where a hotspot coordinate is expected"},
  };
  for (const Case& c : cases) {
    Write("bad.rc", c.script);
    // Removing out.cpp before each case makes the final check apply to this run only.
    fs::remove(dir_ + "/out.cpp");
    RunResult run = Compile("bad.rc");
    std::string where = dir_ + "/bad.rc:" + std::to_string(c.line) + ": ";
    EXPECT_EQ(run.status, 1) << c.script;
    // Each error must begin with the script path and line; the message may appear anywhere after
    // that.
    EXPECT_EQ(run.output.rfind(where, 0), 0u) << "script:\n" << c.script << "output: " << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << "script:\n" << c.script << "output: " << run.output;
    EXPECT_FALSE(fs::exists(dir_ + "/out.cpp")) << c.script;
  }
}

TEST_F(RcTest, RefusesNestingDeeperThanMenusAllow) {
  std::string script = "menu 1 {\n";
  for (int level = 0; level < 16; ++level) script += "popup \"p\" {\n";
  // Seventeen closing braces, one for the menu and one per popup, so the depth is the only error.
  script += std::string(17, '}') + "\n";
  Write("deep.rc", script);
  RunResult run = Compile("deep.rc");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("deep.rc:17: popups nest deeper than 16 levels"), std::string::npos) << run.output;
}

TEST_F(RcTest, UsageErrors) {
  // An unknown option gives status 2. A script that does not exist ends with status 1, the same as
  // a script error.
  RunResult run = Compile("", "--bogus");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("trsm-rc: unknown option --bogus (see --help)"), std::string::npos) << run.output;
  EXPECT_EQ(Compile("absent.rc").status, 1);
}

}  // namespace

// Machine roots as a user meets them: made in one command, checked, found by
// programs through TRSM_ROOT, their installation or the user's data folder,
// and never made by accident.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

class MachineRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trsm-machine-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "cwd");
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs `command` in <dir>/cwd with a clean root environment: HOME is the
  // test's, no TRSM_ROOT or XDG_DATA_HOME unless `environment` sets them.
  Ran Run(const std::string& command, const std::string& environment = "") {
    const std::string line = "cd '" + (dir_ / "cwd").string() + "' && env -u TRSM_ROOT -u XDG_DATA_HOME HOME='" +
                             (dir_ / "home").string() + "' " + environment + " " + command + " > '" +
                             (dir_ / "out").string() + "' 2> '" + (dir_ / "err").string() + "'";
    const int status = std::system(line.c_str());
    Ran ran;
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = Slurp(dir_ / "out");
    ran.err = Slurp(dir_ / "err");
    return ran;
  }

  static std::string Tool(const char* name) { return std::string("'") + TRSM_BUILD_BIN + "/" + name + "'"; }

  static int Lines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
  }

  fs::path dir_;
};

TEST_F(MachineRootTest, InitMakesAWorkingRootThatCheckAndTheProgramsAccept) {
  const fs::path root = dir_ / "root";
  Ran init = Run(Tool("trsm-machine") + " init --samples '" + root.string() + "'");
  ASSERT_EQ(init.code, 0) << init.out << init.err;
  EXPECT_TRUE(fs::is_regular_file(root / "windows/system/statmon"));
  EXPECT_FALSE(fs::is_symlink(root / "windows/system/statmon"));  // a copy, not a link into the build

  Ran check = Run(Tool("trsm-machine") + " check '" + root.string() + "'");
  EXPECT_EQ(check.code, 0) << check.out;

  // The root's own self-check finds its root from where it is installed.
  Ran self = Run("'" + (root / "windows/system/trsm-selfcheck").string() + "'");
  EXPECT_EQ(self.code, 0) << self.out << self.err;
  EXPECT_NE(self.out.find("machine root: " + root.string() + "\n"), std::string::npos) << self.out;

  Ran printers = Run(Tool("trsm-spool") + " list", "TRSM_ROOT='" + root.string() + "'");
  EXPECT_EQ(printers.code, 0) << printers.err;
  EXPECT_NE(printers.out.find("Printer PX-03\tTRUSBPRN01\tUlvar PX-03 Printer\tattributes 2048"), std::string::npos)
      << printers.out;

  // Init again refreshes the root and keeps its registry.
  EXPECT_EQ(Run(Tool("trsm-machine") + " init '" + root.string() + "'").code, 0);
  printers = Run(Tool("trsm-spool") + " list", "TRSM_ROOT='" + root.string() + "'");
  EXPECT_NE(printers.out.find("Printer PX-03"), std::string::npos) << printers.out;
}

TEST_F(MachineRootTest, CheckNamesWhatIsMissing) {
  const fs::path root = dir_ / "root";
  ASSERT_EQ(Run(Tool("trsm-machine") + " init '" + root.string() + "'").code, 0);
  fs::remove(root / "windows/system/statcore.so");
  Ran check = Run(Tool("trsm-machine") + " check '" + root.string() + "'");
  EXPECT_EQ(check.code, 1);
  EXPECT_NE(check.out.find("missing: statcore.so"), std::string::npos) << check.out;

  // A whole page of something else, without the registry's write-ahead log.
  std::ofstream(root / "registry.db") << std::string(4096, 'x');
  fs::remove(root / "registry.db-wal");
  fs::remove(root / "registry.db-shm");
  check = Run(Tool("trsm-machine") + " check '" + root.string() + "'");
  EXPECT_EQ(check.code, 1);
  EXPECT_NE(check.out.find("registry  FAIL"), std::string::npos) << check.out;

  check = Run(Tool("trsm-machine") + " check '" + (dir_ / "nowhere").string() + "'");
  EXPECT_EQ(check.code, 1);
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(MachineRootTest, InitRefusesSomeoneElsesFolder) {
  const fs::path folder = dir_ / "documents";
  fs::create_directories(folder);
  std::ofstream(folder / "letter.txt") << "keep me";
  Ran init = Run(Tool("trsm-machine") + " init '" + folder.string() + "'");
  EXPECT_EQ(init.code, 1);
  EXPECT_EQ(Lines(init.err), 1) << init.err;
  EXPECT_NE(init.err.find("not a machine root"), std::string::npos) << init.err;
  EXPECT_FALSE(fs::exists(folder / "windows"));
  EXPECT_FALSE(fs::exists(folder / "registry.db"));
  EXPECT_EQ(Slurp(folder / "letter.txt"), "keep me");
}

TEST_F(MachineRootTest, AMissingRootIsAnErrorAndNeverMadeInTheCurrentFolder) {
  // A typo in TRSM_ROOT.
  Ran typo = Run(Tool("trsm-selfcheck"), "TRSM_ROOT='" + (dir_ / "rooot").string() + "'");
  EXPECT_EQ(typo.code, 1);
  EXPECT_EQ(Lines(typo.err), 1) << typo.err;
  EXPECT_NE(typo.err.find("TRSM_ROOT=" + (dir_ / "rooot").string() + " is not a machine root"), std::string::npos)
      << typo.err;
  EXPECT_FALSE(fs::exists(dir_ / "rooot"));

  // No TRSM_ROOT and no user root yet: said, and nothing made anywhere.
  Ran none = Run(Tool("trsm-reg") + " query HKLM\\\\Software");
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("no machine root at " + (dir_ / "home/.local/share/trsm").string()), std::string::npos)
      << none.err;
  EXPECT_TRUE(fs::is_empty(dir_ / "cwd"));
  EXPECT_FALSE(fs::exists(dir_ / "home/.local"));

  // trsm-machine init without a root makes the user's; programs then use it.
  ASSERT_EQ(Run(Tool("trsm-machine") + " init").code, 0);
  Ran self = Run(Tool("trsm-selfcheck"));
  EXPECT_EQ(self.code, 0) << self.out << self.err;
  EXPECT_NE(self.out.find("machine root: " + (dir_ / "home/.local/share/trsm").string() + "\n"), std::string::npos)
      << self.out;
  EXPECT_TRUE(fs::is_empty(dir_ / "cwd"));

  // XDG_DATA_HOME moves the user's root.
  const std::string xdg = "XDG_DATA_HOME='" + (dir_ / "xdg").string() + "'";
  ASSERT_EQ(Run(Tool("trsm-machine") + " init", xdg).code, 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "xdg/trsm/windows/system"));
  self = Run(Tool("trsm-selfcheck"), xdg);
  EXPECT_NE(self.out.find("machine root: " + (dir_ / "xdg/trsm").string() + "\n"), std::string::npos) << self.out;
}

}  // namespace

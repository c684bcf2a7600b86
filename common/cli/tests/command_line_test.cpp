// Numbers, input files and output files as every program checks them.
#include <cli/command_line.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using trsm::cli::Failure;
using trsm::cli::UsageError;

TEST(ParseIntegerTest, AcceptsOnlyWholeNumbersInRange) {
  EXPECT_EQ(trsm::cli::ParseInteger("--scale", "16", 1, 16), 16);
  EXPECT_EQ(trsm::cli::ParseInteger("--density", "-50", -50, 50), -50);
  EXPECT_EQ(trsm::cli::ParseInteger("--n", "+7", 0, 9), 7);
  // Each is refused for its own reason: empty, above 16, below 1, trailing text, no digits, beyond
  // int64_t, a fraction, a leading blank, a sign with no digits.
  for (const char* bad : {"", "17", "0", "1x", "x", "99999999999999999999", "1.5", " 3", "-"}) {
    EXPECT_THROW(trsm::cli::ParseInteger("--scale", bad, 1, 16), UsageError) << bad;
  }
  try {
    trsm::cli::ParseInteger("--scale", "99", 1, 16);
  } catch (const UsageError& error) {
    // The message names the option, both bounds and the text as given.
    EXPECT_STREQ(error.what(), "--scale needs a whole number from 1 to 16, not '99'");
  }
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; each test
    // gets its own folder, removed whole in TearDown.
    char pattern[] = "/tmp/trsm-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FilesTest, InputMustBeAnExistingRegularFile) {
  // Turns a refusal into its message, or "accepted", so each case compares one string.
  const auto message = [](const std::string& path) {
    try {
      trsm::cli::RequireInputFile(path);
    } catch (const Failure& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(message((dir_ / "none").string()), (dir_ / "none").string() + ": no such file");
  EXPECT_EQ(message(dir_.string()), dir_.string() + ": is a folder, not a file");
  // /dev/null exists and is not a folder, so it reaches the regular-file check.
  EXPECT_EQ(message("/dev/null"), "/dev/null: is not a regular file");
  std::ofstream(dir_ / "ok") << "x";
  EXPECT_EQ(message((dir_ / "ok").string()), "accepted");
  EXPECT_EQ(trsm::cli::ReadInputFile((dir_ / "ok").string()), "x");
  // A limit of 0 bytes refuses the 1-byte file before reading it.
  EXPECT_THROW(trsm::cli::ReadInputFile((dir_ / "ok").string(), 0), Failure);
}

TEST_F(FilesTest, OutputIsWrittenWholeOrNotAtAll) {
  const fs::path out = dir_ / "out.txt";
  trsm::cli::WriteOutputFile(out.string(), "first");
  trsm::cli::WriteOutputFile(out.string(), "second");
  std::ifstream in(out);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "second");

  // A folder in the way, or a folder that does not exist: nothing is left behind.
  EXPECT_THROW(trsm::cli::WriteOutputFile(dir_.string(), "x"), Failure);
  // No folder "missing" exists, so not even the temporary can be opened.
  EXPECT_THROW(trsm::cli::WriteOutputFile((dir_ / "missing" / "f").string(), "x"), Failure);
  int entries = 0;
  // Counts every entry but out.txt, so a temporary left by any of the writes shows here.
  for (const auto& entry : fs::directory_iterator(dir_)) entries += entry.path() != out;
  EXPECT_EQ(entries, 0);
}

}  // namespace

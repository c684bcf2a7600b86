// An output folder is used only when it is new, empty or our own earlier
// output; anything else is left exactly as it was.
#include <cli/command_line.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using trsm::cli::Failure;
using trsm::cli::PrepareOwnOutputFolder;

class OutputFolderTest : public ::testing::Test {
 protected:
  // Each test gets a fresh folder from mkdtemp, removed with everything in it by TearDown.
  void SetUp() override {
    char pattern[] = "/tmp/trsm-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes `text` as the whole file, replacing any earlier one.
  void Write(const fs::path& path, const char* text) { std::ofstream(path) << text; }

  fs::path dir_;
};

TEST_F(OutputFolderTest, NewAndEmptyFoldersAreTakenAndMarked) {
  const fs::path fresh = dir_ / "a" / "b";
  // Neither a nor b exists yet; both are made, parents included.
  PrepareOwnOutputFolder(fresh.string(), "demo-one");
  EXPECT_TRUE(fs::exists(fresh / trsm::cli::kOutputMarker));

  const fs::path empty = dir_ / "empty";
  fs::create_directory(empty);
  // An existing empty folder is taken as it is.
  PrepareOwnOutputFolder(empty.string(), "demo-one");
  EXPECT_TRUE(fs::exists(empty / trsm::cli::kOutputMarker));
}

TEST_F(OutputFolderTest, OwnEarlierOutputIsEmptiedAndReused) {
  const fs::path out = dir_ / "out";
  PrepareOwnOutputFolder(out.string(), "demo-one");
  // Files and nested folders in a marked folder stand for a program's earlier output.
  fs::create_directories(out / "windows" / "system");
  Write(out / "registry.db", "old");

  // The second call finds the demo-one marker, removes everything, marker included, and writes the
  // marker again.
  PrepareOwnOutputFolder(out.string(), "demo-one");
  EXPECT_FALSE(fs::exists(out / "registry.db"));
  EXPECT_FALSE(fs::exists(out / "windows"));
  EXPECT_TRUE(fs::exists(out / trsm::cli::kOutputMarker));
}

TEST_F(OutputFolderTest, ForeignFoldersAndFilesAreRefusedUntouched) {
  const fs::path foreign = dir_ / "home";
  fs::create_directory(foreign);
  Write(foreign / "thesis.txt", "years of work");
  // Not empty and without a marker: refused before anything is removed or written.
  EXPECT_THROW(PrepareOwnOutputFolder(foreign.string(), "demo-one"), Failure);
  EXPECT_TRUE(fs::exists(foreign / "thesis.txt"));
  EXPECT_FALSE(fs::exists(foreign / trsm::cli::kOutputMarker));

  // Another program's output is not ours either.
  const fs::path other = dir_ / "other";
  PrepareOwnOutputFolder(other.string(), "demo-two");
  Write(other / "result", "kept");
  // The marker holds "demo-two output\n", which is not demo-one's, so the folder is refused.
  EXPECT_THROW(PrepareOwnOutputFolder(other.string(), "demo-one"), Failure);
  EXPECT_TRUE(fs::exists(other / "result"));

  const fs::path file = dir_ / "notes";
  Write(file, "a file");
  // A regular file is refused as not a folder and stays a file.
  EXPECT_THROW(PrepareOwnOutputFolder(file.string(), "demo-one"), Failure);
  EXPECT_TRUE(fs::is_regular_file(file));

  const fs::path link = dir_ / "link";
  fs::create_directory_symlink(foreign, link);
  // The link is refused for being a link even though it points at a folder, and the folder behind
  // it keeps its file.
  EXPECT_THROW(PrepareOwnOutputFolder(link.string(), "demo-one"), Failure);
  EXPECT_TRUE(fs::exists(foreign / "thesis.txt"));
}

}  // namespace

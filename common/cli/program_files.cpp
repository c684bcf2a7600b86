// Input files, output files and output folders as every program treats them:
// checked before use, written whole or not at all, and never deleted unless
// the program made them.
#include <cli/command_line.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace trsm::cli {
namespace {

namespace fs = std::filesystem;

std::string Why(const std::error_code& error) { return error.message(); }

}  // namespace

void RequireInputFile(const std::string& path) {
  std::error_code error;
  // The status is taken with an error code so nothing throws here; each outcome below becomes a
  // Failure naming the path.
  const fs::file_status status = fs::status(path, error);
  if (path.empty()) throw Failure("an empty file name");
  // Checked before `error` so a missing path gets this short message rather than the system's
  // text.
  if (status.type() == fs::file_type::not_found) throw Failure(path + ": no such file");
  if (error) throw Failure(path + ": " + Why(error));
  if (fs::is_directory(status)) throw Failure(path + ": is a folder, not a file");
  if (!fs::is_regular_file(status)) throw Failure(path + ": is not a regular file");
  // Even a regular file may refuse reading to this process; access asks the system.
  if (::access(path.c_str(), R_OK) != 0) throw Failure(path + ": cannot be read");
}

std::string ReadInputFile(const std::string& path, uint64_t limit_bytes) {
  RequireInputFile(path);
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  if (error) throw Failure(path + ": " + Why(error));
  // The size is checked before reading, so an oversized file is never loaded; with the default
  // limit of 1 GiB a 2 GiB file fails here.
  if (size > limit_bytes)
    throw Failure(path + ": " + std::to_string(size) + " bytes is more than the " + std::to_string(limit_bytes) +
                  " this program reads");
  std::ifstream in(path, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) throw Failure(path + ": cannot be read");
  return text;
}

void WriteOutputFile(const std::string& path, std::string_view contents) {
  if (path.empty()) throw Failure("an empty output file name");
  std::error_code error;
  // An error here, such as a missing parent folder, just reads as not a folder; the write below
  // then fails.
  if (fs::is_directory(path, error)) throw Failure(path + ": is a folder, not a file");
  // The temporary sits beside the target, e.g. "out.txt.tmp1234" for process 1234, so the rename
  // stays on one file system and replaces the old file in one step.
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  {
    // The stream is closed when this block ends, before the rename, so the renamed file holds
    // everything written.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temporary, error);
      throw Failure(path + ": cannot be written");
    }
  }
  fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw Failure(path + ": cannot be written: " + Why(error));
  }
}

void PrepareOwnOutputFolder(const std::string& path, const char* program) {
  if (path.empty()) throw Failure("an empty folder name");
  std::error_code error;
  // symlink_status does not follow links, so a link to a folder is refused as not a folder.
  const fs::file_status status = fs::symlink_status(path, error);
  const fs::path marker = fs::path(path) / kOutputMarker;
  const std::string signature = std::string(program) + " output\n";
  if (status.type() == fs::file_type::not_found) {
    fs::create_directories(path, error);
    if (error) throw Failure(path + ": cannot be made: " + Why(error));
  } else if (!fs::is_directory(status)) {
    throw Failure(path + ": is not a folder; give a new or empty folder");
  } else if (!fs::is_empty(path, error)) {
    std::ifstream in(marker, std::ios::binary);
    const std::string found(std::istreambuf_iterator<char>(in), {});
    // Only the exact text "NAME output\n" for this same program lets a non-empty folder be
    // emptied; a missing marker reads as empty and never matches.
    if (found != signature)
      throw Failure(path + ": is not empty and not an earlier output of " + program +
                    "; give a new or empty folder");
    // Our own earlier output: its contents go, the folder stays.
    std::vector<fs::path> earlier;
    // Entries are listed first and removed afterwards, since what a directory_iterator yields
    // after removals is unspecified; the marker is removed too and written again below.
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) earlier.push_back(entry.path());
    for (const fs::path& entry : earlier) {
      fs::remove_all(entry, error);
      if (error) throw Failure(entry.string() + ": cannot be removed: " + Why(error));
    }
  }
  // Catches an error left by the steps above, e.g. a folder that cannot be listed, whose loop then
  // ran over nothing.
  if (error) throw Failure(path + ": " + Why(error));
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << signature;
  if (!out.flush()) throw Failure(marker.string() + ": cannot be written");
}

}  // namespace trsm::cli

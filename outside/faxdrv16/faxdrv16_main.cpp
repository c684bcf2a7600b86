// faxdrv16: plays the 16-bit fax driver against faxlink. It connects to the
// thunk, stores a two-page fax job from image files, reads the job back
// through the store, reads the fax device settings, takes and drops the
// uninstall lock, and reports each step on standard output.
//
//   faxdrv16 [/job:<job file>] [/keep] [<image file> ...]
//
// Without image files it draws two pages of its own into the temporary
// directory and stores those. Without /job the job gets a temporary name.
// The job is deleted at the end unless /keep is given. Exit code 0 when
// every step worked, 1 otherwise.
#include "faxlink_thunk.h"
#include "job_readback.h"
#include "page_images.h"

#include <cli/command_line.h>
#include <imgstore/imgstore.h>

#include <platform/win32.h>
#include <platform/winmain.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace faxdrv16 {
namespace {

// Pages are written in pieces of at most this size. For example, a 10000-byte image is written as
// 4096, 4096 and 1808 bytes and reported as 3 writes.
constexpr DWORD kWriteChunkBytes = 4096;

constexpr trsm::cli::Program kProgram{
    "faxdrv16",
    "usage: faxdrv16 [/job:JOB-FILE] [/keep] [IMAGE-FILE ...]\n"
    "Plays the 16-bit fax driver against faxlink: stores a fax job from the image\n"
    "files (or two pages of its own), reads it back, reads the fax device settings\n"
    "and takes and drops the uninstall lock, reporting each step.\n"
    "  /job:JOB-FILE   the job's name (default: a temporary name)\n"
    "  /keep           keep the job at the end\n"
    "Exit status: 0 every step worked, 1 a step failed (said on standard error),\n"
    "2 a bad command line.\n"
    "  --help, --version   alone: this text, the version\n"};

// An empty job lets the create call write a name into the buffer, which StoreJob then reads back.
// The images are listed in command-line order, which becomes page order.
struct Options {
  std::string job;
  bool keep = false;
  std::vector<std::string> images;
};

// Blank-separated words; double quotes keep blanks inside a word.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, in_word = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// A later /job replaces an earlier one. A bad switch throws UsageError, while a missing path or a
// folder throws Failure.
Options ParseOptions(const std::string& command_line) {
  Options options;
  for (const std::string& word : Words(command_line)) {
    if (word.rfind("/job:", 0) == 0) {
      options.job = word.substr(5);
      // The job buffer holds FAXLINK_JOB_NAME_BYTES including the terminating zero, so a name may
      // have at most one byte fewer.
      if (options.job.empty() || options.job.size() >= FAXLINK_JOB_NAME_BYTES)
        throw trsm::cli::UsageError("/job: needs a name of 1 to " + std::to_string(FAXLINK_JOB_NAME_BYTES - 1) +
                                    " characters");
    } else if (word == "/keep") {
      options.keep = true;
    } else {
      // Names are Windows-style or Linux paths, so the platform checks them.
      const DWORD attributes = GetFileAttributesA(word.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        // "/word" with no further slash or dot is a switch, not a path.
        const bool option =
            word.rfind("--", 0) == 0 || (word[0] == '/' && word.find_first_of("/.", 1) == std::string::npos);
        if (option) throw trsm::cli::UsageError("unknown option " + word);
        throw trsm::cli::Failure(word + ": no such file");
      }
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw trsm::cli::Failure(word + ": is a folder, not a file");
      options.images.push_back(word);
    }
  }
  return options;
}

// Flushing after every line keeps the step report in order with standard-error messages, even when
// output is piped.
void Report(const std::string& line) {
  std::printf("faxdrv16: %s\n", line.c_str());
  std::fflush(stdout);
}

// A failed step: in the report, and once on standard error.
bool Fail(const std::string& line) {
  Report("failed: " + line);
  trsm::cli::Report(kProgram.name, line, 1);
  return false;
}

std::string TemporaryDirectory() {
  char directory[MAX_PATH + 1];
  // GetTempPathA returns the length without the zero when the path fits, and a larger number when
  // it does not. Both 0 and an oversized result fall back to C:\. The result ends in a backslash,
  // which LoadImages relies on when appending the file name.
  DWORD length = GetTempPathA(sizeof directory, directory);
  return length == 0 || length >= sizeof directory ? std::string("C:\\") : std::string(directory, length);
}

// The images named on the command line, or two drawn pages.
bool LoadImages(Options& options, std::vector<std::string>& images) {
  if (options.images.empty()) {
    for (int page = 1; page <= 2; ++page) {
      std::string name = TemporaryDirectory() + "FAXPAGE" + std::to_string(page) + ".PBM";
      if (!WriteWholeFile(name, DrawPage(page))) return Fail("cannot write " + name);
      options.images.push_back(name);
    }
  }
  for (const std::string& name : options.images) {
    auto bytes = ReadWholeFile(name);
    if (!bytes) return Fail("cannot read the image " + name);
    Report("page image " + std::to_string(images.size() + 1) + ": " + name + ", " + std::to_string(bytes->size()) +
           " bytes");
    images.push_back(std::move(*bytes));
  }
  return true;
}

bool StorePage(const FaxlinkThunk& faxlink, DWORD page, const std::string& image) {
  using A = FaxlinkThunk;
  // Each page call passes an empty HIMJOB and names the page by number. A non-zero result is shown
  // in the message.
  if (DWORD result = faxlink.Call<DWORD>(FAXLINK_THUNK_IMG_OPEN_PAGE, HIMJOB{}, page))
    return Fail("page " + std::to_string(page) + " does not open (" + std::to_string(result) + ")");
  DWORD writes = 0;
  for (size_t at = 0; at < image.size(); at += kWriteChunkBytes, ++writes) {
    DWORD length = static_cast<DWORD>(std::min<size_t>(kWriteChunkBytes, image.size() - at));
    DWORD written = 0;
    DWORD result = faxlink.Call<DWORD>(FAXLINK_THUNK_IMG_WRITE_PAGE, HIMJOB{}, page, A::Address(image.data() + at),
                                       length, A::Address(&written));
    // A short write fails the page even when the result is 0.
    if (result != 0 || written != length)
      return Fail("page " + std::to_string(page) + " write failed (" + std::to_string(result) + ")");
  }
  if (DWORD result = faxlink.Call<DWORD>(FAXLINK_THUNK_IMG_CLOSE_PAGE, HIMJOB{}, page))
    return Fail("page " + std::to_string(page) + " is not stored (" + std::to_string(result) + ")");
  Report("page " + std::to_string(page) + ": " + std::to_string(image.size()) + " bytes in " +
         std::to_string(writes) + " writes, stored");
  return true;
}

// Creates the job, opens it and stores every page; `name` receives the job's name.
bool StoreJob(const FaxlinkThunk& faxlink, const Options& options, const std::vector<std::string>& images,
              std::string& name) {
  using A = FaxlinkThunk;
  // The buffer is zero-filled and strncpy copies at most one byte fewer, so the name always ends
  // in a zero.
  char job[FAXLINK_JOB_NAME_BYTES] = {};
  std::strncpy(job, options.job.c_str(), sizeof job - 1);
  DWORD created = faxlink.Call<DWORD>(FAXLINK_THUNK_IMG_CREATE_JOB, A::Address(job));
  // The name is taken from the buffer after the call, not from options.job, so an empty /job gets
  // whatever the create call wrote. A failed create or open returns false with only a report line
  // and no message on standard error.
  name = job;
  Report("create job " + name + ": " + std::to_string(created));
  if (created != 0) return false;

  DWORD status = 0;
  HIMJOB opened = faxlink.Call<HIMJOB>(FAXLINK_THUNK_IMG_OPEN_JOB, A::Address(job), DWORD{0}, DWORD{0},
                                       A::Address(&status), DWORD{IMJOB_MODE_WRITE});
  Report("open job: status " + std::to_string(status));
  if (!opened || status != 0) return false;
  bool stored = true;
  // Storing stops at the first failing page, but the job is still closed below.
  for (DWORD page = 1; stored && page <= images.size(); ++page) stored = StorePage(faxlink, page, images[page - 1]);
  DWORD closed = faxlink.Call<DWORD>(FAXLINK_THUNK_IMG_CLOSE_JOB, opened);
  Report("close job: " + std::to_string(closed));
  return stored && closed == 0;
}

void ReportSettings(const FaxlinkThunk& faxlink) {
  using A = FaxlinkThunk;
  LONG color = 0, quality = 0;
  // These results are only reported; they never change the exit code.
  faxlink.Call<LONG>(FAXLINK_THUNK_GET_COLOR_AND_QUALITY, A::Address(&color), A::Address(&quality));
  LONG fax_only = faxlink.Call<LONG>(FAXLINK_THUNK_IS_FAX_ONLY);
  Report("settings: colour " + std::to_string(color) + ", quality " + std::to_string(quality) + ", fax only " +
         std::to_string(fax_only));
}

bool TakeAndDropTheLock(const FaxlinkThunk& faxlink) {
  HANDLE lock = faxlink.Call<HANDLE>(FAXLINK_THUNK_LOCK_UNINSTALL);
  // The last error is read right after the lock call. ERROR_ALREADY_EXISTS still counts as taken,
  // only worded differently.
  if (!lock) return Fail("the uninstall lock cannot be made (" + std::to_string(GetLastError()) + ")");
  Report(GetLastError() == ERROR_ALREADY_EXISTS ? "uninstall lock: taken, also held elsewhere"
                                                : "uninstall lock: taken");
  LONG dropped = faxlink.Call<LONG>(FAXLINK_THUNK_UNLOCK_UNINSTALL, lock);
  Report("uninstall lock: dropped " + std::to_string(dropped));
  return true;
}

bool Run(Options options) {
  FaxlinkThunk faxlink;
  // Call dereferences the thunk block, so no Call may run unless Connect returned an empty string.
  if (std::string problem = faxlink.Connect(); !problem.empty()) return Fail(problem);
  Report("connect faxlink: thunk connected, " + std::to_string(faxlink.target_count()) + " targets");

  std::vector<std::string> images;
  if (!LoadImages(options, images)) return false;
  // Unlike the job and page calls, a zero result here is the failure.
  DWORD loaded = faxlink.Call<DWORD>(FAXLINK_THUNK_IMG_LOAD);
  Report("load image store: " + std::to_string(loaded));
  if (!loaded) return Fail("no image store");

  std::string job;
  bool ok = StoreJob(faxlink, options, images, job);
  if (ok) {
    // The job is read back through imgstore directly, not through the thunk, so the comparison is
    // against what the store actually holds.
    Readback readback = ReadBackJob(job, images);
    if (readback.problem.empty()) {
      Report("read back: " + std::to_string(readback.pages) + " pages, each the same as its image");
    } else {
      ok = Fail("read back: " + readback.problem);
    }
  }
  ReportSettings(faxlink);
  // The lock step is placed before `&& ok` so that it runs even after an earlier failure.
  ok = TakeAndDropTheLock(faxlink) && ok;
  // StoreJob sets the name before checking the create result, so a delete is also attempted after
  // a failed create. Its result is reported but not checked.
  if (!options.keep && !job.empty()) {
    DWORD deleted = faxlink.Call<DWORD>(FAXLINK_THUNK_IMG_DELETE_JOB, FaxlinkThunk::Address(job.c_str()));
    Report("delete job: " + std::to_string(deleted));
  }
  faxlink.Call<DWORD>(FAXLINK_THUNK_IMG_UNLOAD);
  Report("unload image store");
  return ok;
}

}  // namespace
}  // namespace faxdrv16

// --help and --version are answered before any parsing. Run's result gives 0 or 1, a UsageError
// gives kExitUsage, and any other std::exception, such as a missing image file, gives
// kExitFailure.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  using faxdrv16::kProgram;
  const std::string tail = command_line ? command_line : "";
  if (auto answered = trsm::cli::AnswerHelpOrVersion(kProgram, tail)) return *answered;
  try {
    bool ok = faxdrv16::Run(faxdrv16::ParseOptions(tail));
    faxdrv16::Report(ok ? "done" : "done, with failures");
    return ok ? 0 : 1;
  } catch (const trsm::cli::UsageError& error) {
    return trsm::cli::Report(kProgram.name, std::string(error.what()) + " (see --help)", trsm::cli::kExitUsage);
  } catch (const std::exception& error) {
    return trsm::cli::Report(kProgram.name, error.what(), trsm::cli::kExitFailure);
  }
}

// The package file table, finding a program's own row, and the checks and
// loads that go through it.
#include <catalogue/package_files.h>

#include "catalogue_internal.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace trsm::catalogue {
namespace {

// The package's words; a model's file adds its two-digit number before the
// extension (statmon01.exe), this system's own package adds nothing.
constexpr std::string_view kStems[kPackageColumns] = {"statmon", "statcore", "statres", "monres",  "monres",
                                                       "auxtool", "langmon",  "portcom", "auxsvc",  "monhelp",
                                                       "monhelp", "drvhelp",  "drvhelp"};
// Parallel to kStems by column: column c of a row names stem c, then the row's number, then
// extension c, so column 0 with "01" gives "statmon01.exe".
constexpr std::string_view kExtensions[kPackageColumns] = {".exe", ".dll", ".dll", ".dll", ".dll", ".exe", ".dll",
                                                           ".exe", ".exe", ".hlp", ".hlp", ".hlp", ".hlp"};

// `number` is the model's two-digit number, or empty for this system's package.
constexpr PackageRow MakePackageRow(std::string_view display_name, std::string_view number) {
  // row{} starts every field of the row zeroed before the names are copied in.
  PackageRow row{};
  CopyText(row.display_name, display_name);
  for (int column = 0; column < kPackageColumns; ++column) {
    // The three parts are joined in order into name, and at counts the characters written. Column
    // 5 with "05" gives "auxtool05.exe", and with an empty number gives "auxtool.exe". Because
    // kPackageRows is constexpr, a joined name longer than name would stop compilation rather than
    // be written.
    char name[kModuleFileBytes] = {};
    size_t at = 0;
    for (std::string_view part : {kStems[column], number, kExtensions[column]})
      for (char c : part) name[at++] = c;
    // Only the at characters that were joined are copied; the rest of name is not used.
    CopyText(row.files[column], std::string_view(name, at));
  }
  return row;
}

// One row per model, in catalogue order. PX-03 and PX-04 get an empty number, so both rows name
// the same shared files. Row order matters: FindPackageRowForFile returns the first row that
// matches, so "statmon.exe" resolves to row 2 and never to row 3.
constexpr PackageRow kPackageRows[kModelCount] = {
    MakePackageRow("Ulvar PX-01", "01"),         MakePackageRow("Ulvar PX-02", "02"),
    MakePackageRow("Ulvar PX-03 Printer", ""),   MakePackageRow("Ulvar PX-04 Printer", ""),
    MakePackageRow("Ulvar PX-05", "05"),         MakePackageRow("Ulvar PX-06", "06"),
    MakePackageRow("Ulvar PX-07", "07"),         MakePackageRow("Ulvar PX-08", "08"),
    MakePackageRow("Ulvar PX-09", "09"),         MakePackageRow("Ulvar PX-10", "10"),
    MakePackageRow("Ulvar PX-11", "11"),         MakePackageRow("Ulvar PX-12", "12"),
    MakePackageRow("Ulvar PX-13", "13"),         MakePackageRow("Ulvar PX-14", "14"),
    MakePackageRow("Ulvar PX-15", "15"),         MakePackageRow("Ulvar PX-16", "16"),
    MakePackageRow("Ulvar PX-17", "17"),         MakePackageRow("Ulvar PX-18", "18"),
    MakePackageRow("Ulvar PX-19", "19"),         MakePackageRow("Ulvar PX-20", "20"),
    MakePackageRow("Ulvar PX-21", "21"),         MakePackageRow("Ulvar PX-22", "22"),
};

// True only when a holds exactly b's characters followed by a NUL. A longer a fails on its extra
// character, and a shorter a fails on its NUL.
constexpr bool SameText(const char* a, std::string_view b) {
  size_t i = 0;
  for (; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return a[i] == '\0';
}
// These checks run at compile time and cover a numbered model, the shared package, the last row
// and a middle row.
static_assert(SameText(kPackageRows[0].files[kStatusMonitorFile], "statmon01.exe"));
static_assert(SameText(kPackageRows[2].files[kUiLibraryFile], "monres.dll"));
static_assert(SameText(kPackageRows[3].files[kDriverHelpFile + 1], "drvhelp.hlp"));
static_assert(SameText(kPackageRows[21].files[kDriverHelpFile + 1], "drvhelp22.hlp"));
static_assert(SameText(kPackageRows[15].files[kAnalysisLibraryFile], "statcore16.dll"));

// The columns each mode compares, in order; an empty list for other modes.
std::span<const int> ColumnsOf(int mode) {
  // Columns are tried in list order. In analysis mode a file matches whether it is the analysis
  // library, the aux tool or the status monitor.
  static constexpr int kMonitor[] = {kStatusMonitorFile};
  static constexpr int kAnalysis[] = {kAnalysisLibraryFile, kAuxToolFile, kStatusMonitorFile};
  static constexpr int kAuxTool[] = {kAuxToolFile};
  switch (mode) {
    case kOwnRowOfMonitor: return kMonitor;
    case kOwnRowOfAnalysis: return kAnalysis;
    case kOwnRowOfAuxTool: return kAuxTool;
    // Any other mode gets no columns, so the lookup finds nothing and returns -1.
    default: return {};
  }
}

// The "FileVersion" string of a file, read as the version library's callers
// do: the first translation names the string table.
std::optional<std::string> FileVersionOf(const std::string& path) {
  DWORD handle = 0;
  // A size of 0 means there is no readable version resource, for example when the file is absent.
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoA(path.c_str(), handle, size, block.data())) return std::nullopt;
  LPVOID value = nullptr;
  UINT length = 0;
  // Translation holds (language, code page) WORD pairs. Fewer than 4 bytes means not even one
  // pair, and only the first pair is used.
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) return std::nullopt;
  const WORD* translation = static_cast<const WORD*>(value);
  char query[64];
  // For the pair {0x0409, 0x04B0} the query becomes "\\StringFileInfo\\040904b0\\FileVersion".
  std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
  if (!VerQueryValueA(block.data(), query, &value, &length) || !value) return std::nullopt;
  // value points into block, so the text is copied into the string before block is freed.
  return std::string(static_cast<const char*>(value));
}

}  // namespace

std::string_view PackageRow::file(int column) const {
  // An out-of-range column gives an empty view rather than indexing past files.
  if (column < 0 || column >= kPackageColumns) return {};
  return FieldText(files[column]);
}

std::span<const PackageRow, kModelCount> PackageRows() { return kPackageRows; }

// Columns form the outer loop, so a match in an earlier column wins over every row of a later
// column. Within a column the lowest row wins. Names compare without regard to case.
int FindPackageRowForFile(std::string_view file_name, int mode) {
  for (int column : ColumnsOf(mode))
    for (int row = 0; row < kModelCount; ++row)
      if (platform::EqualsIgnoreCase(kPackageRows[row].file(column), file_name)) return row;
  return -1;
}

int FindOwnPackageRow(int mode) {
  char path[MAX_PATH + 1] = {};
  // With a null module the path is the running program's own. A length of MAX_PATH means the path
  // was truncated and is treated as a failure.
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return -1;
  std::string_view file(path, length);
  // If the path has no backslash, rfind gives npos and npos + 1 wraps to 0, so the whole path is
  // used. For "C:\\WINDOWS\\statmon01.exe" the name is "statmon01.exe", which is row 0 in monitor
  // mode.
  return FindPackageRowForFile(file.substr(file.rfind('\\') + 1), mode);
}

// The comparison is exact, case included. "Ulvar PX-04" finds nothing because that row's name is
// "Ulvar PX-04 Printer".
int FindPackageRowForDriver(std::string_view driver) {
  for (int row = 0; row < kModelCount; ++row)
    if (FieldText(kPackageRows[row].display_name) == driver) return row;
  return -1;
}

bool InstalledInSystemDirectory(std::string_view file) {
  const std::string name(file);
  char windows_dir[MAX_PATH] = {};
  char system_dir[MAX_PATH] = {};
  GetWindowsDirectoryA(windows_dir, sizeof windows_dir);
  GetSystemDirectoryA(system_dir, sizeof system_dir);
  char current[MAX_PATH] = {};
  char destination[MAX_PATH] = {};
  UINT current_length = sizeof current;
  UINT destination_length = sizeof destination;
  DWORD found = VerFindFileA(0, name.c_str(), windows_dir, system_dir, current, &current_length, destination,
                             &destination_length);
  // Only VFF_CURNEDEST decides the result; the other bits VerFindFileA may report are ignored.
  return (found & VFF_CURNEDEST) == 0;
}

HMODULE LoadUiLibrary(int row) {
  // A row outside the table yields no module and no file check.
  if (row < 0 || row >= kModelCount) return nullptr;
  const std::string file(kPackageRows[row].file(kUiLibraryFile));
  if (!InstalledInSystemDirectory(file)) return nullptr;
  // The library is loaded by its full system-directory path, never by a bare name.
  return LoadLibraryA(SystemFilePath(file).c_str());
}

int CheckPackageVersions(std::string_view driver) {
  int row = FindPackageRowForDriver(driver);
  // A driver with no package row counts as agreeing, since there is nothing to compare.
  if (row < 0) return 1;
  auto monitor = FileVersionOf(SystemFilePath(kPackageRows[row].file(kStatusMonitorFile)));
  auto langmon = FileVersionOf(SystemFilePath(kPackageRows[row].file(kLanguageMonitorFile)));
  // Both FileVersion strings must be present and equal character for character. A missing file or
  // a missing string gives 0.
  return monitor && langmon && *monitor == *langmon ? 1 : 0;
}

std::string SystemFilePath(std::string_view file) {
  char directory[MAX_PATH] = {};
  UINT length = GetSystemDirectoryA(directory, sizeof directory);
  // A failed call returns 0, and a too-small buffer returns the needed size. In either case the
  // bare file name is returned unchanged.
  if (length == 0 || length >= sizeof directory) return std::string(file);
  // For a system directory "C:\\WINDOWS\\SYSTEM" and "langmon.dll" this gives
  // "C:\\WINDOWS\\SYSTEM\\langmon.dll".
  return std::string(directory, length) + "\\" + std::string(file);
}

}  // namespace trsm::catalogue

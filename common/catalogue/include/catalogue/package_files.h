// The package file table: for every model of the catalogue, in catalogue
// order, the file names of that model's status-monitor package. A program
// finds its own row by its file name, and from it the sibling files it loads
// and checks: the user-interface resource library and the language monitor.
#pragma once

#include <catalogue/model_catalogue.h>

#include <platform/win32.h>

#include <span>
#include <string_view>

namespace trsm::catalogue {

enum PackageColumn : int {
  kStatusMonitorFile = 0,
  kAnalysisLibraryFile = 1,
  kResourceLibraryFile = 2,
  kUiLibraryOtherSystemFile = 3,  // for an operating-system kind never selected here
  kUiLibraryFile = 4,
  kAuxToolFile = 5,  // the analysis library's second host program
  kLanguageMonitorFile = 6,
  kPortServiceFile = 7,
  kAuxServiceFile = 8,
  kMonitorHelpFile = 9,  // and 10
  kDriverHelpFile = 11,  // and 12
  kPackageColumns = 13,
};

struct PackageRow {
  char display_name[kDisplayNameBytes];
  char files[kPackageColumns][kModuleFileBytes];

  std::string_view file(int column) const;
};
static_assert(sizeof(PackageRow) == 64 + 13 * 16, "a display name and thirteen file names");

std::span<const PackageRow, kModelCount> PackageRows();

// How FindOwnPackageRow compares: mode 0 column 0 (the status monitor),
// mode 1 columns 1, 5 and 0 in that order (the analysis library, whose host
// is named in column 0 or 5), mode 2 column 5.
inline constexpr int kOwnRowOfMonitor = 0;
inline constexpr int kOwnRowOfAnalysis = 1;
inline constexpr int kOwnRowOfAuxTool = 2;

// The running program's file name (after the last backslash) looked up in
// the table: the index of the first row that names it, or -1. Windows file
// names ignore case, and so does the comparison.
int FindOwnPackageRow(int mode);
// The same for a given file name.
int FindPackageRowForFile(std::string_view file_name, int mode);
// The index of the row whose display name equals `driver` exactly, or -1.
int FindPackageRowForDriver(std::string_view driver);

// Whether `file` is installed: present in the system directory, where the
// installation search (VerFindFileA) recommends it.
bool InstalledInSystemDirectory(std::string_view file);

// The user-interface resource library (column 4) of package row `row`, from
// the system directory; null when the installation check finds it not where
// it belongs (VFF_CURNEDEST), the load fails, or there is no such row.
HMODULE LoadUiLibrary(int row);

// 1 when the status monitor program (column 0) and the language monitor
// (column 6) of the driver's package, both in the system directory, carry
// equal "FileVersion" strings; 0 when they differ or a step of reading them
// fails; 1 for a driver without package row.
int CheckPackageVersions(std::string_view driver);

}  // namespace trsm::catalogue

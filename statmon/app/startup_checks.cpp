// The installation checks of start-up and the warnings they show, and the
// program-wide state's look-ups of its package row and strings.
#include "statmon_internal.h"

#include <catalogue/model_catalogue.h>
#include <catalogue/package_files.h>

namespace trsm::statmon {
namespace {

std::string LoadText(HINSTANCE module, UINT id) {
  char text[1024] = {};
  if (!module || LoadStringA(module, id, text, sizeof text) <= 0) return {};
  return text;
}

}  // namespace

MonitorState::~MonitorState() {
  // A start-up step that failed after the windows were made leaves them
  // behind; they point at this state, so they go first.
  if (display && IsWindow(display)) DestroyWindow(display);
  if (frame && IsWindow(frame)) DestroyWindow(frame);
  com_poller.Stop();
  lm_poller.Stop();
  statcore.Free();
  if (monres) FreeLibrary(monres);
}

std::string MonitorState::OwnFile(int column) const {
  if (own_row < 0) return {};
  return std::string(catalogue::PackageRows()[own_row].file(column));
}

std::string MonitorState::OwnString(UINT id) const { return LoadText(instance, id); }
std::string MonitorState::MonresString(UINT id) const { return LoadText(monres, id); }

// Shown before the user-interface library is there, so with the program's
// own texts; the mutex tells a second monitor that this box is up.
void ShowMissingFileBox(const MonitorState& state) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, kMissingFileMutex);
  MessageBoxA(nullptr, state.OwnString(kFileMissingString).c_str(), state.OwnString(kCaptionString).c_str(),
              MB_OK | MB_ICONWARNING);
  if (mutex) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
}

void ShowServiceMissingBox(const MonitorState& state, HWND owner, UINT extra_type) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, mailslot::kDoubleExecuteMutex);
  if (!mutex) return;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return;
  }
  MessageBoxA(owner, state.MonresString(kServiceMissingString).c_str(), state.MonresString(kCaptionString).c_str(),
              MB_OK | MB_ICONWARNING | extra_type);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

bool PrinterResourcesInstalled(const MonitorState& state, const std::string& driver) {
  const catalogue::ModelRow* row = catalogue::FindModel(driver);
  if (!row) return false;
  if (catalogue::InstalledInSystemDirectory(row->statres_file)) return true;
  ShowServiceMissingBox(state, nullptr, MB_SETFOREGROUND);
  return false;
}

bool AnyPrinterResourcesInstalled() {
  for (const catalogue::ModelRow& row : catalogue::CatalogueRows())
    if (catalogue::InstalledInSystemDirectory(row.statres_file)) return true;
  return false;
}

void ApplyIconWord(MonitorState& state, const ParsedCommandLine& parsed) {
  if (!parsed.icon) return;
  for (int round = 0; round < kIconWaitRounds; ++round) Sleep(kIconWaitRoundMs);
  state.entries.start_minimised = true;
}

}  // namespace trsm::statmon

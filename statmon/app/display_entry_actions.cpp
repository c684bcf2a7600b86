// What the printer-entry logic asks of the program, served by the display
// window: the port service handshake, the analysis library, the window and
// its printer menu.
#include "statmon_internal.h"

#include <catalogue/package_files.h>
#include <mailslot/monitor_side.h>

namespace trsm::statmon {

int WindowActions::StartPortService() { return mailslot::StartPortService(state_.service); }

void WindowActions::WaitPortServiceReady() { mailslot::WaitPortServiceReady(state_.service); }

bool WindowActions::ServiceFailed() { return state_.service.service_failed; }

// A start request also makes sure of the service and arms the watch timer.
void WindowActions::SendToPortService(int16_t type, std::string_view driver, std::string_view port,
                                      std::span<const uint8_t> block) {
  if (type == kStartMonitoring)
    mailslot::SendStartMonitoring(state_.service, driver, port, block);
  else
    mailslot::SendToPortService(type, driver, port, block);
}

int WindowActions::CheckPackageVersions(std::string_view driver) { return catalogue::CheckPackageVersions(driver); }

void WindowActions::StatusAnalysis(std::span<const uint8_t> record, const char* port, const char* driver) {
  state_.statcore.StatusAnalysis(record.data(), {port, driver});
}

void WindowActions::CurDispPort(const char* port, const char* driver) { state_.statcore.CurDispPort({port, driver}); }

void WindowActions::StatPortClose(const char* port) { state_.statcore.StatPortClose(port); }

LRESULT WindowActions::SendDisplayMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessageA(state_.display, message, wparam, lparam);
}

void WindowActions::PostDisplayMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  PostMessageA(state_.display, message, wparam, lparam);
}

bool WindowActions::DisplayVisible() { return IsWindowVisible(state_.display) != FALSE; }

void WindowActions::ShowForReason(int reason) { ShowWindowForReason(state_, reason); }

void WindowActions::MinimiseWithCaption() {
  ShowWindow(state_.display, SW_MINIMIZE);
  SetWindowTextA(state_.display, state_.MonresString(kCaptionString).c_str());
}

void WindowActions::SetTitle(std::string_view printer, std::string_view port) {
  const std::string title = std::string(printer) + " - " + std::string(port);
  SetWindowTextA(state_.display, title.c_str());
}

void WindowActions::UpdateDisplay() {
  UpdateMenuStates(state_);
  UpdateWindow(state_.display);
}

void WindowActions::SetPanelLock(int lock) { statmon::SetPanelLock(state_, lock); }

void WindowActions::RemoveMenuItem(PrinterEntry& entry) { RemovePrinterMenuItem(state_, entry); }

void WindowActions::FreeModelResources(PrinterEntry& entry) {
  if (entry.model_resources && entry.model_resources != kFailedLibrary) FreeLibrary(entry.model_resources);
  entry.model_resources = nullptr;
}

// The option plug-in is not loaded by this program yet, so there is none to release.
void WindowActions::ReleaseOptionPlugin() {}

}  // namespace trsm::statmon

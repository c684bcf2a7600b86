// What the printer-entry logic asks of the rest of the program: the port
// service, the analysis library and the display window. The display window
// implements it; tests record the calls.
#pragma once

#include <entries/printer_entry.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace trsm::statmon {

// Messages the entry logic sends to the display window.
inline constexpr UINT kScmPrinterNameMessage = 1028;
inline constexpr UINT kScmCancelLockMessage = 1044;
inline constexpr LPARAM kMenuDisplayOnly = 0xFFFF;  // printer-menu command: display without resetting the tab
inline constexpr int kShowReasonSelected = 8;

class EntryActions {
 public:
  virtual ~EntryActions() = default;

  // Port service: start it (-2 cannot, 1 just started, else running), wait
  // for its ready answer, whether its start failed, and one smtoCOM record.
  virtual int StartPortService() = 0;
  virtual void WaitPortServiceReady() = 0;
  virtual bool ServiceFailed() = 0;
  virtual void SendToPortService(int16_t type, std::string_view driver, std::string_view port,
                                 std::span<const uint8_t> block) = 0;
  // 1 when the driver's package versions agree (or it has no package row).
  virtual int CheckPackageVersions(std::string_view driver) = 0;

  // Analysis library. `port` and `driver` may be null (a pair of null pointers).
  virtual void StatusAnalysis(std::span<const uint8_t> record, const char* port, const char* driver) = 0;
  virtual void CurDispPort(const char* port, const char* driver) = 0;
  virtual void StatPortClose(const char* port) = 0;

  // Display window.
  virtual LRESULT SendDisplayMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;
  virtual void PostDisplayMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;
  virtual bool DisplayVisible() = 0;
  virtual void ShowForReason(int reason) = 0;
  virtual void MinimiseWithCaption() = 0;  // minimise, title = the window caption
  virtual void SetTitle(std::string_view printer, std::string_view port) = 0;  // "%s - %s"
  virtual void UpdateDisplay() = 0;
  virtual void SetPanelLock(int lock) = 0;
  virtual void RemoveMenuItem(PrinterEntry& entry) = 0;
  // Frees the entry's model resource library (loaded: neither null nor failed).
  virtual void FreeModelResources(PrinterEntry& entry) = 0;
  virtual void ReleaseOptionPlugin() = 0;
};

}  // namespace trsm::statmon

// The status monitor's program-wide state and the declarations its parts
// share: start-up, the frame and display windows, the slot handlers and the
// command-line printers.
#pragma once

#include "command_line.h"
#include "slot_polling.h"
#include "statcore_binding.h"
#include "windows_version.h"

#include <entries/command_line_printers.h>
#include <entries/display_rules.h>
#include <entries/entry_actions.h>
#include <mailslot/port_service_start.h>
#include <mailslot/slot_transport.h>
#include <panel/guidance_page.h>

#include <platform/desktop.h>
#include <platform/win32.h>

#include <array>
#include <memory>
#include <optional>
#include <type_traits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trsm::statmon {

// Window classes, titles and messages.
inline constexpr const char* kFrameClass = "Ulvar TR Status Monitor WW Class";
inline constexpr const char* kFrameTitle = "Ulvar TR Status Monitor WW 540";
inline constexpr const char* kDisplayClass = "Status Monitor WW Display Class";
inline constexpr int kWindowExtraBytes = 30;
inline constexpr UINT kMsgLangmonArrived = 1025;   // a message waits on lmtosm
inline constexpr UINT kMsgHandOver = 1057;         // a second instance's command line, in a global atom
inline constexpr UINT kMsgStatusArrived = 1065;    // a message waits on COMtosm
inline constexpr UINT kMsgRebuildPanel = 1064;     // rebuild the tab page and lay the panel out

// Messages of the analysis library that more than one part handles.
inline constexpr UINT kScmAddPrinter = 1026;
inline constexpr UINT kScmSelectPrinter = 1027;
inline constexpr UINT kScmPrinterName = 1028;
inline constexpr UINT kScmRemovePrinter = 1043;
inline constexpr UINT kScmDialogOpen = 1048;
inline constexpr UINT kScmDialogClosed = 1062;
inline constexpr UINT kScmLangmonPort = 1078;
inline constexpr UINT kScmLast = 1079;

// Strings and icons.
inline constexpr UINT kCaptionString = 191;
inline constexpr UINT kServiceMissingString = 1016;
inline constexpr UINT kFileMissingString = 1455;
inline constexpr UINT kMonitorIcon = 1050;
inline constexpr UINT kMenuTemplate = 1035;
inline constexpr UINT kPrinterMenuTitle = 1011;
inline constexpr UINT kFirstPrinterCommand = 0x7000;
inline constexpr UINT kLastPrinterCommand = 0x700F;

// Timers of the display window (4 is the port service watch).
inline constexpr UINT_PTR kBlinkTimer = 1;
inline constexpr UINT_PTR kCloseTimer = 2;
inline constexpr UINT_PTR kRefreshTimer = 5;
inline constexpr UINT_PTR kUtilityTimer = 6;
inline constexpr UINT kBlinkMs = 1500;
inline constexpr UINT kCloseMs = 3000;
inline constexpr UINT kRefreshMs = 2000;
inline constexpr UINT kUtilityMs = 5000;

// Controls of the status panel.
inline constexpr int kCtlTabControl = 1150;
inline constexpr int kCtlPortComment = 1171;
inline constexpr int kCtlPrinterPicture = 1172;
inline constexpr int kCtlStatusText = 1173;
inline constexpr int kCtlProgressText = 1174;
inline constexpr int kCtlGaugeFrame = 1175;
inline constexpr int kCtlPageCount = 1176;
inline constexpr int kCtlCartridgeOne = 1187;
inline constexpr int kCtlCartridgeRight = 1188;
inline constexpr int kCtlCartridgeLeft = 1189;
inline constexpr int kCtlUtility = 1190;
inline constexpr int kCtlLeverText = 1193;
inline constexpr int kGuidancePicture = 1196;
inline constexpr int kGuidanceText = 1197;

// The progress gauge: its class and the window word that holds its value.
inline constexpr const char* kGaugeClass = "Gauge Window Class";
inline constexpr int kGaugeValueOffset = 0;

inline constexpr const char* kMissingFileMutex = "TR StatusMonitor US Double Execute";
inline constexpr size_t kHandOverBytes = 512;
inline constexpr int kHandOverRetries = 10;
inline constexpr DWORD kHandOverFirstWaitMs = 200;
inline constexpr DWORD kHandOverRetryWaitMs = 100;
inline constexpr int kIconWaitRounds = 30;
inline constexpr DWORD kIconWaitRoundMs = 100;

inline constexpr size_t kSettingsBytes = 56;

struct MonitorState;

// The printer-entry logic's view of the program.
class WindowActions final : public EntryActions {
 public:
  explicit WindowActions(MonitorState& state) : state_(state) {}
  int StartPortService() override;
  void WaitPortServiceReady() override;
  bool ServiceFailed() override;
  void SendToPortService(int16_t type, std::string_view driver, std::string_view port,
                         std::span<const uint8_t> block) override;
  int CheckPackageVersions(std::string_view driver) override;
  void StatusAnalysis(std::span<const uint8_t> record, const char* port, const char* driver) override;
  void CurDispPort(const char* port, const char* driver) override;
  void StatPortClose(const char* port) override;
  LRESULT SendDisplayMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  void PostDisplayMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  bool DisplayVisible() override;
  void ShowForReason(int reason) override;
  void MinimiseWithCaption() override;
  void SetTitle(std::string_view printer, std::string_view port) override;
  void UpdateDisplay() override;
  void SetPanelLock(int lock) override;
  void RemoveMenuItem(PrinterEntry& entry) override;
  void FreeModelResources(PrinterEntry& entry) override;
  void ReleaseOptionPlugin() override;

 private:
  MonitorState& state_;
};

struct FontDeleter {
  void operator()(HFONT font) const;
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// The status panel: the tab control, the current page and its gauge.
struct PanelState {
  HWND tab = nullptr;
  HWND gauge = nullptr;
  FontHandle font;      // the panel font, set on the tab control
  int font_height = 0;  // its character height in pixels
  int last_focus = 0;  // the control that had the focus last; 0: the tab control
  bool blink_phase = false;
  bool text_reflow = false;  // the next paint of the text control reflows its lines
  UINT icon = 0;             // the window's status icon
  GuidancePaging guidance;
  std::vector<std::pair<HWND, WNDPROC>> subclassed;  // controls with the keyboard handling
};

struct MonitorState {
  HINSTANCE instance = nullptr;
  int own_row = -1;
  WindowsVersion version;
  ParsedCommandLine command;  // the fields of the last command line
  int mode = kModeNone;
  bool close_requested = false;
  bool close_after_job = false;
  bool no_ports = false;
  std::string pending_removal;  // the only entry's port, removed when another comes
  std::string saved_entry;      // the entry the next close considers first; empty: none
  bool statcore_dialog_open = false;
  bool utility_busy = false;
  HMODULE monres = nullptr;
  StatcoreBinding statcore;
  HWND frame = nullptr;
  HWND display = nullptr;
  HMENU menu = nullptr;
  HMENU printer_menu = nullptr;
  PanelState panel;
  // Dialogs that get the first look at every message, while they exist.
  HWND cancel_dialog = nullptr;
  HWND about_dialog = nullptr;
  HWND statcore_dialog = nullptr;
  HWND panel_dialog = nullptr;  // the tab's current page
  EntryState entries;           // the printer entries, settings and start-up values
  WindowActions actions{*this};
  mailslot::PortServiceLink service;
  platform::desktop::Notifier notifier{"statmon"};  // alerts for the desktop
  // The slots outlive their pollers: members go in reverse order.
  mailslot::ScopedHandle com_to_sm;
  mailslot::ScopedHandle lm_to_sm;
  SlotPoller com_poller;
  SlotPoller lm_poller;

  ~MonitorState();
  // A file of the monitor's own package row.
  std::string OwnFile(int column) const;
  std::string OwnString(UINT id) const;
  std::string MonresString(UINT id) const;
};

// Start-up: runs the program for `program_file` (its own file name) and the
// command-line tail; answers the exit code.
int RunStatusMonitor(HINSTANCE instance, const std::string& program_file, const std::string& command_line);

// Installation checks and their warnings.
void ShowMissingFileBox(const MonitorState& state);
void ShowServiceMissingBox(const MonitorState& state, HWND owner, UINT extra_type);
// The model's resource library check of mode 1 (a catalogue driver whose
// file is installed) and mode 0 (any model's file installed).
bool PrinterResourcesInstalled(const MonitorState& state, const std::string& driver);
bool AnyPrinterResourcesInstalled();
// The four-field "icon" word: wait, then start minimised.
void ApplyIconWord(MonitorState& state, const ParsedCommandLine& parsed);

// Single instance: the frame window of a running instance, and handing a
// command line to it.
HWND FindRunningInstance();
bool HandOverCommandLine(HWND frame, const std::string& command_line);
enum class LockResult { kTaken, kHandedOver, kGiveUp };
LockResult TakeInstanceLock(MonitorState& state, const std::string& command_line);

// Windows.
bool RegisterFrameClass(HINSTANCE instance);
HWND CreateFrameWindow(MonitorState& state);
bool RegisterDisplayClass(HINSTANCE instance);
HWND CreateDisplayWindow(MonitorState& state);
void PlaceDisplayWindow(HWND display, int saved_x, int saved_y);
MonitorState* StateOf(HWND window);
void HandleHandedOverCommandLine(MonitorState& state, ATOM atom);
int RunMessageLoop(MonitorState& state);

// The display window's handlers.
LRESULT OnStatusArrived(MonitorState& state);
LRESULT OnLangmonArrived(MonitorState& state);
LRESULT OnAnalysisMessage(MonitorState& state, UINT message, WPARAM wparam, LPARAM lparam);
void OnTimer(MonitorState& state, UINT_PTR id);
void OnMenuCommand(MonitorState& state, UINT id, LPARAM lparam);
void OnClose(MonitorState& state);
LRESULT OnPowerBroadcast(MonitorState& state, WPARAM event);

// Entries and the window.
bool IsDisplayed(const MonitorState& state, const PrinterEntry& entry);
RequestNames ToRequestNames(const CommandLineFields& fields);
void ShowWindowForReason(MonitorState& state, int reason);
// Tells the desktop of the entry's alert (kind 4005 or 4006) that pops the window up.
void NotifyAlert(MonitorState& state, const PrinterEntry& entry, uint32_t alert);
// Title "printer - port" when the entry has a printer name and the window is shown.
void SetTitleWhenShown(MonitorState& state, const PrinterEntry& entry);
void CancelPrinterJob(MonitorState& state, std::string_view key);
void ConfirmCancel(MonitorState& state, const PrinterEntry& entry);
void AnswerCancelRequest(MonitorState& state, PrinterEntry& entry, const std::string& printer);
void SendSettingsToAnalysis(MonitorState& state);
// The language monitor's name for the entry of `key` (the key itself when unknown).
std::string LangmonPortOf(MonitorState& state, std::string_view key);
// The language monitor's answer for `key`: 769 and 770 go to the key itself.
void AnswerLangmon(MonitorState& state, int16_t type, const std::string& key);

// Menus and dialogs.
void UpdateMenuStates(MonitorState& state);
void AddPrinterMenuItem(MonitorState& state, PrinterEntry& entry);
void RemovePrinterMenuItem(MonitorState& state, PrinterEntry& entry);
void CloseAboutDialog(MonitorState& state);
void OpenCancelDialog(MonitorState& state);
// Closes it as Cancel would: 266 to the language monitor, monitor state 44.
void CloseCancelDialog(MonitorState& state);
void PressUtilityButton(MonitorState& state);

// The status panel.
bool CreatePanel(MonitorState& state);
void SubclassTabControl(MonitorState& state);
void SubclassPanelControls(MonitorState& state, HWND page);
int SelectedPanelTab(const MonitorState& state);
void SelectPanelTab(MonitorState& state, int index);
void BuildPage(MonitorState& state);
void ShowPanel(MonitorState& state);
void DisplayPrinter(MonitorState& state, PrinterEntry& entry);
void ShowPortComment(MonitorState& state, const std::string& text);
void ShowPages(MonitorState& state, int32_t pages);
void ShowProgress(MonitorState& state, int32_t percent);
void ShowProgressMode(MonitorState& state, int32_t on);
void ShowJobCounted(MonitorState& state, int32_t counted);
void ShowCancelState(MonitorState& state, int32_t lock);
void SetPanelLock(MonitorState& state, int lock);
void SetPanelLockFromEntry(MonitorState& state, const PrinterEntry& entry);
void ShowCartridge(MonitorState& state, int kind, int control);
void ShowStatusText(MonitorState& state);
void ShowStatusDetail(MonitorState& state);
void UpdateStatusIcon(MonitorState& state);
void LayoutPanel(MonitorState& state);
void ResetPrinterPicture(MonitorState& state);
void EnablePanelControl(MonitorState& state, int id, bool enabled);
void SetPanelText(MonitorState& state, int id, const std::string& text);

// What the monitor draws itself.
// The panel font's LOGFONT height: minus the character height in pixels.
int PanelFontHeight(int size_points, int pixels_per_inch);
int DisplayPixelsPerInch(HWND window);
// Grey at y 0 and white at y 1, across the tab control's width.
void PaintSeparator(const MonitorState& state, HDC dc);
void PaintGauge(HWND gauge, HDC dc);
// The status or guidance text with a closing mark moved off a line start,
// when the control's text needs it.
std::optional<std::string> ReflowControlText(HWND control);
// Reflows the status page's 1173 or the guidance page's 1197 on its first
// paint after its text was set.
void ReflowBeforePaint(MonitorState& state, HWND control);
// Where the cancel confirmation draws the warning icon.
POINT CancelIconPosition(int average_char_width, int char_height);
void PaintCancelIcon(HWND dialog, HDC dc);

}  // namespace trsm::statmon

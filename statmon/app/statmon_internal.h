// The status monitor's program-wide state and the declarations its parts
// share: start-up, the frame and display windows, the slot handlers and the
// command-line printers.
#pragma once

#include "command_line.h"
#include "known_printers.h"
#include "slot_polling.h"
#include "statcore_binding.h"
#include "windows_version.h"

#include <mailslot/port_service_start.h>
#include <mailslot/slot_transport.h>

#include <platform/win32.h>

#include <array>
#include <cstdint>
#include <string>

namespace trsm::statmon {

// Window classes, titles and messages.
inline constexpr const char* kFrameClass = "Ulvar TR Status Monitor WW Class";
inline constexpr const char* kFrameTitle = "Ulvar TR Status Monitor WW 540";
inline constexpr const char* kDisplayClass = "Status Monitor WW Display Class";
inline constexpr int kWindowExtraBytes = 30;
inline constexpr UINT kMsgLangmonArrived = 1025;   // a message waits on lmtosm
inline constexpr UINT kMsgHandOver = 1057;         // a second instance's command line, in a global atom
inline constexpr UINT kMsgStatusArrived = 1065;    // a message waits on COMtosm

// Messages of the analysis library that start-up and the slot handlers need.
inline constexpr UINT kScmAddPrinter = 1026;
inline constexpr UINT kScmSelectPrinter = 1027;
inline constexpr UINT kScmPrinterName = 1028;
inline constexpr UINT kScmRemovePrinter = 1043;
inline constexpr UINT kScmDialogOpen = 1048;
inline constexpr UINT kScmDialogClosed = 1062;
inline constexpr UINT kScmLangmonPort = 1078;

// Strings and icons.
inline constexpr UINT kCaptionString = 191;
inline constexpr UINT kServiceMissingString = 1016;
inline constexpr UINT kFileMissingString = 1455;
inline constexpr UINT kMonitorIcon = 1050;

inline constexpr const char* kMissingFileMutex = "TR StatusMonitor US Double Execute";
inline constexpr size_t kHandOverBytes = 512;
inline constexpr int kHandOverRetries = 10;
inline constexpr DWORD kHandOverFirstWaitMs = 200;
inline constexpr DWORD kHandOverRetryWaitMs = 100;
inline constexpr int kIconWaitRounds = 30;
inline constexpr DWORD kIconWaitRoundMs = 100;

inline constexpr size_t kSettingsBytes = 56;
inline constexpr size_t kSettingsStringOffsetWord = 12;  // the two words after the twelve setting words
inline constexpr size_t kSettingsWin98Word = 13;

struct MonitorState {
  HINSTANCE instance = nullptr;
  int own_row = -1;
  WindowsVersion version;
  ParsedCommandLine command;  // the fields of the last command line
  int mode = kModeNone;
  bool start_minimised = false;
  bool driver_version_mismatch = false;
  bool close_requested = false;
  bool select_without_display = false;
  HMODULE monres = nullptr;
  StatcoreBinding statcore;
  HWND frame = nullptr;
  HWND display = nullptr;
  std::string displayed_port;
  // Dialogs that get the first look at every message, while they exist.
  HWND cancel_dialog = nullptr;
  HWND about_dialog = nullptr;
  HWND statcore_dialog = nullptr;
  HWND panel_dialog = nullptr;
  std::array<uint8_t, kSettingsBytes> settings{};
  KnownPrinters printers;
  mailslot::PortServiceLink service;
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
bool InstalledInSystemDirectory(const std::string& file);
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
void OnServiceWatchTimer(MonitorState& state);
void SetDisplayTitle(MonitorState& state, const KnownPrinter& printer);

// The command-line printers.
void SelectCommandLinePrinter(MonitorState& state, const CommandLineFields& names);
void AddOrSelectPrinter(MonitorState& state, CommandLineFields names);
bool SendMonitoringRequest(MonitorState& state, const KnownPrinter& printer, int16_t type);
void SendSettingsToAnalysis(MonitorState& state);
// The language monitor's channel of `key` (its own port name when known).
void AnswerLangmon(MonitorState& state, int16_t type, const std::string& key);

}  // namespace trsm::statmon

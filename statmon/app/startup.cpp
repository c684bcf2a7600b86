// The status monitor's start-up, in the order its steps must run, the
// message loop and the orderly end. Any step that fails ends the program
// with exit code 0 and says why in one line on standard error (whatever box
// the user saw); threads only exist from the polling step on, so every
// earlier exit leaves nothing running.
#include "statmon_internal.h"

#include <catalogue/model_catalogue.h>
#include <cli/command_line.h>
#include <catalogue/package_files.h>
#include <catalogue/printer_discovery.h>
#include <mailslot/channel_names.h>
#include <mailslot/monitor_side.h>

namespace trsm::statmon {
namespace {

// Every end of the program returns 0, failures included; only the message loop's code can differ.
constexpr int kEnd = 0;

// A start that cannot go on: one line on standard error, then the end.
int Ended(const std::string& why) { return trsm::cli::Report("statmon", why, kEnd); }

// Builds a path in the system directory, used only in messages. SystemFile("") gives the directory
// with a trailing backslash.
std::string SystemFile(const std::string& file) {
  char system_dir[MAX_PATH] = {};
  GetSystemDirectoryA(system_dir, sizeof system_dir);
  return std::string(system_dir) + "\\" + file;
}

bool MissingFileBoxShowing() {
  // Only whether the mutex exists matters, so the handle is closed at once.
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kMissingFileMutex);
  if (!mutex) return false;
  CloseHandle(mutex);
  return true;
}

// The user-interface library; without it mode 1 warns the user and mode 0
// tells the language monitor that the monitor cannot run.
bool LoadMonres(MonitorState& state) {
  state.monres = catalogue::LoadUiLibrary(state.own_row);
  if (state.monres) return true;
  Ended("the user-interface library " + SystemFile(state.OwnFile(catalogue::kUiLibraryFile)) +
        " is missing or cannot be loaded");
  // Only a printer start shows the box. A port start answers the language monitor on the command
  // line's answer port.
  if (state.mode == kModePrinter)
    ShowMissingFileBox(state);
  else
    mailslot::SendToLangmon(mailslot::kServiceRefused, state.command.answer_port);
  return false;
}

bool LoadStatcore(MonitorState& state) {
  const std::string file = state.OwnFile(catalogue::kAnalysisLibraryFile);
  // A file missing from the system directory gets a box or a refusal, but a file that is present
  // yet fails to load only ends the program.
  if (!catalogue::InstalledInSystemDirectory(file)) {
    Ended("the analysis library " + SystemFile(file) + " is missing");
    if (state.mode == kModePort)
      mailslot::SendToLangmon(mailslot::kServiceRefused, state.command.answer_port);
    else
      ShowServiceMissingBox(state, nullptr, 0);
    return false;
  }
  char system_dir[MAX_PATH] = {};
  GetSystemDirectoryA(system_dir, sizeof system_dir);
  // The full system-directory path makes the library load from there and not from any other search
  // location.
  state.statcore = StatcoreBinding(LoadLibraryA((std::string(system_dir) + "\\" + file).c_str()));
  if (!state.statcore.loaded()) Ended("the analysis library " + SystemFile(file) + " cannot be loaded");
  return state.statcore.loaded();
}

bool CheckPrinterResources(MonitorState& state) {
  // A printer start needs its own driver's resource library, while a port start needs any one in
  // the catalogue.
  if (state.mode == kModePrinter) {
    if (PrinterResourcesInstalled(state, state.command.fields.driver)) return true;
    const catalogue::ModelRow* row = catalogue::FindModel(state.command.fields.driver);
    // The message names the library when the driver is in the catalogue, and otherwise names the
    // driver text.
    Ended(row ? "the printer resource library " + SystemFile(row->statres_file) + " is missing"
              : "no printer resource library for the driver \"" + state.command.fields.driver + "\"");
    return false;
  }
  if (AnyPrinterResourcesInstalled()) return true;
  Ended("no printer resource library of the catalogue is in " + SystemFile(""));
  mailslot::SendToLangmon(mailslot::kServiceRefused, state.command.answer_port);
  return false;
}

bool CreateWindows(MonitorState& state) {
  if (!RegisterFrameClass(state.instance)) return false;
  // The display window is made during the frame's WM_CREATE, so a missing display handle means
  // that step failed.
  if (!CreateFrameWindow(state) || !state.display) return false;
  // The settings were read when the window was made.
  PlaceDisplayWindow(state.display, state.entries.settings.org_x, state.entries.settings.org_y);
  return true;
}

// In mode 1 the command line's printer is selected and, unless its driver's
// package does not match or the service failed, monitored.
bool StartCommandLinePrinter(MonitorState& state) {
  int started = mailslot::StartPortService(state.service);
  // The wait happens only when this call started the service; any result other than "cannot start"
  // or "started" goes on without waiting.
  if (started == mailslot::kServiceCannotStart) return false;
  if (started == mailslot::kServiceStarted) mailslot::WaitPortServiceReady(state.service);
  RequestNames names = ToRequestNames(state.command.fields);
  // The port is normalised so the entry is found under the name the analysis uses, for example
  // "lpt1" becomes "LPT1:".
  SetText(names.port, catalogue::NormalisePortName(names.port));
  SelectCommandLinePrinter(state.entries, state.actions, names);
  if (PrinterEntry* entry = state.entries.entries.Find(names.port)) {
    const bool monitor = !state.entries.driver_version_mismatch && !state.service.service_failed;
    if (monitor) SendMonitoringRequest(state.actions, entry->request, kStartMonitoring);
    // The flag is stored even when false, which records that monitoring was held back.
    entry->request.monitoring_started = monitor;
  }
  state.entries.start_minimised = false;
  return true;
}

bool StartPolling(MonitorState& state) {
  // Both pollers start held and are armed only after both threads exist. If the second start
  // fails, the first thread is stopped by the poller's destructor when the state goes away.
  if (!state.com_poller.Start(state.com_to_sm.get(), state.display, kMsgStatusArrived)) return false;
  if (!state.lm_poller.Start(state.lm_to_sm.get(), state.display, kMsgLangmonArrived)) return false;
  state.com_poller.Arm();
  state.lm_poller.Arm();
  return true;
}

void PrepareServiceLink(MonitorState& state) {
  state.service.program_file = state.OwnFile(catalogue::kPortServiceFile);
  state.service.com_to_sm = state.com_to_sm.get();
  // state_word is the poller's own member address, so it is valid before the thread starts.
  state.service.com_poll_word = state.com_poller.state_word();
  state.service.timer_window = state.display;
  state.service.box = {state.display, state.MonresString(kCaptionString), state.MonresString(kServiceMissingString)};
}

}  // namespace

int RunStatusMonitor(HINSTANCE instance, const std::string& program_file, const std::string& command_line) {
  MonitorState state;
  state.instance = instance;
  state.own_row = catalogue::FindPackageRowForFile(program_file, catalogue::kOwnRowOfMonitor);
  // A negative row means this program file belongs to no package row in the catalogue.
  if (state.own_row < 0) return Ended(program_file + " is not the status monitor file of any package");
  if (MissingFileBoxShowing()) return Ended("another start is showing the missing-file warning");
  state.version = DetectWindowsVersion();
  catalogue::LoadCatalogueTexts(instance);

  state.command = ParseCommandLine(command_line, TranslatePortEntry, IsCatalogueDriver);
  state.mode = state.command.mode;
  if (state.mode == kModeNone)
    return Ended("the command line \"" + command_line + "\" names neither a port nor a known printer (see --help)");
  state.entries.start_mode = state.mode;
  state.entries.panel_lock = state.mode;
  state.entries.aux_service_file = state.OwnFile(catalogue::kAuxServiceFile);
  ApplyIconWord(state, state.command);

  if (!LoadMonres(state)) return kEnd;
  // This is a quick hand-over when a frame window already exists. TakeInstanceLock covers a first
  // instance that holds the lock but has no frame yet.
  if (HWND running = FindRunningInstance()) {
    HandOverCommandLine(running, command_line);
    return kEnd;
  }
  if (!LoadStatcore(state)) return kEnd;
  if (!CheckPrinterResources(state)) return kEnd;
  // A start that was handed over ends silently; only a failure writes a line.
  if (LockResult lock = TakeInstanceLock(state, command_line); lock != LockResult::kTaken)
    return lock == LockResult::kHandedOver
               ? kEnd
               : Ended("the monitor's mailslot cannot be made and no running monitor took this start");
  if (!CreateWindows(state)) return Ended("the monitor's windows cannot be made");

  state.lm_to_sm = mailslot::CreateSlot(mailslot::ChannelName(mailslot::Channel::kLmToSm));
  if (!state.lm_to_sm.valid())
    return Ended("the mailslot " + mailslot::ChannelName(mailslot::Channel::kLmToSm) + " cannot be made");
  // Ready is answered only once lm_to_sm exists, so the language monitor's replies have a slot to
  // arrive in.
  if (state.mode == kModePort) AnswerLangmon(state, mailslot::kServiceReady, state.command.answer_port);

  PrepareServiceLink(state);
  if (state.mode == kModePrinter && !StartCommandLinePrinter(state))
    return Ended("the port service " + SystemFile(state.OwnFile(catalogue::kPortServiceFile)) + " cannot be started");
  if (!StartPolling(state)) return Ended("the mailslots cannot be polled");

  int code = RunMessageLoop(state);
  // The threads are stopped before the slot handles are reset, because they read those handles
  // each round.
  state.com_poller.Stop();
  state.lm_poller.Stop();
  state.lm_to_sm.Reset();
  state.com_to_sm.Reset();
  return code;
}

int RunMessageLoop(MonitorState& state) {
  MSG message;
  // Ends on WM_QUIT, whose wParam is the PostQuitMessage code, which is 0 from the frame window,
  // and also on a GetMessage error.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    bool taken = false;
    // Each open dialog gets the message first, in this order, and the first to take it wins.
    // IsWindow skips handles to windows already destroyed.
    for (HWND dialog : {state.cancel_dialog, state.about_dialog, state.statcore_dialog, state.panel_dialog}) {
      if (dialog && IsWindow(dialog) && IsDialogMessageA(dialog, &message)) {
        taken = true;
        break;
      }
    }
    if (taken) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace trsm::statmon

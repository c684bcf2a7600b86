// The frame window: invisible, zero-sized, found by its class and title by a
// second instance (and so the target of the command-line hand-over). It
// makes the display window when it is created and ends the message loop
// when it goes.
#include "statmon_internal.h"

#include <catalogue/printer_discovery.h>
#include <mailslot/port_service_start.h>

namespace trsm::statmon {
namespace {

// A system colour index + 1 stands for that colour's brush: the window colour.
constexpr int kWindowColourBrush = 5 + 1;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
      auto* state = static_cast<MonitorState*>(create->lpCreateParams);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
      state->frame = window;
      if (!RegisterDisplayClass(state->instance) || !CreateDisplayWindow(*state)) return -1;
      return 0;
    }
    case kMsgHandOver:
      if (MonitorState* state = StateOf(window)) HandleHandedOverCommandLine(*state, static_cast<ATOM>(wparam));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

bool AnyDialogOpen(const MonitorState& state) {
  return state.cancel_dialog || state.about_dialog || state.statcore_dialog;
}

}  // namespace

MonitorState* StateOf(HWND window) {
  return reinterpret_cast<MonitorState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

bool RegisterFrameClass(HINSTANCE instance) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = FrameProc;
  window_class.cbClsExtra = kWindowExtraBytes;
  window_class.cbWndExtra = kWindowExtraBytes;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kMonitorIcon));
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(kWindowColourBrush));
  window_class.lpszClassName = kFrameClass;
  return RegisterClassA(&window_class) != 0;
}

HWND CreateFrameWindow(MonitorState& state) {
  return CreateWindowExA(0, kFrameClass, kFrameTitle, 0, 0, 0, 0, 0, nullptr, nullptr, state.instance, &state);
}

// A command line from a second instance: a port alone is answered as at
// start-up; a printer is checked, shown and added or selected.
void HandleHandedOverCommandLine(MonitorState& state, ATOM atom) {
  char text[kHandOverBytes] = {};
  if (GlobalGetAtomNameA(atom, text, sizeof text) == 0) return;
  if (GlobalDeleteAtom(atom) != 0) return;

  state.command = ParseCommandLine(text, TranslatePortEntry, IsCatalogueDriver);
  state.mode = state.command.mode;
  // The stored mode decides what start-up saving and hiding do from now on,
  // whichever kind of command line came last.
  state.entries.start_mode = state.mode;
  ApplyIconWord(state, state.command);
  if (state.mode == kModeNone) return;
  if (state.mode == kModePort) {
    AnswerLangmon(state, mailslot::kServiceReady, state.command.answer_port);
    return;
  }
  if (!PrinterResourcesInstalled(state, state.command.fields.driver)) return;
  if (!AnyDialogOpen(state)) {
    if (!state.entries.start_minimised) {
      SetForegroundWindow(state.display);
      ShowWindowForReason(state, kShowReasonSelected);
    } else if (IsWindowVisible(state.display)) {
      state.entries.start_minimised = false;
    }
  }
  UpdateMenuStates(state);
  AddOrSelectPrinter(state.entries, state.actions, ToRequestNames(state.command.fields));
  // The analysis keys its port entries by the normalised name ("lpt1" is
  // "LPT1:"), so the stat mode is set under that name, as for the entry.
  state.statcore.SetStatMode(catalogue::NormalisePortName(state.command.fields.port).c_str(), 1);
  state.entries.start_minimised = false;
  state.close_requested = false;
}

}  // namespace trsm::statmon

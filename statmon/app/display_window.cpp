// The display window: the status monitor's main window. Its procedure hands
// each message to the handler that owns it; the arrival notices of the two
// slots, the analysis library's messages, the service watch timer, closing
// and the end of the session are handled here so far.
#include "statmon_internal.h"

namespace trsm::statmon {
namespace {

// A system colour index + 1 stands for that colour's brush: the menu colour.
constexpr int kMenuColourBrush = 4 + 1;
constexpr DWORD kDisplayStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

LRESULT OnCreate(HWND window, const CREATESTRUCTA& create) {
  auto* state = static_cast<MonitorState*>(create.lpCreateParams);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  state->display = window;
  state->statcore.SetKvstmonHandle(window);
  SendSettingsToAnalysis(*state);
  state->printers = KnownPrinters();
  state->displayed_port.clear();
  return 0;
}

// The analysis and the user-interface library go with the window, and with
// them the frame, which ends the message loop.
void OnDestroy(MonitorState& state) {
  KillTimer(state.display, mailslot::kServiceWatchTimer);
  state.statcore.Free();
  if (state.monres) FreeLibrary(state.monres);
  state.monres = nullptr;
  if (state.frame) DestroyWindow(state.frame);
}

// The session ends and the process with it: the slot threads stop first.
void OnEndSession(MonitorState& state, bool ending) {
  if (!ending) return;
  state.com_poller.Stop();
  state.lm_poller.Stop();
}

LRESULT CALLBACK DisplayProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) return OnCreate(window, *reinterpret_cast<CREATESTRUCTA*>(lparam));
  MonitorState* state = StateOf(window);
  if (!state) return DefWindowProcA(window, message, wparam, lparam);
  switch (message) {
    case kMsgStatusArrived: return OnStatusArrived(*state);
    case kMsgLangmonArrived: return OnLangmonArrived(*state);
    case WM_TIMER:
      if (wparam == mailslot::kServiceWatchTimer) OnServiceWatchTimer(*state);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      OnDestroy(*state);
      return 0;
    case WM_QUERYENDSESSION: return 1;
    case WM_ENDSESSION:
      OnEndSession(*state, wparam != 0);
      return 0;
    default:
      if (message >= kScmAddPrinter && message <= kScmLangmonPort)
        return OnAnalysisMessage(*state, message, wparam, lparam);
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

}  // namespace

bool RegisterDisplayClass(HINSTANCE instance) {
  WNDCLASSA window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = DisplayProc;
  window_class.cbWndExtra = kWindowExtraBytes;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kMonitorIcon));
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(kMenuColourBrush));
  window_class.lpszClassName = kDisplayClass;
  return RegisterClassA(&window_class) != 0;
}

HWND CreateDisplayWindow(MonitorState& state) {
  const std::string caption = state.MonresString(kCaptionString);
  return CreateWindowExA(0, kDisplayClass, caption.c_str(), kDisplayStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, nullptr, nullptr, state.instance, &state);
}

// A saved position inside the screen is kept; x = -1 (none saved) or a
// position off the screen centres the window. The z-order stays.
void PlaceDisplayWindow(HWND display, int saved_x, int saved_y) {
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  if (saved_x != -1 && saved_x < screen_width && saved_y < screen_height) {
    SetWindowPos(display, nullptr, saved_x, saved_y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  RECT rect{};
  GetWindowRect(display, &rect);
  const int x = (screen_width - (rect.right - rect.left)) / 2;
  const int y = (screen_height - (rect.bottom - rect.top)) / 2;
  SetWindowPos(display, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SendSettingsToAnalysis(MonitorState& state) {
  auto put_word = [&](size_t word, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) state.settings[word * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put_word(kSettingsStringOffsetWord, static_cast<uint32_t>(state.version.string_offset));
  put_word(kSettingsWin98Word, state.version.win98_or_later ? 1u : 0u);
  state.statcore.SetMenuItem(state.settings);
}

void SetDisplayTitle(MonitorState& state, const KnownPrinter& printer) {
  if (printer.printer.empty()) return;
  const std::string title = printer.printer + " - " + printer.port;
  SetWindowTextA(state.display, title.c_str());
}

}  // namespace trsm::statmon

// The display window: the status monitor's main window. Its procedure hands
// each message to the handler that owns it: the slot arrival notices, the
// analysis library's reports, menu commands, timers, closing and power
// events; the ordinary window messages are handled here.
#include "statmon_internal.h"

#include <cstring>

#include <catalogue/printer_discovery.h>
#include <mailslot/monitor_side.h>

namespace trsm::statmon {
namespace {

// A system colour index + 1 stands for that colour's brush: the menu colour.
constexpr int kMenuColourBrush = 4 + 1;
// The window has a caption, a system menu and a minimise box, but no sizing border and no maximise
// box.
constexpr DWORD kDisplayStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Stores the state from CreateWindowEx's create parameter in the window's user data so that later
// messages can reach it. Returning -1 when the panel cannot be created makes window creation fail.
LRESULT OnCreate(HWND window, const CREATESTRUCTA& create) {
  auto* state = static_cast<MonitorState*>(create.lpCreateParams);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  state->display = window;
  state->menu = LoadMenuA(state->monres, MAKEINTRESOURCEA(kMenuTemplate));
  if (state->menu) SetMenu(window, state->menu);
  // The settings start from defaults before ReadSettings fills them.
  state->entries.settings = SettingsBlock{};
  ReadSettings(state->entries.settings);
  ShowSettingMarks(state->entries.settings, window);
  if (!CreatePanel(*state)) return -1;
  // The analysis library gets the window handle before it receives the settings.
  state->statcore.SetKvstmonHandle(window);
  SendSettingsToAnalysis(*state);
  SetTimer(window, kBlinkTimer, kBlinkMs, nullptr);
  SetTimer(window, kRefreshTimer, kRefreshMs, nullptr);
  // No printer is displayed until the first selection.
  state->entries.entries.set_displayed(nullptr);
  UpdateMenuStates(*state);
  return 0;
}

// The start-up values are saved, the analysis and the user-interface library
// go with the window, and with them the frame, which ends the message loop.
void OnDestroy(MonitorState& state) {
  state.entries.startup.SaveStartupParameters({state.entries.start_mode, state.entries.aux_service_file},
                                              state.entries.settings);
  KillTimer(state.display, kBlinkTimer);
  KillTimer(state.display, kCloseTimer);
  KillTimer(state.display, kRefreshTimer);
  KillTimer(state.display, kUtilityTimer);
  KillTimer(state.display, mailslot::kServiceWatchTimer);
  // Each entry's model resources are freed before the analysis library is released.
  for (const auto& entry : state.entries.entries) state.actions.FreeModelResources(*entry);
  state.statcore.Free();
  if (state.monres) FreeLibrary(state.monres);
  state.monres = nullptr;
  state.panel_dialog = nullptr;
  state.panel.gauge = nullptr;
  if (state.frame) DestroyWindow(state.frame);
}

// The session ends and the process with it: the slot threads stop first.
void OnEndSession(MonitorState& state, bool ending) {
  // Nothing is stopped when the session continues (wparam zero).
  if (!ending) return;
  state.com_poller.Stop();
  state.lm_poller.Stop();
}

// On restore from minimised, the title goes back to the displayed printer's name when it has one,
// and the panel is rebuilt after this message through a posted message.
void OnQueryOpen(MonitorState& state) {
  if (const PrinterEntry* displayed = state.entries.entries.displayed(); displayed && displayed->printer_name[0])
    state.actions.SetTitle(displayed->printer_name, displayed->key);
  ShowPanel(state);
  PostMessageA(state.display, kMsgRebuildPanel, 0, 0);
}

void OnPositionChanged(MonitorState& state) {
  // The position is saved only while the window is visible and not minimised, so a minimised
  // position never overwrites it.
  if (!IsWindowVisible(state.display) || IsIconic(state.display)) return;
  RECT rect{};
  GetWindowRect(state.display, &rect);
  state.entries.settings.org_x = rect.left;
  state.entries.settings.org_y = rect.top;
}

void OnSetFocus(MonitorState& state) {
  if (!IsWindowVisible(state.display)) return;
  // Focus returns to the control last focused in the panel dialog, or to the tab control if there
  // is none.
  HWND last = state.panel.last_focus && state.panel_dialog ? GetDlgItem(state.panel_dialog, state.panel.last_focus)
                                                            : nullptr;
  SetFocus(last ? last : state.panel.tab);
}

void RebuildPanel(MonitorState& state) {
  BuildPage(state);
  LayoutPanel(state);
}

LRESULT CALLBACK DisplayProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_CREATE is handled before StateOf because the state pointer is stored only there; messages
  // that arrive before it go to DefWindowProc.
  if (message == WM_CREATE) return OnCreate(window, *reinterpret_cast<CREATESTRUCTA*>(lparam));
  MonitorState* state = StateOf(window);
  if (!state) return DefWindowProcA(window, message, wparam, lparam);
  switch (message) {
    case kMsgStatusArrived: return OnStatusArrived(*state);
    case kMsgLangmonArrived: return OnLangmonArrived(*state);
    case kMsgRebuildPanel: RebuildPanel(*state); return 0;
    case WM_TIMER: OnTimer(*state, wparam); return 0;
    case WM_COMMAND: OnMenuCommand(*state, LOWORD(wparam), lparam); return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header && header->code == static_cast<UINT>(TCN_SELCHANGE)) RebuildPanel(*state);
      return 0;
    }
    case WM_SYSCOMMAND:
      // Minimising sets the plain caption from the resources; OnQueryOpen puts the printer title
      // back.
      if ((wparam & 0xFFF0) == SC_MINIMIZE) SetWindowTextA(window, state->MonresString(kCaptionString).c_str());
      return DefWindowProcA(window, message, wparam, lparam);
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // EndPaint runs even when BeginPaint returns no device context.
      if (HDC dc = BeginPaint(window, &paint)) PaintSeparator(*state, dc);
      EndPaint(window, &paint);
      return DefWindowProcA(window, message, wparam, lparam);
    }
    case WM_SETFOCUS: OnSetFocus(*state); return 0;
    // Returning 1 lets the window be restored.
    case WM_QUERYOPEN: OnQueryOpen(*state); return 1;
    case WM_WINDOWPOSCHANGED:
      OnPositionChanged(*state);
      return DefWindowProcA(window, message, wparam, lparam);
    case WM_POWERBROADCAST: return OnPowerBroadcast(*state, wparam);
    case WM_CLOSE: OnClose(*state); return 0;
    case WM_DESTROY: OnDestroy(*state); return 0;
    case WM_QUERYENDSESSION:
      // The settings are saved when the session end is queried; returning 1 allows the session to
      // end.
      SaveSettings(state->entries.settings);
      return 1;
    case WM_ENDSESSION:
      OnEndSession(*state, wparam != 0);
      return 0;
    default:
      // Every message in the analysis range goes to OnAnalysisMessage, including ones it ignores.
      if (message >= kScmAddPrinter && message <= kScmLast)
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
  // The brush value is the system colour index plus one, the form WNDCLASS takes for a system
  // colour brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(kMenuColourBrush));
  window_class.lpszClassName = kDisplayClass;
  return RegisterClassA(&window_class) != 0;
}

HWND CreateDisplayWindow(MonitorState& state) {
  const std::string caption = state.MonresString(kCaptionString);
  // &state is the create parameter that OnCreate stores in the window.
  return CreateWindowExA(0, kDisplayClass, caption.c_str(), kDisplayStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, nullptr, nullptr, state.instance, &state);
}

// A saved position inside the screen is kept; x = -1 (none saved) or a
// position off the screen centres the window. The z-order stays.
void PlaceDisplayWindow(HWND display, int saved_x, int saved_y) {
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  // A saved position is used when x is not -1 and the top-left corner lies left of the right edge
  // and above the bottom edge; negative values pass. On a 1024x768 screen, (1100, 10) centres the
  // window instead, and a 400x300 window is centred at (312, 234).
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
  SettingsBlock& settings = state.entries.settings;
  settings.string_offset = state.version.string_offset;
  settings.windows98_or_later = state.version.win98_or_later ? 1 : 0;
  std::array<uint8_t, kSettingsBytes> bytes{};
  // The block is sent as raw bytes, so its size must stay kSettingsBytes; the string offset and
  // the Windows flag are refreshed first.
  static_assert(sizeof(SettingsBlock) == kSettingsBytes);
  std::memcpy(bytes.data(), &settings, bytes.size());
  state.statcore.SetMenuItem(bytes);
}

bool IsDisplayed(const MonitorState& state, const PrinterEntry& entry) {
  return state.entries.entries.IsDisplayed(entry);
}

RequestNames ToRequestNames(const CommandLineFields& fields) {
  RequestNames names;
  SetText(names.port, fields.port);
  SetText(names.driver, fields.driver);
  SetText(names.printer, fields.printer);
  return names;
}

std::string LangmonPortOf(MonitorState& state, std::string_view key) {
  const PrinterEntry* entry = state.entries.entries.Find(key);
  // The entry's own language-monitor port is used when it is set; otherwise, or for an unknown
  // key, the key itself.
  if (entry && entry->langmon_port[0] != '\0') return entry->langmon_port;
  return std::string(key);
}

void AnswerLangmon(MonitorState& state, int16_t type, const std::string& key) {
  // Service-ready and refused answers go to the key itself; every other type goes to the mapped
  // port.
  const bool own_name = type == mailslot::kServiceReady || type == mailslot::kServiceRefused;
  mailslot::SendToLangmon(type, own_name ? key : LangmonPortOf(state, key));
}

}  // namespace trsm::statmon

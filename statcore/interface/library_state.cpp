// The library's whole state in one object, its start and end, and the
// exports that hand their work to the analysis.
#include <statcore/statcore.h>

#include <analysis/device_info.h>
#include <analysis/status_analysis.h>
#include <dialogs/status_dialogs.h>
#include <catalogue/model_catalogue.h>
#include <catalogue/package_files.h>
#include <platform/win32.h>

#include <cstring>

namespace trsm::statcore {
namespace {

// The 56-byte settings block is read as 32-bit words at these offsets. The other bytes are stored
// by SetMenuItem but not read here.
constexpr size_t kSettingsBytes = 56;
constexpr size_t kKeepOnTopOffset = 4;
constexpr size_t kBannerOffset = 8;
constexpr size_t kWarningMaskOffset = 40;
constexpr size_t kLanguageOffsetOffset = 48;
constexpr size_t kRaiseForDialogOffset = 52;

constexpr char kHiddenWindowClass[] = "KV-StatusMonitor";
constexpr UINT kHiddenWindowMenu = 101;
constexpr UINT kHiddenWindowIcon = 4001;
constexpr DWORD kHiddenWindowStyle = 0x40000040u;  // WS_CHILD | 0x40
constexpr uintptr_t kBackgroundBrush = 5;

// Every message leaves synchronously for the monitor's window.
class WindowSink : public MessageSink {
 public:
  // Before SetKvstmonHandle gives a window, every message is dropped and answers 0. SendMessageA
  // returns only after the monitor handles the message, so pointers passed in wparam or lparam
  // need to live only for the call.
  intptr_t Send(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    if (!window) return 0;
    return SendMessageA(window, message, wparam, lparam);
  }
  HWND window = nullptr;
};

// Strings of the user-interface library, for the cartridge and ink names.
class UiStrings : public StringSource {
 public:
  // The constructor keeps a reference to the state's module field, not a copy. Strings therefore
  // come from whatever library StartLibrary loaded last, and from none once WM_DESTROY or
  // EndLibrary clears the field.
  explicit UiStrings(const HMODULE& library) : library_(library) {}
  // A non-positive size returns 0 without touching the buffer. Otherwise a failed or absent lookup
  // leaves an empty string and returns 0.
  int Load(uint32_t id, char* buffer, int size) const override {
    if (size <= 0) return 0;
    buffer[0] = '\0';
    if (!library_) return 0;
    int length = LoadStringA(library_, id, buffer, size);
    return length > 0 ? length : 0;
  }

 private:
  const HMODULE& library_;
};

// Members are built in declaration order. The sink and dialogs therefore exist before analyzer
// binds to the sink, and before the constructor body hands it the dialogs.
struct LibraryState {
  LibraryState() { analyzer.SetDialogs(dialogs); }

  HINSTANCE module = nullptr;
  HMODULE ui_library = nullptr;
  HWND hidden_window = nullptr;
  BYTE settings[kSettingsBytes] = {};
  WindowSink sink;
  StatusDialogs dialogs;
  UiStrings strings{ui_library};
  StatusAnalyzer analyzer{sink};
};

// Callers may pass null for any out-parameter. It is then skipped.
void WriteOut(DWORD* target, uint32_t value) {
  if (target) *target = value;
}

// The one state object is built on first use, normally from DllMain's process attach, and lives
// until the process ends.
LibraryState& State() {
  static LibraryState state;
  return state;
}

// memcpy reads the word without assuming the caller's block is aligned. The word is taken in the
// host's byte order.
uint32_t SettingsWord(const BYTE* settings, size_t offset) {
  uint32_t word;
  std::memcpy(&word, settings + offset, sizeof word);
  return word;
}

LRESULT WINAPI HiddenWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      // Destroying the hidden window also unloads the user-interface library. After that,
      // UiStrings::Load answers empty strings.
      if (State().ui_library) {
        FreeLibrary(State().ui_library);
        State().ui_library = nullptr;
      }
      // The field is cleared only when it names this window. A window of the same class that is
      // not the recorded one leaves it intact.
      if (State().hidden_window == window) State().hidden_window = nullptr;
      return 0;
    case WM_TIMER:
      // Timers other than the media-guide timer are consumed here. They return 0 without reaching
      // DefWindowProcA.
      if (wparam != kMediaGuideTimer) return 0;
      return State().dialogs.HiddenWindowMessage(message, wparam, lparam);
    default:
      if (IsDialogMessage(message)) return State().dialogs.HiddenWindowMessage(message, wparam, lparam);
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

void CreateHiddenWindow(HWND parent) {
  LibraryState& state = State();
  WNDCLASSA window_class{};
  window_class.style = CS_GLOBALCLASS;
  window_class.lpfnWndProc = HiddenWindowProc;
  window_class.hInstance = state.module;
  window_class.hIcon = LoadIconA(state.module, MAKEINTRESOURCEA(kHiddenWindowIcon));
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(kBackgroundBrush);
  window_class.lpszMenuName = MAKEINTRESOURCEA(kHiddenWindowMenu);
  window_class.lpszClassName = kHiddenWindowClass;
  // If registration fails, for instance because the class already exists, no window is made and
  // hidden_window stays null. The next SetKvstmonHandle then tries again.
  if (!RegisterClassA(&window_class)) return;
  // The window is a child of the monitor's window passed to the first SetKvstmonHandle.
  state.hidden_window = CreateWindowExA(0, kHiddenWindowClass, nullptr, kHiddenWindowStyle, 0, 0, 100, 100, parent,
                                        nullptr, state.module, nullptr);
}

// Library start: the catalogue's names, the host's package row and its
// user-interface library. Without either the library must not load.
BOOL StartLibrary(HINSTANCE module) {
  LibraryState& state = State();
  state.module = module;
  catalogue::LoadCatalogueTexts(module);
  const int row = catalogue::FindOwnPackageRow(catalogue::kOwnRowOfAnalysis);
  // A negative row makes DllMain return FALSE, so a host outside the package fails LoadLibrary.
  if (row < 0) return FALSE;
  // Any library from an earlier start is freed before loading again, so a repeated start holds one
  // reference.
  if (state.ui_library) FreeLibrary(state.ui_library);
  state.ui_library = catalogue::LoadUiLibrary(row);
  return state.ui_library ? TRUE : FALSE;
}

void EndLibrary() {
  LibraryState& state = State();
  // The model library is released first. DestroyWindow then sends WM_DESTROY, which already frees
  // and clears ui_library, so the free below runs only when no hidden window existed.
  state.analyzer.ReleaseModelLibrary();
  if (state.hidden_window) DestroyWindow(state.hidden_window);
  state.hidden_window = nullptr;
  if (state.ui_library) FreeLibrary(state.ui_library);
  state.ui_library = nullptr;
}

}  // namespace
}  // namespace trsm::statcore

using trsm::statcore::State;

extern "C" STATCORE_API BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return trsm::statcore::StartLibrary(module);
    case DLL_PROCESS_DETACH:
      trsm::statcore::EndLibrary();
      return TRUE;
    default:
      // Thread notifications do not repeat the start steps: they would give
      // the same texts, row and library, rewritten from the new thread while
      // the window thread reads them.
      return TRUE;
  }
}

extern "C" STATCORE_API void WINAPI SetKvstmonHandle(HWND window) {
  auto& state = State();
  state.sink.window = window;
  // The hidden window is created once. A later monitor window only repoints the sink and resets
  // the analyser.
  if (!state.hidden_window) trsm::statcore::CreateHiddenWindow(window);
  state.analyzer.ResetForNewWindow();
}

extern "C" STATCORE_API int WINAPI StatusAnalysis(const BYTE* record, DWORD) {
  return State().analyzer.Analyse(record);
}

extern "C" STATCORE_API void WINAPI SetMenuItem(const BYTE* settings) {
  using namespace trsm::statcore;
  // A null block is ignored. Otherwise the caller must supply all 56 bytes, since the whole block
  // is copied.
  if (!settings) return;
  auto& state = State();
  std::memcpy(state.settings, settings, kSettingsBytes);
  DialogSettings& dialog_settings = state.dialogs.settings();
  dialog_settings.keep_on_top = SettingsWord(settings, kKeepOnTopOffset);
  dialog_settings.banners = SettingsWord(settings, kBannerOffset);
  dialog_settings.language_offset = SettingsWord(settings, kLanguageOffsetOffset);
  dialog_settings.raise_for_dialog = SettingsWord(settings, kRaiseForDialogOffset);
  state.analyzer.SetWarningMask(SettingsWord(settings, kWarningMaskOffset));
  // The language offset reaches both the dialogs and the analyser's strings. It holds until a
  // device query resets it to 0.
  state.analyzer.SetStrings(&state.strings, dialog_settings.language_offset);
}

extern "C" STATCORE_API int WINAPI CurDispPort(const StatcorePortPair* pair) {
  // A null pair answers 0 without reaching the analyser. SetValidLeverposition below follows the
  // same rule.
  if (!pair) return 0;
  return State().analyzer.DisplayPair(trsm::statcore::PortPair{pair->port, pair->driver});
}

extern "C" STATCORE_API DWORD WINAPI GetJobID(LPCSTR port) { return State().analyzer.JobId(port); }

extern "C" STATCORE_API int WINAPI ComCloseCheck(LPCSTR port) { return State().analyzer.CloseCheck(port); }

extern "C" STATCORE_API void WINAPI JobEnd(LPCSTR port) { State().analyzer.EndJob(port); }

extern "C" STATCORE_API int WINAPI SetStatMode(LPCSTR port, int mode) {
  return State().analyzer.SetStatMode(port, mode);
}

extern "C" STATCORE_API void WINAPI StatPortClose(LPCSTR port) { State().analyzer.ClosePort(port); }

extern "C" STATCORE_API int WINAPI StatusAnalysis_SAVE(LPCSTR port) {
  return State().analyzer.ReplayKeptReply(port);
}

extern "C" STATCORE_API void WINAPI SetPrinterName(LPCSTR port, LPCSTR name) {
  State().analyzer.SetPrinterName(port, name);
}

extern "C" STATCORE_API int SetValidLeverposition(DWORD value, const StatcorePortPair* pair) {
  if (!pair) return 0;
  return State().analyzer.SetLeverWord(value, trsm::statcore::PortPair{pair->port, pair->driver});
}

extern "C" STATCORE_API int WINAPI SetEXEStatus(LPCSTR port, int code) {
  return State().analyzer.SetExeStatus(port, code);
}

namespace trsm::statcore {
namespace {

// The device queries first refresh what depends on the Windows version and
// drop the language offset: their callers ask in the package's own language.
void RefreshVersionSettings() {
  auto& state = State();
  DialogSettings& settings = state.dialogs.settings();
  settings.raise_for_dialog = RaisesByTopmost() ? 1 : 0;
  settings.language_offset = 0;
  // The refreshed values are written back into the stored block, so it agrees with the dialog
  // settings.
  std::memcpy(state.settings + kRaiseForDialogOffset, &settings.raise_for_dialog, sizeof(uint32_t));
  std::memcpy(state.settings + kLanguageOffsetOffset, &settings.language_offset, sizeof(uint32_t));
  state.analyzer.SetStrings(&state.strings, 0);
}

}  // namespace
}  // namespace trsm::statcore

extern "C" STATCORE_API int KVS_GetDeviceInfo(DWORD query, LPCSTR key, LPBYTE buffer, DWORD buffer_size,
                                              DWORD* count, DWORD* size, DWORD* error) {
  auto& state = State();
  // The refresh runs before every query. This overrides any language offset from SetMenuItem until
  // the next SetMenuItem call.
  trsm::statcore::RefreshVersionSettings();
  trsm::statcore::DeviceInfoOut out;
  int result = trsm::statcore::DeviceInfo(query, key, buffer, buffer_size, out, state.strings);
  trsm::statcore::WriteOut(error, out.error);
  // For an unknown query only *error is written. *count and *size keep whatever the caller left in
  // them.
  if (out.error == trsm::statcore::kDeviceInfoUnknownQuery) return result;
  trsm::statcore::WriteOut(count, out.count);
  trsm::statcore::WriteOut(size, out.size);
  return result;
}

extern "C" STATCORE_API int KVS_GetDeviceInfo2(DWORD kind, LPCSTR key, LPBYTE buffer, DWORD buffer_size,
                                               DWORD* count, DWORD* size, DWORD* error) {
  trsm::statcore::RefreshVersionSettings();
  trsm::statcore::DeviceInfoOut out;
  // ConfigurationInfo takes no string source, unlike DeviceInfo, yet the version settings and
  // language offset are still refreshed first.
  int result = trsm::statcore::ConfigurationInfo(kind, key, buffer, buffer_size, out);
  trsm::statcore::WriteOut(error, out.error);
  if (out.error == trsm::statcore::kDeviceInfoUnknownQuery) return result;
  trsm::statcore::WriteOut(count, out.count);
  trsm::statcore::WriteOut(size, out.size);
  return result;
}

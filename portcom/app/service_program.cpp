// The port service program: start-up, window, main loop and dispatch.
#include "portcom/app/service_program.h"

#include "portcom/port_access.h"
#include "portcom/port_service_internal.h"

#include <cli/command_line.h>
#include <mailslot/channel_names.h>
#include <mailslot/message_record.h>

#include <cstdio>
#include <cstring>

namespace trsm::portcom {
namespace {

using trsm::mailslot::kFromLangmonSlot;
using trsm::mailslot::kFromListSlot;
using trsm::mailslot::kFromMonitorSlot;
using trsm::mailslot::kServiceSlotCount;

// Reply types sent to the client that started the service.
constexpr int16_t kReady = 769;
constexpr int16_t kCannotStart = 770;
constexpr int kProgramIcon = 101;
// hbrBackground takes a system colour index plus one, as Win32 requires.
constexpr int kWindowColour = 5;  // the system colour index of window backgrounds
// WM_ENDSESSION's wparam when the session really ends.
constexpr WPARAM kSessionEnds = 1;

// smtoCOM types that cancel a pending self-close.
constexpr int16_t kStartMonitoring = 1;
constexpr int16_t kRestartMonitoring = 2;
// LSTtoCOM types.
constexpr int16_t kListAttach = 257;
constexpr int16_t kListQuery = 258;
constexpr int16_t kListDetach = 259;
constexpr int16_t kListDeviceId = 260;
constexpr int16_t kListRawWrite = 261;

// PollSlots posts base plus the slot's index. The message reaches its handler in Handle only while
// the slot indexes and message constants keep the same order.
constexpr UINT MessageOfSlot(int index) { return kMsgMonitorMessageWaits + static_cast<UINT>(index); }

// A record that does not decode gives 0, which matches no handled type.
int16_t TypeOf(std::span<const uint8_t> message) {
  auto record = trsm::mailslot::DecodeRecord(message);
  return record ? record->type : 0;
}

}  // namespace

PortServiceProgram::PortServiceProgram(const CommandLine& command_line) : command_line_(command_line) {
  // AnotherInstanceRuns searches for exactly this title, so instances with the same version tag
  // exclude one another.
  std::snprintf(title_, sizeof title_, kServiceWindowTitleFormat, trsm::mailslot::kVersionTag);
}

PortServiceProgram::~PortServiceProgram() = default;

int PortServiceProgram::Run(HINSTANCE instance) {
  // The client is answered before returning so it is not left waiting; Answer sends ready to SM
  // and LST clients even here.
  if (AnotherInstanceRuns() || !RegisterWindowClass(instance)) {
    Answer(false);
    const char* why = AnotherInstanceRuns() ? "another port service runs" : "cannot register its window class";
    return trsm::cli::Report("portcom", why, 0);
  }
  window_ = CreateWindowExA(0, kServiceWindowClass, title_, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!window_) return trsm::cli::Report("portcom", "cannot make its window", 0);
  // The service needs the window handle, so it is made only after the window.
  service_.emplace(registry_, window_);
  // Until this is set, WindowProcedure sends messages, including those from window creation, to
  // DefWindowProcA.
  SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Without the USB monitor, USB ports answer as unusable; the service still runs.
  ignore_failure(LoadUsbMonitor() == 0);

  if (!slots_.Create()) {
    Answer(false);
    DestroyWindow(window_);
    window_ = nullptr;
    return trsm::cli::Report("portcom", "cannot make its mailslots (another port service may own them)", 0);
  }
  Answer(true);

  // An LM start holds its port before the loop runs, so NothingLeft is false from the start.
  if (command_line_.mode == kForLangmon) service_->HoldForLangmon(command_line_.port, command_line_.alias);
  for (int32_t& pending : pending_) pending = 0;
  ResetMonitoringValues();
  // The peer check repeats for the service's whole life.
  SetTimer(window_, kPeerCheckTimer, kPeerCheckIntervalMs, nullptr);

  MainLoop();

  slots_.Close();
  UnloadUsbMonitor();
  UnloadFirewireMonitor();
  return exit_code_;
}

bool PortServiceProgram::AnotherInstanceRuns() const {
  return FindWindowA(kServiceWindowClass, title_) != nullptr;
}

bool PortServiceProgram::RegisterWindowClass(HINSTANCE instance) const {
  WNDCLASSA window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = WindowProcedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kProgramIcon));
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(kWindowColour + 1));
  window_class.lpszClassName = kServiceWindowClass;
  return RegisterClassA(&window_class) != 0;
}

void PortServiceProgram::Answer(bool started) const {
  switch (command_line_.mode) {
    case kForLangmon: {
      const char* port = command_line_.alias[0] ? command_line_.alias : command_line_.port;
      ignore_failure(trsm::mailslot::SendToLangmonFromService(started ? kReady : kCannotStart, port));
      break;
    }
    // The running instance serves these clients, so a refusal answers ready too.
    case kForMonitor: ignore_failure(trsm::mailslot::SendToClient(kReady, "", "", false)); break;
    case kForList: ignore_failure(trsm::mailslot::SendToClient(kReady, "", "", true)); break;
  }
}

// Handles at most one queued message per turn, then polls the mailslots. It sleeps 100 ms only
// when nothing was dispatched and no slot notice waits. WM_QUIT's wParam becomes Run's exit code.
void PortServiceProgram::MainLoop() {
  for (;;) {
    MSG message;
    bool dispatched = false;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        exit_code_ = static_cast<int>(message.wParam);
        return;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
      dispatched = true;
    }
    PollSlots();
    bool any_pending = false;
    for (int32_t pending : pending_) any_pending = any_pending || pending != 0;
    if (!dispatched && !any_pending) Sleep(100);
  }
}

void PortServiceProgram::PollSlots() {
  for (int index = 0; index < kServiceSlotCount; ++index) {
    const HANDLE slot = slots_.slot(index);
    // A slot whose notice is still queued is skipped, so each slot has at most one notice in the
    // queue.
    if (slot == INVALID_HANDLE_VALUE || pending_[index] != 0) continue;
    DWORD next = MAILSLOT_NO_MESSAGE;
    if (!GetMailslotInfo(slot, nullptr, &next, nullptr, nullptr) || next == MAILSLOT_NO_MESSAGE) continue;
    // Marked pending only when the post succeeds; a failed post is retried on the next poll.
    if (PostMessageA(window_, MessageOfSlot(index), 0, 0)) pending_[index] = 1;
  }
}

bool PortServiceProgram::ReadSlot(int index) {
  // Cleared before reading, so the next poll can post again if messages remain or the read fails.
  pending_[index] = 0;
  return trsm::mailslot::ReadServiceSlot(slots_, message_, index) == 1;
}

LRESULT CALLBACK PortServiceProgram::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* program = reinterpret_cast<PortServiceProgram*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!program) return DefWindowProcA(window, message, wparam, lparam);
  return program->Handle(window, message, wparam, lparam);
}

LRESULT PortServiceProgram::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kMsgMonitorMessageWaits: OnMonitorMessage(); return 1;
    case kMsgLangmonMessageWaits: OnLangmonMessage(); return 1;
    case kMsgListMessageWaits: OnListMessage(); return 1;
    // SetTimer with the same id restarts the delay; the close itself waits for OnSelfCloseTimer.
    case kMsgSelfCloseRequest: SetTimer(window, kSelfCloseTimer, kSelfCloseDelayMs, nullptr); return 0;
    case WM_TIMER:
      if (wparam == kSelfCloseTimer) OnSelfCloseTimer();
      if (wparam == kListRepeatTimer) RepeatListQuery();
      if (wparam == kPeerCheckTimer) CheckPeers();
      return 0;
    case WM_ENDSESSION:
      if (wparam == kSessionEnds) OnSessionEnd();
      return 0;
    case WM_DESTROY:
      // The loop quits only when no port and no LST client remain.
      if (NothingLeft()) PostQuitMessage(0);
      return 0;
    default: return DefWindowProcA(window, message, wparam, lparam);
  }
}

void PortServiceProgram::OnMonitorMessage() {
  if (!ReadSlot(kFromMonitorSlot)) return;
  const int16_t type = TypeOf(message_);
  // Only start and restart monitoring cancel a pending self-close; other monitor records leave it
  // running.
  if (type == kStartMonitoring || type == kRestartMonitoring) KillTimer(window_, kSelfCloseTimer);
  service_->OnMonitorMessage(message_);
}

void PortServiceProgram::OnLangmonMessage() {
  if (!ReadSlot(kFromLangmonSlot)) return;
  KillTimer(window_, kSelfCloseTimer);
  service_->OnLangmonMessage(message_);
}

void PortServiceProgram::OnListMessage() {
  if (!ReadSlot(kFromListSlot)) return;
  // Any list message stops the repeat of an earlier query.
  KillTimer(window_, kListRepeatTimer);
  switch (TypeOf(message_)) {
    case kListAttach:
      KillTimer(window_, kSelfCloseTimer);
      service_->SetLstAttached(true);
      break;
    case kListQuery:
      // A result of 0 keeps a copy of the request, since message_ is overwritten by the next read,
      // and retries it after kListRepeatDelayMs.
      if (service_->QueryForLst(message_) == 0) {
        std::memcpy(saved_list_request_, message_, sizeof saved_list_request_);
        SetTimer(window_, kListRepeatTimer, kListRepeatDelayMs, nullptr);
      }
      break;
    case kListDetach: service_->DetachLstClient(); break;
    case kListDeviceId: service_->OnLstDeviceIdRequest(message_); break;
    case kListRawWrite: service_->OnLstRawWrite(message_); break;
    default: break;
  }
}

void PortServiceProgram::RepeatListQuery() {
  KillTimer(window_, kListRepeatTimer);
  // Repeats until the query gives nonzero, or a list message or a peer check without LST kills the
  // timer.
  if (service_->QueryForLst(saved_list_request_) == 0) SetTimer(window_, kListRepeatTimer, kListRepeatDelayMs, nullptr);
}

void PortServiceProgram::OnSelfCloseTimer() {
  // Killed first so the timer fires only once per request.
  KillTimer(window_, kSelfCloseTimer);
  // When a port or LST client is still there, the service keeps running until a later self-close
  // request.
  if (NothingLeft()) DestroyWindow(window_);
}

void PortServiceProgram::OnSessionEnd() {
  service_->EndSession();
  ResetMonitoringValues();
}

void PortServiceProgram::CheckPeers() {
  // SlotHasReader is how the service tells whether a peer is still there.
  service_->ReleaseVanishedPeers(SlotHasReader);
  if (!service_->lst_attached()) KillTimer(window_, kListRepeatTimer);  // nobody left to answer
}

bool PortServiceProgram::NothingLeft() const { return service_->port_count() == 0 && !service_->lst_attached(); }

}  // namespace trsm::portcom

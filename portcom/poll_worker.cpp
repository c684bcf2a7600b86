// The poll worker of a port entry, and how the window thread starts,
// pauses, resumes and stops it.
//
// The cycle lock is held by the worker for a whole cycle and by the window
// thread while the worker is paused; the result lock guards what the window
// thread reads of the cycle's results. The entry's critical sections live as
// long as the entry (port_lists.cpp); its events live as long as the worker.
#include "portcom/poll_cycle.h"
#include "portcom/port_service_internal.h"

#include <mailslot/service_side.h>

#include <algorithm>

namespace trsm::portcom {
namespace {

constexpr SIZE_T kWorkerStackBytes = 16 * 1024;
constexpr int kBackOffSteps = 10;
constexpr DWORD kBackOffStepMs = 200;

void CloseEvent(HANDLE& event) {
  if (event) CloseHandle(event);
  event = nullptr;
}

DWORD WINAPI WorkerMain(LPVOID parameter) {
  PortEntry& entry = *static_cast<PortEntry*>(parameter);
  PortService& service = *entry.service;
  DWORD shortening_ms = entry.first_wait_shortening_ms;
  for (;;) {
    WaitForSingleObject(entry.run_event, INFINITE);
    ResetEvent(entry.idle_event);
    EnterCriticalSection(&entry.cycle_lock);
    if (!entry.running) {
      LeaveCriticalSection(&entry.cycle_lock);
      SetEvent(entry.idle_event);
      break;
    }
    DWORD length = 0;
    const int32_t code =
        PollOnce(entry.channel, entry.reply, &length, kModeWorker, entry.port, entry.printer, service.registry());
    service.AfterCycle(entry, code, length);
    LeaveCriticalSection(&entry.cycle_lock);
    SetEvent(entry.idle_event);
    if (!entry.running) break;
    const DWORD interval_ms = entry.poll_interval_ms;
    const DWORD waited = WaitForSingleObject(entry.wake_event, interval_ms - std::min(shortening_ms, interval_ms));
    shortening_ms = 0;
    if (waited == WAIT_TIMEOUT &&
        (code == kCodeCannotMonitor || code == kCodeParallelOverUsb || code == kCodeSerialOrInfrared)) {
      for (int step = 0; step < kBackOffSteps && entry.running; ++step) Sleep(kBackOffStepMs);
    }
  }
  if (!service.LstUses(entry.port, entry.driver)) {
    // The abort flag stopped the last cycle short; the closing command must
    // still go out whole, so it is written with the flag down.
    entry.channel.abort = 0;
    DWORD length = 0;
    PollOnce(entry.channel, entry.reply, &length, kModeClosing, entry.port, entry.printer, service.registry());
  }
  SetEvent(entry.exit_event);
  return 0;
}

}  // namespace

void StartWorker(PortEntry& entry) {
  if (entry.running) return;
  entry.first_wait_shortening_ms = entry.service ? entry.service->NextPollPhase(entry.poll_interval_ms) : 0;
  entry.run_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  entry.exit_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  entry.idle_event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  entry.wake_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  entry.running = 1;
  entry.paused = 0;
  if (entry.run_event && entry.exit_event && entry.idle_event && entry.wake_event)
    entry.thread = CreateThread(nullptr, kWorkerStackBytes, WorkerMain, &entry, 0, nullptr);
  if (!entry.thread) {
    entry.running = 0;
    CloseEvent(entry.run_event);
    CloseEvent(entry.exit_event);
    CloseEvent(entry.idle_event);
    CloseEvent(entry.wake_event);
    return;
  }
  if (!(entry.interest & kHeldByLangmon)) SetEvent(entry.run_event);
}

void PauseWorker(PortEntry& entry) {
  if (!entry.running || entry.paused) return;
  ResetEvent(entry.run_event);
  entry.channel.abort = 1;
  WaitForSingleObject(entry.idle_event, INFINITE);
  EnterCriticalSection(&entry.cycle_lock);
  entry.paused = 1;
}

void ResumeWorker(PortEntry& entry) {
  if (!entry.running) return;
  entry.channel.abort = 0;
  SetEvent(entry.run_event);
  SetEvent(entry.wake_event);
  if (entry.paused) {
    entry.paused = 0;
    LeaveCriticalSection(&entry.cycle_lock);
  }
}

void StopWorker(PortEntry& entry) {
  if (!entry.running) return;
  entry.channel.abort = 1;
  entry.running = 0;
  SetEvent(entry.run_event);
  SetEvent(entry.wake_event);
  if (entry.paused) {
    entry.paused = 0;
    LeaveCriticalSection(&entry.cycle_lock);
  }
  WaitForSingleObject(entry.exit_event, INFINITE);
  // The worker leaves its events to the one who stopped it, so that none is
  // closed while this side may still set it.
  WaitForSingleObject(entry.thread, INFINITE);
  CloseHandle(entry.thread);
  entry.thread = nullptr;
  CloseEvent(entry.run_event);
  CloseEvent(entry.exit_event);
  CloseEvent(entry.idle_event);
  CloseEvent(entry.wake_event);
  entry.channel.abort = 0;
}

uint32_t PortService::NextPollPhase(uint32_t interval_ms) {
  constexpr double kGoldenFraction = 0.6180339887498949;
  const double step = static_cast<double>(workers_started_++) * kGoldenFraction;
  return static_cast<uint32_t>((step - static_cast<double>(static_cast<uint64_t>(step))) * interval_ms);
}

void PortService::AfterCycle(PortEntry& entry, int32_t code, DWORD reply_length) {
  char text[kStatusTextBytes];
  {
    ResultLock lock(entry.channel);
    const bool watched = entry.interest & kWatchedForMonitor;
    auto send_text = [&] {
      if (!watched) return;
      BuildStatusText(entry.channel.table, text);
      ignore_failure(trsm::mailslot::SendTextToClient(kCodeReply, text, entry.driver, entry.port, false));
    };
    switch (code) {
      case kCodeReply:
        entry.last_code = 0;
        entry.send_next = 0;
        if (reply_length > 2)
          ParseReplyIntoTable(entry.channel.table, reinterpret_cast<const char*>(entry.reply) + 2, reply_length - 2);
        send_text();
        break;
      case kCodeParallelWaiting:
        if (entry.last_code != kCodeNoReply) entry.last_code = kCodeParallelWaiting;
        break;
      case kCodeNoReplyData:
        if (entry.last_code == kCodeBusy) {
          entry.last_code = 0;
          entry.send_next = 0;
          send_text();
        } else if (entry.send_next == 1) {
          entry.send_next = 0;
          send_text();
        }
        break;
      case kCodeFirewireRetry:
      case kCodeWait:
        break;
      default:
        entry.last_code = code;
        entry.send_next = 0;
        if (watched)
          ignore_failure(trsm::mailslot::SendToClient(static_cast<int16_t>(code), entry.driver, entry.port, false));
        break;
    }
  }
  if (code != kCodeFirewireRetry) {
    // One transaction for what the cycle publishes; a cycle that changed
    // nothing writes nothing.
    trsm::platform::RegistryBatch batch;
    registry_.WritePortState(entry.port, entry.last_code, entry.channel.device_id, entry.channel);
    registry_.WriteModelState(entry.last_code, entry.channel.expected_model, entry.driver, entry.channel, entry.port);
  }
}

}  // namespace trsm::portcom

// Binding the analysis library's exports by name at every call.
#include "statcore_binding.h"

namespace trsm::statmon {

// Nulling the handle after freeing makes Find answer null, so every later call does nothing, and a
// second Free does nothing either.
void StatcoreBinding::Free() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

// The export gets the record and 0 for its second argument; its int result is dropped.
void StatcoreBinding::StatusAnalysis(const uint8_t* record, const PortPair&) const {
  using Fn = int(WINAPI*)(const BYTE*, DWORD);
  if (auto fn = Find<Fn>("StatusAnalysis")) fn(record, 0);
}

void StatcoreBinding::SetKvstmonHandle(HWND window) const {
  using Fn = void(WINAPI*)(HWND);
  if (auto fn = Find<Fn>("SetKvstmonHandle")) fn(window);
}

void StatcoreBinding::SetMenuItem(std::span<const uint8_t, 56> settings) const {
  using Fn = void(WINAPI*)(const BYTE*);
  if (auto fn = Find<Fn>("SetMenuItem")) fn(settings.data());
}

void StatcoreBinding::CurDispPort(const PortPair& pair) const {
  using Fn = void(WINAPI*)(const PortPair*);
  if (auto fn = Find<Fn>("CurDispPort")) fn(&pair);
}

void StatcoreBinding::JobEnd(const char* port) const {
  using Fn = void(WINAPI*)(LPCSTR);
  if (auto fn = Find<Fn>("JobEnd")) fn(port);
}

// Answers 0 both when the export returns 0 and when the library is freed or lacks GetJobID, so a
// caller cannot tell these apart.
DWORD StatcoreBinding::GetJobID(const char* port) const {
  using Fn = DWORD(WINAPI*)(LPCSTR);
  auto fn = Find<Fn>("GetJobID");
  return fn ? fn(port) : 0;
}

int StatcoreBinding::ComCloseCheck(const char* port) const {
  using Fn = int(WINAPI*)(LPCSTR);
  auto fn = Find<Fn>("ComCloseCheck");
  return fn ? fn(port) : 0;
}

// The export's int result is dropped here, as it is for SetEXEStatus below.
void StatcoreBinding::SetStatMode(const char* port, int mode) const {
  using Fn = int(WINAPI*)(LPCSTR, int);
  if (auto fn = Find<Fn>("SetStatMode")) fn(port, mode);
}

void StatcoreBinding::StatPortClose(const char* port) const {
  using Fn = void(WINAPI*)(LPCSTR);
  if (auto fn = Find<Fn>("StatPortClose")) fn(port);
}

void StatcoreBinding::SetPrinterName(const char* port, const char* name) const {
  using Fn = void(WINAPI*)(LPCSTR, LPCSTR);
  if (auto fn = Find<Fn>("SetPrinterName")) fn(port, name);
}

// The 16-bit code is widened to the export's int argument, keeping its sign.
void StatcoreBinding::SetEXEStatus(const char* port, int16_t code) const {
  using Fn = int(WINAPI*)(LPCSTR, int);
  if (auto fn = Find<Fn>("SetEXEStatus")) fn(port, code);
}

}  // namespace trsm::statmon

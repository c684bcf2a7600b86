// The analysis library as the status monitor calls it: every export is
// looked up by name at each call, so a library that lacks one still serves
// the others. A missing export does nothing; those with results give 0.
#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <span>

namespace trsm::statmon {

// {port, driver}, as the analysis takes a printer.
struct PortPair {
  const char* port;
  const char* driver;
};

class StatcoreBinding {
 public:
  StatcoreBinding() = default;
  explicit StatcoreBinding(HMODULE module) : module_(module) {}

  HMODULE module() const { return module_; }
  bool loaded() const { return module_ != nullptr; }
  // Frees the library; later calls do nothing.
  void Free();

  // The record is a message record of at least 524 bytes. The library reads
  // only the record; its second argument is a 32-bit word that it ignores,
  // so the pair is not handed on.
  void StatusAnalysis(const uint8_t* record, const PortPair& pair) const;
  void SetKvstmonHandle(HWND window) const;
  void SetMenuItem(std::span<const uint8_t, 56> settings) const;
  void CurDispPort(const PortPair& pair) const;
  void JobEnd(const char* port) const;
  DWORD GetJobID(const char* port) const;
  int ComCloseCheck(const char* port) const;
  void SetStatMode(const char* port, int mode) const;
  void StatPortClose(const char* port) const;
  void SetPrinterName(const char* port, const char* name) const;
  void SetEXEStatus(const char* port, int16_t code) const;

 private:
  template <typename Function>
  Function Find(const char* name) const {
    if (!module_) return nullptr;
    return reinterpret_cast<Function>(GetProcAddress(module_, name));
  }

  HMODULE module_ = nullptr;
};

}  // namespace trsm::statmon

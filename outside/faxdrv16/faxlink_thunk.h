// The 16-bit side of the faxlink thunk: loads faxlink, checks that its thunk
// data block is connected, and calls its 32-bit targets with 16:16
// addresses, as the fax driver's thunk layer does.
#pragma once

#include <faxlink/faxlink.h>

#include <platform/win32.h>

#include <string>
#include <type_traits>

namespace faxdrv16 {

class FaxlinkThunk {
 public:
  FaxlinkThunk() = default;
  ~FaxlinkThunk();
  FaxlinkThunk(const FaxlinkThunk&) = delete;
  FaxlinkThunk& operator=(const FaxlinkThunk&) = delete;

  // Loads faxlink.dll; empty on success, else what went wrong.
  std::string Connect();
  DWORD target_count() const { return block_ ? block_->target_count : 0; }

  // Calls target `which` with `arguments` exactly as given (pointers as
  // Address(...)) and answers its result as `Result`.
  template <typename Result, typename... Arguments>
  Result Call(FaxlinkThunkTarget which, Arguments... arguments) const {
    auto target = reinterpret_cast<ULONG_PTR(WINAPI*)(Arguments...)>(block_->targets[which]);
    ULONG_PTR result = target(arguments...);
    if constexpr (std::is_pointer_v<Result>) {
      return reinterpret_cast<Result>(result);
    } else {
      return static_cast<Result>(result);
    }
  }

  // The 16:16 address of a buffer of ours.
  static SEGPTR Address(const void* pointer) { return reinterpret_cast<SEGPTR>(pointer); }

 private:
  HMODULE module_ = nullptr;
  const ThunkData32* block_ = nullptr;
};

}  // namespace faxdrv16

// Flat thunks: the connection between a 32-bit library and the 16-bit
// module that calls it.
//
// On this platform the 16-bit side is ordinary code in the same process, so
// there is no second address space: a 16:16 address is a flat address, the
// mappings are identities and there is no 16-bit lock to take. The calls keep
// their contracts all the same, so that a library written for a real thunk
// runs unchanged:
//
// - ThunkConnect32 checks the library's 32-bit thunk data block and the
//   names, and connects the block on process attach; it answers FALSE when
//   the block is not a thunk data block, a name is missing, the 32-bit module
//   name is not the file of `module`, or the connection is refused. Thread
//   attach and detach answer whether the block is connected; process detach
//   disconnects it.
// - K32Thk1632Prolog / K32Thk1632Epilog bracket every call that enters the
//   32-bit side; MapSLFix translates one 16:16 argument, UnMapSLFixArray
//   releases the translations of one call.
#pragma once

#include <platform/types.h>

#include <functional>
#include <string>

// A 16:16 address of the 16-bit side. Widened from 32 bits to pointer width
// on this platform, where it carries the flat address itself.
typedef ULONG_PTR SEGPTR;

// The signatures of a 32-bit thunk data block: "SL01" opens it, "LB01"
// marks the late-bound target table.
#define THUNK_SIGNATURE_SL01 "SL01"
#define THUNK_SIGNATURE_LB01 "LB01"

// The 32-bit thunk data block a library exports for its 16-bit partner.
// `targets` holds the 32-bit entry points in the order of the 16-bit
// declarations; it widens from a 32-bit slot to 8 bytes on this platform, and
// `connected` is written by ThunkConnect32 (non-zero while connected).
struct ThunkData32 {
  char signature[4];      // "SL01"
  DWORD target_count;     // entries of `targets`
  const FARPROC* targets; // widened: 8 bytes here
  char late_binding[4];   // "LB01"
  DWORD connected;        // set by ThunkConnect32
};

extern "C" {
TRSM_API BOOL WINAPI ThunkConnect32(ThunkData32* thunk_data, LPCSTR thunk16_name, LPCSTR module16_name,
                                    LPCSTR module32_name, HINSTANCE module, DWORD reason);
TRSM_API void WINAPI K32Thk1632Prolog();
TRSM_API void WINAPI K32Thk1632Epilog();
TRSM_API LPVOID WINAPI MapSLFix(SEGPTR address);
TRSM_API void WINAPI UnMapSLFixArray(DWORD count, SEGPTR* addresses);
}

namespace trsm::platform {
// For the 16-bit side: true when `block` is a connected thunk data block
// with a target table.
TRSM_API bool IsThunkConnected(const ThunkData32* block);
}  // namespace trsm::platform

namespace trsm::platform::testing {
// Receives one line per thunk call ("ThunkConnect32 ...", "K32Thk1632Prolog",
// "MapSLFix", "UnMapSLFixArray 2", "K32Thk1632Epilog"); an empty function
// stops the trace.
TRSM_API void SetThunkTraceSink(std::function<void(const std::string&)> sink);
// Makes ThunkConnect32 refuse process attach, as when the 16-bit module
// cannot be found.
TRSM_API void RefuseThunkConnections(bool refuse);
}  // namespace trsm::platform::testing

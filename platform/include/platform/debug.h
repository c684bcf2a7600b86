// Debug output: OutputDebugStringA writes to standard error, where a
// developer running the program sees it; tests capture it through a sink.
#pragma once

#include <platform/types.h>

#include <functional>
#include <string>

extern "C" {
TRSM_API void WINAPI OutputDebugStringA(LPCSTR text);
}

namespace trsm::platform::testing {
// Sends every debug string to `sink` instead of standard error; an empty
// function restores the default.
TRSM_API void SetDebugOutputSink(std::function<void(const std::string&)> sink);
}  // namespace trsm::platform::testing

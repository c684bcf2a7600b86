// End of the session: SIGTERM and SIGINT become a notification that the
// program's message loop receives (the windows deliver WM_QUERYENDSESSION and
// WM_ENDSESSION). Until a handler is installed the signals keep their default
// action, so a program without a loop still ends.
#pragma once

#include <platform/types.h>

#include <functional>

namespace trsm::platform {

// Installs the handler called once, on a platform thread, when the session
// ends. Replaces an earlier handler. Passing an empty function restores the
// default action.
TRSM_API void SetSessionEndHandler(std::function<void()> handler);

// True once SIGTERM or SIGINT arrived in this process.
TRSM_API bool SessionEnding();

}  // namespace trsm::platform

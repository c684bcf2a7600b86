// The window layer's side of the display: the back end of the process, with
// this layer listening to its input, and the painting geometry every call
// shares (where a window lies on its top-level window's surface).
#pragma once

#include "display/display.h"
#include "window/window_manager.h"

namespace trsm::platform::window {

// The display back end, with input events going to this layer.
display::Backend& Screen();

// All of these are called with the manager's lock held.
HWND TopLevelOf(WindowManager& manager, HWND handle);
// A window's top-left corner (client: its client area's) on its top-level
// window's surface.
POINT OriginOnSurface(WindowManager& manager, const Window& window, bool client);
// The part of the surface where the window's client area (or whole window)
// can be seen: its own rectangle cut by every ancestor's client area.
RECT VisibleOnSurface(WindowManager& manager, const Window& window, bool client);
// True when the window and all its ancestors are visible.
bool ShownWithAncestors(WindowManager& manager, const Window& window);
// Marks `rect` (client coordinates; null for the whole client area) of the
// window and the parts of its visible descendants under it for painting.
void InvalidateTree(WindowManager& manager, Window& window, const RECT* rect, bool erase);
// Marks the area a child covers (or covered) in its parent for painting.
void InvalidateUnder(WindowManager& manager, const Window& child);

}  // namespace trsm::platform::window

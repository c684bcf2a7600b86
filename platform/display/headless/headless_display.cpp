// The headless back end: windows exist only as their surfaces, on a screen of
// a fixed size, so that drawing and snapshots work without any display.
#include "display/display.h"
#include "display/surface_table.h"

namespace trsm::platform::display {
namespace {

constexpr SIZE kScreen{1024, 768};

class HeadlessBackend final : public Backend {
 public:
  const char* Name() const override { return "headless"; }

  void CreateWindow(HWND top, const RECT& rect, const std::string&, bool) override {
    surfaces_.Add(top, rect.right - rect.left, rect.bottom - rect.top);
  }
  void DestroyWindow(HWND top) override { surfaces_.Remove(top); }
  cairo_surface_t* Surface(HWND top) override { return surfaces_.Find(top); }
  void Present(HWND, const RECT&) override {}
  void SetPlace(HWND top, const RECT& rect) override {
    surfaces_.Resize(top, rect.right - rect.left, rect.bottom - rect.top);
  }
  void SetTitle(HWND, const std::string&) override {}
  void SetTopmost(HWND, bool) override {}
  void SetShowState(HWND, ShowState) override {}
  void SetCapture(HWND) override {}
  SIZE ScreenSize() override { return kScreen; }
  bool SavePng(HWND top, const RECT& rect, const std::string& path) override {
    bool written = false;
    surfaces_.With(top, [&](cairo_surface_t* surface) { written = WriteSurfacePng(surface, rect, path); });
    return written;
  }

 private:
  SurfaceTable surfaces_;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace trsm::platform::display

// A white colour bitmap in a memory context, and its pixels as text rows
// ('.' white, '#' black, other colours by a legend) for comparing drawings.
#pragma once

#include <platform/gdi.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace trsm::testing {

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateBitmap(width, height, 1, 32, nullptr);
    previous_ = SelectObject(dc_, bitmap_);
    Clear(RGB(255, 255, 255));
  }
  ~Canvas() {
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }

  void Clear(COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, width_, height_};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }

  // One string per row; colours not in `legend` show as '?'.
  std::vector<std::string> Art(std::map<COLORREF, char> legend = {}) const {
    legend.emplace(RGB(255, 255, 255), '.');
    legend.emplace(RGB(0, 0, 0), '#');
    std::vector<std::string> rows;
    for (int y = 0; y < height_; ++y) {
      std::string row;
      for (int x = 0; x < width_; ++x) {
        auto found = legend.find(GetPixel(dc_, x, y));
        row += found == legend.end() ? '?' : found->second;
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Columns and rows holding a pixel other than `background`; empty when none.
  RECT InkBox(COLORREF background = RGB(255, 255, 255)) const {
    RECT box{width_, height_, -1, -1};
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (GetPixel(dc_, x, y) != background) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    if (box.right < 0) return RECT{0, 0, 0, 0};
    return box;
  }

 private:
  int width_;
  int height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
};

// A memory context holding a fresh `width` x `height` bitmap of one colour.
inline HBITMAP SolidBitmap(int width, int height, COLORREF colour) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height,
                               GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour));
  return CreateBitmap(width, height, 1, 32, pixels.data());
}

}  // namespace trsm::testing

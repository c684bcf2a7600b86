// Pictures fitted into a box, fitted onto a gradient, and drawn with a colour
// key. Sizes and gradient colours use integer arithmetic, so a picture lands
// on the same pixels everywhere.
#include <platform/error.h>

#include "core/last_error.h"
#include "gdi/gdi_internal.h"

#include <algorithm>

namespace trsm::platform {
namespace {

// A memory context with `bitmap` selected, put back and freed on leaving.
class SelectedBitmap {
 public:
  // The DC is created first and `previous_` keeps what SelectObject returned, so ok() is true only
  // when the bitmap was actually selected.
  explicit SelectedBitmap(HGDIOBJ bitmap) : dc_(CreateCompatibleDC(nullptr)) { previous_ = SelectObject(dc_, bitmap); }
  // The old object goes back only if the selection happened, which frees the bitmap from the DC
  // before the DC is deleted.
  ~SelectedBitmap() {
    if (previous_) SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  // Copies are deleted because two copies would restore the selection and delete the same DC
  // twice.
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;

  bool ok() const { return previous_ != nullptr; }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

// Rejects handles that are not bitmaps and leaves `width` and `height` untouched then, so callers
// must check the result before reading them.
bool BitmapSize(HBITMAP bitmap, int* width, int* height) {
  BITMAP info;
  if (GetObjectType(bitmap) != OBJ_BITMAP || !GetObjectA(bitmap, sizeof info, &info)) return false;
  *width = info.bmWidth;
  *height = info.bmHeight;
  return true;
}

// Draws the `width` x `height` picture in `source` stretched into `target`,
// leaving the destination where the picture has colour `key`: a one-bit
// mask set where the key is, then exclusive-or, and, exclusive-or.
bool DrawKeyed(HDC destination, const RECT& target, HDC source, int width, int height, COLORREF key) {
  // The mask has the source picture's size, not the target's, and is stretched together with the
  // source in the three passes below.
  HBITMAP mask_bitmap = CreateBitmap(width, height, 1, 1, nullptr);
  if (!mask_bitmap) return false;
  bool drawn = false;
  {
    SelectedBitmap mask(mask_bitmap);
    // A colour-to-monochrome copy turns pixels equal to the source's background colour white and
    // all others black, so the key becomes the source background only for this copy and is then
    // restored.
    COLORREF source_bk = SetBkColor(source, key);
    BitBlt(mask.dc(), 0, 0, width, height, source, 0, 0, SRCCOPY);
    SetBkColor(source, source_bk);

    // The mask's 1 bits must read as white and its 0 bits as black.
    COLORREF text = SetTextColor(destination, RGB(0, 0, 0));
    COLORREF bk = SetBkColor(destination, RGB(255, 255, 255));
    // COLORONCOLOR samples single pixels, so all three passes read the same source and mask pixels
    // for each destination pixel.
    int mode = SetStretchBltMode(destination, COLORONCOLOR);
    // The target's own size sets the stretch, while the source side is always the whole width x
    // height picture.
    int w = target.right - target.left, h = target.bottom - target.top;
    // Traced per pixel: the first pass gives S^D; the AND keeps S^D where the mask is white (key)
    // and gives 0 elsewhere; the last XOR yields D at key pixels and S elsewhere. The && stops at
    // the first failed pass and can leave a partly drawn target.
    drawn = StretchBlt(destination, target.left, target.top, w, h, source, 0, 0, width, height, SRCINVERT) &&
            StretchBlt(destination, target.left, target.top, w, h, mask.dc(), 0, 0, width, height, SRCAND) &&
            StretchBlt(destination, target.left, target.top, w, h, source, 0, 0, width, height, SRCINVERT);
    SetStretchBltMode(destination, mode);
    SetBkColor(destination, bk);
    SetTextColor(destination, text);
  }
  // The mask is deleted only after the SelectedBitmap scope has put it back out of its DC.
  DeleteObject(mask_bitmap);
  return drawn;
}

}  // namespace

RECT FittedPictureRect(const RECT& box, int bitmap_width, int bitmap_height, int anchor) {
  const int box_width = box.right - box.left, box_height = box.bottom - box.top;
  // A degenerate picture or box yields an empty rectangle at the box's top-left corner.
  if (bitmap_width <= 0 || bitmap_height <= 0 || box_width <= 0 || box_height <= 0)
    return RECT{box.left, box.top, box.left, box.top};

  // A picture larger than the box on either axis is shrunk by a truncated percentage and always
  // placed at the top-left, ignoring `anchor`. For example, a 200x200 picture in a 100x50 box
  // gives ratios 50 and 25, so the limiting axis makes it 50x50.
  if (box_width < bitmap_width || box_height < bitmap_height) {
    // Shrinks to the axis that limits it, at the box's corner.
    int ratio_x = box_width * 100 / bitmap_width, ratio_y = box_height * 100 / bitmap_height;
    int width = ratio_y < ratio_x ? ratio_y * bitmap_width / 100 : box_width;
    int height = ratio_x < ratio_y ? ratio_x * bitmap_height / 100 : box_height;
    return RECT{box.left, box.top, box.left + width, box.top + height};
  }

  // The largest k with size x (k + 2) / 2 inside the box on both axes.
  int k = std::min((2 * box_width + 1) / bitmap_width, (2 * box_height + 1) / bitmap_height) - 2;
  int width = bitmap_width + bitmap_width * k / 2, height = bitmap_height + bitmap_height * k / 2;
  // Anchors form a 3x3 grid read row by row, 1 top-left, 5 centre, 9 bottom-right; values outside
  // 1..9 are clamped, and centring truncates odd leftovers.
  int column = (std::clamp(anchor, 1, 9) - 1) % 3, row = (std::clamp(anchor, 1, 9) - 1) / 3;
  int x = box.left + (column == 0 ? 0 : column == 1 ? (box_width - width) / 2 : box_width - width);
  int y = box.top + (row == 0 ? 0 : row == 1 ? (box_height - height) / 2 : box_height - height);
  return RECT{x, y, x + width, y + height};
}

// Row 0, or a non-positive row or height, returns each style's start colour; style values other
// than 1 and 2 all take the default branch.
COLORREF GradientRowColour(int style, int row, int height) {
  if (row <= 0 || height <= 0) {
    switch (style) {
      case 1:
        return RGB(0, 128, 128);
      case 2:
        return RGB(255, 128, 0);
      default:
        return RGB(192, 0, 0);
    }
  }
  // Row r takes the colour computed for r - 1.
  const int k = row - 1, m = height / 2;
  switch (style) {
    case 1: {
      int green = k * 64 / height + 128;
      return RGB(k * 192 / height, green, green);
    }
    case 2:
      return RGB(255, k * 127 / height + 128, 0);
    default: {
      if (k < m) {
        int green = k * 127 / m;
        return RGB(192 - k * 64 / m, green, green);
      }
      int green = 128 - ((k - m) * 128) / m;
      return RGB(((k - m) * 64) / m + 128, green, green);
    }
  }
}

BOOL DrawFittedPicture(HDC dc, const RECT& box, HBITMAP bitmap, int anchor) {
  int width, height;
  // A handle that is not a bitmap fails as ERROR_INVALID_HANDLE; a failed selection returns FALSE
  // without setting an error here.
  if (!BitmapSize(bitmap, &width, &height)) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  SelectedBitmap source(bitmap);
  if (!source.ok()) return FALSE;
  RECT target = FittedPictureRect(box, width, height, anchor);
  // StretchBlt uses whatever stretch mode `dc` currently has, so HALFTONE on `dc` gives smoothed
  // scaling.
  return StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, source.dc(), 0,
                    0, width, height, SRCCOPY);
}

BOOL DrawFittedPictureOnGradient(HDC dc, const RECT& box, HBITMAP bitmap, int style, int anchor) {
  // Only styles 1 to 3 are accepted, even though GradientRowColour would give any other value the
  // third style's colours.
  if (style < 1 || style > 3) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  int width, height;
  if (!BitmapSize(bitmap, &width, &height)) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  const int box_width = box.right - box.left, box_height = box.bottom - box.top;
  // An empty box succeeds with nothing drawn.
  if (box_width <= 0 || box_height <= 0) return TRUE;

  // Gradient and picture are composed off screen, so `dc` receives the result in a single BitBlt.
  HBITMAP off_screen = CreateBitmap(box_width, box_height, 1, 32, nullptr);
  if (!off_screen) return FALSE;
  BOOL drawn = FALSE;
  {
    SelectedBitmap box_dc(off_screen);
    SelectedBitmap source(bitmap);
    if (box_dc.ok() && source.ok()) {
      for (int row = 0; row < box_height; ++row) {
        // One solid brush per row, created and deleted each time.
        HBRUSH brush = CreateSolidBrush(GradientRowColour(style, row, box_height));
        RECT line{0, row, box_width, row + 1};
        FillRect(box_dc.dc(), &line, brush);
        DeleteObject(brush);
      }
      // The fitted rectangle is relative to the off-screen bitmap, whose origin is the box's
      // corner.
      RECT target = FittedPictureRect(RECT{0, 0, box_width, box_height}, width, height, anchor);
      // The colour key is the picture's own top-left pixel, so every pixel of that colour shows
      // the gradient through.
      drawn = DrawKeyed(box_dc.dc(), target, source.dc(), width, height, GetPixel(source.dc(), 0, 0)) &&
              BitBlt(dc, box.left, box.top, box_width, box_height, box_dc.dc(), 0, 0, SRCCOPY);
    }
  }
  DeleteObject(off_screen);
  return drawn;
}

BOOL DrawTransparentPicture(HDC dc, int x, int y, HBITMAP bitmap, COLORREF key) {
  int width, height;
  if (!BitmapSize(bitmap, &width, &height)) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  SelectedBitmap source(bitmap);
  if (!source.ok()) return FALSE;
  // The picture is drawn at its natural size with its top-left corner at (x, y).
  return DrawKeyed(dc, RECT{x, y, x + width, y + height}, source.dc(), width, height, key) ? TRUE : FALSE;
}

}  // namespace trsm::platform

// Drawing the two demonstration pages, and whole-file reads and writes.
#include "page_images.h"

#include <platform/win32.h>

#include <vector>

namespace faxdrv16 {
namespace {

// A 1-bit page, black = 1, rows packed most significant bit first.
class Bitmap {
 public:
  // The row stride rounds the width up to whole bytes, so the 432 by 560 page takes (432+7)/8 = 54
  // bytes a row and 54*560 = 30240 bytes in all, every bit clear (white) at the start.
  Bitmap(int width, int height)
      : width_(width), height_(height), stride_((width + 7) / 8), bits_(stride_ * height, 0) {}

  void Set(int x, int y) {
    // Pixels off the page are ignored, so Fill and Frame may be given rectangles that overhang an
    // edge and are simply clipped.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Pixel x sits in byte x/8 of its row at mask 0x80 >> x%8; for x = 10 that is byte 1, mask
    // 0x20.
    bits_[y * stride_ + x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
  }
  // The rectangle is half-open: columns left to right-1 and rows top to bottom-1, and it is empty
  // when right <= left or bottom <= top.
  void Fill(int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) Set(x, y);
  }
  // Four bands of `thickness` pixels, each `inset` pixels from its edge: top, bottom, left and
  // right, with the side bands overlapping the top and bottom bands at the corners.
  void Frame(int inset, int thickness) {
    Fill(inset, inset, width_ - inset, inset + thickness);
    Fill(inset, height_ - inset - thickness, width_ - inset, height_ - inset);
    Fill(inset, inset, inset + thickness, height_ - inset);
    Fill(width_ - inset - thickness, inset, width_ - inset, height_ - inset);
  }
  // Because rows are already padded to whole bytes, the packed bits can follow the "P4\n432 560\n"
  // header unchanged, as the P4 format expects.
  std::string Pbm() const {
    std::string out = "P4\n" + std::to_string(width_) + " " + std::to_string(height_) + "\n";
    out.append(bits_.begin(), bits_.end());
    return out;
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_, stride_;
  std::vector<unsigned char> bits_;
};

void DrawCoverSheet(Bitmap& page) {
  page.Frame(12, 3);
  page.Fill(36, 36, page.width() - 36, 84);  // title band
  // Text lines of varying length, as a typed cover note looks from afar.
  for (int line = 0; line < 14; ++line) {
    int y = 120 + line * 24;
    int length = 150 + (line * 53) % 200;
    page.Fill(48, y, 48 + length, y + 8);
  }
  // A signature stroke: a zigzag.
  for (int x = 0; x < 140; ++x) {
    // The zigzag rises by x%20 over the first 20 of every 40 columns and then falls by 20 - x%20,
    // so y stays between 480 and 500; for example, x = 25 gives y = 495.
    int y = 480 + (x % 40 < 20 ? x % 20 : 20 - x % 20);
    page.Fill(260 + x, y, 262 + x, y + 3);
  }
}

void DrawTestChart(Bitmap& page) {
  page.Frame(12, 2);
  // Squares are 24 pixels wide and start at (40,40), and a square is black when its column index
  // plus its row index is even, so the top-left square is black.
  for (int y = 40; y < page.height() - 40; ++y)
    for (int x = 40; x < page.width() - 40; ++x)
      if (((x - 40) / 24 + (y - 40) / 24) % 2 == 0) page.Set(x, y);
}

}  // namespace

std::string DrawPage(int page) {
  Bitmap bitmap(kPageWidthPixels, kPageHeightPixels);
  if (page == 1) {
    DrawCoverSheet(bitmap);
  } else {
    DrawTestChart(bitmap);
  }
  return bitmap.Pbm();
}

std::optional<std::string> ReadWholeFile(const std::string& windows_path) {
  HANDLE file = CreateFileA(windows_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // Only the low 32 bits of the size are asked for, and a failed size query gives an empty buffer,
  // which then reports nothing.
  DWORD size = GetFileSize(file, nullptr);
  std::string bytes(size == INVALID_FILE_SIZE ? 0 : size, '\0');
  DWORD read = 0;
  // A short read counts as failure, so a caller never receives a partial file.
  bool ok = size != INVALID_FILE_SIZE && ReadFile(file, bytes.data(), size, &read, nullptr) && read == size;
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

bool WriteWholeFile(const std::string& windows_path, const std::string& bytes) {
  // CREATE_ALWAYS truncates an existing file, and because the share mode is 0, no one else can
  // open it while it is being written.
  HANDLE file = CreateFileA(windows_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  CloseHandle(file);
  return ok;
}

}  // namespace faxdrv16

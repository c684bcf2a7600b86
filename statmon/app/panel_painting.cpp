// What the status monitor draws itself: the separator at the top of the
// display window, the progress gauge, the panel font, the reflow of the
// status and guidance texts before they are painted, and the warning icon
// of the cancel confirmation.
#include "statmon_internal.h"
#include "text_reflow.h"

#include <panel/panel_values.h>

namespace trsm::statmon {
namespace {

constexpr int kPointsPerInch = 72;
constexpr COLORREF kSeparatorGrey = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kSeparatorWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kGaugeBlue = RGB(0x00, 0x00, 0xFF);

void FillWith(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// The system's code page (Windows-1252) has no double-byte characters.
bool SingleByteCodePage(unsigned char) { return false; }

}  // namespace

void FontDeleter::operator()(HFONT font) const { DeleteObject(font); }

int PanelFontHeight(int size_points, int pixels_per_inch) {
  return -(size_points * pixels_per_inch / kPointsPerInch);
}

int DisplayPixelsPerInch(HWND window) {
  HDC dc = GetDC(window);
  const int pixels = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc) ReleaseDC(window, dc);
  return pixels;
}

void PaintSeparator(const MonitorState& state, HDC dc) {
  if (!state.panel.tab) return;
  RECT tab{};
  GetWindowRect(state.panel.tab, &tab);
  const int width = tab.right - tab.left;
  FillWith(dc, RECT{0, 0, width, 1}, kSeparatorGrey);
  FillWith(dc, RECT{0, 1, width, 2}, kSeparatorWhite);
}

void PaintGauge(HWND gauge, HDC dc) {
  RECT client{};
  GetClientRect(gauge, &client);
  const int filled = GaugeFillWidth(GetWindowLongA(gauge, kGaugeValueOffset), client.right);
  FillWith(dc, RECT{0, 0, filled, client.bottom}, kGaugeBlue);
  // The rest is the class's window colour, painted here so that a gauge that
  // shrinks never keeps blue beyond its value.
  RECT rest{filled, 0, client.right, client.bottom};
  FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
}

std::optional<std::string> ReflowControlText(HWND control) {
  const int length = GetWindowTextLengthA(control);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(control, text.data(), length + 1)));
  RECT client{};
  GetClientRect(control, &client);
  HDC dc = GetDC(control);
  if (!dc) return std::nullopt;
  auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  const TextWidth measure = [dc](std::string_view run) {
    SIZE size{};
    GetTextExtentPoint32A(dc, run.data(), static_cast<int>(run.size()), &size);
    return static_cast<int>(size.cx);
  };
  const auto lines = WrapLines(text, client.right, measure, SingleByteCodePage);
  if (previous) SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return ReflowText(text, lines, SingleByteCodePage);
}

void ReflowBeforePaint(MonitorState& state, HWND control) {
  if (!state.panel.text_reflow) return;
  const int id = GetDlgCtrlID(control);
  const int tab = SelectedPanelTab(state);
  if (!((tab == 0 && id == kCtlStatusText) || (tab == 1 && id == kGuidanceText))) return;
  state.panel.text_reflow = false;
  if (auto reflowed = ReflowControlText(control)) SetWindowTextA(control, reflowed->c_str());
}

POINT CancelIconPosition(int average_char_width, int char_height) {
  return POINT{average_char_width * 5 / 4, char_height * 5 / 8};
}

void PaintCancelIcon(HWND dialog, HDC dc) {
  auto font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  if (previous) SelectObject(dc, previous);
  const POINT at = CancelIconPosition(metrics.tmAveCharWidth, metrics.tmHeight);
  if (HICON icon = LoadIconA(nullptr, IDI_WARNING)) DrawIcon(dc, at.x, at.y, icon);
}

}  // namespace trsm::statmon

// Fuzz target for colour matching from a whole parameter database: WC4Init
// reads the print mode, its correction and ink tables and any extended
// profile; then the auxiliary table is built and a line goes through the
// bitmap, line and pixel conversions, the corrections, on-dot black and the
// profile queries. Every output buffer is exactly as long as its layout
// makes the line, so a kernel writing past its line is caught. The device
// kind comes from the machine's setting, so kind 9's tables are reached.
//
// Input: see render_job.h. Built with TRSM_LIBFUZZER it is a libFuzzer
// target; otherwise main() replays the committed corpus.
#include "render_job.h"

#include <cmatch/cmatch.h>

#include <memory>

namespace {

using namespace trsm::fuzz;

struct ContextCloser {
  void operator()(WC4Context* ctx) const { WC4Close(ctx); }
};

// Bytes per pixel of the layout codes, 0 for the ones the library refuses.
constexpr int kPixelBytes[23] = {3, 4, 4, 3, 2, 4, 0, 1, 0, 1, 1, 1, 4, 4, 0, 4, 6, 0, 6, 7, 0, 7, 4};
constexpr LONG kInputLayouts[] = {0, 1, 2, 3, 4, 5, 7, 9, 10, 22};
constexpr LONG kOutputLayouts[] = {0, 1, 3, 5, 9, 11, 12, 13, 15, 16, 18, 19, 21};

size_t InputBytes(LONG layout, int width) {
  return layout == 10 ? (size_t(width) + 7) / 8 : size_t(width) * kPixelBytes[layout];
}

void ConvertBitmaps(const RenderJob& job, WC4Context* ctx) {
  LONG in_layout = kInputLayouts[job.layout_choice % std::size(kInputLayouts)];
  LONG out_layout = kOutputLayouts[(job.layout_choice / std::size(kInputLayouts)) % std::size(kOutputLayouts)];
  std::vector<uint8_t> in = Pixels(job.pixel_seed, InputBytes(in_layout, job.width));
  // Table-driven input (5-5-5, palette, 1-bit, gray in RGB mode) is written
  // as 4-byte pixels whatever the output layout says.
  std::vector<uint8_t> out(size_t(job.width) * std::max(4, kPixelBytes[out_layout]));
  SHORT skip = SHORT(job.pixel_seed % 3 % job.width);
  WC4BitmapColorConversion(in_layout, out_layout, in.data(), out.data(), SHORT(job.width), skip, 0, 0, ctx);

  std::vector<uint8_t> rgb = Pixels(job.pixel_seed + 1, size_t(job.width) * 4);
  WC4BitmapColorCorrection(in_layout, rgb.data(), rgb.data(), SHORT(job.width), skip, 0, ctx);
}

void ConvertLines(const RenderJob& job, WC4Context* ctx) {
  std::vector<std::vector<uint8_t>> planes(WC4_PLANE_COUNT, std::vector<uint8_t>(size_t(job.width)));
  for (LONG layout : {LONG(WC4_LAYOUT_RGB24), LONG(WC4_LAYOUT_BGRX32), LONG(WC4_LAYOUT_GRAY8)}) {
    std::vector<uint8_t> in = Pixels(job.pixel_seed + uint32_t(layout), size_t(job.width) * kPixelBytes[layout]);
    WC4Line line{layout, in.data(), {}};
    for (int p = 0; p < WC4_PLANE_COUNT; ++p) line.planes[p] = planes[p].data();
    WC4LineColorConversion(&line, SHORT(job.width), 0, 0, 0, ctx);
  }
  for (LONG layout : {2, 5, 13, 15, 22}) {
    DWORD out = 0;
    WC4PixelColorConversion(0, layout, job.pixel_seed * 0x01010101u, &out, ctx);
    WC4PixelColorCorrection(layout, job.pixel_seed * 0x00010203u, &out, ctx);
  }
  size_t bytes = (size_t(job.width) + 7) / 8;
  std::vector<uint8_t> c = Pixels(job.pixel_seed + 2, bytes), m = Pixels(job.pixel_seed + 3, bytes),
                       y = Pixels(job.pixel_seed + 4, bytes), k = Pixels(job.pixel_seed + 5, bytes);
  WC4OnDotBlack(c.data(), m.data(), y.data(), k.data(), SHORT(job.width), 0, 0, 0, ctx);
}

void QueryProfile(WC4Context* ctx) {
  BYTE search[8];
  char name[24];
  WC4GetSearchData(ctx, search, 0);
  WC4GetSearchDataC(ctx, search, 0);
  WC4GetProfileName(ctx, name, 0);
  WC4GetProfileNameC(ctx, name, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzMachine machine;
  if (size < kJobBytes) return 0;
  RenderJob job = ReadJob(data, machine);
  machine.SetDeviceKind(job.device_kind);
  machine.WriteDatabase({data + kJobBytes, size - kJobBytes});

  WC4Context* raw = nullptr;
  LONG init = WC4Init(&raw, &job.params);
  std::unique_ptr<WC4Context, ContextCloser> ctx(raw);
  if (init != 0 && init != 1) return 0;
  if (!raw) __builtin_trap();

  // A palette of every index, for the palette kind.
  std::vector<uint8_t> palette(2 + 256 * 3);
  palette[0] = 0xFF;
  for (size_t i = 2; i < palette.size(); ++i) palette[i] = uint8_t(i * 37);
  const void* palette_record = palette.data();
  WC4InitColorConversion(raw, job.auxiliary_kind, &palette_record);

  ConvertBitmaps(job, raw);
  ConvertLines(job, raw);
  QueryProfile(raw);

  // The same job again keeps the context; another one makes a new one.
  JobParams again = job.params;
  WC4Reset(&raw, &again);
  again.key_94 = int16_t(again.key_94 + 1);
  WC4Reset(&raw, &again);  // closes the context it was given
  ctx.release();
  ctx.reset(raw);
  return 0;
}

// Fuzz target for halftoning from a whole parameter database: HT2Init (or
// HT2InitComponent) reads the print mode and its halftone tables, and every
// line of every component goes through HT2Binary (or HT2BinaryComponent),
// so the error-diffusion, modulated, coefficient, dither and light-dark
// pair kernels run on whatever tables the input holds. Matrix export is
// read back when the caller dithers. Output buffers are exactly as long as
// the reported bits per pixel make a line, so a kernel writing past its
// line is caught.
//
// Input: see render_job.h. Built with TRSM_LIBFUZZER it is a libFuzzer
// target; otherwise main() replays the committed corpus.
#include "render_job.h"

#include <htone/htone.h>

#include <cstring>
#include <memory>

namespace {

using namespace trsm::fuzz;

struct Layout {
  DWORD code;
  int bytes_per_pixel;
};
constexpr Layout kLayouts[] = {
    {HT2_LAYOUT_PLANE, 1},       {HT2_LAYOUT_CMYK, 4},          {HT2_LAYOUT_KYMC, 4},
    {HT2_LAYOUT_SIX_INKS, 6},    {HT2_LAYOUT_SIX_INKS_REVERSED, 6}, {HT2_LAYOUT_SEVEN_INKS, 7},
    {HT2_LAYOUT_SEVEN_INKS_REVERSED, 7}, {HT2_LAYOUT_BLACK8, 1}, {HT2_LAYOUT_BLACK_IN_BYTE3, 4},
};

struct HandleCloser {
  void operator()(HT2Handle* handle) const { HT2Close(handle); }
};

size_t LineBytes(int width, int bits) { return (size_t(width) * bits + 7) / 8; }

void HalftoneLines(const RenderJob& job, HT2HANDLE handle, int bits, int components) {
  const Layout& layout = kLayouts[job.layout_choice % std::size(kLayouts)];
  std::vector<uint8_t> in = Pixels(job.pixel_seed, size_t(job.width) * layout.bytes_per_pixel);
  int skip_left = int(job.pixel_seed % 3) % job.width;
  int skip_right = int(job.pixel_seed >> 2 & 3) % (job.width - skip_left);
  for (int line = 0; line < job.lines; ++line)
    for (int component = 0; component < components; ++component) {
      std::vector<uint8_t> out(LineBytes(job.width, bits));
      HT2Binary(in.data(), out.data(), layout.code, SHORT(component), SHORT(job.width), SHORT(skip_left),
                SHORT(skip_right), 0, 0, 0, WORD(line), handle);
    }
}

void HalftoneLinesTogether(const RenderJob& job, HT2HANDLE handle, int bits) {
  std::vector<std::vector<uint8_t>> in(HT2_MAX_COMPONENTS), out(HT2_MAX_COMPONENTS);
  const BYTE* in_lines[HT2_MAX_COMPONENTS];
  BYTE* out_lines[HT2_MAX_COMPONENTS];
  LONG starts[HT2_MAX_COMPONENTS], ends[HT2_MAX_COMPONENTS];
  for (int line = 0; line < job.lines; ++line) {
    for (int i = 0; i < HT2_MAX_COMPONENTS; ++i) {
      in[i] = Pixels(job.pixel_seed + uint32_t(i * 31 + line), size_t(job.width));
      out[i].assign(LineBytes(job.width, bits), 0);
      in_lines[i] = in[i].data();
      out_lines[i] = out[i].data();
      starts[i] = int(job.pixel_seed % 3) % job.width;
      ends[i] = job.width;
    }
    HT2BinaryComponent(in_lines, out_lines, HT2_LAYOUT_PLANE, ends, starts, line, handle);
  }
}

uint16_t U16(const uint8_t* at) {
  uint16_t value;
  std::memcpy(&value, at, 2);
  return value;
}

void ReadExportedMatrices(HT2HANDLE handle) {
  std::vector<uint8_t> hs(HT2GetHSDitherMatrixSize(handle) + 2);
  HT2GetHSDitherMatrix(hs.data(), handle);

  DWORD size = HT2GetDitherMatrixSize(handle);
  if (size < 2) return;
  std::vector<uint8_t> records(size);
  if (HT2GetDitherMatrix(records.data(), handle) != HT2_SUCCESS) return;
  // Each plane slot gets a buffer of width x height bytes, as a caller does.
  std::vector<std::unique_ptr<uint8_t[]>> buffers;
  size_t at = 2;
  for (int m = 0; m < U16(records.data()) && at + 8 <= size; ++m) {
    int width = U16(&records[at]), height = U16(&records[at + 2]), planes = U16(&records[at + 6]);
    size_t length = U16(&records[at + 4]);
    if (length != 8 + 8 * size_t(planes) || at + length > size) __builtin_trap();
    for (int p = 0; p < planes; ++p) {
      buffers.emplace_back(new uint8_t[size_t(width) * height]);
      uint8_t* slot = buffers.back().get();
      std::memcpy(&records[at + 8 + 8 * size_t(p)], &slot, sizeof slot);
    }
    at += length;
  }
  HT2GetDitherMatrixThresholdArray(records.data(), 0, handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzMachine machine;
  if (size < kJobBytes) return 0;
  RenderJob job = ReadJob(data, machine);
  machine.WriteDatabase({data + kJobBytes, size - kJobBytes});

  HT2HANDLE raw = nullptr;
  if (HT2Open(&raw) != HT2_SUCCESS) return 0;
  std::unique_ptr<HT2Handle, HandleCloser> handle(raw);
  bool together = job.flags & kComponentCalls;
  LONG setup = together ? HT2InitComponent(&job.params, raw) : HT2Init(&job.params, raw);
  if (setup == 0) {
    ReadExportedMatrices(raw);
  } else if (setup > 0) {
    int bits = int(setup >> 8), components = int(setup & 0xFF);
    if (bits < 1 || bits > 8 || components > HT2_MAX_COMPONENTS) __builtin_trap();
    together ? HalftoneLinesTogether(job, raw, bits) : HalftoneLines(job, raw, bits, components);
  }
  return 0;
}

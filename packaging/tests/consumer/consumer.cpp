// A program of another project: converts three pixels to inks with the
// installed colour matching library and halftones a line with the installed
// halftoning library, both on the sample parameter database. Exit 0 when the
// results are what a printer needs, else 1 with the reason.
#include <cmatch/cmatch.h>
#include <htone/htone.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Line width in pixels. The halftoned output packs one bit per pixel, so each output line is
// kWidth / 8 = 8 bytes.
constexpr int kWidth = 64;

// The quality and media codes are stored unchanged in key_94 and key_104. Input and output
// resolution are both 600, and lines are limited to kWidth pixels.
JobParams SampleJob(const char* database_folder, int16_t quality, int16_t media) {
  JobParams params{};
  std::snprintf(params.database_name, sizeof params.database_name, "TRSM540.PRM");
  trsm::paramdb::SetDatabaseDirectory(params, database_folder);
  params.key_94 = quality;
  params.key_104 = media;
  params.input_resolution_x = params.input_resolution_y = 600;
  params.output_resolution_x = params.output_resolution_y = 600;
  params.max_line_width = kWidth;
  return params;
}

// Returns false so that a check can end with `return Fail(...)`, printing the reason and failing
// in one step.
bool Fail(const char* why) {
  std::fprintf(stderr, "consumer: %s\n", why);
  return false;
}

bool ColoursBecomeInks(const char* folder) {
  JobParams params = SampleJob(folder, 1, 1);
  WC4Context* ctx = nullptr;
  if (WC4Init(&ctx, &params) != 0) return Fail("WC4Init refused the sample database");
  // Two RGB24 pixels: white first, then black.
  const BYTE pixels[] = {255, 255, 255, 0, 0, 0};
  // Four planes of two bytes, one byte per pixel. They start at 0xEE rather than 0, so a byte the
  // conversion never writes cannot pass the "no ink" check.
  std::vector<BYTE> planes(4 * 2, 0xEE);
  // Plane p points at bytes 2p and 2p+1, so byte 2p is the white pixel and byte 2p+1 is the black
  // pixel of that plane.
  WC4Line line{WC4_LAYOUT_RGB24, pixels, {&planes[0], &planes[2], &planes[4], &planes[6]}};
  LONG converted = WC4LineColorConversion(&line, 2, 0, 0, 0, ctx);
  // The context is closed before the result is tested, so it is released on the failure path as
  // well.
  WC4Close(ctx);
  if (converted != 0) return Fail("WC4LineColorConversion failed");
  for (int plane = 0; plane < 4; ++plane)
    if (planes[2 * plane] != 0) return Fail("white got ink");
  // planes[7] is the fourth plane's byte for the black pixel; it must exceed 200.
  if (planes[7] <= 200) return Fail("black got too little black ink");
  std::printf("white: no ink; black: black ink %d\n", planes[7]);
  return true;
}

// Counts set bits over the whole line; for example, a byte 0x0F adds 4.
int DotsOf(const std::vector<BYTE>& line) {
  int dots = 0;
  for (BYTE byte : line)
    for (int bit = 0; bit < 8; ++bit) dots += (byte >> bit) & 1;
  return dots;
}

bool TintsBecomeDots(const char* folder) {
  JobParams params = SampleJob(folder, 0, 0);  // draft on plain paper: one bit per dot
  HT2HANDLE handle = nullptr;
  if (HT2Open(&handle) != HT2_SUCCESS) return Fail("HT2Open failed");
  bool ok = HT2Init(&params, handle) == 1 * 256 + 4;
  // Each output buffer starts as the opposite of what a correct result holds (0xFF for the blank
  // line, 0 for the full line). A call that leaves its buffer untouched therefore fails the dot
  // checks.
  std::vector<BYTE> blank(kWidth, 0), full(kWidth, 255), out_blank(kWidth / 8, 0xFF), out_full(kWidth / 8, 0);
  ok = ok && HT2Binary(blank.data(), out_blank.data(), HT2_LAYOUT_PLANE, 3, kWidth, 0, 0, 0, 0, 0, 0, handle) == 0;
  ok = ok && HT2Binary(full.data(), out_full.data(), HT2_LAYOUT_PLANE, 3, kWidth, 0, 0, 0, 0, 0, 1, handle) == 0;
  HT2Close(handle);
  if (!ok) return Fail("halftoning a black line failed");
  if (DotsOf(out_blank) != 0) return Fail("no ink gave dots");
  // Full ink must set at least half the bits, 32 of 64.
  if (DotsOf(out_full) < kWidth / 2) return Fail("full ink gave too few dots");
  std::printf("no ink: no dots; full black: %d of %d dots\n", DotsOf(out_full), kWidth);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, apart from the 1 that means a check failed.
  if (argc != 2) {
    std::fprintf(stderr, "usage: consumer DATABASE_FOLDER\n");
    return 2;
  }
  // Both checks run even when the first fails, so every failure reason is printed.
  bool colours = ColoursBecomeInks(argv[1]);
  bool dots = TintsBecomeDots(argv[1]);
  return colours && dots ? 0 : 1;
}

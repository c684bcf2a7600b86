// Preparing a colour table for interpolation: everything that can be worked
// out once per job is tabulated here, so that converting a pixel costs table
// look-ups and one integer interpolation. Per input value the cell offsets
// and the 16.16 fraction; per tetrahedron its corner offsets; the grid
// interleaved per node, followed by a zero tail that keeps reads of the
// top cell's upper neighbours inside the block.
#include "cmatch_internal.h"

#include <cstring>

namespace cmatch {
namespace {

using trsm::paramdb::ColourTableHeader;
using trsm::paramdb::NodeList;

size_t LutBytes(uint32_t nodes, uint32_t channels) {
  size_t grid = size_t{nodes} * nodes * nodes * channels;
  size_t tail = size_t{nodes} * nodes * channels + size_t{nodes} * channels + channels;
  return sizeof(ColourLut) + grid + tail;
}

// The file keeps one plane of n x n x n bytes per channel; nodes keep their
// channels side by side.
void InterleaveGrid(std::span<const uint8_t> planes, uint32_t node_total, uint32_t channels, uint8_t* grid) {
  for (uint32_t channel = 0; channel < channels; ++channel) {
    const uint8_t* plane = planes.data() + size_t{channel} * node_total;
    for (uint32_t node = 0; node < node_total; ++node) grid[size_t{node} * channels + channel] = plane[node];
  }
}

void FillIndexTable(ColourLut& lut, const NodeList& nodes) {
  int k = 0;
  for (int v = 0; v < kCurveSize; ++v) {
    while (k + 1 < nodes.count && nodes.positions[k + 1] <= v) ++k;
    IndexEntry& entry = lut.index[v];
    entry.red_offset = k * lut.red_stride;
    entry.green_offset = k * lut.green_stride;
    entry.blue_offset = k * lut.blue_stride;
    if (k == nodes.count - 1) {
      entry.fraction = 0;
      continue;
    }
    uint32_t width = nodes.positions[k + 1] - nodes.positions[k];
    // Rounded to nearest, halves up.
    entry.fraction = ((uint32_t(v - nodes.positions[k]) << 16) + width / 2) / width;
  }
}

void FillTetrahedra(ColourLut& lut) {
  auto corner = [&lut](uint32_t r, uint32_t g, uint32_t b) {
    return r * lut.red_stride + g * lut.green_stride + b * lut.blue_stride;
  };
  uint32_t far = corner(1, 1, 1);
  lut.tetrahedra[0] = {corner(0, 0, 1), corner(0, 1, 1), far};
  lut.tetrahedra[1] = {corner(0, 0, 1), corner(1, 0, 1), far};
  lut.tetrahedra[2] = {corner(1, 0, 0), corner(1, 0, 1), far};
  lut.tetrahedra[3] = {corner(0, 1, 0), corner(0, 1, 1), far};
  lut.tetrahedra[4] = {corner(0, 1, 0), corner(1, 1, 0), far};
  lut.tetrahedra[5] = {corner(1, 0, 0), corner(1, 1, 0), far};
}

// A fresh cache answers white (the key every entry starts with) with the
// slot's empty result and misses every other colour.
ColourCache* NewCache(CacheForm form, uint8_t empty_result) {
  auto* cache = static_cast<ColourCache*>(AllocateLockedBlock(CacheBytes(form)));
  if (!cache) return nullptr;
  cache->entry_count = kCacheEntries;
  uint32_t result = empty_result * 0x01010101u;
  int words_per_entry = static_cast<int>(form);
  uint32_t* words = cache->words();
  for (int i = 0; i < kCacheEntries; ++i) {
    uint32_t* entry = words + i * words_per_entry;
    entry[0] = kWhiteKey;
    for (int w = 1; w < words_per_entry; ++w) entry[w] = result;
  }
  return cache;
}

}  // namespace

Status PrepareColourTable(TableSlot& slot, const ColourTableHeader& header, std::span<const uint8_t> payload,
                          const NodeList& nodes, int channels, uint8_t empty_result) {
  slot.channels = static_cast<uint8_t>(channels);
  slot.node_count = nodes.count;
  std::memcpy(slot.nodes, nodes.positions, sizeof slot.nodes);
  if (channels > kMaxTableChannels) return Error::kNoMemory;
  PARAMDB_CHECK(trsm::paramdb::CheckNodeList(nodes));
  std::span<const uint8_t> planes = PARAMDB_TRY(trsm::paramdb::GridOf(header, payload, nodes.count, channels));

  uint32_t n = nodes.count, c = static_cast<uint32_t>(channels);
  auto* lut = static_cast<ColourLut*>(AllocateLockedBlock(LutBytes(n, c)));
  if (!lut) return Error::kNoMemory;
  lut->channels = c;
  lut->nodes = n;
  lut->red_stride = n * n * c;
  lut->green_stride = n * c;
  lut->blue_stride = c;
  InterleaveGrid(planes, n * n * n, c, lut->grid());
  FillIndexTable(*lut, nodes);
  FillTetrahedra(*lut);

  CacheForm form = channels <= 4 ? CacheForm::kFourChannel : CacheForm::kEightByte;
  ColourCache* cache = NewCache(form, empty_result);
  if (!cache) {
    ReleaseLockedBlock(lut);
    return Error::kNoMemory;
  }
  slot.lut = lut;
  slot.cache = cache;
  slot.cache_form = form;
  return trsm::paramdb::Ok();
}

void ReleaseSlot(TableSlot& slot) {
  ReleaseLockedBlock(slot.lut);
  ReleaseLockedBlock(slot.cache);
  slot.lut = nullptr;
  slot.cache = nullptr;
}

}  // namespace cmatch

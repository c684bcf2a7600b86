// Conversion of the older untagged halftone records into table blocks.
#include <htone/raw_records.h>

#include <paramdb/byte_order.h>

namespace trsm::htone {
namespace {

using paramdb::LoadI16;
using paramdb::LoadU16;

// Each tone curve and each threshold or error table is 256 words, so curve j of a main record
// starts at word j × 256.
constexpr uint32_t kCurveValues = 256;

// Words [first, first + count) of a raw record as 16-bit array data.
EntrySpec WordArray(std::span<const uint8_t> raw, size_t first, uint32_t count, uint32_t type_word) {
  // Words are two bytes, so word i starts at byte 2i; the bytes are copied in the record's own
  // byte order.
  auto bytes = raw.subspan(first * 2, size_t{count} * 2);
  return EntrySpec::Array(type_word, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

BlockSpec ToneCurveSpec(std::span<const uint8_t> raw, int32_t component) {
  // The curve block holds its component, two zero immediates, kToneScaleMax and then its 256
  // words; component 2, for example, reads words 512 .. 767.
  BlockSpec curve = BlockSpec::Named("HTTRC000");
  curve.Add(EntrySpec::Immediate(component))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Immediate(kToneScaleMax))
      .Add(WordArray(raw, size_t(component) * kCurveValues, kCurveValues, kType256Words));
  return curve;
}

Result<BlockSpec> DitherMatrixSpec(std::span<const uint8_t> raw) {
  size_t words = raw.size() / 2;
  // The header is four words: the record kind checked by ComponentRecordSpec, then width, height
  // and plane count.
  if (words < 4) return Error::kInvalid;
  uint32_t width = LoadU16(raw.data() + 2), height = LoadU16(raw.data() + 4), planes = LoadU16(raw.data() + 6);
  // The product is taken in 64 bits so that two 16-bit sizes cannot wrap.
  uint64_t plane_words = uint64_t{width} * height;
  if (plane_words == 0 || planes == 0) return Error::kInvalid;  // nothing to dither with
  // Each plane's count must fit the array count field, and the header plus every plane must lie
  // inside the record: 16 × 16 with 2 planes needs 4 + 512 = 516 words.
  if (plane_words > kArrayCountMask || 4 + plane_words * planes > words) return Error::kInvalid;

  BlockSpec matrix = BlockSpec::Named("HTDTM000");
  matrix.Add(EntrySpec::Immediate(int32_t(width)))
      .Add(EntrySpec::Immediate(int32_t(height)))
      .Add(EntrySpec::Immediate(int32_t(planes)))
      .Add(EntrySpec::Immediate(kRawDitherAdjustFlag))
      .Add(EntrySpec::Immediate(0))
      .Add(EntrySpec::Immediate(kToneScaleMax));
  for (uint32_t p = 0; p < planes; ++p) {
    uint32_t count = static_cast<uint32_t>(plane_words);
    // Planes follow the four header words back to back, so plane p starts at word 4 + p × width ×
    // height.
    matrix.Add(WordArray(raw, 4 + p * plane_words, count, ArrayTypeWord(2, true, count)));
  }
  return matrix;
}

BlockSpec PairSpec(std::string name, std::span<const uint8_t> raw, size_t first) {
  BlockSpec pair = BlockSpec::Named(std::move(name));
  pair.Add(EntrySpec::Immediate(0))
      .Add(WordArray(raw, first, kCurveValues, kType256Words))
      .Add(WordArray(raw, first + kCurveValues, kCurveValues, kType256Words));
  return pair;
}

Result<BlockSpec> ErrorDiffusionSetSpec(std::span<const uint8_t> raw) {
  size_t words = raw.size() / 2;
  // An error-diffusion set keeps 1 in its fourth header word; any other value rejects the record.
  if (words < 4 || LoadI16(raw.data() + 6) != 1) return Error::kInvalid;
  uint32_t width = LoadU16(raw.data() + 2), height = LoadU16(raw.data() + 4);
  uint64_t noise_words = uint64_t{width} * height;
  if (noise_words == 0) return Error::kInvalid;  // the noise is tiled by its width and height
  // After the header and the width × height noise words come four 256-word tables, the threshold
  // pair and then the error pair: 8 × 8 noise needs 4 + 64 + 1024 = 1092 words.
  if (noise_words > kArrayCountMask || 4 + noise_words + 4 * kCurveValues > words) return Error::kInvalid;
  uint32_t count = static_cast<uint32_t>(noise_words);

  BlockSpec noise = BlockSpec::Named("HTNOISE000");
  noise.Add(EntrySpec::Immediate(int32_t(width)))
      .Add(EntrySpec::Immediate(int32_t(height)))
      .Add(EntrySpec::Immediate(0))
      .Add(WordArray(raw, 4, count, ArrayTypeWord(2, true, count)));
  size_t thresholds = 4 + noise_words;
  BlockSpec tables = BlockSpec::Named("HTMDTBL000");
  tables.Add(EntrySpec::Nested(std::move(noise)))
      .Add(EntrySpec::Nested(PairSpec("HTTHRESHOLD000", raw, thresholds)))
      .Add(EntrySpec::Nested(PairSpec("HTERRISZERO000", raw, thresholds + 2 * kCurveValues)));
  return tables;
}

}  // namespace

Result<BlockSpec> MainRecordSpec(std::span<const uint8_t> raw) {
  // Bytes left over after the last whole curve are ignored, and a record shorter than one curve is
  // rejected.
  uint32_t curves = static_cast<uint32_t>(raw.size() / kRawCurveBytes);
  if (curves == 0) return Error::kInvalid;
  BlockSpec set = BlockSpec::Named("HTTCS000");
  set.Add(EntrySpec::Immediate(int32_t(curves)));
  for (uint32_t j = 0; j < curves; ++j) set.Add(EntrySpec::Nested(ToneCurveSpec(raw, int32_t(j))));
  return set;
}

Result<BlockSpec> ComponentRecordSpec(std::span<const uint8_t> raw) {
  if (raw.size() < 2) return Error::kInvalid;
  // The first word picks the record kind; unknown kinds are rejected.
  switch (LoadU16(raw.data())) {
    case kRawDitherMatrix: return DitherMatrixSpec(raw);
    case kRawErrorDiffusionSet: return ErrorDiffusionSetSpec(raw);
    default: return Error::kInvalid;
  }
}

Result<ByteBuffer> ConvertMainRecord(std::span<const uint8_t> raw) {
  BlockSpec spec = PARAMDB_TRY(MainRecordSpec(raw));
  return BuildTableBlock(spec);
}

Result<ByteBuffer> ConvertComponentRecord(std::span<const uint8_t> raw) {
  BlockSpec spec = PARAMDB_TRY(ComponentRecordSpec(raw));
  return BuildTableBlock(spec);
}

}  // namespace trsm::htone

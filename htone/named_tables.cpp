// Readers of the named tables inside validated table blocks.
#include <htone/named_tables.h>

namespace trsm::htone {
namespace {

using paramdb::Ok;

// Serves as the count of tone-curve values, as the exact type word of the 256-entry level-set
// array, and as the per-shift stride in the separation shifts.
constexpr uint32_t kCurveValues = 256;
constexpr uint32_t kArrayFlagsAndSizeMask = 0x7C000000u;  // bits 26..30

// Turns a plain condition into a Status so that PARAMDB_CHECK can return kInvalid from the caller
// on failure.
Status Expect(bool condition) { return condition ? Ok() : Status(Error::kInvalid); }

// The block is `name` with exactly `entries` entries.
Status ExpectShape(TableBlockView block, std::string_view name, uint32_t entries) {
  // Both must hold, so a block of the right name with one entry more or less is refused.
  return Expect(block.Is(name) && block.entry_count() == entries);
}

// An array whose type word is exactly `type_word`.
Result<ArrayView> ExactArray(TableBlockView block, uint32_t index, uint32_t type_word) {
  // PARAMDB_TRY returns the reader's own error when the entry is not an array; only then is the
  // type word compared, and it must match in full, flags included.
  ArrayView array = PARAMDB_TRY(block.ArrayAt(index));
  if (array.type_word != type_word) return Error::kInvalid;
  return array;
}

// Plain bytes: bits 26..30 of the type word clear.
Result<ArrayView> PlainByteArray(TableBlockView block, uint32_t index) {
  ArrayView array = PARAMDB_TRY(block.ArrayAt(index));
  if (array.type_word & kArrayFlagsAndSizeMask) return Error::kInvalid;
  return array;
}

// 16-bit elements with bit 30 set, `count` of them.
Result<ArrayView> FlaggedWordArray(TableBlockView block, uint32_t index, uint64_t count) {
  ArrayView array = PARAMDB_TRY(block.ArrayAt(index));
  // All three must hold: 2-byte elements, the flag bit set, and exactly `count` elements, so a
  // longer array is refused too.
  if (array.element_size() != 2 || !array.flag() || array.count() != count) return Error::kInvalid;
  return array;
}

// Checks `count` values from `first`, each strictly above the one before. Equal neighbours fail:
// 10, 20, 20 stops at the third. A count of 0 or 1 passes because the loop never runs.
bool StrictlyRising(const ArrayView& array, uint32_t first, uint32_t count) {
  for (uint32_t i = first + 1; i < first + count; ++i)
    if (array.Signed(i) <= array.Signed(i - 1)) return false;
  return true;
}

// Tries exponents 1 to max_k, so a value of 1 (2^0) is refused. On success k holds the exponent:
// 16 with max_k 8 gives k = 4. On failure k is left at max_k + 1.
bool IsPowerOfTwo(uint32_t value, int max_k, int& k) {
  for (k = 1; k <= max_k; ++k)
    if (value == (1u << k)) return true;
  return false;
}

}  // namespace

// ---- Tone curves ----

Result<ToneCurve> ReadToneCurve(TableBlockView block) {
  // Entries 1 to 4 are immediates and entry 5 is the 256-word value array; any failed read returns
  // its error before the curve is built.
  PARAMDB_CHECK(ExpectShape(block, "HTTRC000", 6));
  ToneCurve curve;
  curve.component = PARAMDB_TRY(block.ImmediateAt(1));
  curve.middle = PARAMDB_TRY(block.ImmediateAt(2));
  curve.minimum = PARAMDB_TRY(block.ImmediateAt(3));
  curve.maximum = PARAMDB_TRY(block.ImmediateAt(4));
  curve.values = PARAMDB_TRY(ExactArray(block, 5, kType256Words));
  return curve;
}

namespace {

// The "HTTCS000" header: n curves, n + 2 entries.
Result<int32_t> CurveCount(TableBlockView main) {
  // Entries 0 and 1 are the header, and the curves fill the rest: n = 3 needs exactly 5 entries,
  // with the curves at entries 2, 3 and 4.
  if (!main.Is("HTTCS000")) return Error::kInvalid;
  int32_t n = PARAMDB_TRY(main.ImmediateAt(1));
  // A negative n is refused before it is widened, so it cannot wrap into a large unsigned count.
  if (n < 0 || uint32_t(n) + 2 != main.entry_count()) return Error::kInvalid;
  return n;
}

}  // namespace

// Returns the first curve whose component matches. A nested block that fails to read ends the
// search with its error, even if a later curve would match.
Result<ToneCurve> FindToneCurve(TableBlockView main, int component) {
  int32_t n = PARAMDB_TRY(CurveCount(main));
  for (int32_t i = 0; i < n; ++i) {
    TableBlockView nested = PARAMDB_TRY(main.NestedAt(2 + i, "HTTRC000"));
    ToneCurve curve = PARAMDB_TRY(ReadToneCurve(nested));
    if (curve.component == component) return curve;
  }
  return Error::kInvalid;
}

// Stricter than FindToneCurve. The count is capped at kMaxCurves, components may range from 0 to
// kMaxCurves inclusive, middle and minimum must be 0, and the values may stay level but never
// fall.
Result<ToneCurveSet> ReadToneCurveSet(TableBlockView main) {
  ToneCurveSet set;
  set.count = PARAMDB_TRY(CurveCount(main));
  if (set.count > kMaxCurves) return Error::kInvalid;
  for (int32_t i = 0; i < set.count; ++i) {
    TableBlockView nested = PARAMDB_TRY(main.NestedAt(2 + i, "HTTRC000"));
    ToneCurve curve = PARAMDB_TRY(ReadToneCurve(nested));
    if (curve.component < 0 || curve.component > kMaxCurves) return Error::kInvalid;
    if (curve.middle != 0 || curve.minimum != 0) return Error::kInvalid;
    for (uint32_t v = 1; v < kCurveValues; ++v)
      if (curve.values.Signed(v) < curve.values.Signed(v - 1)) return Error::kInvalid;
    set.curves[i] = curve;
  }
  return set;
}

// ---- Dither matrix ----

ArrayView DitherMatrix::Plane(int index) const { return block.ArrayAt(7 + uint32_t(index)).value(); }

// The matrix keeps its block so that Plane can fetch plane arrays later. Plane calls value()
// unchecked, so these checks are what keep that call valid: planes + 7 entries, each plane an
// exact array. For example, 4 x 4 with 2 planes needs 9 entries, each plane holding 16 flagged
// words.
Result<DitherMatrix> ReadDitherMatrix(TableBlockView block) {
  if (!block.Is("HTDTM000")) return Error::kInvalid;
  DitherMatrix matrix;
  matrix.block = block;
  matrix.width = PARAMDB_TRY(block.ImmediateAt(1));
  matrix.height = PARAMDB_TRY(block.ImmediateAt(2));
  matrix.planes = PARAMDB_TRY(block.ImmediateAt(3));
  matrix.adjustment_flag = PARAMDB_TRY(block.ImmediateAt(kDitherAdjustFlagEntry));
  matrix.minimum = PARAMDB_TRY(block.ImmediateAt(5));
  matrix.maximum = PARAMDB_TRY(block.ImmediateAt(6));
  if (matrix.planes < 1 || uint32_t(matrix.planes) + 7 != block.entry_count()) return Error::kInvalid;
  if (matrix.width < 1 || matrix.height < 1) return Error::kInvalid;
  if (matrix.minimum != 0 || matrix.maximum != kToneScaleMax) return Error::kInvalid;
  // The product is formed in 64 bits, so large widths and heights cannot overflow before the count
  // is compared.
  uint64_t cells = uint64_t(matrix.width) * uint64_t(matrix.height);
  for (int32_t p = 0; p < matrix.planes; ++p) PARAMDB_CHECK(FlaggedWordArray(block, 7 + p, cells));
  return matrix;
}

// ---- Noise, thresholds and errors ----

Result<Noise> ReadNoise(TableBlockView block, NoiseElements elements) {
  PARAMDB_CHECK(ExpectShape(block, "HTNOISE000", 5));
  Noise noise;
  noise.width = PARAMDB_TRY(block.ImmediateAt(1));
  noise.height = PARAMDB_TRY(block.ImmediateAt(2));
  // Entry 3 must be an immediate, but its value is not used.
  PARAMDB_CHECK(block.ImmediateAt(3));
  noise.values = PARAMDB_TRY(block.ArrayAt(4));
  if (noise.width < 1 || noise.height < 1) return Error::kInvalid;
  uint64_t count = uint64_t(noise.width) * uint64_t(noise.height);
  // The count is ORed into the type word below, so it must fit the count mask or it would spill
  // into the flag bits.
  if (count > kArrayCountMask) return Error::kInvalid;
  uint32_t words = uint32_t(count) | 0x44000000u, bytes = uint32_t(count) | 0x40000000u;
  uint32_t type = noise.values.type_word;
  // The byte and word forms differ only in their flag bits. kEither accepts either one, but the
  // count must always equal width x height.
  bool accepted = elements == NoiseElements::kWords   ? type == words
                  : elements == NoiseElements::kBytes ? type == bytes
                                                      : type == words || type == bytes;
  PARAMDB_CHECK(Expect(accepted));
  return noise;
}

// The caller names the block because the same shape serves both the threshold and the
// error-is-zero tables.
Result<WordTablePair> ReadWordTablePair(TableBlockView block, std::string_view name) {
  PARAMDB_CHECK(ExpectShape(block, name, 4));
  PARAMDB_CHECK(block.ImmediateAt(1));
  WordTablePair pair;
  pair.first = PARAMDB_TRY(ExactArray(block, 2, kType256Words));
  pair.second = PARAMDB_TRY(ExactArray(block, 3, kType256Words));
  return pair;
}

Result<ModulationTables> ReadModulationTables(TableBlockView block) {
  PARAMDB_CHECK(ExpectShape(block, "HTMDTBL000", 4));
  ModulationTables tables;
  tables.noise = PARAMDB_TRY(ReadNoise(PARAMDB_TRY(block.NestedAt(1, "HTNOISE000")), NoiseElements::kWords));
  tables.threshold_shifts =
      PARAMDB_TRY(ReadWordTablePair(PARAMDB_TRY(block.NestedAt(2, "HTTHRESHOLD000")), "HTTHRESHOLD000"));
  tables.noise_switches =
      PARAMDB_TRY(ReadWordTablePair(PARAMDB_TRY(block.NestedAt(3, "HTERRISZERO000")), "HTERRISZERO000"));
  return tables;
}

// ---- Coefficient tables ----

Result<Coefficients> ReadCoefficients(TableBlockView block, int max_k) {
  // The offsets array must repeat this exact pattern, entry by entry, or the tables are refused.
  static constexpr int8_t kOffsets[8] = {1, 0, 0, 1, -1, 1, -2, 1};
  PARAMDB_CHECK(ExpectShape(block, "HTEDCOF000", 6));
  PARAMDB_CHECK(block.ImmediateAt(1));
  PARAMDB_CHECK(block.ImmediateAt(2));
  Coefficients c;
  c.offsets = PARAMDB_TRY(ExactArray(block, 3, kType8Bytes));
  for (uint32_t i = 0; i < 8; ++i) PARAMDB_CHECK(Expect(c.offsets.Signed(i) == kOffsets[i]));

  c.weight_sets = PARAMDB_TRY(PlainByteArray(block, 4));
  uint32_t weights = c.weight_sets.count();
  // Weights come in sets of four, one set per level class, so the count must be a non-zero
  // multiple of 4.
  PARAMDB_CHECK(Expect(weights > 0 && weights % 4 == 0));
  c.set_count = int32_t(weights / 4);
  uint32_t sum = 0;
  // Every set must share the first set's sum. For example, 7, 3, 5, 1 and 8, 4, 4, 0 both sum to
  // 16, which then yields k = 4 below.
  for (int32_t s = 0; s < c.set_count; ++s) {
    uint32_t set_sum = 0;
    for (uint32_t w = 0; w < 4; ++w) set_sum += c.weight_sets.Unsigned(uint32_t(s) * 4 + w);
    if (s == 0) sum = set_sum;
    PARAMDB_CHECK(Expect(set_sum == sum));
  }
  PARAMDB_CHECK(Expect(IsPowerOfTwo(sum, max_k, c.k)));

  // One byte per input level, each naming a weight set; an index at or above set_count is refused.
  c.level_sets = PARAMDB_TRY(ExactArray(block, 5, kCurveValues));
  for (uint32_t v = 0; v < kCurveValues; ++v) PARAMDB_CHECK(Expect(c.level_sets.Unsigned(v) < uint32_t(c.set_count)));
  return c;
}

Result<ArrayView> ReadThresholdShifts(TableBlockView block) {
  PARAMDB_CHECK(ExpectShape(block, "HTTHRESHOLD001", 3));
  PARAMDB_CHECK(block.ImmediateAt(1));
  return ExactArray(block, 2, kType256Bytes);
}

Result<CoefficientTables> ReadCoefficientTables(TableBlockView block) {
  PARAMDB_CHECK(ExpectShape(block, "HTEDCOFTBL000", 4));
  CoefficientTables tables;
  // This layout wants byte noise and allows k up to 8; the separation tables allow only up to
  // kSeparationMaxK.
  tables.noise = PARAMDB_TRY(ReadNoise(PARAMDB_TRY(block.NestedAt(1, "HTNOISE000")), NoiseElements::kBytes));
  tables.coefficients = PARAMDB_TRY(ReadCoefficients(PARAMDB_TRY(block.NestedAt(2, "HTEDCOF000")), 8));
  tables.threshold_shifts = PARAMDB_TRY(ReadThresholdShifts(PARAMDB_TRY(block.NestedAt(3, "HTTHRESHOLD001"))));
  return tables;
}

// ---- Separation tables ----

Result<ThresholdsAndErrors> ReadThresholdsAndErrors(TableBlockView block) {
  PARAMDB_CHECK(ExpectShape(block, "HTTHANDE0000", 4));
  ThresholdsAndErrors t;
  t.n = PARAMDB_TRY(block.ImmediateAt(1));
  PARAMDB_CHECK(block.ImmediateAt(2));
  // The range is checked before 2n + 1 is computed, which keeps the count between 5 and 513.
  PARAMDB_CHECK(Expect(t.n >= 2 && t.n <= 256));
  uint32_t count = 2 * uint32_t(t.n) + 1;
  t.values = PARAMDB_TRY(FlaggedWordArray(block, 3, count));
  // The 2n + 1 values must rise strictly as one run: n = 3 gives 7 values.
  PARAMDB_CHECK(Expect(StrictlyRising(t.values, 0, count)));
  return t;
}

// The dummy block returns a grid with `present` left at its default. A real grid holds per-axis
// point counts, all axes' points laid end to end, and axes x cells code bytes. For example, counts
// 3 and 4 give 7 points, 12 cells and 24 codes.
Result<BinGrid> ReadBinGrid(TableBlockView block) {
  BinGrid grid;
  if (block.Is("HTBINGRIDDUM000")) {
    PARAMDB_CHECK(Expect(block.entry_count() == 1));
    return grid;
  }
  PARAMDB_CHECK(ExpectShape(block, "HTBINGRID000", 6));
  grid.present = true;
  grid.axes = PARAMDB_TRY(block.ImmediateAt(1));
  PARAMDB_CHECK(block.ImmediateAt(2));
  PARAMDB_CHECK(Expect(grid.axes >= 0 && grid.axes <= kMaxGridAxes));
  grid.counts = PARAMDB_TRY(PlainByteArray(block, 3));
  PARAMDB_CHECK(Expect(grid.counts.count() == uint32_t(grid.axes)));

  uint64_t total_points = 0, cells = 1;
  for (int32_t a = 0; a < grid.axes; ++a) {
    uint32_t c = grid.counts.Unsigned(uint32_t(a));
    total_points += c;
    cells *= c;
    // The cell product is checked after each axis, so it is capped before the next multiplication
    // and never leaves 64 bits.
    PARAMDB_CHECK(Expect(cells <= kArrayCountMask));
  }
  grid.points = PARAMDB_TRY(FlaggedWordArray(block, 4, total_points));
  uint32_t first = 0;
  for (int32_t a = 0; a < grid.axes; ++a) {
    uint32_t c = grid.counts.Unsigned(uint32_t(a));
    // An axis with no points has nothing to check; it makes cells 0, so the code array must then
    // be empty.
    if (c > 0) {
      PARAMDB_CHECK(Expect(StrictlyRising(grid.points, first, c)));
      PARAMDB_CHECK(Expect(grid.points.Signed(first) >= -128 && grid.points.Signed(first + c - 1) <= 384));
    }
    first += c;
  }
  grid.codes = PARAMDB_TRY(PlainByteArray(block, 5));
  PARAMDB_CHECK(Expect(grid.codes.count() == uint64_t(grid.axes) * cells));
  return grid;
}

Result<SeparationShifts> ReadSeparationShifts(TableBlockView block) {
  PARAMDB_CHECK(ExpectShape(block, "HTTHRESHOLD002", 4));
  SeparationShifts shifts;
  shifts.n = PARAMDB_TRY(block.ImmediateAt(1));
  PARAMDB_CHECK(block.ImmediateAt(2));
  PARAMDB_CHECK(Expect(shifts.n >= 0));
  shifts.values = PARAMDB_TRY(block.ArrayAt(3));
  // Both the element size and the flag are checked, and the array must hold exactly n x 256 byte
  // elements.
  bool shape = shifts.values.element_size() == 1 && shifts.values.flag() &&
               shifts.values.count() == uint64_t(shifts.n) * kCurveValues;
  PARAMDB_CHECK(Expect(shape));
  return shifts;
}

namespace {

// The pair of components: plain bytes, type word exactly 2, each below 8;
// the first layout also wants them rising.
Status ReadPair(TableBlockView block, SeparationTables& tables) {
  ArrayView pair = PARAMDB_TRY(PlainByteArray(block, 1));
  // The type word must be exactly 2, which passes the plain-byte check and fixes the array at two
  // components.
  PARAMDB_CHECK(Expect(pair.type_word == 2));
  tables.pair[0] = uint8_t(pair.Unsigned(0));
  tables.pair[1] = uint8_t(pair.Unsigned(1));
  PARAMDB_CHECK(Expect(tables.pair[0] < 8 && tables.pair[1] < 8));
  // Reads tables.kind, so the caller must set kind before calling this.
  if (tables.kind == 0) PARAMDB_CHECK(Expect(tables.pair[0] < tables.pair[1]));
  return Ok();
}

// No name is given to NestedAt, because ReadBinGrid itself tells the dummy grid from the real one.
Result<BinGrid> GridAt(TableBlockView block, uint32_t index) {
  TableBlockView nested = PARAMDB_TRY(block.NestedAt(index));
  return ReadBinGrid(nested);
}

constexpr int kSeparationMaxK = 6;

}  // namespace

// Two layouts. Layout 000 has 7 entries: the pair, then noise, coefficients, threshold shifts,
// thresholds and errors, and the grid. Layout 001 adds a value at entry 2, with the nested tables
// starting one entry later.
Result<SeparationTables> ReadSeparationTables(TableBlockView block) {
  SeparationTables t;
  if (block.Is("HTEDSEPTBL000")) {
    PARAMDB_CHECK(Expect(block.entry_count() == 7));
    // The kind is set before ReadPair, which needs it for the rising check.
    t.kind = 0;
    PARAMDB_CHECK(ReadPair(block, t));
    t.noise = PARAMDB_TRY(ReadNoise(PARAMDB_TRY(block.NestedAt(2, "HTNOISE000")), NoiseElements::kEither));
    t.coefficients =
        PARAMDB_TRY(ReadCoefficients(PARAMDB_TRY(block.NestedAt(3, "HTEDCOF000")), kSeparationMaxK));
    t.threshold_shifts = PARAMDB_TRY(ReadThresholdShifts(PARAMDB_TRY(block.NestedAt(4, "HTTHRESHOLD001"))));
    t.thresholds_and_errors = PARAMDB_TRY(ReadThresholdsAndErrors(PARAMDB_TRY(block.NestedAt(5, "HTTHANDE0000"))));
    t.grid = PARAMDB_TRY(GridAt(block, 6));
    return t;
  }
  if (!block.Is("HTEDSEPTBL001")) return Error::kInvalid;
  t.kind = 1;
  PARAMDB_CHECK(ReadPair(block, t));
  t.value = PARAMDB_TRY(block.ImmediateAt(2));
  // Value 0 needs 8 entries and value 1 needs 6; any other value is refused.
  bool shape = (t.value == 0 && block.entry_count() == 8) || (t.value == 1 && block.entry_count() == 6);
  PARAMDB_CHECK(Expect(shape));
  t.noise = PARAMDB_TRY(ReadNoise(PARAMDB_TRY(block.NestedAt(3, "HTNOISE000")), NoiseElements::kEither));
  t.coefficients = PARAMDB_TRY(ReadCoefficients(PARAMDB_TRY(block.NestedAt(4, "HTEDCOF000")), kSeparationMaxK));
  t.thresholds_and_errors = PARAMDB_TRY(ReadThresholdsAndErrors(PARAMDB_TRY(block.NestedAt(5, "HTTHANDE0000"))));
  // With value 1 there are no separation shifts and no grid, so t.shifts and t.grid keep their
  // defaults.
  if (t.value == 0) {
    t.shifts = PARAMDB_TRY(ReadSeparationShifts(PARAMDB_TRY(block.NestedAt(6, "HTTHRESHOLD002"))));
    t.grid = PARAMDB_TRY(GridAt(block, 7));
  }
  return t;
}

}  // namespace trsm::htone

// The named tables: well-formed tables read back, and a table of broken
// ones, each breaking one rule, refused with the invalid result.
#include "table_specs.h"

#include <gtest/gtest.h>

#include <functional>

namespace trsm::htone {
namespace {

using namespace testing;

// Turns any reader's result into a Status, so readers of different result types fit the one read
// signature of BrokenCase.
Status AsStatus(const auto& result) { return result.ok() ? paramdb::Ok() : Status(result.error()); }

TEST(NamedTablesTest, WellFormedTablesReadBack) {
  Built curves = Build(ToneCurveSetSpec(4));
  auto curve = FindToneCurve(curves.view(), 3);
  ASSERT_TRUE(curve.ok());
  EXPECT_EQ(curve->component, 3);
  // 2048 is 128 x 16.
  EXPECT_EQ(curve->values.Signed(128), 2048);
  auto set = ReadToneCurveSet(curves.view());
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(set->count, 4);

  Built dither = Build(DitherSpec());
  auto matrix = ReadDitherMatrix(dither.view());
  ASSERT_TRUE(matrix.ok());
  // Only the cell count is checked here, not the width and height on their own.
  EXPECT_EQ(matrix->width * matrix->height, 64);
  EXPECT_EQ(matrix->Plane(0).Signed(1), 95);

  Built coefficients = Build(CoefficientTablesSpec());
  auto tables = ReadCoefficientTables(coefficients.view());
  ASSERT_TRUE(tables.ok());
  EXPECT_EQ(tables->coefficients.k, 4);
  EXPECT_EQ(tables->coefficients.set_count, 2);
  // The coefficient tables hold one-byte noise. The broken cases refuse word noise here and byte
  // noise for the modulated method.
  EXPECT_EQ(tables->noise.values.element_size(), 1);
  EXPECT_EQ(tables->threshold_shifts.Signed(0), -8);

  // Three separation forms are read. Kind 0 has a grid and threshold shifts; kind 1 with value 0
  // has a grid and separation shifts; kind 1 with value 1 has neither. All three carry a pair
  // whose second component is 4, and thresholds and errors with n 2.
  for (auto [kind, value, has_grid] : {std::tuple{0, 0, true}, {1, 0, true}, {1, 1, false}}) {
    Built separation = Build(SeparationSpec(kind, value));
    auto s = ReadSeparationTables(separation.view());
    ASSERT_TRUE(s.ok()) << kind << value;
    EXPECT_EQ(s->pair[1], 4);
    EXPECT_EQ(s->grid.present, has_grid);
    EXPECT_EQ(s->shifts.has_value(), kind == 1 && value == 0);
    EXPECT_EQ(s->threshold_shifts.has_value(), kind == 0);
    EXPECT_EQ(s->thresholds_and_errors.n, 2);
  }
  // A grid block of this name reads back as an absent grid, not as an error; the result is
  // dereferenced directly.
  Built dummy = Build(BlockSpec::Named("HTBINGRIDDUM000"));
  EXPECT_FALSE(ReadBinGrid(dummy.view())->present);
}

// One broken table: spec builds a block that breaks one rule, and read runs one reader on it and
// answers that reader's Status.
struct BrokenCase {
  const char* what;
  std::function<BlockSpec()> spec;
  std::function<Status(TableBlockView)> read;
};

// Takes the spec by value, so the caller's spec is left untouched, and replaces one top-level
// entry.
BlockSpec With(BlockSpec spec, size_t entry, EntrySpec replacement) {
  spec.entries[entry] = std::move(replacement);
  return spec;
}

// Sets the value at `at` one below the value before it, so the values drop there. `at` must be at
// least 1 for values[at - 1].
std::vector<int32_t> DecreasingAt(int at) {
  auto values = Ramp(256, 0, 16);
  values[at] = values[at - 1] - 1;
  return values;
}

TEST(NamedTablesTest, BrokenTablesAreInvalid) {
  // Each lambda wraps one reader. find_curve_0 looks up component 0, and coefficients_6 passes 6
  // as the second argument of ReadCoefficients.
  auto curve_set = [](TableBlockView b) { return AsStatus(ReadToneCurveSet(b)); };
  auto find_curve_0 = [](TableBlockView b) { return AsStatus(FindToneCurve(b, 0)); };
  auto dither = [](TableBlockView b) { return AsStatus(ReadDitherMatrix(b)); };
  auto modulation = [](TableBlockView b) { return AsStatus(ReadModulationTables(b)); };
  auto coefficient_tables = [](TableBlockView b) { return AsStatus(ReadCoefficientTables(b)); };
  auto coefficients_6 = [](TableBlockView b) { return AsStatus(ReadCoefficients(b, 6)); };
  auto separation = [](TableBlockView b) { return AsStatus(ReadSeparationTables(b)); };
  auto grid = [](TableBlockView b) { return AsStatus(ReadBinGrid(b)); };
  auto thande = [](TableBlockView b) { return AsStatus(ReadThresholdsAndErrors(b)); };

  BrokenCase cases[] = {
      // Tone curves.
      {"curve count not entries - 2", [] { return With(ToneCurveSetSpec(2), 1, EntrySpec::Immediate(3)); },
       find_curve_0},
      {"no curve for the component", [] { BlockSpec s = ToneCurveSetSpec(1); s.entries[2].nested->entries[1] =
                                              EntrySpec::Immediate(5); return s; }, find_curve_0},
      {"curve array of bytes", [] { BlockSpec s = ToneCurveSetSpec(1); s.entries[2].nested->entries[5] =
                                        EntrySpec::Bytes(kType256Bytes, Ramp(256, 0, 0)); return s; }, find_curve_0},
      {"curve block of another name", [] { return With(ToneCurveSetSpec(1), 2, EntrySpec::Nested(DitherSpec())); },
       find_curve_0},
      {"nine curves for the multi-component method", [] { return ToneCurveSetSpec(9); }, curve_set},
      {"a decreasing curve", [] { BlockSpec s = ToneCurveSetSpec(2); s.entries[3].nested->entries[5] =
                                      EntrySpec::Words(kType256Words, DecreasingAt(100)); return s; }, curve_set},
      {"non-zero middle value", [] { BlockSpec s = ToneCurveSetSpec(1); s.entries[2].nested->entries[2] =
                                         EntrySpec::Immediate(1); return s; }, curve_set},
      // Dither matrix.
      {"planes not entries - 7", [] { return With(DitherSpec(), 3, EntrySpec::Immediate(2)); }, dither},
      {"minimum not 0", [] { return With(DitherSpec(), 5, EntrySpec::Immediate(16)); }, dither},
      {"maximum not 4080", [] { return With(DitherSpec(), 6, EntrySpec::Immediate(4095)); }, dither},
      {"thresholds as bytes", [] { return With(DitherSpec(), 7, EntrySpec::Bytes(0x40000040, Ramp(64, 0, 1))); },
       dither},
      {"thresholds without bit 30", [] { return With(DitherSpec(), 7, EntrySpec::Words(0x04000040, Ramp(64, 0, 1)));
       }, dither},
      {"fewer thresholds than width x height", [] { return With(DitherSpec(), 7,
                                                               EntrySpec::Words(0x4400003F, Ramp(63, 0, 1))); },
       dither},
      // Noise and modulation tables.
      {"byte noise for the modulated method", [] { return With(ModulationSpec(), 1,
                                                               EntrySpec::Nested(NoiseSpec(5, 3, false))); },
       modulation},
      {"noise count not width x height", [] { BlockSpec s = ModulationSpec(); s.entries[1].nested->entries[1] =
                                                  EntrySpec::Immediate(4); return s; }, modulation},
      {"noise of height 0", [] { BlockSpec s = ModulationSpec(); s.entries[1].nested = std::make_shared<BlockSpec>(
                                     NoiseSpec(5, 0, true)); return s; }, modulation},
      {"thresholds and errors swapped", [] {
         // Swapping the two nested blocks keeps each entry well formed on its own but puts them in
         // the other order.
         BlockSpec s = ModulationSpec();
         std::swap(s.entries[2], s.entries[3]);
         return s;
       }, modulation},
      // Coefficients.
      {"word noise for the coefficient method", [] { return With(CoefficientTablesSpec(), 1,
                                                                 EntrySpec::Nested(NoiseSpec(7, 7, true))); },
       coefficient_tables},
      {"offsets in another order", [] { return CoefficientSpec({8, 4, 2, 2}, {0, 1, 1, 0, -1, 1, -2, 1}); },
       coefficients_6},
      {"weight sets summing to 16, 16 and 32", [] { return CoefficientSpec({8, 4, 2, 2, 7, 5, 3, 1, 16, 8, 4, 4}); },
       coefficients_6},
      {"weight sum not a power of two", [] { return CoefficientSpec({8, 4, 2, 1}); }, coefficients_6},
      {"weight sum 128 above the multi-component limit", [] { return CoefficientSpec({64, 32, 16, 16}); },
       coefficients_6},
      {"weights not whole sets", [] { return CoefficientSpec({8, 4, 2, 2, 1}); }, coefficients_6},
      {"level uses a set that does not exist", [] {
         // The weights 8, 4, 2, 2 form one set of four, so set index 1 at level 255 names a set
         // that does not exist. The level array keeps the plain type 256, so that index is the
         // only fault.
         BlockSpec s = CoefficientSpec({8, 4, 2, 2});
         auto sets = Ramp(256, 0, 0);
         sets[255] = 1;
         s.entries[5] = EntrySpec::Bytes(256, sets);
         return s;
       }, coefficients_6},
      {"level array with bit 30", [] { return With(CoefficientSpec({8, 4, 2, 2}), 5,
                                                   EntrySpec::Bytes(kType256Bytes, Ramp(256, 0, 0))); },
       coefficients_6},
      // Separation tables.
      {"two equal neighbouring values", [] { return ThresholdsAndErrorsSpec({-128, 0, 0, 255, 383}); }, thande},
      {"n below 2", [] { return ThresholdsAndErrorsSpec({0, 128, 255}); }, thande},
      {"grid points not rising", [] { return GridSpec({0, 128, 255, 0, 200, 100}); }, grid},
      {"grid point below -128", [] { return GridSpec({-129, 128, 255, 0, 128, 255}); }, grid},
      {"grid point above 384", [] { return GridSpec({0, 128, 385, 0, 128, 255}); }, grid},
      {"grid codes not axes x cells", [] { return With(GridSpec(), 5, EntrySpec::Bytes(17, Ramp(17, 0, 0))); },
       grid},
      {"three components in the pair", [] { return SeparationSpec(0, 0, {0, 4, 5}); }, separation},
      {"pair component 8", [] { return SeparationSpec(1, 0, {8, 4}); }, separation},
      {"first layout with falling pair", [] { return SeparationSpec(0, 0, {4, 0}); }, separation},
      {"value 1 with eight entries", [] { return With(SeparationSpec(1, 0), 2, EntrySpec::Immediate(1)); },
       separation},
      {"value 0 with six entries", [] { return With(SeparationSpec(1, 1), 2, EntrySpec::Immediate(0)); },
       separation},
      {"separation shifts not n x 256", [] {
         // Changes the count entry of the nested block while its array keeps its length, so the
         // count and the array no longer agree.
         BlockSpec s = SeparationSpec(1, 0);
         s.entries[6].nested->entries[1] = EntrySpec::Immediate(3);
         return s;
       }, separation},
  };
  // Each broken table must still build and pass ValidateTableBlock. The refusal therefore comes
  // from the named reader's own rule, not from the block's format.
  for (const BrokenCase& c : cases) {
    auto bytes = BuildTableBlock(c.spec());
    ASSERT_TRUE(bytes.ok()) << c.what;
    ASSERT_TRUE(ValidateTableBlock(bytes->span()).ok()) << c.what;
    Status status = c.read(TableBlockView(bytes->span()));
    ASSERT_FALSE(status.ok()) << c.what;
    // The refusal must be kInvalid in particular, not just any error.
    EXPECT_EQ(status.error(), Error::kInvalid) << c.what;
  }
}

}  // namespace
}  // namespace trsm::htone

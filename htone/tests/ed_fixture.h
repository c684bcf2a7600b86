// One error-diffusion component set up directly through the method's init,
// without a database: a main block with the tone curves the test chooses
// and the set-up record of one component.
#pragma once

#include "../ed_method.h"
#include "table_specs.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace trsm::htone::testing {

// T[i] = 16 i: every input level is a whole tone level.
inline std::vector<int32_t> LinearCurve() { return Ramp(256, 0, 16); }

// A main block whose curve for every component 0..7 is `curve`.
inline Built MainBlockWithCurve(const std::vector<int32_t>& curve) {
  BlockSpec set = BlockSpec::Named("HTTCS000");
  set.Add(EntrySpec::Immediate(8));
  for (int32_t c = 0; c < 8; ++c) {
    BlockSpec one = BlockSpec::Named("HTTRC000");
    one.Add(EntrySpec::Immediate(c))
        .Add(EntrySpec::Immediate(0))
        .Add(EntrySpec::Immediate(0))
        .Add(EntrySpec::Immediate(kToneScaleMax))
        .Add(EntrySpec::Words(kType256Words, curve));
    set.Add(EntrySpec::Nested(one));
  }
  return Build(set);
}

struct EdOptions {
  int32_t component = 0;
  int32_t method_index = 2;
  int32_t bits = 1;
  int32_t levels = 2;
  uint32_t mode_flags = 0;
  int32_t max_line_width = 64;
  int32_t lines_per_band = 0;
  bool double_resolution = false;
};

inline HtComponentSetup SetupFor(const EdOptions& o, const uint8_t* main_block) {
  HtComponentSetup setup{};
  setup.component = o.component;
  setup.component_count = 4;
  setup.method_index = o.method_index;
  setup.input_resolution_x = 600;
  setup.input_resolution_y = 600;
  setup.output_resolution_x = o.double_resolution ? 1200 : 600;
  setup.output_resolution_y = 600;
  setup.output_bits = o.bits;
  setup.levels = o.levels;
  setup.mode_flags = o.mode_flags;
  setup.max_line_width = o.max_line_width;
  setup.lines_per_band = o.lines_per_band;
  setup.main_block = main_block;
  return setup;
}

// A component whose work block lives as long as the object.
class EdComponent {
 public:
  explicit EdComponent(const EdOptions& options, const std::vector<int32_t>& curve = LinearCurve())
      : main_(MainBlockWithCurve(curve)), options_(options) {
    const HtComponentSetup setup = SetupFor(options, main_.bytes.data());
    init_result_ = EdInit(&setup, &work_);
  }
  ~EdComponent() { EdRelease(&work_); }
  EdComponent(const EdComponent&) = delete;
  EdComponent& operator=(const EdComponent&) = delete;

  int init_result() const { return init_result_; }
  EdWork& work() { return *static_cast<EdWork*>(work_); }

  int Line(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line, int32_t step = 1) {
    return EdBinary(in, out, count, first_column, line, step, &work_);
  }

  // The error line by column: Error(c) for c in -2 .. width + 1.
  int16_t Error(int32_t column) { return ErrorLineOf(work())[column + 2]; }
  std::vector<int16_t> ErrorLine() {
    const int16_t* line = ErrorLineOf(work());
    return {line, line + work().error_line_length};
  }
  void SetError(int32_t column, int16_t value) { ErrorLineOf(work())[column + 2] = value; }

 private:
  Built main_;
  EdOptions options_;
  void* work_ = nullptr;
  int init_result_ = 0;
};

// A component of a method that reads a table block of its own (the
// modulated-threshold and level-coefficient methods), set up through the
// method's init; `tables` null sets it up without one.
template <typename Work, int (*Init)(const HtComponentSetup*, void**),
          int (*Binary)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, void**),
          int (*Release)(void**), int32_t kMethodIndex>
class TableMethodComponent {
 public:
  TableMethodComponent(const EdOptions& options, const BlockSpec* tables,
                       const std::vector<int32_t>& curve = LinearCurve())
      : main_(MainBlockWithCurve(curve)) {
    if (tables != nullptr) tables_ = Build(*tables);
    EdOptions o = options;
    o.method_index = kMethodIndex;
    HtComponentSetup setup = SetupFor(o, main_.bytes.data());
    setup.component_block = tables != nullptr ? tables_.bytes.data() : nullptr;
    init_result_ = Init(&setup, &work_);
  }
  ~TableMethodComponent() { Release(&work_); }
  TableMethodComponent(const TableMethodComponent&) = delete;
  TableMethodComponent& operator=(const TableMethodComponent&) = delete;

  int init_result() const { return init_result_; }
  Work& work() { return *static_cast<Work*>(work_); }
  void** slot() { return &work_; }
  int Line(const uint8_t* in, uint8_t* out, int32_t count, int32_t first_column, int32_t line) {
    return Binary(in, out, count, first_column, line, 1, &work_);
  }
  int16_t& Error(int32_t column) { return ErrorLineOf(work())[column + 2]; }

 private:
  Built main_;
  Built tables_;
  void* work_ = nullptr;
  int init_result_ = 0;
};

// Writes a `bits`-wide output code at column `x` of a line, the leftmost
// column in the high bits of its byte, as the kernels under comparison do.
inline void PutCode(uint8_t* out, int32_t x, int32_t bits, unsigned code) {
  const int32_t bit = x * bits;
  const unsigned shift = unsigned(8 - bits - bit % 8);
  const unsigned mask = ((1u << bits) - 1) << shift;
  out[bit / 8] = uint8_t((out[bit / 8] & ~mask) | ((code << shift) & mask));
}

}  // namespace trsm::htone::testing

// The 72-byte description of one status code of one model: what the status
// monitor shows for it (alert icon, title text, picture, background level)
// and the guidance pages that lead the user out of it.
//
// The analysis library hands the monitor a pointer to one of these with the
// status messages, and the monitor copies the 72 bytes, so both programs
// depend on this exact layout: eighteen 32-bit little-endian fields.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace trsm::statcore {

// Alert icons of a status.
constexpr uint32_t kIconInformation = 4004;
constexpr uint32_t kIconWarning = 4005;
constexpr uint32_t kIconError = 4006;

constexpr size_t kMaxGuidanceSteps = 4;

struct StatusDescriptor {
  uint32_t code;      // status code; 0 ends a model's array
  uint32_t icon;      // kIconInformation, kIconWarning or kIconError
  uint32_t title_id;  // string id of the status title
  uint32_t picture_id;  // picture of the status, in the model's resource library
  uint32_t level;       // 1 to 3
  uint32_t step_count;  // guidance steps, 1 to 4
  uint32_t step_text_ids[kMaxGuidanceSteps];     // 0 beyond step_count
  uint32_t step_picture_ids[kMaxGuidanceSteps];  // 0 beyond step_count
  uint32_t step_levels[kMaxGuidanceSteps];       // 0 beyond step_count
};

// The monitor reads the fields as little-endian words straight from memory.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(StatusDescriptor) == 72);
static_assert(offsetof(StatusDescriptor, code) == 0);
static_assert(offsetof(StatusDescriptor, icon) == 4);
static_assert(offsetof(StatusDescriptor, title_id) == 8);
static_assert(offsetof(StatusDescriptor, picture_id) == 12);
static_assert(offsetof(StatusDescriptor, level) == 16);
static_assert(offsetof(StatusDescriptor, step_count) == 20);
static_assert(offsetof(StatusDescriptor, step_text_ids) == 24);
static_assert(offsetof(StatusDescriptor, step_picture_ids) == 40);
static_assert(offsetof(StatusDescriptor, step_levels) == 56);

}  // namespace trsm::statcore

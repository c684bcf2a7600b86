// What each status code says, independent of the model: alert icon, title
// text, picture, level and guidance steps. Texts are string ids shared by
// every model; pictures are roles that each model's resource library draws
// in its own picture range. status_tables.cpp joins these with each model's
// codes and pictures into the descriptor arrays, at compile time.
#pragma once

#include <classification/status_descriptor.h>

#include <array>
#include <cstdint>

namespace trsm::statcore::messages {

// What a status picture shows.
enum class Picture : uint8_t {
  kReady,             // printer at rest
  kInkWarning,        // printer with an ink warning
  kPrinting,          // paper coming out
  kPaperOut,          // empty paper support
  kPowerButton,       // the power and resume buttons
  kPaperJam,          // paper stuck in the printer
  kCoverOpen,         // cover lifted
  kCleaning,          // print head moving over its cap
  kServiceError,      // warning lights for a service error
  kCartridgeMissing,  // empty cartridge holder
  kInkOut,            // cartridge marked empty
  kLever,             // the paper-thickness lever
  kMaintenance,       // waste ink pad
  kReplaceCartridge,  // hand taking a cartridge out
  kPowerCycle,        // power button: turning the printer off and on
  kContactService,    // telephone: contact the dealer
  kCount,
};

// Where each role lies in a model's picture range (first id + offset). Most
// models keep 19 pictures, with the printer's blink picture at offset 2 and
// two pictures of their own at 16 and 17; PX-01 keeps 16.
using PictureLayout = std::array<uint8_t, static_cast<size_t>(Picture::kCount)>;
constexpr PictureLayout kWideLayout = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18};
constexpr PictureLayout kNarrowLayout = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

struct Step {
  uint32_t text_id;
  Picture picture;
  uint32_t level;
};

struct Message {
  uint32_t code;
  uint32_t icon;
  uint32_t title_id;
  Picture picture;
  uint32_t level;
  uint32_t step_count;
  Step steps[kMaxGuidanceSteps];
};

using enum Picture;
constexpr uint32_t kInfo = kIconInformation;
constexpr uint32_t kWarn = kIconWarning;
constexpr uint32_t kError = kIconError;

// Shared step texts.
constexpr uint32_t kTextTurnOff = 8028;
constexpr uint32_t kTextContactService = 8355;
constexpr uint32_t kTextReseatCartridge = 8047;
constexpr uint32_t kTextLoadPaperCorrectly = 8048;
constexpr uint32_t kTextPrintingGoesOn = 8037;
constexpr uint32_t kTextInkLowHint = 8364;  // printing goes on, have ink ready
constexpr uint32_t kTextMaintenanceHint = 8365;

// One row per status code that any model describes, in code order.
constexpr Message kMessages[] = {
    {1, kWarn, 8021, kReady, 1, 1, {{8033, kReady, 1}}},  // warming up
    {2, kWarn, 8022, kCleaning, 1, 1, {{8035, kCleaning, 1}}},  // cleaning the print head
    {3, kWarn, 8023, kCleaning, 1, 1, {{8036, kCleaning, 1}}},  // busy charging ink
    {4, kInfo, 8024, kPrinting, 1, 1, {{kTextPrintingGoesOn, kPrinting, 1}}},  // printing
    {5, kInfo, 8025, kReady, 1, 1, {{8034, kReady, 1}}},  // ready
    {9, kWarn, 8020, kPowerButton, 1, 1, {{8032, kPowerButton, 1}}},  // paused
    {10, kError, 8000, kPowerButton, 2, 1, {{8026, kPowerButton, 2}}},  // not responding
    {11, kWarn, 8013, kPaperOut, 2, 1, {{kTextLoadPaperCorrectly, kPaperOut, 2}}},  // paper not set
    {12, kError, 8001, kPowerButton, 2, 2,  // printer error
     {{8027, kPowerCycle, 2}, {kTextContactService, kContactService, 2}}},
    {13, kWarn, 8002, kReplaceCartridge, 1, 1, {{8038, kReplaceCartridge, 1}}},  // replacing a cartridge
    {22, kError, 8004, kMaintenance, 3, 2,  // waste ink pad full
     {{8039, kMaintenance, 3}, {kTextContactService, kContactService, 2}}},
    {24, kError, 8003, kServiceError, 3, 3,  // service error
     {{kTextTurnOff, kServiceError, 3}, {8029, kPowerCycle, 2}, {kTextContactService, kContactService, 2}}},
    {25, kError, 8014, kLever, 2, 1, {{8049, kLever, 2}}},  // lever in the wrong position
    {27, kError, 8005, kCartridgeMissing, 2, 2,  // no cartridge
     {{8040, kReplaceCartridge, 2}, {8041, kCartridgeMissing, 2}}},
    {32, kError, 8006, kCoverOpen, 2, 1, {{8042, kCoverOpen, 2}}},  // cover open
    {33, kError, 8007, kPaperOut, 2, 2, {{8043, kPaperOut, 2}, {8044, kPowerButton, 2}}},  // paper out
    {35, kInfo, 8019, kReady, 1, 1, {{8031, kReady, 1}}},  // reading the status
    {56, kInfo, 8050, kPrinting, 1, 1, {{kTextPrintingGoesOn, kPrinting, 1}}},  // printing, all data sent
    {60, kError, 8109, kInkOut, 2, 3,  // ink out
     {{8123, kReplaceCartridge, 2}, {8368, kInkOut, 2}, {8125, kPowerButton, 2}}},
    {62, kError, 8008, kPaperJam, 2, 2, {{8045, kPowerCycle, 2}, {8046, kPaperJam, 2}}},  // paper jam
    {68, kError, 8009, kCartridgeMissing, 2, 1, {{kTextReseatCartridge, kReplaceCartridge, 2}}},  // cartridge not seated
    {216, kError, 8010, kPaperJam, 2, 3,  // paper jammed inside
     {{kTextTurnOff, kPowerCycle, 2}, {8051, kPaperJam, 2}, {kTextContactService, kContactService, 2}}},
    {218, kError, 8011, kCartridgeMissing, 2, 1, {{8052, kReplaceCartridge, 2}}},  // cartridge cannot be used
    {219, kError, 8012, kCartridgeMissing, 2, 2,  // cartridge not recognised
     {{8053, kReplaceCartridge, 2}, {kTextContactService, kContactService, 2}}},
    {300, kError, 8054, kPowerButton, 2, 1, {{8055, kPowerButton, 2}}},  // printer mode not monitorable
    {301, kError, 8056, kPowerButton, 2, 1, {{8057, kPowerButton, 2}}},  // another model connected
    {305, kError, 8058, kReady, 2, 1, {{8059, kReady, 2}}},  // driver versions differ
    {307, kWarn, 8060, kReady, 1, 1, {{8061, kReady, 1}}},  // two-way communication off
    {308, kWarn, 8247, kReady, 1, 1, {{8070, kReady, 1}}},  // busy with another computer
    {350, kWarn, 8315, kInkWarning, 1, 1, {{kTextInkLowHint, kReady, 1}}},  // printing, ink low
    {351, kWarn, 8316, kInkWarning, 1, 1, {{kTextInkLowHint, kReady, 1}}},  // printing, all sent, ink low
    {352, kWarn, 8317, kInkWarning, 1, 1, {{8367, kReady, 1}}},  // ready, ink low
    {354, kWarn, 8318, kMaintenance, 1, 1, {{kTextMaintenanceHint, kMaintenance, 1}}},  // printing, service due
    {355, kWarn, 8319, kMaintenance, 1, 1, {{kTextMaintenanceHint, kMaintenance, 1}}},  // all sent, service due
    {356, kWarn, 8320, kMaintenance, 1, 1, {{kTextMaintenanceHint, kMaintenance, 1}}},  // ready, service due
    {357, kError, 8015, kCartridgeMissing, 2, 1, {{kTextReseatCartridge, kReplaceCartridge, 2}}},  // black not seated
    {358, kError, 8016, kCartridgeMissing, 2, 1, {{kTextReseatCartridge, kReplaceCartridge, 2}}},  // colour not seated
    {364, kWarn, 8017, kInkWarning, 1, 1, {{8366, kInkWarning, 1}}},  // ink level unknown
    {365, kWarn, 8062, kPaperOut, 1, 1, {{8063, kPaperOut, 1}}},  // waiting for a sheet
    {366, kWarn, 8064, kPrinting, 1, 1, {{8065, kPrinting, 1}}},  // waiting for the ink to dry
    {367, kError, 8018, kPaperOut, 2, 1, {{kTextLoadPaperCorrectly, kPaperOut, 2}}},  // paper not set, printing
    {368, kWarn, 8066, kReady, 1, 1, {{8067, kReady, 1}}},  // turning off
    {369, kError, 8068, kPowerButton, 2, 1, {{8069, kPowerButton, 2}}},  // port kind not monitorable
};

constexpr const Message& MessageFor(uint32_t code) {
  for (const Message& message : kMessages) {
    if (message.code == code) return message;
  }
  throw "a model lists a status code without a message";  // stops the compile
}

// The descriptor array of a model: its codes in order, then the code-0 row.
template <size_t N>
constexpr std::array<StatusDescriptor, N + 1> BuildDescriptors(const uint32_t (&codes)[N],
                                                               uint32_t first_picture,
                                                               const PictureLayout& layout) {
  auto picture = [&](Picture role) { return first_picture + layout[static_cast<size_t>(role)]; };
  std::array<StatusDescriptor, N + 1> rows{};
  for (size_t i = 0; i < N; ++i) {
    const Message& message = MessageFor(codes[i]);
    StatusDescriptor& row = rows[i];
    row.code = message.code;
    row.icon = message.icon;
    row.title_id = message.title_id;
    row.picture_id = picture(message.picture);
    row.level = message.level;
    row.step_count = message.step_count;
    for (size_t step = 0; step < message.step_count; ++step) {
      row.step_text_ids[step] = message.steps[step].text_id;
      row.step_picture_ids[step] = picture(message.steps[step].picture);
      row.step_levels[step] = message.steps[step].level;
    }
  }
  return rows;
}

}  // namespace trsm::statcore::messages

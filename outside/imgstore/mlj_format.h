// The byte layouts of a ".MLJ" job file: the job header at the start and one
// page header before each page's data. Little-endian; README.md has the
// tables.
#pragma once

#include <imgstore/imgstore.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace imgstore {

constexpr size_t kJobHeaderBytes = 272;
constexpr size_t kPageHeaderBytes = 40;
constexpr uint16_t kFormatVersion = 1;

// Field offsets of the job header.
constexpr size_t kJobSignatureOffset = 0;
constexpr size_t kJobVersionOffset = 4;
constexpr size_t kJobHeaderSizeOffset = 6;
constexpr size_t kJobPageCountOffset = 8;
constexpr size_t kJobFlagsOffset = 12;
constexpr size_t kJobDescriptionOffset = 24;
static_assert(kJobDescriptionOffset + IMJOB_DESCRIPTION_BYTES == kJobHeaderBytes);

// Field offsets of the page header.
constexpr size_t kPageSignatureOffset = 0;
constexpr size_t kPageNumberOffset = 4;
constexpr size_t kPageDataBytesOffset = 8;
constexpr size_t kPageChecksumOffset = 12;
constexpr size_t kPageWidthOffset = 16;
constexpr size_t kPageHeightOffset = 20;
constexpr size_t kPageXDpiOffset = 24;
constexpr size_t kPageYDpiOffset = 28;
constexpr size_t kPageBitsOffset = 32;
static_assert(kPageBitsOffset + 8 == kPageHeaderBytes, "4 reserved bytes close the page header");

struct JobHeader {
  uint32_t page_count = 0;
  uint32_t flags = 0;
  char description[IMJOB_DESCRIPTION_BYTES] = {};
};

struct PageHeader {
  uint32_t number = 0;
  uint32_t data_bytes = 0;
  uint32_t checksum = 0;
  uint32_t width_pixels = 0;
  uint32_t height_pixels = 0;
  uint32_t x_dpi = 0;
  uint32_t y_dpi = 0;
  uint32_t bits_per_pixel = 0;
};

void EncodeJobHeader(const JobHeader& header, uint8_t (&out)[kJobHeaderBytes]);
// Nothing for bytes that are not a job header of this version (wrong
// signature, version or size, or a description without terminator).
std::optional<JobHeader> DecodeJobHeader(const uint8_t (&in)[kJobHeaderBytes]);

void EncodePageHeader(const PageHeader& header, uint8_t (&out)[kPageHeaderBytes]);
// Nothing for bytes without the page signature.
std::optional<PageHeader> DecodePageHeader(const uint8_t (&in)[kPageHeaderBytes]);

}  // namespace imgstore

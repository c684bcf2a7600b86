// Encoding and decoding of the job and page headers.
#include "mlj_format.h"

#include <cstring>

namespace imgstore {
namespace {

// The first four bytes of a job file must equal these exactly.
constexpr uint8_t kJobSignature[4] = {'M', 'L', 'J', 0x1A};
constexpr uint8_t kPageSignature[4] = {'P', 'A', 'G', 'E'};

// Values are stored low byte first: Put16(0x0102) writes 02 01.
void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// For example, Put32(0x11223344) writes the bytes 44 33 22 11.
void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Each byte is widened to uint32_t before shifting, so at[3] << 24 never shifts into the sign bit
// of an int.
uint32_t Get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

void EncodeJobHeader(const JobHeader& header, uint8_t (&out)[kJobHeaderBytes]) {
  // Zeroing first leaves the bytes between the flags and the description, as well as any unused
  // bytes, at 0.
  std::memset(out, 0, sizeof out);
  std::memcpy(out + kJobSignatureOffset, kJobSignature, sizeof kJobSignature);
  Put16(out + kJobVersionOffset, kFormatVersion);
  Put16(out + kJobHeaderSizeOffset, static_cast<uint16_t>(kJobHeaderBytes));
  Put32(out + kJobPageCountOffset, header.page_count);
  Put32(out + kJobFlagsOffset, header.flags);
  std::memcpy(out + kJobDescriptionOffset, header.description, IMJOB_DESCRIPTION_BYTES);
  // The last description byte is forced to 0, so an encoded header always has the terminator that
  // DecodeJobHeader requires.
  out[kJobHeaderBytes - 1] = 0;
}

std::optional<JobHeader> DecodeJobHeader(const uint8_t (&in)[kJobHeaderBytes]) {
  // The size field must equal 272, so a header with a different layout is refused even when its
  // signature and version match.
  if (std::memcmp(in + kJobSignatureOffset, kJobSignature, sizeof kJobSignature) != 0 ||
      Get16(in + kJobVersionOffset) != kFormatVersion || Get16(in + kJobHeaderSizeOffset) != kJobHeaderBytes)
    return std::nullopt;
  const uint8_t* description = in + kJobDescriptionOffset;
  if (!std::memchr(description, 0, IMJOB_DESCRIPTION_BYTES)) return std::nullopt;
  JobHeader header;
  header.page_count = Get32(in + kJobPageCountOffset);
  header.flags = Get32(in + kJobFlagsOffset);
  std::memcpy(header.description, description, IMJOB_DESCRIPTION_BYTES);
  return header;
}

void EncodePageHeader(const PageHeader& header, uint8_t (&out)[kPageHeaderBytes]) {
  // Zeroing first leaves the 4 reserved bytes at the end of the page header at 0.
  std::memset(out, 0, sizeof out);
  std::memcpy(out + kPageSignatureOffset, kPageSignature, sizeof kPageSignature);
  Put32(out + kPageNumberOffset, header.number);
  Put32(out + kPageDataBytesOffset, header.data_bytes);
  Put32(out + kPageChecksumOffset, header.checksum);
  Put32(out + kPageWidthOffset, header.width_pixels);
  Put32(out + kPageHeightOffset, header.height_pixels);
  Put32(out + kPageXDpiOffset, header.x_dpi);
  Put32(out + kPageYDpiOffset, header.y_dpi);
  Put32(out + kPageBitsOffset, header.bits_per_pixel);
}

std::optional<PageHeader> DecodePageHeader(const uint8_t (&in)[kPageHeaderBytes]) {
  // Only the signature is checked here; LoadDirectory checks the page number and the data length
  // against the file.
  if (std::memcmp(in + kPageSignatureOffset, kPageSignature, sizeof kPageSignature) != 0) return std::nullopt;
  PageHeader header;
  header.number = Get32(in + kPageNumberOffset);
  header.data_bytes = Get32(in + kPageDataBytesOffset);
  header.checksum = Get32(in + kPageChecksumOffset);
  header.width_pixels = Get32(in + kPageWidthOffset);
  header.height_pixels = Get32(in + kPageHeightOffset);
  header.x_dpi = Get32(in + kPageXDpiOffset);
  header.y_dpi = Get32(in + kPageYDpiOffset);
  header.bits_per_pixel = Get32(in + kPageBitsOffset);
  return header;
}

}  // namespace imgstore

// The version block every module and program carries in its ".trsm_version"
// section. Layout: "TRSV", the translation as two little-endian 16-bit words (language 0x0409, code page 0x04E4), then
// name/value string pairs, each zero-terminated, ending with an empty name.
#pragma once

#define TRSM_VERSION_STRINGS(file_version, description, original_name) \
  "FileVersion\0" file_version "\0"                                    \
  "ProductVersion\0" file_version "\0"                                 \
  "FileDescription\0" description "\0"                                 \
  "OriginalFilename\0" original_name "\0"                              \
  "CompanyName\0" "Ulvar\0"                                            \
  "\0"

#define TRSM_VERSION_BLOCK(file_version, description, original_name)                                       \
  extern "C" __attribute__((section(".trsm_version"), used, visibility("hidden"))) const char                 \
      trsm_version_block[] = "TRSV" "\x09\x04" "\xe4\x04" TRSM_VERSION_STRINGS(file_version,     \
                                                                                           description,      \
                                                                                           original_name)

// File version information: the embedded version block, read from disk.
//
// GetFileVersionInfoA hands out a 32-bit little-endian length followed by the
// section's bytes, so that VerQueryValueA can check every read against it.
#include <platform/error.h>
#include <platform/machine.h>
#include <platform/version.h>

#include "core/last_error.h"
#include "module/elf_section.h"
#include "module/module_internal.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace trsm::platform {
namespace {

constexpr char kSectionName[] = ".trsm_version";
constexpr char kMagic[4] = {'T', 'R', 'S', 'V'};
// After the 8-byte header come pairs of zero-terminated name and value strings, ending at an empty
// name or at the end of the block.
constexpr size_t kLengthBytes = 4;
// Bytes 4 and 6 hold two 16-bit values, language then code page, which are read in the machine's
// byte order.
constexpr size_t kHeaderBytes = 8;  // magic + translation

// The stat check comes first, so a file that does not exist reports ERROR_FILE_NOT_FOUND. A file
// with a missing, short or wrongly marked section reports ERROR_RESOURCE_TYPE_NOT_FOUND instead.
// Each failure sets the last error and answers an empty optional.
std::optional<std::vector<char>> ReadBlock(LPCSTR file_name) {
  if (!file_name) return FailWith(ERROR_INVALID_PARAMETER, std::optional<std::vector<char>>{});
  std::string path = LinuxPathOfModuleFile(file_name);
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0)
    return FailWith(ERROR_FILE_NOT_FOUND, std::optional<std::vector<char>>{});
  auto block = ReadElfSection(path, kSectionName);
  if (!block || block->size() < kHeaderBytes || std::memcmp(block->data(), kMagic, 4) != 0)
    return FailWith(ERROR_RESOURCE_TYPE_NOT_FOUND, std::optional<std::vector<char>>{});
  return block;
}

// The bytes after the length word of a block handed out by GetFileVersionInfoA.
struct BlockView {
  const char* data = nullptr;
  size_t size = 0;
};

bool OpenView(LPCVOID block, BlockView& view) {
  if (!block) return false;
  uint32_t length;
  // The length word is copied out with memcpy, so the caller's block needs no particular
  // alignment.
  std::memcpy(&length, block, sizeof length);
  view.data = static_cast<const char*>(block) + kLengthBytes;
  view.size = length;
  // The view counts only when its stated length covers the header and the magic matches.
  return view.size >= kHeaderBytes && std::memcmp(view.data, kMagic, 4) == 0;
}

// Reads a zero-terminated string at `offset`; false when it runs off the block.
bool ReadString(const BlockView& view, size_t& offset, const char*& text) {
  // The search is bounded by the bytes that remain, so a string without a terminator before the
  // block's end is not read.
  const void* end = offset < view.size ? std::memchr(view.data + offset, '\0', view.size - offset) : nullptr;
  if (!end) return false;
  text = view.data + offset;
  // The offset moves past the terminator: "ab" at offset 8 leaves the offset at 11.
  offset = static_cast<size_t>(static_cast<const char*>(end) - view.data) + 1;
  return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Fills a directory answer of VerFindFileA; lengths count the terminator.
void CopyDirectory(const std::string& dir, LPSTR out, LPUINT out_length, bool& too_small) {
  if (!out_length) return;
  // The system directory's 17 characters need 18.
  UINT needed = static_cast<UINT>(dir.size() + 1);
  if (out && *out_length >= needed) {
    std::memcpy(out, dir.c_str(), needed);
  } else {
    too_small = true;
  }
  *out_length = needed;
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR file_name, LPDWORD handle) {
  if (handle) *handle = 0;
  auto block = ReadBlock(file_name);
  if (!block) return 0;
  // The section is read again here and again in GetFileVersionInfoA. The 4 extra bytes are the
  // length word.
  return static_cast<DWORD>(block->size() + kLengthBytes);
}

extern "C" BOOL WINAPI GetFileVersionInfoA(LPCSTR file_name, DWORD, DWORD size, LPVOID data) {
  auto block = ReadBlock(file_name);
  if (!block) return FALSE;
  // The buffer must hold the length word plus the whole section.
  if (!data || size < block->size() + kLengthBytes) return FailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
  uint32_t length = static_cast<uint32_t>(block->size());
  std::memcpy(data, &length, sizeof length);
  std::memcpy(static_cast<char*>(data) + kLengthBytes, block->data(), block->size());
  return TRUE;
}

extern "C" BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR sub_block, LPVOID* value, LPUINT length) {
  BlockView view;
  if (!sub_block || !value || !OpenView(block, view)) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  std::string_view query = sub_block;
  // The answer points into the caller's block at the 4 translation bytes; nothing is copied.
  if (EqualsIgnoreCase(query, "\\VarFileInfo\\Translation")) {
    *value = const_cast<char*>(view.data + 4);
    if (length) *length = 4;
    return TRUE;
  }
  constexpr std::string_view kStrings = "\\StringFileInfo\\";
  if (!StartsWithIgnoreCase(query, kStrings)) return FailWith(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
  std::string_view rest = query.substr(kStrings.size());
  auto slash = rest.find('\\');
  if (slash == std::string_view::npos) return FailWith(ERROR_RESOURCE_NAME_NOT_FOUND, FALSE);

  uint16_t language, code_page;
  std::memcpy(&language, view.data + 4, 2);
  std::memcpy(&code_page, view.data + 6, 2);
  char translation[16];
  // Language 0x0409 and code page 0x04b0 give "040904b0". The comparison ignores case, so a query
  // written in uppercase hex still matches.
  std::snprintf(translation, sizeof translation, "%04x%04x", language, code_page);
  if (!EqualsIgnoreCase(rest.substr(0, slash), translation)) return FailWith(ERROR_RESOURCE_NAME_NOT_FOUND, FALSE);
  std::string_view wanted = rest.substr(slash + 1);

  size_t offset = kHeaderBytes;
  const char* name;
  const char* text;
  // The walk stops at an empty name, at a name with no value after it, or at the end of the block.
  while (ReadString(view, offset, name) && *name) {
    if (!ReadString(view, offset, text)) break;
    // When a name appears more than once, the first pair wins.
    if (EqualsIgnoreCase(name, wanted)) {
      *value = const_cast<char*>(text);
      // The length counts the terminator: "1.0" gives 4.
      if (length) *length = static_cast<UINT>(std::strlen(text) + 1);
      return TRUE;
    }
  }
  return FailWith(ERROR_RESOURCE_NAME_NOT_FOUND, FALSE);
}

extern "C" DWORD WINAPI VerFindFileA(DWORD, LPCSTR file_name, LPCSTR windows_dir, LPCSTR app_dir, LPSTR current_dir,
                                     LPUINT current_dir_length, LPSTR dest_dir, LPUINT dest_dir_length) {
  if (!file_name) return FailWith(ERROR_INVALID_PARAMETER, VFF_CURNEDEST);
  const std::string system_dir = "C:\\WINDOWS\\SYSTEM";
  auto present_in = [&](const std::string& dir) {
    // A null directory argument arrives here as an empty string and never matches.
    if (dir.empty()) return false;
    // A backslash is added only when the directory lacks a trailing one. Only a regular file at
    // the mapped Linux path counts as present.
    std::string joined = dir.back() == '\\' ? dir + file_name : dir + "\\" + file_name;
    std::string path = LinuxPathOfModuleFile(joined.c_str());
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  };
  std::string found_in;
  // Directories are tried in the order system, Windows, application, and the first hit ends the
  // search.
  for (const std::string& dir : {system_dir, std::string(windows_dir ? windows_dir : ""),
                                 std::string(app_dir ? app_dir : "")}) {
    if (present_in(dir)) {
      found_in = dir;
      break;
    }
  }
  bool too_small = false;
  // When the file is found nowhere, found_in is empty and the answer is just a terminator of
  // length 1.
  CopyDirectory(found_in, current_dir, current_dir_length, too_small);
  // Both copies run even when the first one is too small, so both lengths are always reported.
  CopyDirectory(system_dir, dest_dir, dest_dir_length, too_small);
  // The answer is 0 only when the file is in the system directory; otherwise it is VFF_CURNEDEST,
  // including when the file is found nowhere.
  DWORD result = found_in == system_dir ? 0 : VFF_CURNEDEST;
  if (too_small) result |= VFF_BUFFTOOSMALL;
  return result;
}

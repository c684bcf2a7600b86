// A small, bounds-checked reader of ELF section headers.
#include "module/elf_section.h"

#include "core/unique_fd.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace trsm::platform {
namespace {

bool ReadAt(int fd, uint64_t offset, void* out, size_t size, uint64_t file_size) {
  // Written as size > file_size - offset so that offset + size cannot overflow.
  if (offset > file_size || size > file_size - offset) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
    // A result of 0 means the file ended before size bytes were read; short reads simply continue
    // the loop.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::vector<char>> ReadElfSection(const std::string& path, const std::string& section_name) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat info;
  // Only regular files are read, since their st_size is the bound every later offset is checked
  // against.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const uint64_t file_size = static_cast<uint64_t>(info.st_size);

  Elf64_Ehdr header;
  if (!ReadAt(fd.get(), 0, &header, sizeof header, file_size)) return std::nullopt;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return std::nullopt;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd.get(), header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr), file_size))
    return std::nullopt;

  const Elf64_Shdr& names = sections[header.e_shstrndx];
  // Checked before the +1 allocation below.
  if (names.sh_size > file_size) return std::nullopt;
  // One extra zero byte, so a name at the very end of the table is still terminated when compared.
  std::vector<char> name_table(names.sh_size + 1, '\0');
  if (!ReadAt(fd.get(), names.sh_offset, name_table.data(), names.sh_size, file_size)) return std::nullopt;

  for (const Elf64_Shdr& section : sections) {
    // A name offset outside the table is skipped rather than read.
    if (section.sh_name >= names.sh_size) continue;
    if (section_name != &name_table[section.sh_name]) continue;
    // The first section with a matching name decides. SHT_NOBITS has no bytes in the file, so it
    // gives nullopt.
    if (section.sh_type == SHT_NOBITS || section.sh_size > file_size) return std::nullopt;
    std::vector<char> content(section.sh_size);
    if (!ReadAt(fd.get(), section.sh_offset, content.data(), content.size(), file_size)) return std::nullopt;
    return content;
  }
  return std::nullopt;
}

}  // namespace trsm::platform

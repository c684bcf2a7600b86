// Loading the model resource library by the catalogue's file name, from the
// Windows system directory.
#include <analysis/model_library.h>

#include <catalogue/model_catalogue.h>
#include <platform/win32.h>

#include <cstdio>
#include <cstring>

namespace trsm::statcore {
namespace {

// The system directory part of the path is cut to this many characters.
constexpr int kSystemDirectoryChars = 192;

HMODULE LoadFromSystemDirectory(const char* file) {
  char directory[kSystemDirectoryChars + 1] = {};
  UINT length = GetSystemDirectoryA(directory, sizeof directory);
  if (length == 0 || length > kSystemDirectoryChars) return nullptr;
  char path[kSystemDirectoryChars + 2 + catalogue::kModuleFileBytes] = {};
  std::snprintf(path, sizeof path, "%s\\%s", directory, file);
  return LoadLibraryA(path);
}

}  // namespace

void ModelLibrary::Free() {
  if (handle_) FreeLibrary(handle_);
  handle_ = nullptr;
}

bool ModelLibrary::Load(const char* driver) {
  Free();
  const auto rows = catalogue::CatalogueRows();
  if (!driver) {
    for (const catalogue::ModelRow& row : rows) {
      handle_ = LoadFromSystemDirectory(row.statres_file);
      if (handle_) break;
    }
    return handle_ != nullptr;
  }
  const catalogue::ModelRow* last = nullptr;
  for (const catalogue::ModelRow& row : rows)
    if (std::strcmp(row.display_name, driver) == 0) last = &row;
  if (last) handle_ = LoadFromSystemDirectory(last->statres_file);
  return handle_ != nullptr;
}

}  // namespace trsm::statcore

// The displayed printer's model resource library (its pictures and names):
// loaded from the system directory when a printer becomes displayed, and
// freed when another one is loaded or the owner goes away.
#pragma once

#include <platform/types.h>

namespace trsm::statcore {

class ModelLibrary {
 public:
  ModelLibrary() = default;
  ~ModelLibrary() { Free(); }
  ModelLibrary(const ModelLibrary&) = delete;
  ModelLibrary& operator=(const ModelLibrary&) = delete;

  // Frees the library held, then loads the one of the last catalogue row
  // whose display name is `driver`; an unknown driver loads nothing. A null
  // driver takes the first row, in catalogue order, whose library loads.
  // Answers whether a library is held afterwards.
  bool Load(const char* driver);
  void Free();
  HMODULE handle() const { return handle_; }

 private:
  HMODULE handle_ = nullptr;
};

}  // namespace trsm::statcore

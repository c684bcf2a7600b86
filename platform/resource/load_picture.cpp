// LoadBitmapA, LoadIconA and LoadCursorA: pictures from a module's resources,
// or the system's own with a NULL module.
#include <platform/error.h>
#include <platform/resource.h>
#include <platform/resource_templates.h>

#include "core/last_error.h"
#include "gdi/gdi_internal.h"
#include "resource/resource_internal.h"

namespace trsm::platform {
namespace {

// An integer resource name carries its number in the pointer value, and only its low 16 bits are
// kept.
WORD IdOf(LPCSTR name) { return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)); }

// An icon record is a PNG file as it stands; the id is not needed once the record has been found.
std::optional<Picture> IconFromRecord(const void* record, WORD) {
  return DecodePngPicture(static_cast<const ResourceRecord*>(record)->bytes(), Picture::Kind::kIcon);
}

std::optional<Picture> CursorFromRecord(const void* record, WORD) {
  auto bytes = static_cast<const ResourceRecord*>(record)->bytes();
  // A cursor record holds two 16-bit hotspot values followed by the PNG, and the hotspot is copied
  // onto the decoded picture.
  auto cursor = DecodeCursorResource(bytes.data(), bytes.size());
  if (!cursor) return std::nullopt;
  auto picture = DecodePngPicture(cursor->png, Picture::Kind::kCursor);
  if (picture) {
    picture->hotspot_x = cursor->hotspot_x;
    picture->hotspot_y = cursor->hotspot_y;
  }
  return picture;
}

// With no module the source is null, and the picture is drawn from the id alone.
std::optional<Picture> SystemIcon(const void*, WORD id) { return DrawSystemIcon(id); }
std::optional<Picture> SystemCursor(const void*, WORD id) { return DrawSystemCursor(id); }

// One shared icon or cursor: a system one for a NULL module, else the
// module's resource of `type`.
void* LoadShared(HINSTANCE module, LPCSTR name, WORD type, Picture::Kind kind,
                 std::optional<Picture> (*from_system)(const void*, WORD),
                 std::optional<Picture> (*from_record)(const void*, WORD)) {
  // Only integer ids are looked up; a name given as a string is reported as not found.
  if (!IS_INTRESOURCE(name)) return FailWith(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
  if (!module) {
    void* handle = SharedPicture(nullptr, IdOf(name), kind, from_system);
    return handle ? handle : FailWith(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
  }
  const ResourceRecord* record = FindModuleResource(module, type, IdOf(name));
  // FindModuleResource has already set the last error.
  if (!record) return nullptr;
  // The record pointer is part of the shared key, so loading the same resource again returns the
  // same handle without decoding again.
  void* handle = SharedPicture(record, IdOf(name), kind, from_record);
  // Reached only when the record's bytes do not decode into a picture.
  return handle ? handle : FailWith(ERROR_INVALID_DATA, nullptr);
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" HBITMAP WINAPI LoadBitmapA(HINSTANCE module, LPCSTR name) {
  // The system's predefined bitmaps (NULL module) are not provided.
  if (!module || !IS_INTRESOURCE(name)) return FailWith(ERROR_RESOURCE_NAME_NOT_FOUND, HBITMAP{});
  const ResourceRecord* record = FindModuleResource(module, kResourceBitmap, IdOf(name));
  if (!record) return nullptr;
  // Bitmaps bypass the shared table: each call decodes the PNG again and makes a new bitmap from
  // it.
  auto picture = DecodePngPicture(record->bytes(), Picture::Kind::kBitmap);
  if (!picture) return FailWith(ERROR_INVALID_DATA, HBITMAP{});
  return gdi::BitmapFromPicture(*picture);
}

extern "C" HICON WINAPI LoadIconA(HINSTANCE module, LPCSTR name) {
  return static_cast<HICON>(LoadShared(module, name, kResourceIcon, Picture::Kind::kIcon, SystemIcon, IconFromRecord));
}

extern "C" HCURSOR WINAPI LoadCursorA(HINSTANCE module, LPCSTR name) {
  return static_cast<HCURSOR>(
      LoadShared(module, name, kResourceCursor, Picture::Kind::kCursor, SystemCursor, CursorFromRecord));
}

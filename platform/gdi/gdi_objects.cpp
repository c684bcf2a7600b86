// The handle table of pens, brushes, fonts and bitmaps, stock objects, and
// the calls that create, select, query and free them.
#include <platform/error.h>

#include "core/last_error.h"
#include "gdi/gdi_internal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace trsm::platform::gdi {
namespace {

// The two maps are kept in step: objects finds an object by handle, and handles lets HandleOf name
// an object it is given. Stock entries fill in lazily, by stock index.
struct ObjectTable {
  std::unordered_map<uintptr_t, ObjectRef> objects;
  std::unordered_map<const GdiObject*, uintptr_t> handles;
  std::array<ObjectRef, DEFAULT_GUI_FONT + 1> stock;
  // Multiples of 4 in a range of their own, apart from kernel and picture handles.
  uintptr_t next_value = 0x0C000000;
};

// Never freed and not locked here; every caller shown holds GdiLock.
ObjectTable& Table() {
  static ObjectTable* table = new ObjectTable;  // lives until exit: handles may be used from any thread
  return *table;
}

ObjectRef MakePen(UINT style, int width, COLORREF colour) {
  auto object = std::make_shared<GdiObject>();
  object->type = OBJ_PEN;
  // A negative width is stored as 0, and only the low 24 bits of the colour are kept.
  object->pen = LOGPEN{style, POINT{std::max(width, 0), 0}, colour & 0xFFFFFFu};
  return object;
}

ObjectRef MakeBrush(UINT style, COLORREF colour) {
  auto object = std::make_shared<GdiObject>();
  object->type = OBJ_BRUSH;
  object->brush = LOGBRUSH{style, colour & 0xFFFFFFu, 0};
  return object;
}

ObjectRef MakeFont(const LOGFONTA& logical) {
  auto object = std::make_shared<GdiObject>();
  object->type = OBJ_FONT;
  object->font = NewFont(logical);
  return object;
}

// The value-initialised name keeps its last byte zero, since strncpy copies at most LF_FACESIZE -
// 1 bytes.
LOGFONTA StockFont(const char* face, LONG height, LONG weight) {
  LOGFONTA logical{};
  logical.lfHeight = height;
  logical.lfWeight = weight;
  std::strncpy(logical.lfFaceName, face, LF_FACESIZE - 1);
  return logical;
}

// Indices with no case return null, so GetStockObject answers null for them. The system font's
// positive height 16 is a cell height, handled by EmForCell.
ObjectRef MakeStock(int index) {
  switch (index) {
    case WHITE_BRUSH:
      return MakeBrush(BS_SOLID, RGB(255, 255, 255));
    case LTGRAY_BRUSH:
      return MakeBrush(BS_SOLID, RGB(192, 192, 192));
    case GRAY_BRUSH:
      return MakeBrush(BS_SOLID, RGB(128, 128, 128));
    case DKGRAY_BRUSH:
      return MakeBrush(BS_SOLID, RGB(64, 64, 64));
    case BLACK_BRUSH:
      return MakeBrush(BS_SOLID, RGB(0, 0, 0));
    case NULL_BRUSH:
      return MakeBrush(BS_NULL, 0);
    case WHITE_PEN:
      return MakePen(PS_SOLID, 1, RGB(255, 255, 255));
    case BLACK_PEN:
      return MakePen(PS_SOLID, 1, RGB(0, 0, 0));
    case NULL_PEN:
      return MakePen(PS_NULL, 1, 0);
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
      return MakeFont(StockFont("System", 16, FW_BOLD));
    case ANSI_VAR_FONT:
      return MakeFont(StockFont("MS Sans Serif", -12, FW_NORMAL));
    case DEFAULT_GUI_FONT:
      return MakeFont(StockFont("MS Shell Dlg", -11, FW_NORMAL));
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
      return MakeFont(StockFont("Courier New", -13, FW_NORMAL));
    default:
      return nullptr;
  }
}

// The caller holds GdiLock. Both maps gain the object under the same fresh value.
HGDIOBJ AddLocked(ObjectTable& table, ObjectRef object) {
  uintptr_t value = table.next_value;
  table.next_value += 4;
  table.handles.emplace(object.get(), value);
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

template <class Size>
int CopyOut(const Size& value, int buffer_size, void* buffer) {
  if (!buffer) return static_cast<int>(sizeof value);
  if (buffer_size < static_cast<int>(sizeof value)) return FailWith(ERROR_INSUFFICIENT_BUFFER, 0);
  std::memcpy(buffer, &value, sizeof value);
  return static_cast<int>(sizeof value);
}

BITMAP BitmapInfo(const Bitmap& bitmap) {
  BITMAP info{};
  info.bmWidth = bitmap.width;
  info.bmHeight = bitmap.height;
  info.bmPlanes = 1;
  info.bmBitsPixel = bitmap.monochrome ? 1 : 32;
  // Monochrome rows are padded to 16 bits, so width 17 gives (17 + 15) / 16 * 2 = 4 bytes. 32-bit
  // rows take width * 4.
  info.bmWidthBytes = bitmap.monochrome ? (bitmap.width + 15) / 16 * 2 : bitmap.width * 4;
  return info;
}

}  // namespace

// Recursive, so a thread that holds it can take it again. Like the tables, it is never freed.
std::recursive_mutex& GdiLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

// A type of 0 accepts an object of any type.
ObjectRef FindObject(HGDIOBJ handle, DWORD type) {
  ObjectTable& table = Table();
  auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (found == table.objects.end() || (type && found->second->type != type)) return nullptr;
  return found->second;
}

HGDIOBJ InsertObject(ObjectRef object) { return AddLocked(Table(), std::move(object)); }

// Null for an object that DeleteObject has removed while a context still holds it.
HGDIOBJ HandleOf(const GdiObject* object) {
  ObjectTable& table = Table();
  auto found = table.handles.find(object);
  return found == table.handles.end() ? nullptr : reinterpret_cast<HGDIOBJ>(found->second);
}

// Creates each stock object once, marks it permanent and gives it a handle. Out-of-range indices
// and indices with no stock object return null.
ObjectRef StockObject(int index) {
  ObjectTable& table = Table();
  if (index < 0 || index >= static_cast<int>(table.stock.size())) return nullptr;
  if (!table.stock[index]) {
    ObjectRef object = MakeStock(index);
    if (!object) return nullptr;
    object->permanent = true;
    AddLocked(table, object);
    table.stock[index] = std::move(object);
  }
  return table.stock[index];
}

// Monochrome bitmaps also use ARGB32 and rely on callers to keep them black or white. On surface
// failure the Bitmap destructor releases the failed surface and null is returned. A new bitmap
// starts painted black.
ObjectRef NewBitmap(int width, int height, bool monochrome) {
  if (width <= 0 || height <= 0) return nullptr;
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->monochrome = monochrome;
  cairo_t* cr = cairo_create(bitmap->surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto object = std::make_shared<GdiObject>();
  object->type = OBJ_BITMAP;
  object->bitmap = std::move(bitmap);
  return object;
}

Bitmap::~Bitmap() {
  if (surface) cairo_surface_destroy(surface);
}

}  // namespace trsm::platform::gdi

using namespace trsm::platform;
using namespace trsm::platform::gdi;

extern "C" HGDIOBJ WINAPI GetStockObject(int index) {
  std::lock_guard lock(GdiLock());
  ObjectRef object = StockObject(index);
  return object ? HandleOf(object.get()) : nullptr;
}

extern "C" HPEN WINAPI CreatePen(int style, int width, COLORREF colour) {
  // The style range is checked before the lock is taken.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return FailWith(ERROR_INVALID_PARAMETER, static_cast<HPEN>(nullptr));
  std::lock_guard lock(GdiLock());
  return static_cast<HPEN>(InsertObject(MakePen(static_cast<UINT>(style), width, colour)));
}

extern "C" HPEN WINAPI CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return FailWith(ERROR_INVALID_PARAMETER, static_cast<HPEN>(nullptr));
  // Only lopnWidth.x is used as the width.
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

extern "C" HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
  std::lock_guard lock(GdiLock());
  return static_cast<HBRUSH>(InsertObject(MakeBrush(BS_SOLID, colour)));
}

// Only solid and null brushes are accepted; lbHatch is not used.
extern "C" HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL))
    return FailWith(ERROR_INVALID_PARAMETER, static_cast<HBRUSH>(nullptr));
  std::lock_guard lock(GdiLock());
  return static_cast<HBRUSH>(InsertObject(MakeBrush(brush->lbStyle, brush->lbColor)));
}

extern "C" HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return FailWith(ERROR_INVALID_PARAMETER, static_cast<HFONT>(nullptr));
  std::lock_guard lock(GdiLock());
  return static_cast<HFONT>(InsertObject(MakeFont(*font)));
}

extern "C" HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                    DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                                    DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCSTR face_name) {
  LOGFONTA logical{};
  logical.lfHeight = height;
  logical.lfWidth = width;
  logical.lfEscapement = escapement;
  logical.lfOrientation = orientation;
  logical.lfWeight = weight;
  logical.lfItalic = static_cast<BYTE>(italic);
  logical.lfUnderline = static_cast<BYTE>(underline);
  logical.lfStrikeOut = static_cast<BYTE>(strike_out);
  logical.lfCharSet = static_cast<BYTE>(char_set);
  logical.lfOutPrecision = static_cast<BYTE>(out_precision);
  logical.lfClipPrecision = static_cast<BYTE>(clip_precision);
  logical.lfQuality = static_cast<BYTE>(quality);
  logical.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  // The face is cut to LF_FACESIZE - 1 bytes. A null face leaves the name empty, so FamilyFor
  // picks a family from the pitch and family bits.
  if (face_name) std::strncpy(logical.lfFaceName, face_name, LF_FACESIZE - 1);
  return CreateFontIndirectA(&logical);
}

// Objects are looked up before contexts. When neither matches, ERROR_INVALID_HANDLE is set again.
extern "C" DWORD WINAPI GetObjectType(HGDIOBJ handle) {
  std::lock_guard lock(GdiLock());
  if (ObjectRef object = FindObject(handle)) return object->type;
  if (DeviceContext* dc = FindDc(static_cast<HDC>(handle))) return dc->memory ? OBJ_MEMDC : OBJ_DC;
  return FailWith(ERROR_INVALID_HANDLE, 0u);
}

extern "C" int WINAPI GetObjectA(HANDLE handle, int buffer_size, LPVOID buffer) {
  std::lock_guard lock(GdiLock());
  ObjectRef object = FindObject(handle);
  if (!object) return FailWith(ERROR_INVALID_HANDLE, 0);
  // Every object not matched by the first three cases is a bitmap, so the default case reads the
  // bitmap.
  switch (object->type) {
    case OBJ_PEN:
      return CopyOut(object->pen, buffer_size, buffer);
    case OBJ_BRUSH:
      return CopyOut(object->brush, buffer_size, buffer);
    case OBJ_FONT:
      return CopyOut(object->font->logical, buffer_size, buffer);
    default:
      return CopyOut(BitmapInfo(*object->bitmap), buffer_size, buffer);
  }
}

// Returns the handle of the object it replaces.
extern "C" HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object_handle) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return nullptr;
  ObjectRef object = FindObject(object_handle);
  if (!object) return FailWith(ERROR_INVALID_HANDLE, static_cast<HGDIOBJ>(nullptr));
  ObjectRef* slot = nullptr;
  switch (object->type) {
    case OBJ_PEN:
      slot = &dc->state.pen;
      break;
    case OBJ_BRUSH:
      slot = &dc->state.brush;
      break;
    case OBJ_FONT:
      slot = &dc->state.font;
      break;
    default: {
      // A bitmap goes into one memory context at a time; the stock 1 x 1
      // bitmap into any number.
      Bitmap& bitmap = *object->bitmap;
      // Bitmaps can be selected only into memory contexts.
      if (!dc->memory) return FailWith(ERROR_INVALID_PARAMETER, static_cast<HGDIOBJ>(nullptr));
      if (!object->permanent && bitmap.selected_into && bitmap.selected_into != handle)
        return FailWith(ERROR_INVALID_PARAMETER, static_cast<HGDIOBJ>(nullptr));
      // The replaced bitmap is released before the new one records this context as its holder.
      if (dc->state.bitmap && dc->state.bitmap != object) dc->state.bitmap->bitmap->selected_into = nullptr;
      if (!object->permanent) bitmap.selected_into = handle;
      slot = &dc->state.bitmap;
      break;
    }
  }
  ObjectRef previous = std::exchange(*slot, std::move(object));
  // A deleted object that was still selected has no handle any more.
  return previous ? HandleOf(previous.get()) : nullptr;
}

// An unknown type, or the bitmap slot of a surface context, answers null.
extern "C" HGDIOBJ WINAPI GetCurrentObject(HDC handle, UINT type) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = FindDc(handle);
  if (!dc) return nullptr;
  const ObjectRef* slot = type == OBJ_PEN      ? &dc->state.pen
                          : type == OBJ_BRUSH  ? &dc->state.brush
                          : type == OBJ_FONT   ? &dc->state.font
                          : type == OBJ_BITMAP ? &dc->state.bitmap
                                               : nullptr;
  return slot && *slot ? HandleOf(slot->get()) : nullptr;
}

extern "C" BOOL WINAPI DeleteObject(HGDIOBJ handle) {
  std::lock_guard lock(GdiLock());
  ObjectRef object = FindObject(handle);
  if (!object) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  // Permanent objects report success but stay in the table.
  if (object->permanent) return TRUE;
  // A selected bitmap would leave its context drawing on freed pixels.
  if (object->type == OBJ_BITMAP && object->bitmap->selected_into) return FailWith(ERROR_BUSY, FALSE);
  ObjectTable& table = Table();
  // Removing the table's reference frees the object only once no context or saved state still
  // holds it.
  table.handles.erase(object.get());
  table.objects.erase(reinterpret_cast<uintptr_t>(handle));
  return TRUE;
}

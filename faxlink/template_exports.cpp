// The cover-sheet template exports: each checks the engine and forwards.
//
// The engine table is installed by InstallTemplateEngine32 only; while none
// is installed every export answers its failure value. The few exports with
// output words or side effects (the date of ReplaceFaxFields32, the copies of
// GetTemplateInfo32 and GetTemplateMemoSize32) do them with or without one.
#include "faxlink_internal.h"

#include <platform/error.h>
#include <platform/locale.h>

#include <atomic>

namespace faxlink {
namespace {

// The failure value of the name, path, properties and page-count queries; GetAllTemplates32 uses
// kNoTemplates instead.
constexpr LONG kNoAnswer = -1;
constexpr LONG kNoTemplates = 0;

// The exchange in InstallTemplateEngine32 releases and each read here acquires, so a table filled
// in before it is installed is seen complete by a reader on another thread.
std::atomic<const TemplateEngineTable*> g_engine{nullptr};

// The table is read again on every call, so an engine installed or removed takes effect from the
// next export on. A table whose presence word is 0 counts as no engine.
const TemplateEngineTable* UsableEngine() {
  const TemplateEngineTable* engine = g_engine.load(std::memory_order_acquire);
  return engine && engine->present ? engine : nullptr;
}

// The operation `member` of a usable engine, or null.
template <typename Operation>
Operation EngineOperation(Operation TemplateEngineTable::*member) {
  // The member itself may be null, and callers treat that the same as no engine.
  const TemplateEngineTable* engine = UsableEngine();
  return engine ? engine->*member : nullptr;
}

// Likewise for operations that need a session first.
template <typename Operation>
Operation SessionOperation(Operation TemplateEngineTable::*member, HFAXSESSION session) {
  // The session is checked before the engine, so a null session answers null even when a usable
  // engine is installed.
  return session ? EngineOperation(member) : nullptr;
}

// The caller must give at least FAXLINK_FIELDS_MIN_BYTES (1768 + 44 = 1812) bytes. This runs
// before the engine is checked, so the date is written even when the export then answers E_FAIL.
void WriteCurrentDate(LPBYTE fields) {
  if (!fields) return;
  // A date that does not fit leaves the field as the caller filled it.
  ignore_failure(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr,
                                reinterpret_cast<LPSTR>(fields + FAXLINK_FIELDS_DATE_OFFSET),
                                FAXLINK_FIELDS_DATE_CHARS));
}

}  // namespace
}  // namespace faxlink

using namespace faxlink;

// The table is only referenced, never copied or freed. Handing the answered table back to this
// function restores the earlier engine.
extern "C" const TemplateEngineTable* WINAPI InstallTemplateEngine32(const TemplateEngineTable* table) {
  return g_engine.exchange(table, std::memory_order_acq_rel);
}

extern "C" HFAXSESSION WINAPI OpenCSE32(LPCSTR name) {
  auto open = EngineOperation(&TemplateEngineTable::open_cover_sheet_session);
  return open ? open(name) : nullptr;
}

extern "C" HFAXSESSION WINAPI OpenFSS32(LPCSTR name) {
  auto open = EngineOperation(&TemplateEngineTable::open_fax_sheet_session);
  return open ? open(name) : nullptr;
}

// The engine's result is dropped; any call that reaches the engine answers S_OK.
extern "C" HRESULT WINAPI CloseSession32(HFAXSESSION session) {
  auto close = SessionOperation(&TemplateEngineTable::close_session, session);
  if (!close) return E_FAIL;
  close(session);
  return S_OK;
}

extern "C" LONG WINAPI GetAllTemplates32(HFAXSESSION session, LPSTR names, DWORD size) {
  auto get = SessionOperation(&TemplateEngineTable::get_all_templates, session);
  return get ? get(session, names, size) : kNoTemplates;
}

extern "C" LONG WINAPI GetTemplateName32(HFAXSESSION session, LPSTR name, DWORD size) {
  auto get = SessionOperation(&TemplateEngineTable::get_template_name, session);
  return get ? get(session, name, size) : kNoAnswer;
}

extern "C" LONG WINAPI GetTemplatePath32(HFAXSESSION session, LPCSTR name, LPSTR path, DWORD size) {
  auto get = SessionOperation(&TemplateEngineTable::get_template_path, session);
  return get ? get(session, name, path, size) : kNoAnswer;
}

extern "C" LONG WINAPI GetTemplateProperties32(HFAXSESSION session, LPVOID properties) {
  auto get = SessionOperation(&TemplateEngineTable::get_template_properties, session);
  return get ? get(session, properties) : kNoAnswer;
}

extern "C" LONG WINAPI NumTemplatePages32(HFAXSESSION session) {
  auto count = SessionOperation(&TemplateEngineTable::number_of_template_pages, session);
  return count ? count(session) : kNoAnswer;
}

extern "C" HRESULT WINAPI LoadTemplate32(HFAXSESSION session, LPCSTR template_name) {
  auto load = SessionOperation(&TemplateEngineTable::load_template, session);
  return load ? load(session, template_name) : E_FAIL;
}

extern "C" HRESULT WINAPI RenderTemplate32(HFAXSESSION session, DWORD device, DWORD page, LONG x1, LONG x2, LONG x3,
                                           LONG x4) {
  auto render = SessionOperation(&TemplateEngineTable::render_template, session);
  // The array lives on the stack only for the engine call, so the engine must not keep the
  // pointer.
  const LONG area[4] = {x1, x2, x3, x4};
  return render ? render(session, device, page, area) : E_FAIL;
}

extern "C" HRESULT WINAPI EMFRendering32(HFAXSESSION session, LPCSTR emf_file, DWORD page, LPCSTR printer) {
  // The printer list is read even when no engine is installed. `name` may point into `resolved`,
  // which stays alive until the engine call returns.
  ResolvedPrinterName resolved;
  LPCSTR name = ResolvePrinterName(printer, resolved);
  auto render = SessionOperation(&TemplateEngineTable::emf_rendering, session);
  return render ? render(session, emf_file, page, name) : E_FAIL;
}

extern "C" HRESULT WINAPI ReplaceFaxFields32(HFAXSESSION session, LPCSTR printer, DWORD b, DWORD c, LPBYTE fields) {
  // The date goes into `fields` before the printer is resolved and before the engine sees the
  // record.
  WriteCurrentDate(fields);
  ResolvedPrinterName resolved;
  LPCSTR name = ResolvePrinterName(printer, resolved);
  auto replace = SessionOperation(&TemplateEngineTable::replace_fax_fields, session);
  return replace ? replace(session, name, b, c, fields) : E_FAIL;
}

extern "C" HRESULT WINAPI AttachBitmap32(HFAXSESSION session, LPCSTR bitmap_file, DWORD page) {
  auto attach = SessionOperation(&TemplateEngineTable::attach_bitmap, session);
  return attach ? attach(session, bitmap_file, page) : E_FAIL;
}

// As with CloseSession32, the engine's result is not passed on.
extern "C" HRESULT WINAPI Preview32(HFAXSESSION session, DWORD window) {
  auto preview = SessionOperation(&TemplateEngineTable::preview, session);
  if (!preview) return E_FAIL;
  preview(session, window);
  return S_OK;
}

// This and GetTemplateInfo32 need no session, only a usable engine and its member.
extern "C" HRESULT WINAPI SetTemplateInfo32(DWORD a, DWORD b, DWORD c) {
  auto set = EngineOperation(&TemplateEngineTable::set_template_info);
  return set ? set(a, b, c) : E_FAIL;
}

extern "C" HRESULT WINAPI GetTemplateInfo32(LPDWORD info, DWORD a, DWORD b, DWORD c) {
  auto get = EngineOperation(&TemplateEngineTable::get_template_info);
  // The copy is seeded with `c`. For example, with c = 7 and no engine, `*info` becomes 7 and the
  // call answers E_FAIL.
  DWORD copy = c;
  HRESULT result = get ? get(&copy, a, b, c) : E_FAIL;
  if (info) *info = copy;
  return result;
}

extern "C" HRESULT WINAPI GetTemplateMemoSize32(HFAXSESSION session, DWORD a, LPDWORD size, HFAXSESSION* extra) {
  auto get = SessionOperation(&TemplateEngineTable::get_template_memo_size, session);
  // The engine gets `session` itself plus pointers to copies seeded with `a` and `session`.
  // Without an engine, `*size` receives `a` and `*extra` receives `session`.
  DWORD size_copy = a;
  HFAXSESSION session_copy = session;
  HRESULT result = get ? get(session, a, &size_copy, &session_copy) : E_FAIL;
  if (size) *size = size_copy;
  if (extra) *extra = session_copy;
  return result;
}

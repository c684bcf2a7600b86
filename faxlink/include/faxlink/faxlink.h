// faxlink: the fax bridge. The 32-bit half of the thunk through which the
// 16-bit fax driver reaches cover-sheet templates, fax image jobs, the fax
// device settings and the uninstall lock.
//
// Every function below is an export of faxlink.dll; so is the thunk data
// block `thk_ThunkData32`. The module's entry point connects the thunk on
// every call and the library loads only when the connection succeeds.
//
// Widths on this platform: results and arguments that carry a handle
// (template sessions, image jobs, the lock) are pointer-sized, 8 bytes where
// the 16-bit driver sees 32 bits. The template engine table's pointers are
// 8 bytes each, so the table is 144 bytes (a 4-byte presence word, 4 bytes of
// padding, 17 pointers).
#pragma once

#include <platform/thunk.h>
#include <platform/types.h>

// A cover-sheet or fax-sheet session of the template engine; null when none.
TRSM_DECLARE_HANDLE(HFAXSESSION);
// A job of the image-job store, as the store's job open answers it.
TRSM_DECLARE_HANDLE(HIMJOB);

// Results of the image-job group besides the store's own.
#define FAXLINK_STORE_NOT_LOADED 1114u  // the image-job store is not loaded
#define FAXLINK_NO_TEMP_NAME 1359u      // no temporary job name could be made

// The fax fields record handed to ReplaceFaxFields32 receives the current
// date, in the user's short date format, at this offset (at most 44
// characters including the terminator); the record is at least
// FAXLINK_FIELDS_MIN_BYTES long.
#define FAXLINK_FIELDS_DATE_OFFSET 1768
#define FAXLINK_FIELDS_DATE_CHARS 44
#define FAXLINK_FIELDS_MIN_BYTES (FAXLINK_FIELDS_DATE_OFFSET + FAXLINK_FIELDS_DATE_CHARS)

// Buffer for a job name given to TrImg_CreateIMJob32.
#define FAXLINK_JOB_NAME_BYTES 261

// The template engine's function table. The meaning of the arguments beyond
// what faxlink forwards belongs to the engine.
struct TemplateEngineTable {
  DWORD present;  // non-zero when the engine is usable
  HFAXSESSION(WINAPI* open_cover_sheet_session)(LPCSTR name);
  HFAXSESSION(WINAPI* open_fax_sheet_session)(LPCSTR name);
  HRESULT(WINAPI* close_session)(HFAXSESSION session);
  LONG(WINAPI* get_all_templates)(HFAXSESSION session, LPSTR names, DWORD size);
  LONG(WINAPI* get_template_name)(HFAXSESSION session, LPSTR name, DWORD size);
  LONG(WINAPI* get_template_path)(HFAXSESSION session, LPCSTR name, LPSTR path, DWORD size);
  LONG(WINAPI* get_template_properties)(HFAXSESSION session, LPVOID properties);
  LONG(WINAPI* number_of_template_pages)(HFAXSESSION session);
  HRESULT(WINAPI* load_template)(HFAXSESSION session, LPCSTR template_name);
  HRESULT(WINAPI* render_template)(HFAXSESSION session, DWORD device, DWORD page, const LONG* area);
  HRESULT(WINAPI* emf_rendering)(HFAXSESSION session, LPCSTR emf_file, DWORD page, LPCSTR printer);
  HRESULT(WINAPI* replace_fax_fields)(HFAXSESSION session, LPCSTR printer, DWORD b, DWORD c, LPBYTE fields);
  HRESULT(WINAPI* attach_bitmap)(HFAXSESSION session, LPCSTR bitmap_file, DWORD page);
  HRESULT(WINAPI* preview)(HFAXSESSION session, DWORD window);
  HRESULT(WINAPI* set_template_info)(DWORD a, DWORD b, DWORD c);
  HRESULT(WINAPI* get_template_info)(LPDWORD info, DWORD a, DWORD b, DWORD c);
  HRESULT(WINAPI* get_template_memo_size)(HFAXSESSION session, DWORD a, LPDWORD size, HFAXSESSION* extra);
};
static_assert(sizeof(TemplateEngineTable) == 144, "presence word, padding, 17 pointers");

// The 32-bit targets of the thunk, in the order of the 16-bit declarations.
// A target takes the export's arguments with every pointer given as a 16:16
// address (SEGPTR) and answers the export's result widened to ULONG_PTR
// (signed results sign-extended); it maps the addresses, calls the export and
// releases the mappings inside K32Thk1632Prolog/K32Thk1632Epilog.
enum FaxlinkThunkTarget {
  FAXLINK_THUNK_ATTACH_BITMAP,
  FAXLINK_THUNK_CLOSE_SESSION,
  FAXLINK_THUNK_EMF_RENDERING,
  FAXLINK_THUNK_GET_ALL_TEMPLATES,
  FAXLINK_THUNK_GET_TEMPLATE_INFO,
  FAXLINK_THUNK_GET_TEMPLATE_MEMO_SIZE,
  FAXLINK_THUNK_GET_TEMPLATE_NAME,
  FAXLINK_THUNK_GET_TEMPLATE_PATH,
  FAXLINK_THUNK_GET_TEMPLATE_PROPERTIES,
  FAXLINK_THUNK_LOAD_TEMPLATE,
  FAXLINK_THUNK_NUM_TEMPLATE_PAGES,
  FAXLINK_THUNK_OPEN_CSE,
  FAXLINK_THUNK_OPEN_FSS,
  FAXLINK_THUNK_PREVIEW,
  FAXLINK_THUNK_RENDER_TEMPLATE,
  FAXLINK_THUNK_REPLACE_FAX_FIELDS,
  FAXLINK_THUNK_SET_TEMPLATE_INFO,
  FAXLINK_THUNK_IMG_LOAD,
  FAXLINK_THUNK_IMG_UNLOAD,
  FAXLINK_THUNK_IMG_DELETE_JOB,
  FAXLINK_THUNK_IMG_CREATE_JOB,
  FAXLINK_THUNK_IMG_OPEN_JOB,
  FAXLINK_THUNK_IMG_CLOSE_JOB,
  FAXLINK_THUNK_IMG_OPEN_PAGE,
  FAXLINK_THUNK_IMG_CLOSE_PAGE,
  FAXLINK_THUNK_IMG_WRITE_PAGE,
  FAXLINK_THUNK_GET_COLOR_AND_QUALITY,
  FAXLINK_THUNK_IS_FAX_ONLY,
  FAXLINK_THUNK_LOCK_UNINSTALL,
  FAXLINK_THUNK_UNLOCK_UNINSTALL,
  FAXLINK_THUNK_TARGET_COUNT
};

extern "C" {

// The 32-bit thunk data block, connected by the module's entry point.
TRSM_API extern ThunkData32 thk_ThunkData32;

// Template operations. Each answers its failure value without calling
// anything while no engine is installed, the engine's presence word is 0,
// the operation is missing, or (where a session is taken first) the session
// is null: null for the two opens, 0 for GetAllTemplates32, -1 for the name,
// path, properties and page-count queries, E_FAIL for the rest. Otherwise
// each answers the engine's result, except CloseSession32 and Preview32,
// which answer 0 after the call.
TRSM_API HRESULT WINAPI AttachBitmap32(HFAXSESSION session, LPCSTR bitmap_file, DWORD page);
TRSM_API HRESULT WINAPI CloseSession32(HFAXSESSION session);
// `printer` is resolved first (see ReplaceFaxFields32).
TRSM_API HRESULT WINAPI EMFRendering32(HFAXSESSION session, LPCSTR emf_file, DWORD page, LPCSTR printer);
TRSM_API LONG WINAPI GetAllTemplates32(HFAXSESSION session, LPSTR names, DWORD size);
// The engine gets a pointer to a copy of `c`; `*info` receives that copy
// afterwards, or `c` itself when the engine is not called.
TRSM_API HRESULT WINAPI GetTemplateInfo32(LPDWORD info, DWORD a, DWORD b, DWORD c);
// The engine gets pointers to copies of `a` and `session`; `*size` and
// `*extra` receive the copies afterwards, or `a` and `session` themselves
// when the engine is not called.
TRSM_API HRESULT WINAPI GetTemplateMemoSize32(HFAXSESSION session, DWORD a, LPDWORD size, HFAXSESSION* extra);
TRSM_API LONG WINAPI GetTemplateName32(HFAXSESSION session, LPSTR name, DWORD size);
TRSM_API LONG WINAPI GetTemplatePath32(HFAXSESSION session, LPCSTR name, LPSTR path, DWORD size);
TRSM_API LONG WINAPI GetTemplateProperties32(HFAXSESSION session, LPVOID properties);
TRSM_API HRESULT WINAPI LoadTemplate32(HFAXSESSION session, LPCSTR template_name);
TRSM_API LONG WINAPI NumTemplatePages32(HFAXSESSION session);
TRSM_API HFAXSESSION WINAPI OpenCSE32(LPCSTR name);
TRSM_API HFAXSESSION WINAPI OpenFSS32(LPCSTR name);
TRSM_API HRESULT WINAPI Preview32(HFAXSESSION session, DWORD window);
// The engine gets the four values x1 to x4 as one array, in order.
TRSM_API HRESULT WINAPI RenderTemplate32(HFAXSESSION session, DWORD device, DWORD page, LONG x1, LONG x2, LONG x3,
                                         LONG x4);
// Writes the current date into `fields` (see FAXLINK_FIELDS_DATE_OFFSET),
// then calls the engine with `printer` resolved: the name of the first
// local printer whose driver name, or whose device mode's device name,
// equals `printer` without regard to case; `printer` itself when none does.
TRSM_API HRESULT WINAPI ReplaceFaxFields32(HFAXSESSION session, LPCSTR printer, DWORD b, DWORD c, LPBYTE fields);
TRSM_API HRESULT WINAPI SetTemplateInfo32(DWORD a, DWORD b, DWORD c);

// Installs the template engine (null uninstalls it) and answers the table
// installed before. The table must stay valid while it is installed. This is
// the only way an engine is installed; faxlink installs none itself.
TRSM_API const TemplateEngineTable* WINAPI InstallTemplateEngine32(const TemplateEngineTable* table);

// Image jobs, kept by the image-job store imgstore.dll of the system
// directory. One binding and one current job per process, used from one
// thread. Every operation but TrImg_Load32 answers FAXLINK_STORE_NOT_LOADED
// (TrImg_OpenIMJob32: null, with `*status` so) while the store is not
// loaded, including before the first TrImg_Load32 and after TrImg_Unload32.
//
// Loads the store and binds its twelve functions by name; 1 when it is
// loaded and complete, else 0. A second call replaces the binding.
TRSM_API DWORD WINAPI TrImg_Load32();
// Releases the store and the binding.
TRSM_API void WINAPI TrImg_Unload32();
TRSM_API DWORD WINAPI TrImg_DeleteIMJob32(LPCSTR name);
// `name` holds FAXLINK_JOB_NAME_BYTES bytes. When it is empty it first
// receives a fresh temporary name ending in ".MLJ" (no file of that name
// exists yet), or the call answers FAXLINK_NO_TEMP_NAME. Then the store
// creates the job.
TRSM_API DWORD WINAPI TrImg_CreateIMJob32(LPSTR name);
// Opens a job in `mode` (the store's) and makes it the current job, even
// when the store answers null. `*status` is 0 when a job was opened, else
// FAXLINK_STORE_NOT_LOADED. The two reserved arguments are not used.
TRSM_API HIMJOB WINAPI TrImg_OpenIMJob32(LPCSTR name, DWORD reserved1, DWORD reserved2, LPDWORD status, DWORD mode);
// Closes the current job; there is no current job afterwards.
TRSM_API DWORD WINAPI TrImg_CloseIMJob32(HIMJOB reserved);
// The page operations act on the current job; their first argument is not
// used. The last four arguments of TrImg_WriteIMPage32 go to the store's
// page write unchanged.
TRSM_API DWORD WINAPI TrImg_OpenIMPage32(HIMJOB reserved, DWORD page);
TRSM_API DWORD WINAPI TrImg_CloseIMPage32(HIMJOB reserved, DWORD page);
TRSM_API DWORD WINAPI TrImg_WriteIMPage32(HIMJOB reserved, DWORD page, LPCVOID data, DWORD length_bytes,
                                          LPDWORD written_bytes);

// Fax device settings from HKEY_LOCAL_MACHINE. Sets `*color` from
// "Software\Ulvar\Polyvane5\Devices\T1" "SendColorFax" and `*quality` from
// "SupportImageQuality" (decimal text of at most 31 bytes; 0 and 1 when
// missing); `*color` is 0 whenever `*quality` is 0. Always answers 0.
TRSM_API LONG WINAPI GetColorAndQuality32(LPLONG color, LPLONG quality);
// 0 only when "Software\Ulvar\Polyvane5\Shared\Fax" "FaxOnly" reads as the
// number 0, else 1.
TRSM_API LONG WINAPI IsFaxOnly32();

// The uninstall lock: the machine-wide mutex "TR5_FAX_BLOCKING_OBJ", which
// exists while any process holds a handle to it. Lock creates it owned by
// the calling thread, or opens it when it exists already (GetLastError() is
// then ERROR_ALREADY_EXISTS and, as for any named mutex, no ownership is
// taken), and answers the handle (null on failure). Unlock releases the
// ownership, closes the handle and answers 1.
TRSM_API HANDLE WINAPI FxLockUninstall32();
TRSM_API LONG WINAPI FxUnlockUninstall32(HANDLE lock);
}

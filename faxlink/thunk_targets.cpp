// The 32-bit side of the thunk: one entry per export called from 16-bit
// code, the thunk data block that lists them, and the module's entry point,
// which connects the block.
//
// An entry takes the export's arguments as the 16-bit side passes them,
// every pointer as a 16:16 address. It enters the 32-bit context, maps each
// address in argument order, calls the export, releases the mappings, leaves
// and answers the result widened to ULONG_PTR. Which arguments are addresses
// is declared per export, as the 16-bit declarations say.
#include "faxlink_internal.h"

#include <platform/module.h>

#include <array>
#include <tuple>
#include <type_traits>

namespace faxlink {
namespace {

enum class Argument { kValue, kAddress };
constexpr Argument V = Argument::kValue;
constexpr Argument A = Argument::kAddress;

template <typename T, Argument kind>
struct Argument16 {
  using type = T;
};
template <typename T>
struct Argument16<T, Argument::kAddress> {
  static_assert(std::is_pointer_v<T>, "only pointer arguments travel as addresses");
  using type = SEGPTR;
};

template <typename T>
ULONG_PTR Widen(T result) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<ULONG_PTR>(result);
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<ULONG_PTR>(static_cast<LONG_PTR>(result));
  } else {
    return static_cast<ULONG_PTR>(result);
  }
}

template <auto Export, Argument... kinds>
struct ThunkEntry;

template <typename Result, typename... Parameters, Result(WINAPI* Export)(Parameters...), Argument... kinds>
struct ThunkEntry<Export, kinds...> {
  static_assert(sizeof...(Parameters) == sizeof...(kinds), "one declaration per argument");
  static constexpr size_t kAddressCount = ((kinds == A ? 1 : 0) + ... + 0);

  struct Mappings {
    SEGPTR addresses[kAddressCount + 1] = {};
    DWORD count = 0;
  };

  template <typename T, Argument kind>
  static T Flat(typename Argument16<T, kind>::type argument, Mappings& mappings) {
    if constexpr (kind == A) {
      mappings.addresses[mappings.count++] = argument;
      return static_cast<T>(MapSLFix(argument));
    } else {
      return argument;
    }
  }

  static ULONG_PTR WINAPI Enter(typename Argument16<Parameters, kinds>::type... arguments) {
    K32Thk1632Prolog();
    Mappings mappings;
    // Braced initialisation maps the arguments from left to right.
    std::tuple<Parameters...> flat{Flat<Parameters, kinds>(arguments, mappings)...};
    ULONG_PTR result = 0;
    if constexpr (std::is_void_v<Result>) {
      std::apply(Export, flat);
    } else {
      result = Widen(std::apply(Export, flat));
    }
    if (mappings.count > 0) UnMapSLFixArray(mappings.count, mappings.addresses);
    K32Thk1632Epilog();
    return result;
  }
};

template <auto Export, Argument... kinds>
FARPROC Target() {
  return reinterpret_cast<FARPROC>(&ThunkEntry<Export, kinds...>::Enter);
}

const std::array<FARPROC, FAXLINK_THUNK_TARGET_COUNT> kTargets = [] {
  std::array<FARPROC, FAXLINK_THUNK_TARGET_COUNT> t{};
  t[FAXLINK_THUNK_ATTACH_BITMAP] = Target<&AttachBitmap32, V, A, V>();
  t[FAXLINK_THUNK_CLOSE_SESSION] = Target<&CloseSession32, V>();
  t[FAXLINK_THUNK_EMF_RENDERING] = Target<&EMFRendering32, V, A, V, A>();
  t[FAXLINK_THUNK_GET_ALL_TEMPLATES] = Target<&GetAllTemplates32, V, A, V>();
  t[FAXLINK_THUNK_GET_TEMPLATE_INFO] = Target<&GetTemplateInfo32, A, V, V, V>();
  t[FAXLINK_THUNK_GET_TEMPLATE_MEMO_SIZE] = Target<&GetTemplateMemoSize32, V, V, A, A>();
  t[FAXLINK_THUNK_GET_TEMPLATE_NAME] = Target<&GetTemplateName32, V, A, V>();
  t[FAXLINK_THUNK_GET_TEMPLATE_PATH] = Target<&GetTemplatePath32, V, A, A, V>();
  t[FAXLINK_THUNK_GET_TEMPLATE_PROPERTIES] = Target<&GetTemplateProperties32, V, A>();
  t[FAXLINK_THUNK_LOAD_TEMPLATE] = Target<&LoadTemplate32, V, A>();
  t[FAXLINK_THUNK_NUM_TEMPLATE_PAGES] = Target<&NumTemplatePages32, V>();
  t[FAXLINK_THUNK_OPEN_CSE] = Target<&OpenCSE32, A>();
  t[FAXLINK_THUNK_OPEN_FSS] = Target<&OpenFSS32, A>();
  t[FAXLINK_THUNK_PREVIEW] = Target<&Preview32, V, V>();
  t[FAXLINK_THUNK_RENDER_TEMPLATE] = Target<&RenderTemplate32, V, V, V, V, V, V, V>();
  t[FAXLINK_THUNK_REPLACE_FAX_FIELDS] = Target<&ReplaceFaxFields32, V, A, V, V, A>();
  t[FAXLINK_THUNK_SET_TEMPLATE_INFO] = Target<&SetTemplateInfo32, V, V, V>();
  t[FAXLINK_THUNK_IMG_LOAD] = Target<&TrImg_Load32>();
  t[FAXLINK_THUNK_IMG_UNLOAD] = Target<&TrImg_Unload32>();
  t[FAXLINK_THUNK_IMG_DELETE_JOB] = Target<&TrImg_DeleteIMJob32, A>();
  t[FAXLINK_THUNK_IMG_CREATE_JOB] = Target<&TrImg_CreateIMJob32, A>();
  t[FAXLINK_THUNK_IMG_OPEN_JOB] = Target<&TrImg_OpenIMJob32, A, V, V, A, V>();
  t[FAXLINK_THUNK_IMG_CLOSE_JOB] = Target<&TrImg_CloseIMJob32, V>();
  t[FAXLINK_THUNK_IMG_OPEN_PAGE] = Target<&TrImg_OpenIMPage32, V, V>();
  t[FAXLINK_THUNK_IMG_CLOSE_PAGE] = Target<&TrImg_CloseIMPage32, V, V>();
  t[FAXLINK_THUNK_IMG_WRITE_PAGE] = Target<&TrImg_WriteIMPage32, V, V, A, V, A>();
  t[FAXLINK_THUNK_GET_COLOR_AND_QUALITY] = Target<&GetColorAndQuality32, A, A>();
  t[FAXLINK_THUNK_IS_FAX_ONLY] = Target<&IsFaxOnly32>();
  t[FAXLINK_THUNK_LOCK_UNINSTALL] = Target<&FxLockUninstall32>();
  t[FAXLINK_THUNK_UNLOCK_UNINSTALL] = Target<&FxUnlockUninstall32, V>();
  return t;
}();

}  // namespace
}  // namespace faxlink

ThunkData32 thk_ThunkData32 = {
    {'S', 'L', '0', '1'}, FAXLINK_THUNK_TARGET_COUNT, faxlink::kTargets.data(), {'L', 'B', '0', '1'}, 0};

// The module's entry point: the library is usable exactly while its thunk
// is connected. Unloading also gives back the image-job store.
extern "C" TRSM_API BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  BOOL connected =
      ThunkConnect32(&thk_ThunkData32, "thk_ThunkData16", "faxdrv16.dll", "faxlink.dll", instance, reason);
  if (reason == DLL_PROCESS_DETACH) faxlink::ReleaseImageStore();
  return connected;
}

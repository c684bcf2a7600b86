// Dialogs from templates in resource modules, and the standard controls:
// static, button (push, default push, check box, radio, group), tab control
// ("SysTabControl32"), edit (text only) and any class a program registers.
//
// Dialog units convert to pixels with the headless dialog font: an average
// character 6 pixels wide and 13 high at 8 points, in proportion for other
// sizes. The dialog window keeps, as on 64-bit Windows, the message result at
// DWLP_MSGRESULT, the dialog procedure at DWLP_DLGPROC and the user word at
// DWLP_USER (8 bytes each); DLGWINDOWEXTRA counts them.
#pragma once

#include <platform/window.h>

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DLGWINDOWEXTRA 30

#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_CENTER 0x0800u

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Static controls.
#define SS_LEFT 0x00000000u
#define SS_CENTER 0x00000001u
#define SS_RIGHT 0x00000002u
#define SS_ICON 0x00000003u
#define SS_BLACKRECT 0x00000004u
#define SS_GRAYRECT 0x00000005u
#define SS_WHITERECT 0x00000006u
#define SS_BLACKFRAME 0x00000007u
#define SS_GRAYFRAME 0x00000008u
#define SS_WHITEFRAME 0x00000009u
#define SS_SIMPLE 0x0000000Bu
#define SS_LEFTNOWORDWRAP 0x0000000Cu
#define SS_ETCHEDHORZ 0x00000010u
#define SS_ETCHEDVERT 0x00000011u
#define SS_ETCHEDFRAME 0x00000012u
#define SS_TYPEMASK 0x0000001Fu
#define SS_NOPREFIX 0x00000080u
#define SS_BITMAP 0x0000000Eu
#define SS_OWNERDRAW 0x0000000Du
#define SS_NOTIFY 0x00000100u
#define SS_SUNKEN 0x00001000u
#define STM_SETICON 0x0170u
#define STM_GETICON 0x0171u
#define STM_SETIMAGE 0x0172u
#define STM_GETIMAGE 0x0173u
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1

// Buttons.
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define BS_CHECKBOX 0x00000002u
#define BS_AUTOCHECKBOX 0x00000003u
#define BS_RADIOBUTTON 0x00000004u
#define BS_GROUPBOX 0x00000007u
#define BS_AUTORADIOBUTTON 0x00000009u
#define BS_OWNERDRAW 0x0000000Bu
#define BS_TYPEMASK 0x0000000Fu
#define BM_GETCHECK 0x00F0u
#define BM_SETCHECK 0x00F1u
#define BM_GETSTATE 0x00F2u
#define BM_SETSTATE 0x00F3u
#define BM_SETSTYLE 0x00F4u
#define BM_CLICK 0x00F5u
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BN_CLICKED 0

// Tab control.
#define WC_TABCONTROLA "SysTabControl32"
#define TCIF_TEXT 0x0001u
#define TCM_GETITEMCOUNT 0x1304u
#define TCM_DELETEALLITEMS 0x1309u
#define TCM_INSERTITEMA 0x1307u
#define TCM_GETCURSEL 0x130Bu
#define TCM_SETCURSEL 0x130Cu
#define TCM_ADJUSTRECT 0x1328u
#define TCN_SELCHANGE (-551)
#define TCN_SELCHANGING (-552)

struct TCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};

#define MAKEWPARAM(low, high) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(low, high))))
#define MAKELPARAM(low, high) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(low, high))))

extern "C" {
TRSM_API HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR template_name, HWND parent, DLGPROC procedure,
                                        LPARAM parameter);
TRSM_API INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND parent, DLGPROC procedure,
                                        LPARAM parameter);
TRSM_API BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
TRSM_API LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
TRSM_API BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG message);
TRSM_API BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
TRSM_API UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
TRSM_API LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
TRSM_API BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
TRSM_API UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
TRSM_API BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect);
TRSM_API LONG WINAPI GetDialogBaseUnits();
TRSM_API HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
TRSM_API void WINAPI InitCommonControls();
}

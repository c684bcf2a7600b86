// Windows, window classes, messages, timers and window state.
//
// Each thread that creates windows has a message queue. SendMessageA runs the
// window procedure at once when the window belongs to the calling thread;
// for a window of another thread the caller waits and meanwhile serves
// messages sent to its own windows, so two threads sending to each other do
// not deadlock. GetMessageA and PeekMessageA deliver, in this order, messages
// sent from other threads, posted messages, WM_QUIT, WM_PAINT and WM_TIMER.
//
// Top-level windows are visible machine-wide: FindWindowA finds those of every
// process of the machine root, and PostMessageA reaches them (the message
// number and both parameters travel as values). SendMessageA to another
// process is not supported. Nothing is drawn here; paint state (invalid
// regions, BeginPaint/EndPaint) is kept so that a drawing surface can use it.
#pragma once

#include <platform/types.h>

// A window procedure receives the window, the message number and its two parameters, and returns
// an LRESULT. CallWindowProcA takes a procedure of this type.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// SetTimer takes a procedure of this shape as its last argument. Its UINT_PTR slot has the same
// type as the timer id that SetTimer returns and KillTimer takes.
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// POINT and SIZE hold LONG members, which types.h keeps at 32 bits, so each of these structs is 8
// bytes.
struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* LPPOINT;

struct SIZE {
  LONG cx;
  LONG cy;
};
typedef SIZE* LPSIZE;

// The struct stores edges rather than a size, so width is right minus left: {10, 20, 110, 70} is
// 100 wide and 50 high.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

// hwnd, message, wParam and lParam repeat the four WNDPROC arguments in the same order and types.
// time is a DWORD, the same width as a GetTickCount value.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// This is WNDCLASSA with cbSize put first and hIconSm added last. Every field in between keeps the
// same order and type.
struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

// The geometry fields run cy, cx, y, x, the reverse of CreateWindowExA's x, y, width, height
// arguments. Copying them by position would therefore swap the values, so assign by name.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

// rcPaint uses the same edge form as RECT, and rgbReserved pads the struct with 32 bytes.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// flags takes the SWP_ values defined below, the same set SetWindowPos receives.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

// idFrom is pointer-wide (UINT_PTR, 8 bytes here), unlike the int control id that GetDlgCtrlID
// returns.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

// Window messages.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUERYENDSESSION 0x0011u
#define WM_QUIT 0x0012u
#define WM_QUERYOPEN 0x0013u
#define WM_ERASEBKGND 0x0014u
#define WM_ENDSESSION 0x0016u
#define WM_SHOWWINDOW 0x0018u
#define WM_ACTIVATEAPP 0x001Cu
#define WM_SETCURSOR 0x0020u
#define WM_GETMINMAXINFO 0x0024u
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_WINDOWPOSCHANGING 0x0046u
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_NOTIFY 0x004Eu
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_NCPAINT 0x0085u
#define WM_GETDLGCODE 0x0087u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_INITMENU 0x0116u
#define WM_INITMENUPOPUP 0x0117u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_POWERBROADCAST 0x0218u
#define WM_CAPTURECHANGED 0x0215u
#define WM_USER 0x0400u

// These codes arrive as the wParam of WM_SYSCOMMAND.
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_CLOSE 0xF060u
#define SC_RESTORE 0xF120u

// These values arrive as the wParam of WM_SIZE.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1

#define PBT_APMQUERYSUSPEND 0x0000u
// A WM_POWERBROADCAST handler returns this value to refuse PBT_APMQUERYSUSPEND.
#define BROADCAST_QUERY_DENY 0x424D5144

// Window styles.
#define WS_OVERLAPPED 0x00000000u
// WS_POPUP occupies the top bit. In CREATESTRUCTA.style, which is a LONG, a popup style therefore
// reads as a negative number.
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
// 0x00C00000 is WS_BORDER (0x00800000) plus WS_DLGFRAME (0x00400000). A test of (style &
// WS_CAPTION) != 0 is also true when only a border is set, so compare the masked value with
// WS_CAPTION to require both bits.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
// WS_MINIMIZEBOX and WS_MAXIMIZEBOX share their bits with WS_GROUP and WS_TABSTOP. A style word
// alone cannot tell the two meanings apart.
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
// With the values above this evaluates to 0x00CF0000: 0x00C00000 | 0x00080000 | 0x00040000 |
// 0x00020000 | 0x00010000, with WS_OVERLAPPED adding nothing.
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_CLIENTEDGE 0x00000200u

// Class styles.
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_GLOBALCLASS 0x4000u

// Converting 0x80000000 to int gives the most negative int, -2147483648. It serves as a marker in
// the position or size arguments.
#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

// Window and class words.
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
// The Ptr names reuse the same numbers. Only the function chosen, GetWindowLongA or
// GetWindowLongPtrA, decides whether 4 or 8 bytes move.
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWL_HINSTANCE
#define GWLP_HWNDPARENT GWL_HWNDPARENT
#define GWLP_ID GWL_ID
#define GWLP_USERDATA GWL_USERDATA
// GCL indexes overlap GWL ones; for example, GCL_HCURSOR and GWL_ID are both -12. An index has
// meaning only together with the class or window function it is passed to.
#define GCL_HBRBACKGROUND (-10)
#define GCL_HCURSOR (-12)
#define GCL_HICON (-14)
#define GCL_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCLP_HBRBACKGROUND GCL_HBRBACKGROUND
#define GCLP_HCURSOR GCL_HCURSOR
#define GCLP_HICON GCL_HICON

// These are relation values for GetWindow.
#define GW_HWNDFIRST 0
#define GW_HWNDNEXT 2
#define GW_OWNER 4
#define GW_CHILD 5

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#ifndef SW_SHOWDEFAULT
// This is defined only when no earlier header has defined it, so an existing SW_SHOWDEFAULT takes
// precedence.
#define SW_SHOWDEFAULT 10
#endif

// SetWindowPos.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))
#define HWND_BROADCAST (reinterpret_cast<HWND>(0xffff))
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

// Mouse key states in the wParam of mouse messages.
#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#ifndef MAKELPARAM
// Worked example for MAKELPARAM(10, -5): the WORDs are 0x000A and 0xFFFB, and MAKELONG yields the
// negative LONG 0xFFFB000A. The DWORD cast before widening makes the 64-bit LPARAM
// 0x00000000FFFB000A rather than a sign-extended value.
#define MAKELPARAM(low, high) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(low, high))))
#endif
// The cast through short restores the sign. For the lParam above, GET_X_LPARAM is 10 and
// GET_Y_LPARAM is -5, whereas HIWORD alone would give 65531.
#define GET_X_LPARAM(l) (static_cast<int>(static_cast<short>(LOWORD(l))))
#define GET_Y_LPARAM(l) (static_cast<int>(static_cast<short>(HIWORD(l))))

// RedrawWindow.
#define RDW_INVALIDATE 0x0001u
#define RDW_ERASE 0x0004u
#define RDW_VALIDATE 0x0008u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u

// PeekMessage.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

// System metrics (headless values in parentheses).
#define SM_CXSCREEN 0        // 1024
#define SM_CYSCREEN 1        // 768
#define SM_CXVSCROLL 2       // 16
#define SM_CYHSCROLL 3       // 16
#define SM_CYCAPTION 4       // 18
#define SM_CXBORDER 5        // 1
#define SM_CYBORDER 6        // 1
#define SM_CXDLGFRAME 7      // 3
#define SM_CYDLGFRAME 8      // 3
#define SM_CXICON 11         // 32
#define SM_CYICON 12         // 32
#define SM_CXCURSOR 13       // 32
#define SM_CYCURSOR 14       // 32
#define SM_CYMENU 15         // 18
#define SM_CXFULLSCREEN 16   // 1024
#define SM_CYFULLSCREEN 17   // 722 (screen less caption and a 28-pixel task bar)
#define SM_CXFRAME 32        // 4
#define SM_CYFRAME 33        // 4
#define SM_CXSMICON 49       // 16
#define SM_CYSMICON 50       // 16

// Key codes.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28

// Message boxes.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
// MessageBoxA returns one of these values to name the button that was chosen.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

extern "C" {
// Classes.
TRSM_API ATOM WINAPI RegisterClassA(const WNDCLASSA* window_class);
TRSM_API ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* window_class);
TRSM_API BOOL WINAPI UnregisterClassA(LPCSTR class_name, HINSTANCE instance);
TRSM_API BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR class_name, WNDCLASSA* window_class);
TRSM_API int WINAPI GetClassNameA(HWND window, LPSTR buffer, int size);
// GetClassLongA returns a 4-byte DWORD, while HBRUSH, HCURSOR and HICON are 8-byte pointers here.
// Only the Ptr pair, with its ULONG_PTR result, is wide enough for them.
TRSM_API DWORD WINAPI GetClassLongA(HWND window, int index);
TRSM_API DWORD WINAPI SetClassLongA(HWND window, int index, LONG value);
TRSM_API ULONG_PTR WINAPI GetClassLongPtrA(HWND window, int index);
TRSM_API ULONG_PTR WINAPI SetClassLongPtrA(HWND window, int index, LONG_PTR value);

// Windows.
TRSM_API HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x,
                                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                     LPVOID parameter);
TRSM_API BOOL WINAPI DestroyWindow(HWND window);
TRSM_API LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
TRSM_API LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wparam,
                                        LPARAM lparam);
TRSM_API BOOL WINAPI IsWindow(HWND window);
TRSM_API BOOL WINAPI IsChild(HWND parent, HWND window);
TRSM_API HWND WINAPI GetParent(HWND window);
TRSM_API HWND WINAPI GetWindow(HWND window, UINT relation);
TRSM_API HWND WINAPI GetDlgItem(HWND dialog, int id);
TRSM_API int WINAPI GetDlgCtrlID(HWND window);
TRSM_API HWND WINAPI FindWindowA(LPCSTR class_name, LPCSTR window_name);
TRSM_API DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD process_id);
// The 32-bit words read and write 4 bytes; the pointer-sized ones 8 (a
// handle or pointer kept in window extra bytes needs the latter here).
TRSM_API LONG WINAPI GetWindowLongA(HWND window, int index);
TRSM_API LONG WINAPI SetWindowLongA(HWND window, int index, LONG value);
TRSM_API LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
TRSM_API LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
// These move a 16-bit WORD, half of what GetWindowLongA reads at the same index.
TRSM_API WORD WINAPI GetWindowWord(HWND window, int index);
TRSM_API WORD WINAPI SetWindowWord(HWND window, int index, WORD value);
TRSM_API int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int size);
TRSM_API int WINAPI GetWindowTextLengthA(HWND window);
TRSM_API BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);

// Messages.
TRSM_API LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
TRSM_API BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
TRSM_API BOOL WINAPI PostThreadMessageA(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
TRSM_API void WINAPI PostQuitMessage(int exit_code);
TRSM_API BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT first, UINT last);
TRSM_API BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT remove);
TRSM_API BOOL WINAPI WaitMessage();
TRSM_API BOOL WINAPI TranslateMessage(const MSG* message);
TRSM_API LRESULT WINAPI DispatchMessageA(const MSG* message);
TRSM_API LONG WINAPI GetMessageTime();
TRSM_API BOOL WINAPI InSendMessage();
// The returned UINT_PTR has the type of the id that KillTimer takes.
TRSM_API UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse_ms, TIMERPROC procedure);
TRSM_API BOOL WINAPI KillTimer(HWND window, UINT_PTR id);
TRSM_API SHORT WINAPI GetKeyState(int virtual_key);

// State.
TRSM_API BOOL WINAPI ShowWindow(HWND window, int command);
TRSM_API BOOL WINAPI IsWindowVisible(HWND window);
TRSM_API BOOL WINAPI IsIconic(HWND window);
TRSM_API BOOL WINAPI EnableWindow(HWND window, BOOL enable);
TRSM_API BOOL WINAPI IsWindowEnabled(HWND window);
TRSM_API BOOL WINAPI SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
TRSM_API BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
TRSM_API BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
TRSM_API BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
TRSM_API BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style);
TRSM_API BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
TRSM_API BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
TRSM_API int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
TRSM_API BOOL WINAPI SetForegroundWindow(HWND window);
TRSM_API HWND WINAPI GetForegroundWindow();
TRSM_API HWND WINAPI SetActiveWindow(HWND window);
TRSM_API HWND WINAPI GetActiveWindow();
TRSM_API HWND WINAPI SetFocus(HWND window);
TRSM_API HWND WINAPI GetFocus();
// Mouse input goes to the capturing window wherever the pointer is.
TRSM_API HWND WINAPI SetCapture(HWND window);
TRSM_API BOOL WINAPI ReleaseCapture();
TRSM_API HWND WINAPI GetCapture();
TRSM_API int WINAPI GetSystemMetrics(int index);
TRSM_API BOOL WINAPI InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
TRSM_API BOOL WINAPI ValidateRect(HWND window, LPCRECT rect);
TRSM_API BOOL WINAPI UpdateWindow(HWND window);
TRSM_API BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
TRSM_API HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
TRSM_API BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
TRSM_API BOOL WINAPI RedrawWindow(HWND window, LPCRECT rect, HANDLE region, UINT flags);
TRSM_API HDC WINAPI GetDC(HWND window);
TRSM_API HDC WINAPI GetWindowDC(HWND window);
TRSM_API int WINAPI ReleaseDC(HWND window, HDC dc);
TRSM_API int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
TRSM_API BOOL WINAPI MessageBeep(UINT type);

// Rectangles.
TRSM_API BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom);
TRSM_API BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);
TRSM_API BOOL WINAPI IsRectEmpty(const RECT* rect);
TRSM_API BOOL WINAPI UnionRect(LPRECT out, const RECT* a, const RECT* b);
TRSM_API BOOL WINAPI IntersectRect(LPRECT out, const RECT* a, const RECT* b);
// PtInRect takes its POINT by value (8 bytes) and the rectangle by pointer.
TRSM_API BOOL WINAPI PtInRect(const RECT* rect, POINT point);
}

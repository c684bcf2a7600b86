// The status panel in the display window: the tab control with the status
// and guidance pages built from the user-interface library's templates, the
// gauge window, and the display operations the window's handlers call.
// Display operations touch the status page only while it is selected; the
// values are shown again when the page is built.
#include "statmon_internal.h"

#include <catalogue/model_catalogue.h>
#include <panel/guidance_page.h>
#include <panel/panel_controls.h>
#include <panel/panel_values.h>
#include <panel/status_texts.h>

#include <cstdlib>
#include <string>

namespace trsm::statmon {
namespace {

constexpr UINT kFontFaceString = 185;
constexpr UINT kFontSizeString = 186;
constexpr UINT kStatusTabString = 1012;
constexpr UINT kGuidanceTabString = 1013;
constexpr UINT kStatusPage = 1031;
constexpr UINT kAlternativeStatusPage = 1034;
constexpr UINT kGuidancePage = 1032;
// A model row whose page_variant equals this gets template 1034 instead of 1031 as its status page
// in BuildPage.
constexpr uint16_t kAlternativePageVariant = 2;
constexpr UINT kResourceMissingString = 1301;
constexpr int kPixelsPerInch = 96;
constexpr int kGaugeExtraBytes = 30;
constexpr const char* kGaugeTitle = "Gauge Window";
// A class background brush may be a system colour index plus one; 5 is COLOR_WINDOW, so the
// gauge's background is the window colour.
constexpr int kWindowColourBrush = 5 + 1;
// Labels that SetPanelLock enables or disables together, from the same labels_enabled flag.
constexpr int kLabelControls[] = {1160, kCtlPortComment, 1161, 1162};
// Pictures repainted whenever the cartridge texts or the status detail change; an id the page
// lacks is skipped.
constexpr int kInkPictureControls[] = {5301, 5302, 5303, 5305, 5306, 5307, 5308};

// A driver missing from the catalogue gets a default PanelModel, so the text look-ups still run
// for it.
PanelModel ModelOf(const PrinterEntry& entry) {
  const catalogue::ModelRow* row = catalogue::FindModel(entry.driver);
  return row ? PanelModel::FromRow(*row) : PanelModel{};
}

// The page's control while the status page is shown, else null.
HWND StatusControl(const MonitorState& state, int id) {
  // Null also when no page exists or no tab is selected (SelectedPanelTab answers -1), so each
  // display operation built on this helper does nothing on the guidance page.
  if (!state.panel_dialog || SelectedPanelTab(state) != 0) return nullptr;
  return GetDlgItem(state.panel_dialog, id);
}

void SetControlText(HWND control, const std::string& text) {
  if (control) SetWindowTextA(control, text.c_str());
}

void Enable(HWND control, bool enabled) {
  if (control) EnableWindow(control, enabled ? TRUE : FALSE);
}

void RepaintInkPictures(MonitorState& state) {
  if (!state.panel_dialog) return;
  for (int id : kInkPictureControls)
    if (HWND control = GetDlgItem(state.panel_dialog, id)) InvalidateRect(control, nullptr, TRUE);
}

// Handles only painting; PaintGauge reads the value that ShowProgress stores in the window word at
// kGaugeValueOffset.
LRESULT CALLBACK GaugeProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT) return DefWindowProcA(window, message, wparam, lparam);
  PAINTSTRUCT paint{};
  if (HDC dc = BeginPaint(window, &paint)) PaintGauge(window, dc);
  EndPaint(window, &paint);
  return 0;
}

// Registers the gauge class on each status page build, paired with the unregistration in
// DestroyGauge. The gauge is created hidden over the frame control 1175, and ShowProgressMode
// shows it.
void CreateGauge(MonitorState& state, HWND page) {
  WNDCLASSA gauge_class{};
  gauge_class.lpfnWndProc = GaugeProc;
  gauge_class.cbWndExtra = kGaugeExtraBytes;
  gauge_class.hInstance = state.instance;
  gauge_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  gauge_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(kWindowColourBrush));
  gauge_class.lpszClassName = kGaugeClass;
  RegisterClassA(&gauge_class);
  HWND frame = GetDlgItem(page, kCtlGaugeFrame);
  if (!frame) return;
  RECT rect{};
  RECT client{};
  GetWindowRect(frame, &rect);
  GetClientRect(frame, &client);
  // Converts the frame's two screen corners into page client coordinates; the gauge then sits one
  // pixel right and two pixels down from the frame's corner, sized to the frame's client area plus
  // one pixel each way.
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
  state.panel.gauge = CreateWindowExA(0, kGaugeClass, kGaugeTitle, WS_CHILD, rect.left + 1, rect.top + 2,
                                      client.right + 1, client.bottom + 1, page, nullptr, state.instance, nullptr);
  EnableWindow(frame, FALSE);
}

// The handle is nulled so that ShowProgress and ShowProgressMode stop using it. The class can be
// unregistered only once no window of it is left, which is why the window is destroyed first.
void DestroyGauge(MonitorState& state) {
  if (!state.panel.gauge) return;
  DestroyWindow(state.panel.gauge);
  state.panel.gauge = nullptr;
  UnregisterClassA(kGaugeClass, state.instance);
}

// The page in the tab's display area, the tab control around it, the window around both.
void PlacePage(MonitorState& state, HWND page) {
  // TCM_ADJUSTRECT with TRUE grows the page's size into the tab control's window size; with FALSE
  // it gives back the tab's display area, where the page goes. The top gap is a quarter of the
  // font height, for example 3 pixels for a 12-pixel font. The display window is then sized,
  // counting a menu bar, to hold the tab plus that gap.
  RECT page_rect{};
  GetWindowRect(page, &page_rect);
  RECT tab_rect{0, 0, page_rect.right - page_rect.left, page_rect.bottom - page_rect.top};
  SendMessageA(state.panel.tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tab_rect));
  const int top = state.panel.font_height / 4;
  const int tab_width = tab_rect.right - tab_rect.left;
  const int tab_height = tab_rect.bottom - tab_rect.top;
  SetWindowPos(state.panel.tab, nullptr, 0, top, tab_width, tab_height, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT area{0, 0, tab_width, tab_height};
  SendMessageA(state.panel.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  SetWindowPos(page, HWND_TOP, area.left, top + area.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  RECT window{0, 0, tab_width, tab_height + top};
  AdjustWindowRectEx(&window, static_cast<DWORD>(GetWindowLongA(state.display, GWL_STYLE)), TRUE, 0);
  SetWindowPos(state.display, nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowPageWhenVisible(MonitorState& state, HWND page) {
  if (IsWindowVisible(state.display)) ShowWindow(page, SW_SHOWNOACTIVATE);
}

// WM_INITDIALOG's lparam is the state that BuildPage hands to CreateDialogParamA. It is kept in
// DWLP_USER, so a message that comes before it finds 0 and is not handled.
INT_PTR CALLBACK StatusPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* state = reinterpret_cast<MonitorState*>(lparam);
    SetWindowLongPtrA(page, DWLP_USER, lparam);
    PlacePage(*state, page);
    CreateGauge(*state, page);
    // The page is passed explicitly because state.panel_dialog is assigned only after
    // CreateDialogParamA returns.
    SubclassPanelControls(*state, page);
    ShowPageWhenVisible(*state, page);
    return FALSE;
  }
  auto* state = reinterpret_cast<MonitorState*>(GetWindowLongPtrA(page, DWLP_USER));
  if (!state || message != WM_COMMAND) return FALSE;
  if (LOWORD(wparam) == kCtlCancelButton) OpenCancelDialog(*state);
  if (LOWORD(wparam) == kCtlUtilityButton) PressUtilityButton(*state);
  return TRUE;
}

// Next and Previous take the focused control's id and answer the control to focus, or
// kTabControlFocus for the tab control. ShowStatusDetail redraws the text and sets the buttons'
// enabled states before the focus moves, and the target then becomes the default button.
void TurnGuidancePage(MonitorState& state, bool forward) {
  HWND page = state.panel_dialog;
  HWND focus = GetFocus();
  const int focused = focus ? GetDlgCtrlID(focus) : kTabControlFocus;
  const int target = forward ? state.panel.guidance.Next(focused) : state.panel.guidance.Previous(focused);
  ShowStatusDetail(state);
  if (target == kTabControlFocus)
    SetFocus(state.panel.tab);
  else if (target != focused)
    SetFocus(GetDlgItem(page, target));
  if (target != kTabControlFocus) SendMessageA(page, DM_SETDEFID, static_cast<WPARAM>(target), 0);
}

INT_PTR CALLBACK GuidancePageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* state = reinterpret_cast<MonitorState*>(lparam);
    SetWindowLongPtrA(page, DWLP_USER, lparam);
    PlacePage(*state, page);
    SubclassPanelControls(*state, page);
    // The focus starts on Next unless the tab control holds it.
    if (GetFocus() != state->panel.tab) SetFocus(GetDlgItem(page, kGuidanceNext));
    ShowPageWhenVisible(*state, page);
    return FALSE;
  }
  auto* state = reinterpret_cast<MonitorState*>(GetWindowLongPtrA(page, DWLP_USER));
  if (!state || message != WM_COMMAND) return FALSE;
  if (LOWORD(wparam) == kGuidancePrevious) TurnGuidancePage(*state, false);
  if (LOWORD(wparam) == kGuidanceNext) TurnGuidancePage(*state, true);
  return TRUE;
}

// An unknown model or a cartridge_display of 1 shows the single text 1187 with 1164 and hides
// 1163, 1188 and 1189. Any other value does the reverse and puts cartridge_kind[0] in the left
// text and cartridge_kind[1] in the right.
void ShowCartridgeTexts(MonitorState& state, const PrinterEntry& entry) {
  const catalogue::ModelRow* row = catalogue::FindModel(entry.driver);
  const bool one_text = !row || row->cartridge_display == 1;
  for (int id : {1163, kCtlCartridgeRight, kCtlCartridgeLeft})
    if (HWND control = StatusControl(state, id)) ShowWindow(control, one_text ? SW_HIDE : SW_SHOW);
  for (int id : {1164, kCtlCartridgeOne})
    if (HWND control = StatusControl(state, id)) ShowWindow(control, one_text ? SW_SHOW : SW_HIDE);
  if (one_text) {
    ShowCartridge(state, entry.cartridge_kind[0], kCtlCartridgeOne);
  } else {
    ShowCartridge(state, entry.cartridge_kind[0], kCtlCartridgeLeft);
    ShowCartridge(state, entry.cartridge_kind[1], kCtlCartridgeRight);
  }
}

}  // namespace

// Reads the font's point size (string 186) and face (string 185) from the user-interface library;
// an empty face or a size of 0 or less fails. PanelFontHeight answers a negative LOGFONT height,
// so font_height stores its negation: -12 gives 12 pixels, and the tab starts 3 pixels down.
bool CreatePanel(MonitorState& state) {
  InitCommonControls();
  const int size = std::atoi(state.MonresString(kFontSizeString).c_str());
  const std::string face = state.MonresString(kFontFaceString);
  if (face.empty() || size <= 0) return false;
  const int resolution = DisplayPixelsPerInch(state.display);
  const int height = PanelFontHeight(size, resolution > 0 ? resolution : kPixelsPerInch);
  state.panel.font.reset(CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
  if (!state.panel.font) return false;
  state.panel.font_height = -height;
  RECT client{};
  GetClientRect(state.display, &client);
  state.panel.tab = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0,
                                    state.panel.font_height / 4, client.right, client.bottom, state.display,
                                    reinterpret_cast<HMENU>(static_cast<intptr_t>(kCtlTabControl)), state.instance,
                                    nullptr);
  if (!state.panel.tab) return false;
  SendMessageA(state.panel.tab, WM_SETFONT, reinterpret_cast<WPARAM>(state.panel.font.get()), FALSE);
  SubclassTabControl(state);
  int index = 0;
  // Tab 0 is the status page and tab 1 the guidance page; the index checks throughout this file
  // rely on that order.
  for (UINT id : {kStatusTabString, kGuidanceTabString}) {
    std::string text = state.MonresString(id);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    if (SendMessageA(state.panel.tab, TCM_INSERTITEMA, index++, reinterpret_cast<LPARAM>(&item)) < 0) return false;
  }
  // Fails at this point when any of the three page templates is absent from the user-interface
  // library, before BuildPage needs them.
  for (UINT id : {kStatusPage, kAlternativeStatusPage, kGuidancePage})
    if (!FindResourceA(state.monres, MAKEINTRESOURCEA(id), RT_DIALOG)) return false;
  return true;
}

int SelectedPanelTab(const MonitorState& state) {
  if (!state.panel.tab) return -1;
  return static_cast<int>(SendMessageA(state.panel.tab, TCM_GETCURSEL, 0, 0));
}

void SelectPanelTab(MonitorState& state, int index) {
  if (state.panel.tab) SendMessageA(state.panel.tab, TCM_SETCURSEL, index, 0);
}

// Destroys the gauge and the current page, then creates the template for the selected tab. The
// status tab gets 1034 when the displayed model's page_variant is 2, and 1031 otherwise, including
// when nothing is displayed. The guidance tab gets 1032. With no tab selected, panel_dialog stays
// null.
void BuildPage(MonitorState& state) {
  DestroyGauge(state);
  if (state.panel_dialog) DestroyWindow(state.panel_dialog);
  state.panel_dialog = nullptr;
  const int tab = SelectedPanelTab(state);
  if (tab < 0) return;
  UINT id = kGuidancePage;
  if (tab == 0) {
    const PrinterEntry* displayed = state.entries.entries.displayed();
    const catalogue::ModelRow* row = displayed ? catalogue::FindModel(displayed->driver) : nullptr;
    id = row && row->page_variant == kAlternativePageVariant ? kAlternativeStatusPage : kStatusPage;
  }
  // The page procedure's WM_INITDIALOG, with its placing and subclassing, runs inside this call; a
  // failed creation leaves panel_dialog null.
  state.panel_dialog = CreateDialogParamA(state.monres, MAKEINTRESOURCEA(id), state.display,
                                          tab == 0 ? StatusPageProc : GuidancePageProc,
                                          reinterpret_cast<LPARAM>(&state));
}

void ShowPanel(MonitorState& state) {
  if (state.panel_dialog) ShowWindow(state.panel_dialog, SW_SHOWNOACTIVATE);
}

// Moves the menu check mark to this entry and reloads its model resources; a load failure warns
// and stores kFailedLibrary. BuildPage must follow set_displayed, because it picks the template
// from the displayed entry, and LayoutPanel then fills the new page. Guidance paging restarts at
// page 0.
void DisplayPrinter(MonitorState& state, PrinterEntry& entry) {
  if (PrinterEntry* previous = state.entries.entries.displayed(); previous && previous->menu_id)
    CheckMenuItem(state.menu, previous->menu_id, MF_BYCOMMAND | MF_UNCHECKED);
  state.entries.entries.set_displayed(&entry);
  state.actions.FreeModelResources(entry);
  entry.model_resources = catalogue::LoadModelResources(entry.driver);
  if (!entry.model_resources) {
    const std::string caption = state.MonresString(kCaptionString);
    MessageBoxA(state.display, state.MonresString(kResourceMissingString).c_str(), caption.c_str(),
                MB_OK | MB_ICONWARNING);
    entry.model_resources = kFailedLibrary;
  }
  if (entry.menu_id) CheckMenuItem(state.menu, entry.menu_id, MF_BYCOMMAND | MF_CHECKED);
  state.panel.guidance = {0, GuidancePageCount(entry.detail_status)};
  UpdateMenuStates(state);
  BuildPage(state);
  LayoutPanel(state);
}

void ShowPortComment(MonitorState& state, const std::string& text) {
  SetControlText(StatusControl(state, kCtlPortComment), text);
}

void ShowPages(MonitorState& state, int32_t pages) {
  SetControlText(StatusControl(state, kCtlPageCount), pages ? std::to_string(pages) : std::string());
}

// Needs the status page to be shown. The gauge value goes into the gauge's window word and is
// drawn by PaintGauge on the repaint asked for here.
void ShowProgress(MonitorState& state, int32_t percent) {
  if (!StatusControl(state, kCtlProgressText)) return;
  SetControlText(StatusControl(state, kCtlProgressText), ProgressText(percent));
  if (!state.panel.gauge) return;
  SetWindowLongA(state.panel.gauge, kGaugeValueOffset, percent);
  InvalidateRect(state.panel.gauge, nullptr, TRUE);
}

// The gauge exists only with a status page. Turning the mode off resets the value to 0, disables
// the text and hides the gauge. Turning it on enables the text and shows the gauge only while the
// display window is visible.
void ShowProgressMode(MonitorState& state, int32_t on) {
  if (!state.panel.gauge || !state.panel_dialog) return;
  HWND text = GetDlgItem(state.panel_dialog, kCtlProgressText);
  if (on) {
    Enable(text, true);
    if (IsWindowVisible(state.display) && !IsWindowVisible(state.panel.gauge))
      ShowWindow(state.panel.gauge, SW_SHOWNOACTIVATE);
    return;
  }
  SetWindowLongA(state.panel.gauge, kGaugeValueOffset, 0);
  Enable(text, false);
  ShowWindow(state.panel.gauge, SW_HIDE);
}

// A nonzero count clears and disables the page count; 0 enables it.
void ShowJobCounted(MonitorState& state, int32_t counted) {
  HWND pages = StatusControl(state, kCtlPageCount);
  if (!pages) return;
  if (counted) SetControlText(pages, "");
  Enable(pages, counted == 0);
}

// Lock 1 closes the cancel dialog, moves the focus to the tab control before the button is
// disabled, and drops its default-button style. Any other value enables the button and moves the
// focus there from the tab control.
void ShowCancelState(MonitorState& state, int32_t lock) {
  HWND cancel = StatusControl(state, kCtlCancelButton);
  if (!cancel) return;
  if (lock == 1) {
    CloseCancelDialog(state);
    if (GetFocus() == cancel) SetFocus(state.panel.tab);
    SendMessageA(cancel, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    Enable(cancel, false);
    return;
  }
  if (GetFocus() == state.panel.tab) SetFocus(cancel);
  Enable(cancel, true);
}

// PanelLockFor decides, from the lock and the displayed entry, which status controls are enabled
// and whether the port comment and progress mode are cleared.
void SetPanelLock(MonitorState& state, int lock) {
  const PrinterEntry* displayed = state.entries.entries.displayed();
  if (!displayed || !StatusControl(state, kCtlStatusText)) return;
  const PanelLockStates states = PanelLockFor(lock, *displayed);
  for (int id : kLabelControls) Enable(StatusControl(state, id), states.labels_enabled);
  Enable(StatusControl(state, kCtlProgressText), states.progress_text_enabled);
  Enable(StatusControl(state, kCtlPageCount), states.page_count_enabled);
  if (states.clear_port_comment) ShowPortComment(state, "");
  if (states.progress_mode_off) ShowProgressMode(state, 0);
}

void SetPanelLockFromEntry(MonitorState& state, const PrinterEntry& entry) {
  SetPanelLock(state, entry.request.job_view_ended ? 1 : 0);
}

// Works on either page, because it goes through panel_dialog rather than StatusControl; a control
// the page lacks is skipped. A text id of 0 clears the control.
void ShowCartridge(MonitorState& state, int kind, int control) {
  const PrinterEntry* displayed = state.entries.entries.displayed();
  if (!displayed || SelectedPanelTab(state) > 1 || !state.panel_dialog) return;
  const UINT id = CartridgeTextId(kind, ModelOf(*displayed));
  SetControlText(GetDlgItem(state.panel_dialog, control), id ? state.MonresString(id) : std::string());
  RepaintInkPictures(state);
}

// When StatusText answers nothing, the text is left as it is. A new text sets text_reflow, so the
// control's next paint reflows its lines.
void ShowStatusText(MonitorState& state) {
  const PrinterEntry* displayed = state.entries.entries.displayed();
  HWND text = StatusControl(state, kCtlStatusText);
  if (!displayed || !text) return;
  if (auto status = StatusText(*displayed, ModelOf(*displayed), ModuleStrings(state.monres))) {
    SetControlText(text, *status);
    state.panel.text_reflow = true;
  }
}

// On the status tab, the main status text goes to 1173 first, and ShowStatusText may then replace
// it; status code 364 records the ink bits now shown. On the guidance tab, the page count is taken
// again and the page is clamped to it, so a count of 3 with page 4 gives page 2. A button about to
// be disabled hands the focus to the other button, or else to the tab control.
void ShowStatusDetail(MonitorState& state) {
  PrinterEntry* displayed = state.entries.entries.displayed();
  if (!displayed || !state.panel_dialog) return;
  const PanelStrings strings = ModuleStrings(state.monres);
  if (SelectedPanelTab(state) == 0) {
    UpdateStatusIcon(state);
    SetControlText(StatusControl(state, kCtlStatusText), MainStatusText(*displayed, ModelOf(*displayed), strings));
    if (displayed->main_status.code == 364) displayed->ink_level_bits_shown = displayed->ink_level_bits;
    ShowStatusText(state);
    state.panel.blink_phase = false;
    ResetPrinterPicture(state);
  } else {
    HWND page = state.panel_dialog;
    GuidancePaging& paging = state.panel.guidance;
    paging.count = GuidancePageCount(displayed->detail_status);
    if (paging.page >= paging.count) paging.page = paging.count - 1;
    SetControlText(GetDlgItem(page, kGuidanceText), GuidanceText(*displayed, paging.page, strings));
    state.panel.text_reflow = true;
    InvalidateRect(GetDlgItem(page, kGuidancePicture), nullptr, TRUE);
    HWND previous = GetDlgItem(page, kGuidancePrevious);
    HWND next = GetDlgItem(page, kGuidanceNext);
    if (!paging.previous_enabled() && GetFocus() == previous) SetFocus(paging.next_enabled() ? next : state.panel.tab);
    if (!paging.next_enabled() && GetFocus() == next)
      SetFocus(paging.previous_enabled() ? previous : state.panel.tab);
    Enable(previous, paging.previous_enabled());
    Enable(next, paging.next_enabled());
  }
  RepaintInkPictures(state);
}

void UpdateStatusIcon(MonitorState& state) {
  const PrinterEntry* displayed = state.entries.entries.displayed();
  if (!displayed) return;
  // Nothing changes when StatusIconId answers 0 or the icon already shown.
  const UINT icon = StatusIconId(displayed->main_status.icon, displayed->detail_status.icon);
  if (!icon || icon == state.panel.icon) return;
  // An icon the program lacks leaves the one shown so far.
  HICON handle = LoadIconA(state.instance, MAKEINTRESOURCEA(icon));
  if (!handle) return;
  SetClassLongPtrA(state.display, GCLP_HICON, reinterpret_cast<LONG_PTR>(handle));
  state.panel.icon = icon;
  // The caption shows the class icon: paint the frame again.
  if (IsWindowVisible(state.display)) SendMessageA(state.display, WM_NCPAINT, 1, 0);
}

// Pushes the displayed entry's stored values onto the status page, then the detail for either tab.
// An announced job counts as counted. The lever text is set only for a model with a nonzero
// lever_kind and an entry with a nonzero text id. The focus ends on the tab control.
void LayoutPanel(MonitorState& state) {
  PrinterEntry* displayed = state.entries.entries.displayed();
  if (displayed && StatusControl(state, kCtlStatusText)) {
    ShowPortComment(state, displayed->port_comment);
    ShowPages(state, displayed->page_count);
    ShowProgress(state, displayed->progress);
    ShowProgressMode(state, displayed->progress_mode);
    ShowJobCounted(state, displayed->job_announced ? 1 : displayed->job_counted);
    SetPanelLockFromEntry(state, *displayed);
    ShowCancelState(state, displayed->cancel_lock);
    Enable(StatusControl(state, kCtlUtilityButton), !state.utility_busy);
    const catalogue::ModelRow* row = catalogue::FindModel(displayed->driver);
    if (row && row->lever_kind != 0 && displayed->lever_text_id)
      SetControlText(StatusControl(state, kCtlLeverText), state.MonresString(displayed->lever_text_id));
  }
  ShowStatusDetail(state);
  if (displayed && StatusControl(state, kCtlStatusText)) {
    ShowCartridgeTexts(state, *displayed);
    ShowStatusText(state);
  }
  // No option plug-in is loaded, so its button has no caption on either
  // page; a captionless button would only be an empty box.
  if (HWND option = GetDlgItem(state.panel_dialog, kCtlOptionButton)) ShowWindow(option, SW_HIDE);
  if (state.panel.tab) SetFocus(state.panel.tab);
}

void ResetPrinterPicture(MonitorState& state) {
  if (HWND picture = StatusControl(state, kCtlPrinterPicture)) InvalidateRect(picture, nullptr, TRUE);
}

// Both go through StatusControl, so they do nothing when the status page is not shown.
void EnablePanelControl(MonitorState& state, int id, bool enabled) { Enable(StatusControl(state, id), enabled); }

void SetPanelText(MonitorState& state, int id, const std::string& text) {
  SetControlText(StatusControl(state, id), text);
}

}  // namespace trsm::statmon

// The image window's response table, view/: the display, zoom, scrolling, formats and the keys'
// pop-ups.
#include "image/window/window_responses.h"
#include "image/window/image_window_codes.h"
#include "image/window/view/image_commands.h"
#include "image/window/view/popup_menus.h"
#include "image/window/view/window_display.h"

#include <iterator>

// The room's parts take their own commands.
template <> struct win::detail::HandlerTarget<WindowDisplay> {
    // The handlers below are members of WindowDisplay, not of the window, so this supplies the
    // object to call them on. It must stand ahead of the table, since a specialization has to be
    // declared before its first use.
    static WindowDisplay& Of(win::Window& window) { return DisplayPartOf(window); }
};

// The first call builds the table and keeps the address of next, which must therefore live as long
// as the table is used; later calls return that same table whatever they pass.
const win::ResponseTable& ViewResponses(const win::ResponseTable& next) {
    // Static, since the table refers to the entries after the call. Command and enabling ranges
    // may differ: CmQuickFormat takes formats and matrices in one range, while their enabling is
    // split between CeQuickFormat and CeQuickMatrix. The pop-up range 17825 to 17836 also spans
    // 17828, 17829 and 17832, which name no menu.
    static const win::Response entries[] = {
        win::OnMessage<&WindowDisplay::EvMouseWheel>(win::WM_MOUSEWHEEL),
        win::OnMessage<&WindowDisplay::EvMouseHWheel>(win::WM_MOUSEHWHEEL),
        win::OnMessage<&WindowDisplay::EvRButtonDown>(win::WM_RBUTTONDOWN),
        win::OnCommandRange<&WindowDisplay::CmScroll>(CM_BV_SCROLL_FIRST, CM_BV_SCROLL_LAST),
        win::OnCommand<&WindowDisplay::CmZoomIn>(CM_BV_ZOOMIN),
        win::OnCommand<&WindowDisplay::CmZoomOut>(CM_BV_ZOOMOUT),
        win::OnCommand<&WindowDisplay::CmZoomToFit>(CM_BV_ZOOMTOFIT),
        win::OnCommandRange<&WindowDisplay::CmFitMode>(CM_BV_ZOOMTOWINDOW, CM_BV_FITFRAME),
        win::OnCommandEnableRange<&WindowDisplay::CeFitMode>(CM_BV_ZOOMTOWINDOW, CM_BV_FITFRAME),
        win::OnCommandRange<&WindowDisplay::CmColorPlane>(CM_BV_PLANE_ALL, CM_BV_PLANE_BLUE),
        win::OnCommandEnableRange<&WindowDisplay::CePlane>(CM_BV_PLANE_ALL, CM_BV_PLANE_BLUE),
        win::OnCommandRange<&WindowDisplay::CmQuickFormat>(CM_BV_FORMAT_GREY, CM_BV_MATRIX_3),
        win::OnCommandEnableRange<&WindowDisplay::CeQuickFormat>(CM_BV_FORMAT_GREY,
                                                                 CM_BV_FORMAT_RGB16),
        win::OnCommandEnableRange<&WindowDisplay::CeQuickMatrix>(CM_BV_MATRIX_0, CM_BV_MATRIX_3),
        win::OnCommandEnable<&WindowDisplay::CeDisplayPresent>(CM_BV_ADDIMAGES),
        win::OnCommandEnable<&WindowDisplay::CeDisplayPresent>(CM_BV_COPYBITMAP),
        win::OnCommandRange<&WindowDisplay::CmPopupMenu>(CM_BV_WINDOWMENU, CM_BV_LISTPOPUP),
        win::OnCommandEnableRange<&WindowDisplay::CePopupMenu>(CM_BV_WINDOWMENU, CM_BV_LISTPOPUP)};
    static const win::ResponseTable table{&next, entries, std::size(entries)};
    return table;
}

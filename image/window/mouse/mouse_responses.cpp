// The image window's response table, mouse/: the mouse, its tools, sections and regions.
#include "image/window/window_responses.h"
#include "image/window/image_window_codes.h"
#include "image/window/mouse/mouse_tools.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/mouse/window_sections.h"
#include "uikit/grid/grid_edit.h"
#include "uikit/grid/grid_parts.h"

#include <iterator>

// The room's parts take their own commands.
template <> struct win::detail::HandlerTarget<WindowMouse> {
    // Finds the part whose member function an entry names, starting from the window that received
    // the message. The window is passed in with each call, so the static table below holds no part
    // of its own and can serve more than one image window. C++ requires this specialisation before
    // anything instantiates HandlerTarget for the class, so it must stay above the entries.
    static WindowMouse& Of(win::Window& window) { return MousePartOf(window); }
};
// The same lookup for WindowSections. The entries below mix handlers of both classes, and each of
// them has to reach the part it is a member of.
template <> struct win::detail::HandlerTarget<WindowSections> {
    static WindowSections& Of(win::Window& window) { return SectionsPartOf(window); }
};

// Chains the entries of the mouse, the sections and the regions in front of `next`. Both statics
// are built on the first call, so only the `next` of that call counts and later calls get the same
// table back. The table holds its address, so `next` must live as long as the program uses the
// table.
const win::ResponseTable& MouseResponses(const win::ResponseTable& next) {
    // The range entries rely on consecutive command ids, since handlers such as CmSectionOnly
    // subtract the first id to get an index from 0. The section tools run from 18257 to 18259, but
    // their enabler covers just 18257 and 18258, the sections that need list entries.
    static const win::Response entries[] = {
        win::OnMessage<&WindowMouse::EvLButtonDown>(win::WM_LBUTTONDOWN),
        win::OnMessage<&WindowMouse::EvLButtonUp>(win::WM_LBUTTONUP),
        win::OnMessage<&WindowMouse::EvLButtonDblClk>(win::WM_LBUTTONDBLCLK),
        win::OnMessage<&WindowMouse::EvMouseMove>(win::WM_MOUSEMOVE),
        win::OnCommand<&WindowMouse::CmEscape>(CM_BV_ESCAPE),
        win::OnCommand<&WindowMouse::CmPixelInfoShift>(CM_BV_PIXELINFOSHIFT),
        win::OnCommandEnable<&WindowMouse::CePixelInfoShift>(CM_BV_PIXELINFOSHIFT),
        win::OnCommand<&WindowMouse::CmPixelInfoTool>(CM_BV_PIXELINFOCOPY),
        win::OnCommandRange<&WindowMouse::CmSectionTool>(CM_BV_SECTIONTOOL_1, CM_BV_SECTIONTOOL_3),
        win::OnCommandEnableRange<&WindowMouse::CeListSectionTool>(CM_BV_SECTIONTOOL_1,
                                                                   CM_BV_SECTIONTOOL_1 + 1),
        win::OnCommandRange<&WindowSections::CmSectionOnly>(CM_BV_SECTIONONLY_1,
                                                            CM_BV_SECTIONONLY_3),
        win::OnCommandEnableRange<&WindowSections::CeSectionOnly>(CM_BV_SECTIONONLY_1,
                                                                  CM_BV_SECTIONONLY_3),
        win::OnCommandRange<&WindowSections::CmClearSection>(CM_BV_CLEARSECTION_1,
                                                             CM_BV_CLEARSECTION_3),
        win::OnCommandEnableRange<&WindowSections::CeClearSection>(CM_BV_CLEARSECTION_1,
                                                                   CM_BV_CLEARSECTION_3),
        win::OnCommand<&WindowSections::CmSectionOutlines>(CM_BV_SECTIONOUTLINES),
        win::OnCommandEnable<&WindowSections::CeSectionOutlines>(CM_BV_SECTIONOUTLINES),
        win::OnCommand<&WindowSections::CmRegionOutlines>(CM_BV_REGIONOUTLINES),
        win::OnCommandEnable<&WindowSections::CeRegionOutlines>(CM_BV_REGIONOUTLINES),
        win::OnCommand<&WindowSections::CmDeleteRegionList>(CM_BV_DELETEREGIONS),
        win::OnCommand<&WindowSections::CmExtendRegionList>(CM_BV_EXTENDREGIONS),
        win::OnCommand<&WindowSections::CmCopyRegionList>(CM_BV_COPYREGIONS),
        win::OnCommand<&WindowSections::CmPasteRegionList>(CM_BV_PASTEREGIONS),
        win::OnCommand<&WindowSections::CmEditRegionList>(CM_BV_EDITREGIONS),
        win::OnCommandEnableRange<&WindowSections::CeRegionsPresent>(CM_BV_EDITREGIONS,
                                                                     CM_BV_COPYREGIONS),
        win::OnCommand<&WindowSections::CmDefineSectionByNumbers>(CM_BV_SECTIONNUMBERS)};
    // The count is taken from the array itself, so an added entry needs no change here.
    static const win::ResponseTable table{&next, entries, std::size(entries)};
    return table;
}

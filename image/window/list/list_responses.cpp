// The image window's response table, list/: the image list.
#include "image/window/window_responses.h"
#include "image/window/image_window_codes.h"
#include "image/window/list/image_list_commands.h"
#include "image/window/list/image_list_files.h"
#include "image/window/list/window_list.h"

#include <iterator>

// The room's parts take their own commands.
template <> struct win::detail::HandlerTarget<WindowListCommands> {
    // The response entries name members of WindowListCommands, which is a part of the image window
    // and not a win::Window itself, so the window that receives a command is turned into its list
    // part here before the member is called. This specialization has to stand ahead of the entries
    // below, since a template must be specialized before its first use.
    static WindowListCommands& Of(win::Window& window) { return ListPartOf(window); }
};

// The table is built on the first call and handed out again afterwards. It keeps the address of
// `next`, so that table has to live as long as this one, and a later call with a different `next`
// still returns the chain made by the first.
const win::ResponseTable& ListResponses(const win::ResponseTable& next) {
    // Static because the table below refers to this array after the function has returned. A range
    // takes in each id between its two ends, so the numeric order of the CM_BV_ constants decides
    // what reaches CmListCommand; a new id placed inside a range lands there too. CM_BV_EDITLIST
    // is a range of one because CmListCommand needs the id as its argument. Import is the one
    // command here without an enable entry.
    static const win::Response entries[] = {
        win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_EDITLIST, CM_BV_EDITLIST),
        win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_EDITLIST,
                                                                      CM_BV_EDITLIST),
        win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_CHANGEPATH,
                                                                CM_BV_RENAMEFILES),
        win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_CHANGEPATH,
                                                                      CM_BV_RENAMEFILES),
        win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_COPYMARKED,
                                                                CM_BV_MOVEUNMARKED),
        win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_COPYMARKED,
                                                                      CM_BV_MOVEUNMARKED),
        win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_REMOVEUNMARKED,
                                                                CM_BV_REMOVEUNALIGNED),
        win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_REMOVEUNMARKED,
                                                                      CM_BV_REMOVEUNALIGNED),
        win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_MARKALL, CM_BV_RESETALL),
        win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_MARKALL,
                                                                      CM_BV_RESETALL),
        win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_SELECTDEVIATION,
                                                                CM_BV_SELECTROTATION),
        win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_SELECTDEVIATION,
                                                                      CM_BV_SELECTROTATION),
        win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_INVERTMARKS,
                                                                CM_BV_EVALUATEMATCHES),
        win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_INVERTMARKS,
                                                                      CM_BV_EVALUATEMATCHES),
        win::OnCommand<&WindowListCommands::CmExportImageList>(CM_BV_EXPORTLIST),
        win::OnCommandEnable<&WindowListCommands::CeListCommand>(CM_BV_EXPORTLIST),
        win::OnCommand<&WindowListCommands::CmImportImageList>(CM_BV_IMPORTLIST)};
    // The count is taken from the array itself, so an added entry needs no second change.
    static const win::ResponseTable table{&next, entries, std::size(entries)};
    return table;
}

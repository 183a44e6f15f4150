// The image window's response table, script/: the Script menu.
#include "image/window/window_responses.h"
#include "image/window/image_window_codes.h"
#include "image/window/script/window_script.h"

#include <iterator>

// The room's parts take their own commands.
template <> struct win::detail::HandlerTarget<WindowScript> {
    // The handlers are members of the window's script part, not of the window, so the part is
    // looked up from the window here.
    static WindowScript& Of(win::Window& window) { return ScriptPartOf(window); }
};

const win::ResponseTable& ScriptResponses(const win::ResponseTable& next) {
    // Two ranges because the menu's ids have a gap: kScripts goes from 18474 straight to 18480.
    static const win::Response entries[] = {win::OnCommandRange<&WindowScript::CmRunScript>(
                                                CM_BV_SCRIPT_FIRST, CM_BV_SCRIPT_GROUP1_LAST),
                                            win::OnCommandRange<&WindowScript::CmRunScript>(
                                                CM_BV_SCRIPT_GROUP2_FIRST, CM_BV_SCRIPT_LAST)};
    // Built on the first call only: a later call with another `next` still gets the table chained
    // to the first, whose address it holds.
    static const win::ResponseTable table{&next, entries, std::size(entries)};
    return table;
}

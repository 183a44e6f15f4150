// The image window's response table, stack/: stacking and converting the list's frames.
#include "image/window/window_responses.h"
#include "image/window/image_window_codes.h"
#include "image/window/stack/stack_command.h"

#include <iterator>

// The room's parts take their own commands.
template <> struct win::detail::HandlerTarget<ImageStacking> {
    static ImageStacking& Of(win::Window& window) { return StackingPartOf(window); }
};

const win::ResponseTable& StackResponses(const win::ResponseTable& next) {
    static const win::Response entries[] = {
        win::OnCommand<&ImageStacking::CmStack>(CM_BV_STACK),
        win::OnCommandEnable<&ImageStacking::CeStack>(CM_BV_STACK),
        win::OnCommand<&ImageStacking::CmConvertImages>(CM_BV_CONVERT),
        win::OnCommandEnable<&ImageStacking::CeConvertImages>(CM_BV_CONVERT)};
    static const win::ResponseTable table{&next, entries, std::size(entries)};
    return table;
}

// The image window's response table, align/: aligning the list's frames and the distortion
// templates.
#include "image/window/window_responses.h"
#include "image/window/align/auto_align.h"
#include "image/window/align/distortion_commands.h"
#include "image/window/align/manual_align.h"
#include "image/window/align/window_alignment.h"

#include <iterator>

// The room's parts take their own commands.
template <> struct win::detail::HandlerTarget<WindowAlignment> {
    // Handlers in the table below are members of WindowAlignment, not of the window; this finds
    // the object they run on from the window that got the message.
    static WindowAlignment& Of(win::Window& window) { return AlignmentPartOf(window); }
};

// Puts the alignment entries in front of `next`, to which the new table is linked.
const win::ResponseTable& AlignResponses(const win::ResponseTable& next) {
    // Static, because the table refers to this array and outlives the call.
    static const win::Response entries[] = {
        win::OnMessage<&WindowAlignment::EvAlignOne>(WM_BV_ALIGNONE),
        win::OnMessage<&WindowAlignment::EvAlignResult>(WM_BV_ALIGNRESULT),
        win::OnCommand<&WindowAlignment::CmAutoAlign>(CM_BV_AUTOALIGN),
        win::OnCommandEnable<&WindowAlignment::CeAlign>(CM_BV_AUTOALIGN),
        win::OnCommand<&WindowAlignment::CmManualAlignCommand>(CM_BV_MANUALALIGN),
        win::OnCommandEnable<&WindowAlignment::CeAlign>(CM_BV_MANUALALIGN),
        win::OnCommandRange<&WindowAlignment::CmDistortionCommand>(CM_BV_COPYDISTORTION,
                                                                   CM_BV_REMOVEDISTORTION),
        win::OnCommandEnableRange<&WindowAlignment::CeDistortionCommand>(CM_BV_COPYDISTORTION,
                                                                         CM_BV_REMOVEDISTORTION),
        win::OnCommand<&WindowAlignment::CmMatchWeightingCommand>(CM_BV_MATCHWEIGHTING)};
    // Initialised once: the `next` of the first call stays linked and later arguments have no
    // effect. The table stores its address, so `next` must live as long as the table.
    static const win::ResponseTable table{&next, entries, std::size(entries)};
    return table;
}

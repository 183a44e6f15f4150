// The image window's response table, masters/: master frames, corrections, bad pixels and the
// result image.
#include "image/window/window_responses.h"
#include "image/window/masters/anti_blooming.h"
#include "image/window/masters/bad_pixel_commands.h"
#include "image/window/masters/image_corrections.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/master_decode.h"
#include "image/window/masters/master_exchange.h"
#include "image/window/masters/master_files.h"
#include "image/window/masters/master_load.h"
#include "image/window/masters/reflex_correction.h"
#include "image/window/masters/window_masters.h"

#include <iterator>

// The room's parts take their own commands.
template <> struct win::detail::HandlerTarget<WindowMasters> {
    // The entries below name members of WindowMasters, while the framework hands over a
    // win::Window, so this specialization turns the one into the other through MastersPartOf. It
    // has to stay above MasterResponses: C++ wants an explicit specialization declared before the
    // first use that would instantiate the general template, and the entries are such a use. It
    // returns a reference, so the window must have its masters part for as long as commands can
    // arrive.
    static WindowMasters& Of(win::Window& window) { return MastersPartOf(window); }
};

// Links the masters' entries in front of the table passed in, so that one room's table leads on to
// the next. Both the entries and the table are function statics, built on the first call. The
// `next` of that first call is therefore the one kept; a later call with another table gets the
// first chain back. Because its address is stored, `next` has to live as long as the returned
// table, which a reference to a local or temporary table would not do.
const win::ResponseTable& MasterResponses(const win::ResponseTable& next) {
    // Command ranges are paired with an enabler over the same bounds; change both together, or a
    // command is greyed by another rule than its neighbours. Ranges go by numeric id:
    // CM_BV_SCATTER to CM_BV_PEAKSCATTER is 17858 to 17859, so a new id placed between two bounds
    // joins that range's handler without a new entry. A range with equal bounds stands for one
    // command. The CmMasterLoad ranges are enabled by CeMasterLoad, the other handlers' entries by
    // CeMasterCommand; CM_BV_FORMATSETTINGS has no enabler in this table.
    static const win::Response entries[] = {
        win::OnCommandRange<&WindowMasters::CmMasterCommand>(CM_BV_DARKSELECT, CM_BV_DARKFROMLIST),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_DARKSELECT,
                                                                   CM_BV_DARKFROMLIST),
        win::OnCommandRange<&WindowMasters::CmMasterCommand>(CM_BV_DARKSELECTADD,
                                                             CM_BV_HOTFROMLIST),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_DARKSELECTADD,
                                                                   CM_BV_HOTFROMLIST),
        win::OnCommandRange<&WindowMasters::CmMasterCommand>(CM_BV_FLATSELECT, CM_BV_FLATFROMLIST),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_FLATSELECT,
                                                                   CM_BV_FLATFROMLIST),
        win::OnCommandRange<&WindowMasters::CmMasterCommand>(CM_BV_FLATSELECTADD,
                                                             CM_BV_FLATFROMLISTADD),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_FLATSELECTADD,
                                                                   CM_BV_FLATFROMLISTADD),
        win::OnCommandRange<&WindowMasters::CmMasterCommand>(CM_BV_ANTIBLOOMING,
                                                             CM_BV_ANTIBLOOMINGSINGLE),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_ANTIBLOOMING,
                                                                   CM_BV_ANTIBLOOMINGSINGLE),
        win::OnCommand<&WindowMasters::CmResultImage>(CM_BV_RESULTIMAGE),
        win::OnCommandEnable<&WindowMasters::CeMasterCommand>(CM_BV_RESULTIMAGE),
        win::OnCommand<&WindowMasters::CmFormatSettings>(CM_BV_FORMATSETTINGS),
        win::OnCommandRange<&WindowMasters::CmMasterFile>(CM_BV_SAVEDARK, CM_BV_DARKSTOREALSO),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_SAVEDARK,
                                                                   CM_BV_DARKSTOREALSO),
        win::OnCommandRange<&WindowMasters::CmMasterFile>(CM_BV_SAVEFLAT, CM_BV_FLATSTOREALSO),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_SAVEFLAT,
                                                                   CM_BV_FLATSTOREALSO),
        win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_DARKUSE, CM_BV_DARKUSE),
        win::OnCommandEnableRange<&WindowMasters::CeMasterLoad>(CM_BV_DARKUSE, CM_BV_DARKUSE),
        win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_REMOVEDARK, CM_BV_REMOVEDARK),
        win::OnCommandEnableRange<&WindowMasters::CeMasterLoad>(CM_BV_REMOVEDARK, CM_BV_REMOVEDARK),
        win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_LOADDARK, CM_BV_LOADDARK),
        win::OnCommandEnableRange<&WindowMasters::CeMasterLoad>(CM_BV_LOADDARK, CM_BV_LOADDARK),
        win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_LOADBIAS, CM_BV_REMOVEBIAS),
        win::OnCommandEnableRange<&WindowMasters::CeMasterLoad>(CM_BV_LOADBIAS, CM_BV_REMOVEBIAS),
        win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_REMOVEBADPIXEL,
                                                          CM_BV_REMOVEBADPIXEL),
        win::OnCommandEnableRange<&WindowMasters::CeMasterLoad>(CM_BV_REMOVEBADPIXEL,
                                                                CM_BV_REMOVEBADPIXEL),
        win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_FLATUSE, CM_BV_FLATUSE),
        win::OnCommandEnableRange<&WindowMasters::CeMasterLoad>(CM_BV_FLATUSE, CM_BV_FLATUSE),
        win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_LOADFLAT, CM_BV_REMOVEFLAT),
        win::OnCommandEnableRange<&WindowMasters::CeMasterLoad>(CM_BV_LOADFLAT, CM_BV_REMOVEFLAT),
        win::OnCommandRange<&WindowMasters::CmMasterDecode>(CM_BV_DECODEDARK_REDUCED,
                                                            CM_BV_DECODEDARK_AHD),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_DECODEDARK_REDUCED,
                                                                   CM_BV_DECODEDARK_AHD),
        win::OnCommandRange<&WindowMasters::CmMasterExchange>(CM_BV_COPYDARKBITMAP,
                                                              CM_BV_COPYDARKBITMAP),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_COPYDARKBITMAP,
                                                                   CM_BV_COPYDARKBITMAP),
        win::OnCommandRange<&WindowMasters::CmMasterExchange>(CM_BV_PASTEDARK,
                                                              CM_BV_COPYSCALEDDARK),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_PASTEDARK,
                                                                   CM_BV_COPYSCALEDDARK),
        win::OnCommandRange<&WindowMasters::CmMasterExchange>(CM_BV_COPYFLATBITMAP,
                                                              CM_BV_COPYFLATBITMAP),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_COPYFLATBITMAP,
                                                                   CM_BV_COPYFLATBITMAP),
        win::OnCommandRange<&WindowMasters::CmMasterExchange>(CM_BV_PASTEFLAT, CM_BV_COPYFLATFULL),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_PASTEFLAT,
                                                                   CM_BV_COPYFLATFULL),
        win::OnCommandRange<&WindowMasters::CmImageCorrection>(CM_BV_FLATTEN, CM_BV_PEAKREFLEX),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_FLATTEN, CM_BV_PEAKREFLEX),
        win::OnCommandRange<&WindowMasters::CmImageCorrection>(CM_BV_SCATTER, CM_BV_PEAKSCATTER),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_SCATTER,
                                                                   CM_BV_PEAKSCATTER),
        win::OnCommandRange<&WindowMasters::CmImageCorrection>(CM_BV_PEAKANALYSIS,
                                                               CM_BV_PEAKANALYSIS),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_PEAKANALYSIS,
                                                                   CM_BV_PEAKANALYSIS),
        win::OnCommandRange<&WindowMasters::CmBadPixel>(CM_BV_LOADBADPIXELS, CM_BV_LOADBADPIXELS),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_LOADBADPIXELS,
                                                                   CM_BV_LOADBADPIXELS),
        win::OnCommandRange<&WindowMasters::CmBadPixel>(CM_BV_BADPIXELDARK, CM_BV_BADPIXELFLAT),
        win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_BADPIXELDARK,
                                                                   CM_BV_BADPIXELFLAT)};
    // The table receives the address of `next`, the entry array and its length, so the array is
    // static like the table itself: as an automatic variable it would be gone once the function
    // returned. std::size takes the count from the array, so an added or removed entry needs no
    // second change here.
    static const win::ResponseTable table{&next, entries, std::size(entries)};
    // Callers get a reference to the same object on each call, so its address may be stored as the
    // `next` of a further table. The initialization of the statics is thread-safe by the rules of
    // C++11.
    return table;
}

// The image window's response table, process/: new images from the current one.
#include "image/window/window_responses.h"
#include "image/window/process/bayer_artefacts.h"
#include "image/window/process/bayer_encode.h"
#include "image/window/files/clipboard_combine.h"
#include "image/window/process/crop_command.h"
#include "image/window/process/description_command.h"
#include "image/window/process/image_debayer.h"
#include "image/window/process/image_transform.h"
#include "image/window/process/pixel_weights.h"
#include "image/window/process/processing_commands.h"
#include "image/window/process/raw_size_command.h"
#include "image/window/process/window_process.h"

#include <iterator>

// The room's parts take their own commands.
template <> struct win::detail::HandlerTarget<WindowProcess> {
    // The table's entries name members of WindowProcess, while a command arrives at a win::Window.
    // This is the step between them: ProcessPartOf yields the part belonging to the window it is
    // given, so one table serves every image window and holds no window itself.
    static WindowProcess& Of(win::Window& window) { return ProcessPartOf(window); }
};

// Builds the table on the first call and returns the same static object afterwards. The link to
// the following table is therefore fixed by the first call's argument; a different table passed
// later has no effect. Only the address of that argument is taken, so it must live as long as this
// table, and a temporary must not be passed.
const win::ResponseTable& ProcessResponses(const win::ResponseTable& next) {
    // Both ends of a range belong to it, which is why a single command names its id twice. The
    // weight ranges must cover their areas without touching each other: 17930 to 17937 and 17950
    // to 17957 hold the eight offsets 0 to 7, while 17970 to 17978 and 17985 to 17993 take in one
    // id more, the area's edge fade at offset 8. An operation added to an area needs its last id
    // moved as well, or its command gets no handler from this table. A handler and its enabler
    // have separate entries, so both ranges have to be changed together.
    static const win::Response entries[] = {
        win::OnCommandRange<&WindowProcess::CmColourCombine>(CM_BV_COMBINE_CHANNELMIX,
                                                             CM_BV_COMBINE_INTENSITY),
        win::OnCommandRange<&WindowProcess::CmDescription>(CM_BV_EDITDESCRIPTION,
                                                           CM_BV_EDITDESCRIPTION),
        win::OnCommandEnableRange<&WindowProcess::CeDescription>(CM_BV_EDITDESCRIPTION,
                                                                 CM_BV_EDITDESCRIPTION),
        win::OnCommandRange<&WindowProcess::CmCrop>(CM_BV_CROPDIALOG, CM_BV_CROPDIALOG),
        win::OnCommandEnableRange<&WindowProcess::CeProcessing>(CM_BV_CROPDIALOG, CM_BV_CROPDIALOG),
        win::OnCommandRange<&WindowProcess::CmCrop>(CM_BV_CROPFROMSECTION, CM_BV_CROPFROMSECTION),
        win::OnCommandEnableRange<&WindowProcess::CeProcessing>(CM_BV_CROPFROMSECTION,
                                                                CM_BV_CROPFROMSECTION),
        win::OnCommandRange<&WindowProcess::CmProcessing>(CM_BV_SHOWBADPIXELMAP,
                                                          CM_BV_SHOWBADPIXELMAP),
        win::OnCommandEnableRange<&WindowProcess::CeProcessing>(CM_BV_SHOWBADPIXELMAP,
                                                                CM_BV_SHOWBADPIXELMAP),
        win::OnCommandRange<&WindowProcess::CmProcessing>(CM_BV_CROPTOSECTION, CM_BV_CROPTOSECTION),
        win::OnCommandEnableRange<&WindowProcess::CeProcessing>(CM_BV_CROPTOSECTION,
                                                                CM_BV_CROPTOSECTION),
        win::OnCommandRange<&WindowProcess::CmProcessing>(CM_BV_BAYERENCODE, CM_BV_BAYERENCODE),
        win::OnCommandRange<&WindowProcess::CmDebayer>(CM_BV_DEBAYER_REDUCED, CM_BV_DEBAYER_AHD),
        win::OnCommandRange<&WindowProcess::CmTransform>(CM_BV_TRANSFORM, CM_BV_TRANSFORM),
        win::OnCommandEnableRange<&WindowProcess::CeProcessing>(CM_BV_TRANSFORM, CM_BV_TRANSFORM),
        win::OnCommandRange<&WindowProcess::CmBayerArtefacts>(CM_BV_BAYERARTEFACTS,
                                                              CM_BV_BAYERARTEFACTS),
        win::OnCommandEnableRange<&WindowProcess::CeProcessing>(CM_BV_BAYERARTEFACTS,
                                                                CM_BV_BAYERARTEFACTS),
        win::OnCommandRange<&WindowProcess::CmRawSize>(CM_BV_RAWSIZECOMPAT, CM_BV_RAWSIZECOMPAT),
        win::OnCommandEnableRange<&WindowProcess::CeRawSize>(CM_BV_RAWSIZECOMPAT,
                                                             CM_BV_RAWSIZECOMPAT),
        win::OnCommandRange<&WindowProcess::CmPixelWeights>(CM_BV_WEIGHTS_REGIONS,
                                                            CM_BV_WEIGHTS_REGIONS_LAST),
        win::OnCommandEnableRange<&WindowProcess::CePixelWeights>(CM_BV_WEIGHTS_REGIONS,
                                                                  CM_BV_WEIGHTS_REGIONS_LAST),
        win::OnCommandRange<&WindowProcess::CmPixelWeights>(CM_BV_WEIGHTS_OUTSIDEREGIONS,
                                                            CM_BV_WEIGHTS_OUTSIDEREGIONS_LAST),
        win::OnCommandEnableRange<&WindowProcess::CePixelWeights>(
            CM_BV_WEIGHTS_OUTSIDEREGIONS, CM_BV_WEIGHTS_OUTSIDEREGIONS_LAST),
        win::OnCommandRange<&WindowProcess::CmPixelWeights>(CM_BV_WEIGHTS_OUTSIDESECTION,
                                                            CM_BV_EDGEFADE_SECTION),
        win::OnCommandEnableRange<&WindowProcess::CePixelWeights>(CM_BV_WEIGHTS_OUTSIDESECTION,
                                                                  CM_BV_EDGEFADE_SECTION),
        win::OnCommandRange<&WindowProcess::CmPixelWeights>(CM_BV_WEIGHTS_WHOLE,
                                                            CM_BV_EDGEFADE_WEIGHTS),
        win::OnCommandEnableRange<&WindowProcess::CePixelWeights>(CM_BV_WEIGHTS_WHOLE,
                                                                  CM_BV_EDGEFADE_WEIGHTS),
        win::OnCommandRange<&WindowProcess::CmPixelWeights>(CM_BV_EDGEFADE, CM_BV_EDGEFADE),
        win::OnCommandEnableRange<&WindowProcess::CePixelWeights>(CM_BV_EDGEFADE, CM_BV_EDGEFADE)};
    // The entry count comes from the array itself, so a new entry needs no number adjusted here.
    // The array is static like the table, because the table goes on pointing to it after the
    // function has returned.
    static const win::ResponseTable table{&next, entries, std::size(entries)};
    return table;
}

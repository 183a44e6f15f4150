// The image window's response table, files/: documents, images, the clipboard and data sets.
#include "image/window/window_responses.h"
#include "image/window/files/clipboard_combine.h"
#include "image/window/files/clipboard_commands.h"
#include "image/window/files/data_set_exchange.h"
#include "image/window/files/image_texts.h"
#include "image/window/files/window_file_commands.h"
#include "image/window/files/window_files.h"
#include "image/window/image_window_codes.h"
#include "image/window/view/image_commands.h"
#include "image/window/window_settings.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/window_messages.h"

#include <iterator>

// The room's parts take their own commands.
template <> struct win::detail::HandlerTarget<WindowFiles> {
    // The table entries name WindowFiles members, but WindowFiles is a part of the image window
    // and not a window itself. FilesPartOf finds that part from the window a message arrives at,
    // so the handler runs on the files part belonging to that very window. The specialization has
    // to stand before the table below: the entries built there from WindowFiles handlers use it,
    // and C++ does not allow a template to be specialized after its first implicit use.
    static WindowFiles& Of(win::Window& window) { return FilesPartOf(window); }
};

// Builds the table on the first call and links it to `next`, so that several such tables can form
// one chain. Only the address of `next` is stored, so the table passed in must live as long as
// this one; a temporary would leave a dangling link. The link is also set just once: a later call
// with a different `next` still returns the table chained to the first one.
const win::ResponseTable& FileResponses(const win::ResponseTable& next) {
    // A range includes both its ends. The dark export takes 18287 to 18288, while 18294, the dark
    // import, has an entry of its own; one range from 18287 to 18294 would also claim the ids
    // between them. Single commands are written as a range with equal ends where the handler needs
    // the id: CmPaste serves two commands and compares the id with CM_BV_PASTEIMAGE to tell them
    // apart. Running and enabling are separate entries, so a new command with an enabler needs
    // both, with the same limits. The two debayer popups have only an enabler here.
    static const win::Response entries[] = {
        win::OnMessage<&WindowFiles::EvDataSetDrop>(shell::WM_DROPDATASETS),
        win::OnMessage<&WindowFiles::EvRecentFile>(shell::WM_OPENRECENT),
        win::OnMessage<&WindowFiles::EvFileInfoRequest>(WM_FILEINFO_REQUEST),
        win::OnMessage<&WindowFiles::EvDropFiles>(win::WM_DROPFILES),
        win::OnCommand<&WindowFiles::CmLinkDataSet>(CM_BV_LINKDATASET),
        win::OnCommand<&WindowFiles::CmOpenImageFile>(CM_BV_OPENIMAGE),
        win::OnCommand<&WindowFiles::CmReloadImage>(CM_BV_RELOAD),
        win::OnCommand<&WindowFiles::CmShowImageInfo>(CM_BV_SHOWIMAGEINFO),
        win::OnCommand<&WindowFiles::CmCopyImageInfo>(CM_BV_COPYIMAGEINFO),
        win::OnCommand<&WindowFiles::CmFileInfo>(CM_BV_FILEINFO),
        win::OnCommand<&WindowFiles::CmSave>(CM_BV_SAVE),
        win::OnCommand<&WindowFiles::CmOpenDim>(CM_BV_OPENDIM),
        win::OnCommand<&WindowFiles::CmCopyBitmap>(CM_BV_COPYBITMAP),
        win::OnCommand<&WindowFiles::CmCopyAll>(CM_BV_COPYALL),
        win::OnCommandRange<&WindowFiles::CmPaste>(CM_BV_PASTEALL, CM_BV_PASTEALL),
        win::OnCommandRange<&WindowFiles::CmPaste>(CM_BV_PASTEIMAGE, CM_BV_PASTEIMAGE),
        win::OnCommand<&WindowFiles::CmAddImages>(CM_BV_ADDIMAGES),
        win::OnCommand<&WindowFiles::CmUseList>(CM_BV_USELIST),
        win::OnCommandEnable<&WindowFiles::CeUseList>(CM_BV_USELIST),
        win::OnCommandRange<&WindowFiles::CmExportImage>(CM_BV_EXPORT_FIRST, CM_BV_EXPORT_LAST),
        win::OnCommandEnableRange<&WindowFiles::CeDataSetExchange>(CM_BV_EXPORT_FIRST,
                                                                   CM_BV_EXPORT_LAST),
        win::OnCommandRange<&WindowFiles::CmClipboard>(CM_BV_COPYARRAY16, CM_BV_COPYSETTINGS),
        win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_COPYARRAY16, CM_BV_COPYSETTINGS),
        win::OnCommandRange<&WindowFiles::CmClipboard>(CM_BV_COPYLIST, CM_BV_COPYALIGN_LAST),
        win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_COPYLIST, CM_BV_COPYALIGN_LAST),
        win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_COMBINE_CHANNELMIX,
                                                             CM_BV_COMBINE_INTENSITY),
        win::OnCommandRange<&WindowFiles::CmClipboard>(CM_BV_COMBINE_ADD, CM_BV_PASTEINSECTION),
        win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_COMBINE_ADD,
                                                             CM_BV_PASTEINSECTION),
        win::OnCommandRange<&WindowFiles::CmClipboard>(CM_BV_PASTESETTINGS, CM_BV_PASTESETTINGS),
        win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_PASTESETTINGS,
                                                             CM_BV_PASTESETTINGS),
        win::OnCommandRange<&WindowFiles::CmClipboard>(CM_BV_COPYGRADATION, CM_BV_PASTEGRADATION),
        win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_COPYGRADATION,
                                                             CM_BV_PASTEGRADATION),
        win::OnCommandRange<&WindowFiles::CmClipboard>(CM_BV_LISTCOPY, CM_BV_LISTPASTE),
        win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_LISTCOPY, CM_BV_LISTPASTE),
        win::OnCommandRange<&WindowFiles::CmWindowFile>(CM_BV_HELPACTIVE, CM_BV_HELPACTIVE),
        win::OnCommandEnableRange<&WindowFiles::CeWindowFile>(CM_BV_HELPACTIVE, CM_BV_HELPACTIVE),
        win::OnCommandRange<&WindowFiles::CmWindowFile>(CM_BV_SAVEDIMAS, CM_BV_SAVEDIMAS),
        win::OnCommandEnableRange<&WindowFiles::CeWindowFile>(CM_BV_SAVEDIMAS, CM_BV_SAVEDIMAS),
        win::OnCommandRange<&WindowFiles::CmWindowFile>(CM_BV_GRADATIONFROMSET,
                                                        CM_BV_GRADATIONTOSET),
        win::OnCommandEnableRange<&WindowFiles::CeWindowFile>(CM_BV_GRADATIONFROMSET,
                                                              CM_BV_GRADATIONTOSET),
        win::OnCommandEnableRange<&WindowFiles::CeWindowFile>(CM_BV_DEBAYERPOPUP,
                                                              CM_BV_DEBAYERPOPUP),
        win::OnCommandEnableRange<&WindowFiles::CeWindowFile>(CM_BV_DEBAYERDARKPOPUP,
                                                              CM_BV_DEBAYERDARKPOPUP),
        win::OnCommandRange<&WindowFiles::CmDataSetExchange>(CM_BV_DARKTOSET16, CM_BV_DARKTOSET8),
        win::OnCommandEnableRange<&WindowFiles::CeDataSetExchange>(CM_BV_DARKTOSET16,
                                                                   CM_BV_DARKTOSET8),
        win::OnCommandRange<&WindowFiles::CmDataSetExchange>(CM_BV_DARKFROMSET, CM_BV_DARKFROMSET),
        win::OnCommandEnableRange<&WindowFiles::CeDataSetExchange>(CM_BV_DARKFROMSET,
                                                                   CM_BV_DARKFROMSET),
        win::OnCommandRange<&WindowFiles::CmDataSetExchange>(CM_BV_FLATTOSET16, CM_BV_FLATTOSET8),
        win::OnCommandEnableRange<&WindowFiles::CeDataSetExchange>(CM_BV_FLATTOSET16,
                                                                   CM_BV_FLATTOSET8),
        win::OnCommandRange<&WindowFiles::CmDataSetExchange>(CM_BV_FLATFROMSET, CM_BV_FLATFROMSET),
        win::OnCommandEnableRange<&WindowFiles::CeDataSetExchange>(CM_BV_FLATFROMSET,
                                                                   CM_BV_FLATFROMSET),
        win::OnCommandRange<&WindowFiles::CmDataSetExchange>(CM_BV_ADJUSTALIGNTOSIZE,
                                                             CM_BV_ADJUSTALIGNTOSIZE),
        win::OnCommandEnableRange<&WindowFiles::CeDataSetExchange>(CM_BV_ADJUSTALIGNTOSIZE,
                                                                   CM_BV_ADJUSTALIGNTOSIZE),
        win::OnCommandRange<&WindowFiles::CmWindowSettings>(CM_BV_JPEGQUALITY, CM_BV_JPEGQUALITY),
        win::OnCommandEnableRange<&WindowFiles::CeWindowSettings>(CM_BV_JPEGQUALITY,
                                                                  CM_BV_JPEGQUALITY),
        win::OnCommandRange<&WindowFiles::CmWindowSettings>(CM_BV_FITSOPTIONS, CM_BV_FITSOPTIONS),
        win::OnCommandEnableRange<&WindowFiles::CeWindowSettings>(CM_BV_FITSOPTIONS,
                                                                  CM_BV_FITSOPTIONS)};
    // The table refers to the array instead of holding the entries, so both are static and outlive
    // the call; a plain local array would be gone once the function returns. The count is taken
    // from the array itself, so an entry can be added or removed without changing a number here.
    // As statics inside a function, both are set up when control first reaches them, in this
    // order, and not at program start, where the order between source files is not fixed.
    static const win::ResponseTable table{&next, entries, std::size(entries)};
    // Each call hands out the same object, so a caller may keep its address or pass it on as the
    // `next` of another table.
    return table;
}

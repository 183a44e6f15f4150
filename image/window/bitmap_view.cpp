#include "image/window/bitmap_view.h"
#include "image/stack/align/align_settings.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/script/window_script.h"
#include "image/window/list/window_list.h"
#include "image/window/align/window_alignment.h"
#include "image/window/masters/window_masters.h"
#include "image/window/mouse/window_sections.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/view/window_display.h"
#include "image/window/files/window_files.h"
#include "image/window/process/window_process.h"
#include "image/window/bitmap_view_state.h"
#include "image/window/files/data_set_exchange.h"
#include "image/window/process/raw_size_command.h"
#include "image/window/window_settings.h"

#include "image/window/masters/master_commands.h"
#include "image/window/files/clipboard_commands.h"
#include "image/window/files/clipboard_combine.h"
#include "image/window/files/window_file_commands.h"
#include "image/window/view/popup_menus.h"
#include "image/window/process/description_command.h"
#include "image/window/process/crop_command.h"
#include "image/window/process/processing_commands.h"
#include "image/window/process/image_debayer.h"
#include "image/window/process/bayer_encode.h"
#include "image/window/process/image_transform.h"
#include "image/window/process/bayer_artefacts.h"
#include "image/window/process/pixel_weights.h"
#include "image/window/masters/master_load.h"
#include "image/window/masters/master_decode.h"
#include "image/window/masters/master_exchange.h"
#include "image/window/masters/image_corrections.h"
#include "image/window/masters/reflex_correction.h"
#include "image/window/masters/anti_blooming.h"
#include "image/window/masters/bad_pixel_commands.h"
#include "image/window/align/auto_align.h"
#include "image/window/align/manual_align.h"
#include "image/window/align/distortion_commands.h"
#include "image/window/list/video_frames_dialog.h"
#include "image/window/list/image_list_commands.h"
#include "image/window/list/image_list_files.h"
#include "image/window/stack/stack_command.h"
#include "image/window/stack/stack_passes.h"
#include "image/window/masters/master_files.h"
#include "image/window/histo/histo_dialog.h"
#include "core/arrays/arry_cursor.h"
#include "core/errors/any_error.h"
#include "core/strings/one_line_name.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/document_arrays.h"
#include "image/window/bitmap_frame.h"
#include "image/window/view/image_commands.h"
#include "image/window/files/image_texts.h"
#include "image/window/files/image_file_open.h"
#include "image/window/view/compute_image.h"
#include "image/window/view/live_capture.h"
#include "platform/qt/app.h"
#include "platform/qt/message_box.h"
#include "plotwin/plot_elements.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/image_window_codes.h"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* const kImageErrorCaption = "Fehler bei der Bilderzeugung:";
const char* const kOutOfMemoryText = "Nicht ausreichend Speicher verfügbar!";
const char* const kDimFilter =
    "Bildbearbeitungsdateien (*.dim)|*.dim|Datensätze (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|";

} // namespace

// The window's parts take their own commands.
template <> struct win::detail::HandlerTarget<WindowFiles> : PartTarget<&BitmapView::Files> {};
template <> struct win::detail::HandlerTarget<WindowDisplay> : PartTarget<&BitmapView::Display> {};
template <> struct win::detail::HandlerTarget<WindowMouse> : PartTarget<&BitmapView::Mouse> {};
template <>
struct win::detail::HandlerTarget<WindowSections> : PartTarget<&BitmapView::Sections> {};
template <> struct win::detail::HandlerTarget<WindowMasters> : PartTarget<&BitmapView::Masters> {};
template <>
struct win::detail::HandlerTarget<WindowAlignment> : PartTarget<&BitmapView::Aligning> {};
template <>
struct win::detail::HandlerTarget<WindowListCommands> : PartTarget<&BitmapView::ListCommands> {};
template <> struct win::detail::HandlerTarget<WindowScript> : PartTarget<&BitmapView::Script> {};
template <> struct win::detail::HandlerTarget<ImageStacking> : PartTarget<&BitmapView::Stacking> {};
template <> struct win::detail::HandlerTarget<WindowProcess> : PartTarget<&BitmapView::Process> {};

// One block per room: each room's commands go straight to its part. No two
// entries claim one command, so the order of the blocks does not matter.
VQ_DEFINE_RESPONSE_TABLE(
    BitmapView, win::Window,
    // The window itself.
    win::OnMessage<&BitmapView::EvListChanged>(WM_BV_LISTCHANGED),
    win::OnMessage<&BitmapView::EvSetNotify>(WM_BV_SETNOTIFY),
    win::OnMessage<&BitmapView::EvSize>(win::WM_SIZE),
    win::OnMessage<&BitmapView::EvChar>(win::WM_CHAR),

    // files/: documents, images, the clipboard and data sets.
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
    win::OnCommandRange<&WindowFiles::CmClipboard>(CM_BV_COMBINE_CHANNELMIX,
                                                   CM_BV_COMBINE_INTENSITY),
    win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_COMBINE_CHANNELMIX,
                                                         CM_BV_COMBINE_INTENSITY),
    win::OnCommandRange<&WindowFiles::CmClipboard>(CM_BV_COMBINE_ADD, CM_BV_PASTEINSECTION),
    win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_COMBINE_ADD, CM_BV_PASTEINSECTION),
    win::OnCommandRange<&WindowFiles::CmClipboard>(CM_BV_PASTESETTINGS, CM_BV_PASTESETTINGS),
    win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_PASTESETTINGS, CM_BV_PASTESETTINGS),
    win::OnCommandRange<&WindowFiles::CmClipboard>(CM_BV_COPYGRADATION, CM_BV_PASTEGRADATION),
    win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_COPYGRADATION, CM_BV_PASTEGRADATION),
    win::OnCommandRange<&WindowFiles::CmClipboard>(CM_BV_LISTCOPY, CM_BV_LISTPASTE),
    win::OnCommandEnableRange<&WindowFiles::CeClipboard>(CM_BV_LISTCOPY, CM_BV_LISTPASTE),
    win::OnCommandRange<&WindowFiles::CmWindowFile>(CM_BV_HELPACTIVE, CM_BV_HELPACTIVE),
    win::OnCommandEnableRange<&WindowFiles::CeWindowFile>(CM_BV_HELPACTIVE, CM_BV_HELPACTIVE),
    win::OnCommandRange<&WindowFiles::CmWindowFile>(CM_BV_SAVEDIMAS, CM_BV_SAVEDIMAS),
    win::OnCommandEnableRange<&WindowFiles::CeWindowFile>(CM_BV_SAVEDIMAS, CM_BV_SAVEDIMAS),
    win::OnCommandRange<&WindowFiles::CmWindowFile>(CM_BV_GRADATIONFROMSET, CM_BV_GRADATIONTOSET),
    win::OnCommandEnableRange<&WindowFiles::CeWindowFile>(CM_BV_GRADATIONFROMSET,
                                                          CM_BV_GRADATIONTOSET),
    win::OnCommandEnableRange<&WindowFiles::CeWindowFile>(CM_BV_DEBAYERPOPUP, CM_BV_DEBAYERPOPUP),
    win::OnCommandEnableRange<&WindowFiles::CeWindowFile>(CM_BV_DEBAYERDARKPOPUP,
                                                          CM_BV_DEBAYERDARKPOPUP),
    win::OnCommandRange<&WindowFiles::CmDataSetExchange>(CM_BV_DARKTOSET16, CM_BV_DARKTOSET8),
    win::OnCommandEnableRange<&WindowFiles::CeDataSetExchange>(CM_BV_DARKTOSET16, CM_BV_DARKTOSET8),
    win::OnCommandRange<&WindowFiles::CmDataSetExchange>(CM_BV_DARKFROMSET, CM_BV_DARKFROMSET),
    win::OnCommandEnableRange<&WindowFiles::CeDataSetExchange>(CM_BV_DARKFROMSET,
                                                               CM_BV_DARKFROMSET),
    win::OnCommandRange<&WindowFiles::CmDataSetExchange>(CM_BV_FLATTOSET16, CM_BV_FLATTOSET8),
    win::OnCommandEnableRange<&WindowFiles::CeDataSetExchange>(CM_BV_FLATTOSET16, CM_BV_FLATTOSET8),
    win::OnCommandRange<&WindowFiles::CmDataSetExchange>(CM_BV_FLATFROMSET, CM_BV_FLATFROMSET),
    win::OnCommandEnableRange<&WindowFiles::CeDataSetExchange>(CM_BV_FLATFROMSET,
                                                               CM_BV_FLATFROMSET),
    win::OnCommandRange<&WindowFiles::CmDataSetExchange>(CM_BV_ADJUSTALIGNTOSIZE,
                                                         CM_BV_ADJUSTALIGNTOSIZE),
    win::OnCommandEnableRange<&WindowFiles::CeDataSetExchange>(CM_BV_ADJUSTALIGNTOSIZE,
                                                               CM_BV_ADJUSTALIGNTOSIZE),
    win::OnCommandRange<&WindowFiles::CmWindowSettings>(CM_BV_JPEGQUALITY, CM_BV_JPEGQUALITY),
    win::OnCommandEnableRange<&WindowFiles::CeWindowSettings>(CM_BV_JPEGQUALITY, CM_BV_JPEGQUALITY),
    win::OnCommandRange<&WindowFiles::CmWindowSettings>(CM_BV_FITSOPTIONS, CM_BV_FITSOPTIONS),
    win::OnCommandEnableRange<&WindowFiles::CeWindowSettings>(CM_BV_FITSOPTIONS, CM_BV_FITSOPTIONS),

    // view/: the display, zoom, scrolling, formats and the keys' pop-ups.
    win::OnCommandRange<&WindowDisplay::CmScroll>(CM_BV_SCROLL_FIRST, CM_BV_SCROLL_LAST),
    win::OnCommand<&WindowDisplay::CmZoomIn>(CM_BV_ZOOMIN),
    win::OnCommand<&WindowDisplay::CmZoomOut>(CM_BV_ZOOMOUT),
    win::OnCommand<&WindowDisplay::CmZoomToFit>(CM_BV_ZOOMTOFIT),
    win::OnCommandRange<&WindowDisplay::CmFitMode>(CM_BV_ZOOMTOWINDOW, CM_BV_FITFRAME),
    win::OnCommandEnableRange<&WindowDisplay::CeFitMode>(CM_BV_ZOOMTOWINDOW, CM_BV_FITFRAME),
    win::OnCommandRange<&WindowDisplay::CmColorPlane>(CM_BV_PLANE_ALL, CM_BV_PLANE_BLUE),
    win::OnCommandEnableRange<&WindowDisplay::CePlane>(CM_BV_PLANE_ALL, CM_BV_PLANE_BLUE),
    win::OnCommandRange<&WindowDisplay::CmQuickFormat>(CM_BV_FORMAT_GREY, CM_BV_MATRIX_3),
    win::OnCommandEnableRange<&WindowDisplay::CeQuickFormat>(CM_BV_FORMAT_GREY, CM_BV_FORMAT_RGB16),
    win::OnCommandEnableRange<&WindowDisplay::CeQuickMatrix>(CM_BV_MATRIX_0, CM_BV_MATRIX_3),
    win::OnCommandEnable<&WindowDisplay::CeDisplayPresent>(CM_BV_ADDIMAGES),
    win::OnCommandEnable<&WindowDisplay::CeDisplayPresent>(CM_BV_COPYBITMAP),
    win::OnCommandRange<&WindowDisplay::CmPopupMenu>(CM_BV_WINDOWMENU, CM_BV_LISTPOPUP),
    win::OnCommandEnableRange<&WindowDisplay::CePopupMenu>(CM_BV_WINDOWMENU, CM_BV_LISTPOPUP),

    // mouse/: the mouse, its tools, sections and regions.
    win::OnMessage<&WindowMouse::EvMouseWheel>(win::WM_MOUSEWHEEL),
    win::OnMessage<&WindowMouse::EvMouseHWheel>(win::WM_MOUSEHWHEEL),
    win::OnMessage<&WindowMouse::EvLButtonDown>(win::WM_LBUTTONDOWN),
    win::OnMessage<&WindowMouse::EvLButtonUp>(win::WM_LBUTTONUP),
    win::OnMessage<&WindowMouse::EvLButtonDblClk>(win::WM_LBUTTONDBLCLK),
    win::OnMessage<&WindowMouse::EvMouseMove>(win::WM_MOUSEMOVE),
    win::OnMessage<&WindowMouse::EvRButtonDown>(win::WM_RBUTTONDOWN),
    win::OnCommand<&WindowMouse::CmEscape>(CM_BV_ESCAPE),
    win::OnCommand<&WindowMouse::CmPixelInfoShift>(CM_BV_PIXELINFOSHIFT),
    win::OnCommandEnable<&WindowMouse::CePixelInfoShift>(CM_BV_PIXELINFOSHIFT),
    win::OnCommand<&WindowMouse::CmPixelInfoTool>(CM_BV_PIXELINFOCOPY),
    win::OnCommandRange<&WindowMouse::CmSectionTool>(CM_BV_SECTIONTOOL_1, CM_BV_SECTIONTOOL_3),
    win::OnCommandEnableRange<&WindowMouse::CeListSectionTool>(CM_BV_SECTIONTOOL_1,
                                                               CM_BV_SECTIONTOOL_1 + 1),
    win::OnCommandRange<&WindowSections::CmSectionOnly>(CM_BV_SECTIONONLY_1, CM_BV_SECTIONONLY_3),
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
    win::OnCommand<&WindowSections::CmDefineSectionByNumbers>(CM_BV_SECTIONNUMBERS),

    // masters/: master frames, corrections, bad pixels and the result image.
    win::OnCommandRange<&WindowMasters::CmMasterCommand>(CM_BV_DARKSELECT, CM_BV_DARKFROMLIST),
    win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_DARKSELECT,
                                                               CM_BV_DARKFROMLIST),
    win::OnCommandRange<&WindowMasters::CmMasterCommand>(CM_BV_DARKSELECTADD, CM_BV_HOTFROMLIST),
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
    win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_SAVEDARK, CM_BV_DARKSTOREALSO),
    win::OnCommandRange<&WindowMasters::CmMasterFile>(CM_BV_SAVEFLAT, CM_BV_FLATSTOREALSO),
    win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_SAVEFLAT, CM_BV_FLATSTOREALSO),
    win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_DARKUSE, CM_BV_DARKUSE),
    win::OnCommandEnableRange<&WindowMasters::CeMasterLoad>(CM_BV_DARKUSE, CM_BV_DARKUSE),
    win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_REMOVEDARK, CM_BV_REMOVEDARK),
    win::OnCommandEnableRange<&WindowMasters::CeMasterLoad>(CM_BV_REMOVEDARK, CM_BV_REMOVEDARK),
    win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_LOADDARK, CM_BV_LOADDARK),
    win::OnCommandEnableRange<&WindowMasters::CeMasterLoad>(CM_BV_LOADDARK, CM_BV_LOADDARK),
    win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_LOADBIAS, CM_BV_REMOVEBIAS),
    win::OnCommandEnableRange<&WindowMasters::CeMasterLoad>(CM_BV_LOADBIAS, CM_BV_REMOVEBIAS),
    win::OnCommandRange<&WindowMasters::CmMasterLoad>(CM_BV_REMOVEBADPIXEL, CM_BV_REMOVEBADPIXEL),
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
    win::OnCommandRange<&WindowMasters::CmMasterExchange>(CM_BV_PASTEDARK, CM_BV_COPYSCALEDDARK),
    win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_PASTEDARK,
                                                               CM_BV_COPYSCALEDDARK),
    win::OnCommandRange<&WindowMasters::CmMasterExchange>(CM_BV_COPYFLATBITMAP,
                                                          CM_BV_COPYFLATBITMAP),
    win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_COPYFLATBITMAP,
                                                               CM_BV_COPYFLATBITMAP),
    win::OnCommandRange<&WindowMasters::CmMasterExchange>(CM_BV_PASTEFLAT, CM_BV_COPYFLATFULL),
    win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_PASTEFLAT, CM_BV_COPYFLATFULL),
    win::OnCommandRange<&WindowMasters::CmImageCorrection>(CM_BV_FLATTEN, CM_BV_PEAKREFLEX),
    win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_FLATTEN, CM_BV_PEAKREFLEX),
    win::OnCommandRange<&WindowMasters::CmImageCorrection>(CM_BV_SCATTER, CM_BV_PEAKSCATTER),
    win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_SCATTER, CM_BV_PEAKSCATTER),
    win::OnCommandRange<&WindowMasters::CmImageCorrection>(CM_BV_PEAKANALYSIS, CM_BV_PEAKANALYSIS),
    win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_PEAKANALYSIS,
                                                               CM_BV_PEAKANALYSIS),
    win::OnCommandRange<&WindowMasters::CmBadPixel>(CM_BV_LOADBADPIXELS, CM_BV_LOADBADPIXELS),
    win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_LOADBADPIXELS,
                                                               CM_BV_LOADBADPIXELS),
    win::OnCommandRange<&WindowMasters::CmBadPixel>(CM_BV_BADPIXELDARK, CM_BV_BADPIXELFLAT),
    win::OnCommandEnableRange<&WindowMasters::CeMasterCommand>(CM_BV_BADPIXELDARK,
                                                               CM_BV_BADPIXELFLAT),

    // process/: new images from the current one.
    win::OnCommandRange<&WindowProcess::CmDescription>(CM_BV_EDITDESCRIPTION,
                                                       CM_BV_EDITDESCRIPTION),
    win::OnCommandEnableRange<&WindowProcess::CeDescription>(CM_BV_EDITDESCRIPTION,
                                                             CM_BV_EDITDESCRIPTION),
    win::OnCommandRange<&WindowProcess::CmCrop>(CM_BV_CROPDIALOG, CM_BV_CROPDIALOG),
    win::OnCommandEnableRange<&WindowProcess::CeProcessing>(CM_BV_CROPDIALOG, CM_BV_CROPDIALOG),
    win::OnCommandRange<&WindowProcess::CmCrop>(CM_BV_CROPFROMSECTION, CM_BV_CROPFROMSECTION),
    win::OnCommandEnableRange<&WindowProcess::CeProcessing>(CM_BV_CROPFROMSECTION,
                                                            CM_BV_CROPFROMSECTION),
    win::OnCommandRange<&WindowProcess::CmProcessing>(CM_BV_SHOWBADPIXELMAP, CM_BV_SHOWBADPIXELMAP),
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
    win::OnCommandEnableRange<&WindowProcess::CeRawSize>(CM_BV_RAWSIZECOMPAT, CM_BV_RAWSIZECOMPAT),
    win::OnCommandRange<&WindowProcess::CmPixelWeights>(CM_BV_WEIGHTS_REGIONS,
                                                        CM_BV_WEIGHTS_REGIONS_LAST),
    win::OnCommandEnableRange<&WindowProcess::CePixelWeights>(CM_BV_WEIGHTS_REGIONS,
                                                              CM_BV_WEIGHTS_REGIONS_LAST),
    win::OnCommandRange<&WindowProcess::CmPixelWeights>(CM_BV_WEIGHTS_OUTSIDEREGIONS,
                                                        CM_BV_WEIGHTS_OUTSIDEREGIONS_LAST),
    win::OnCommandEnableRange<&WindowProcess::CePixelWeights>(CM_BV_WEIGHTS_OUTSIDEREGIONS,
                                                              CM_BV_WEIGHTS_OUTSIDEREGIONS_LAST),
    win::OnCommandRange<&WindowProcess::CmPixelWeights>(CM_BV_WEIGHTS_OUTSIDESECTION,
                                                        CM_BV_EDGEFADE_SECTION),
    win::OnCommandEnableRange<&WindowProcess::CePixelWeights>(CM_BV_WEIGHTS_OUTSIDESECTION,
                                                              CM_BV_EDGEFADE_SECTION),
    win::OnCommandRange<&WindowProcess::CmPixelWeights>(CM_BV_WEIGHTS_WHOLE,
                                                        CM_BV_EDGEFADE_WEIGHTS),
    win::OnCommandEnableRange<&WindowProcess::CePixelWeights>(CM_BV_WEIGHTS_WHOLE,
                                                              CM_BV_EDGEFADE_WEIGHTS),
    win::OnCommandRange<&WindowProcess::CmPixelWeights>(CM_BV_EDGEFADE, CM_BV_EDGEFADE),
    win::OnCommandEnableRange<&WindowProcess::CePixelWeights>(CM_BV_EDGEFADE, CM_BV_EDGEFADE),

    // align/: aligning the list's frames and the distortion templates.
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
    win::OnCommand<&WindowAlignment::CmMatchWeightingCommand>(CM_BV_MATCHWEIGHTING),

    // list/: the image list.
    win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_EDITLIST, CM_BV_EDITLIST),
    win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_EDITLIST, CM_BV_EDITLIST),
    win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_CHANGEPATH, CM_BV_RENAMEFILES),
    win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_CHANGEPATH,
                                                                  CM_BV_RENAMEFILES),
    win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_COPYMARKED, CM_BV_MOVEUNMARKED),
    win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_COPYMARKED,
                                                                  CM_BV_MOVEUNMARKED),
    win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_REMOVEUNMARKED,
                                                            CM_BV_REMOVEUNALIGNED),
    win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_REMOVEUNMARKED,
                                                                  CM_BV_REMOVEUNALIGNED),
    win::OnCommandRange<&WindowListCommands::CmListCommand>(CM_BV_MARKALL, CM_BV_RESETALL),
    win::OnCommandEnableRange<&WindowListCommands::CeListCommand>(CM_BV_MARKALL, CM_BV_RESETALL),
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
    win::OnCommand<&WindowListCommands::CmImportImageList>(CM_BV_IMPORTLIST),

    // stack/: stacking and converting the list's frames.
    win::OnCommand<&ImageStacking::CmStack>(CM_BV_STACK),
    win::OnCommandEnable<&ImageStacking::CeStack>(CM_BV_STACK),
    win::OnCommand<&ImageStacking::CmConvertImages>(CM_BV_CONVERT),
    win::OnCommandEnable<&ImageStacking::CeConvertImages>(CM_BV_CONVERT),

    // script/: the Script menu.
    win::OnCommandRange<&WindowScript::CmRunScript>(CM_BV_SCRIPT_FIRST, CM_BV_SCRIPT_GROUP1_LAST),
    win::OnCommandRange<&WindowScript::CmRunScript>(CM_BV_SCRIPT_GROUP2_FIRST, CM_BV_SCRIPT_LAST))

BitmapView::BitmapView(win::Window* parent, Velquo* client, int32_t dataSet, const char* imagePath)
    : win::Window(parent), ImageDocument(this), w_(std::make_unique<State>()) {
    w_->client_ = client;
    InitState();
    if (imagePath && *imagePath) {
        w_->imagePath_ = imagePath;
        w_->imageFiles_.SetName(imagePath, 0);
        w_->imageFiles_.SetOverrideName(w_->imagePath_.c_str());
    }
    d_->linkedDataSet_ = dataSet;
    int32_t w = 640, h = 480;
    if (dataSet >= 0 && w_->client_)
        if (const Arry* image = FindImageArray(w_->client_->At(dataSet))) {
            w = image->DimSize(0);
            h = image->DimSize(1);
        }
    WindowDisplay::InitialSize(w, h, Attr().w, Attr().h);
    Attr().style |= win::WS_HSCROLL | win::WS_VSCROLL | win::WS_BORDER;
}

BitmapView::BitmapView() : win::Window(nullptr), w_(std::make_unique<State>()) {
    InitState();
}

BitmapView::~BitmapView() = default;

BitmapView::State::State() = default;
BitmapView::State::~State() = default;

ImageStacking& BitmapView::Stacking() {
    if (!w_->stacking_) w_->stacking_ = std::make_unique<ImageStacking>(*this);
    return *w_->stacking_;
}

void BitmapView::InitState() {
    w_->redrawLevel_ = 0;
    w_->notifyWindow_ = win::HWND::Null;
    Sections().ThirdSection().Clear();
    Sections().MarkedRect().Clear();
    Sections().SetActive(nullptr);
    w_->dimFiles_.SetFilter(kDimFilter);
    w_->dimFiles_.SetDefaultExtension("dim");
    w_->dimFiles_.SetFileType(0);
    for (FileDialogData* f : {&w_->imageFiles_, &w_->corrFiles_, &w_->flatFiles_})
        f->SetDefaultExtension("png");
    for (FileDialogData* f : {&w_->dimFiles_, &w_->imageFiles_, &w_->corrFiles_, &w_->flatFiles_})
        f->SetParent(this);
}

QWidget* BitmapView::MakeWidget(QWidget* parentWidget) {
    // The display is painted into this widget; its two scroll bars are children
    // at its right and bottom edges, shown when the image does not fit.
    auto* frame = dynamic_cast<DMDIChild*>(Parent());
    QWidget* host = frame && frame->ViewArea() ? frame->ViewArea() : parentWidget;
    QWidget* w = MakeImageCanvas(host);
    if (frame && host == frame->ViewArea()) {
        auto* layout = host->layout() ? host->layout() : new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(w);
    }
    return w;
}

void BitmapView::SetupWindow() {
    win::Window::SetupWindow();
    DragAcceptFiles(true);
    DetectImageFormat();
    ClearViewOffsets();
    d_->list_.rawSizeCompat = RawSizeCompatibility(*this);
    if (!w_->imagePath_.empty()) {
        w_->imageFiles_.SetOverrideName(nullptr);
        const std::string path = w_->imagePath_;
        w_->imagePath_.clear();
        // A window opened on a file (command line, drop, import, recent files)
        // is a person's: a frame whose values were clipped asks what to do.
        if (OpenImageFileIntoView(*this, path.c_str(), 0, true))
            w_->redrawLevel_ = 3;
        else
            UpdateTitle();
    } else if (d_->linkedDataSet_ < 0) {
        UpdateTitle();
    } else {
        LinkDataSet(d_->linkedDataSet_, -1, -1);
        w_->redrawLevel_ = 3;
    }
}

// ---------------------------------------------------------------------------
// Reading

const VelquoData* BitmapView::LinkedSet() const {
    return w_->client_ && d_->linkedDataSet_ >= 0 ? w_->client_->At(d_->linkedDataSet_) : nullptr;
}

const ImageRect* BitmapView::ActiveSection() const {
    return Sections().Active();
}

void BitmapView::ShowImageError(const char* text) {
    ErrorBoxTitled(IsCreated() ? this : nullptr, text && *text ? text : kOutOfMemoryText,
                   kImageErrorCaption);
}

// ---------------------------------------------------------------------------
// Changing

void BitmapView::MarkModified() {
    if (w_->frame_) w_->frame_->ModifiedState(1);
}

bool BitmapView::IsModified() const {
    return w_->frame_ && w_->frame_->ModifiedState(-1);
}

bool BitmapView::LinkDataSet(int32_t n, int32_t c, int32_t b) {
    bool changed = false;
    if (n >= -1) {
        int32_t chosen = n;
        if (n == -1) {
            const int32_t preset = d_->linkedDataSet_ >= 0   ? d_->linkedDataSet_
                                   : d_->linkedDataSet_ < -1 ? -d_->linkedDataSet_ - 2
                                                             : -1;
            chosen =
                ChooseDataSet(*this, preset, "Welcher Datensatz soll als Bitmap angezeigt werden?");
            if (chosen < 0) return false;
        }
        if (!FindImageArray(w_->client_ ? w_->client_->At(chosen) : nullptr)) {
            ShowImageError("Der ausgewählte Datensatz kann nicht als Bitmap angezeigt werden!");
            return false;
        }
        d_->linkedDataSet_ = chosen;
        d_->localImage_.Reset();
        d_->loadedImage_.Reset();
        DeactivateList(false);
        SetImageSource(kSourceDataSet);
        if (c < 0) {
            const Arry* image = GetSourceArray();
            const int32_t code = image ? DetectArrayFormat(*image) : -1;
            if (code >= 0) SetFormatCode(code);
            if (code == 1)
                CheckWeights();
            else
                d_->weightFlag_ = false;
        }
        d_->description_.Assign(nullptr);
        ClearViewOffsets();
        changed = true;
    }
    if (c >= 0 && c <= 2) {
        SetFormatCode(c);
        changed = true;
    }
    if (b >= 0) {
        if (b & 7) {
            d_->settings_->format = uint16_t((d_->settings_->format & ~kFormatMatrixMask) |
                                             kFormatBayer | (((b * 32) - 1) & kFormatMatrixMask));
            d_->settings_->procFlags = uint16_t((d_->settings_->procFlags & ~0x60) |
                                                ((b & 8) ? 0x20 : 0) | ((b & 0x10) ? 0x40 : 0));
        } else {
            d_->settings_->format &= uint16_t(~kFormatBayer);
        }
        changed = true;
    }
    if (changed) {
        Sections().SetActive(nullptr);
        w_->redrawLevel_ = 2;
        UpdateTitle();
        if (IsCreated()) Invalidate();
        MarkModified();
    }
    return true;
}

void BitmapView::ImageChanged() {
    Sections().SetActive(nullptr);
    w_->redrawLevel_ = 2;
    UpdateTitle();
    if (IsCreated()) Invalidate();
    MarkModified();
}

void BitmapView::Redraw(bool recompute) {
    if (recompute) {
        w_->redrawLevel_ = 2;
        UpdateTitle();
    } else if (w_->redrawLevel_ < 1) {
        w_->redrawLevel_ = 1;
    }
    if (IsCreated()) Invalidate();
}

void BitmapView::SetAutoApplyList(uint16_t value) {
    if (value == d_->autoApplyList_) return;
    d_->autoApplyList_ = value;
    SaveImageWindowSettings(*this, kSaveAutoApplyList);
}

void BitmapView::DeactivateList(bool silent) {
    // A list of frames no longer decides what the window shows: the person is told.
    if (!silent && d_->list_.active && d_->list_.Count() > 0)
        win::ShowMessageBox(IsCreated() ? static_cast<win::Window*>(this) : nullptr,
                            "Achtung: Die Bilderliste wurde deaktiviert!",
                            "Bearbeitetes Bild lokal verwenden",
                            win::MB_OK | win::MB_ICONEXCLAMATION);
    ImageDocument::DeactivateList(silent);
}

// " [n: x, y - w x h]" for an active section that restricts the image: its
// number (0 for one that is none of the three user sections) and its place with
// the rows counted from the top, cut to the image of w x h.
static void AppendSectionSuffix(std::string& title, const ImageRect& section, int32_t index,
                                uint32_t w, uint32_t h) {
    if (w == 0) return;
    const int64_t x = std::min<int64_t>(section.x.start, int64_t(w) - 1);
    const int64_t y = section.y.start;
    const int64_t cw = std::min<int64_t>(section.x.count, int64_t(w) - x);
    const int64_t ch = std::max<int64_t>(0, std::min<int64_t>(section.y.count, int64_t(h) - y));
    const int64_t top = std::max<int64_t>(0, int64_t(h) - ch - y);
    char text[96];
    std::snprintf(text, sizeof text, " [%d: %d, %d - %d x %d]", index + 1, int32_t(x), int32_t(top),
                  int32_t(cw), int32_t(ch));
    title += text;
}

void BitmapView::UpdateTitle() {
    if (!w_->frame_) return;
    char text[64];
    std::snprintf(text, sizeof text, "Bild %d", w_->frame_->WindowId() - 20302);
    std::string title = text;
    const char* separator = ": ";
    if (w_->namesDimFile_) {
        const char* name = w_->dimFiles_.GetFileNamePart();
        title += std::string(": ") + (name ? name : "");
        separator = " - ";
    }
    // During live capture the driver's name stands for the description.
    const LiveCapture* live = w_->frame_->CaptureIfMade();
    const bool capturing = live && live->PreviewOn();
    std::string d;
    if (capturing) {
        d = live->DriverName();
    } else if (d_->description_.IsEmpty()) {
        Files().BuildDefaultDescription(d);
        if (d.size() > 79) d.resize(79); // the caption's room for it
    } else {
        // A description of several lines (a stack's log) would push the zoom and
        // the list's count out of the title bar: its first line stands for it.
        d = d_->description_.Text();
        const size_t first = d.find_first_not_of("\r\n");
        d = first == std::string::npos ? std::string() : d.substr(first);
        d.resize(std::min(d.size(), d.find_first_of("\r\n")));
    }
    if (!d.empty()) title += separator + OneLineName(d);
    const ImageRect* section = Sections().GetActiveSection();
    uint32_t w = 0, h = 0;
    const bool sized = SourceSize(w, h);
    if (section && sized && !capturing)
        AppendSectionSuffix(title, *section, Sections().ActiveSectionIndex(), w, h);
    // Zoomed to the window; a live picture only counts as zoomed when the
    // window's shape differs from the video's.
    bool zoomed = (Display().Flags() & kViewZoomToWindow) != 0;
    if (zoomed && capturing && sized && IsCreated()) {
        const QSize room = Widget()->size();
        zoomed = int64_t(room.width()) * h != int64_t(room.height()) * w;
    }
    if (zoomed) {
        title += " (Zoom)";
    } else if (Display().Zoom() != 256) {
        std::snprintf(text, sizeof text, " (%d%%)", (Display().Zoom() * 100 + 128) / 256);
        title += text;
    }
    if (d_->list_.active && d_->list_.Count() > 1) {
        const int32_t master = d_->list_.HasMaster() ? d_->list_.MasterPosition() + 1 : 0;
        std::snprintf(text, sizeof text, " %d/%d (%d ausgewählt)", master,
                      int32_t(d_->list_.Count()), d_->list_.CountMarked(false));
        title += text;
    }
    w_->frame_->SetWindowText(title);
}

// ---------------------------------------------------------------------------
// Sections and regions

// ---------------------------------------------------------------------------
// Questions

bool BitmapView::CanClose() {
    if (!Files().QuerySave("Bildbearbeitung speichern?")) return false;
    SaveImageWindowSettings(*this, -1);
    return true;
}

// ---------------------------------------------------------------------------
// Commands and messages

win::LRESULT BitmapView::EvListChanged(win::WPARAM code, win::LPARAM change) {
    if (d_->linkedDataSet_ < 0 || !w_->client_) return 0;
    if (int32_t(code) == kNoticeRenumbered) {
        // The client's record of the move: where the linked set stands now.
        const auto* move = reinterpret_cast<const DataSetMove*>(change);
        if (!move) return 0;
        const int32_t n = RenumberedSet(*move, d_->linkedDataSet_);
        if (n != d_->linkedDataSet_) {
            d_->linkedDataSet_ = n;
            UpdateTitle();
        }
    } else if (int32_t(code) == kNoticeSetsChanged) {
        // The client tells whether the notice's change concerns the linked set.
        if (ChangeConcernsSet(w_->client_, d_->linkedDataSet_, change)) ImageChanged();
    }
    return 0;
}

win::LRESULT BitmapView::EvSetNotify(win::WPARAM, win::LPARAM window) {
    w_->notifyWindow_ = static_cast<win::HWND>(uintptr_t(window));
    return 0;
}

// ---------------------------------------------------------------------------
// Star host and list owner

int32_t BitmapView::ChooseVideoFrames(int32_t keyFrames) {
    // A cancelled question takes all frames.
    return std::max(AskVideoFrames(this, -1, keyFrames > 1), 0);
}

#include "image/window/masters/document_master.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "image/calib/settings/image_settings.h"
#include "image/stack/list/image_list.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/section_operations.h"
#include "image/window/files/image_file_open.h"
#include "image/window/masters/master_exchange.h"
#include "image/window/masters/master_load.h"
#include "image/window/process/raw_size_command.h"
#include "platform/files/native_path.h"
#include "image/window/image_window_codes.h"

namespace {

// Without an image of its own, the list's master frame shown when its file
// exists (the RAW size mode turned to the masters' first); true when shown.
bool ShowListMaster(ImageWindow& view, int32_t masterHeight, bool ask) {
    ImageList& list = view.List();
    if (view.GetSourceArray() || !list.HasMaster()) return false;
    const win::FileStat stat = win::StatFile(list.MasterFileName());
    if (!stat.exists || stat.isDirectory) return false;
    // Masters read from files in the other RAW size mode turn the window's mode
    // to theirs, so that the frames fit them.
    FitRawSizeToMasters(view, masterHeight);
    NewStr description;
    description.Assign(view.Description().IsEmpty() ? nullptr : view.Description().Text());
    const uint16_t format = view.Settings().format;
    const ImageListEntry& entry = *list.MasterEntry();
    if (!OpenImageFileIntoView(view, list.MasterFileName(), int32_t(entry.frame), ask))
        return false;
    StoreEntrySize(*list.Entry(uint32_t(list.master)), view.LoadedImage());
    // The document's own description (a generated one was not kept) and its
    // settings stay; the odd-height flag follows the frame.
    view.Description().MoveFrom(description);
    const bool odd = view.LoadedImage().NumDims() == 2 && (view.LoadedImage().DimSize(1) & 1);
    view.Settings().format = uint16_t((format & ~kFormatOddHeight) | (odd ? kFormatOddHeight : 0));
    list.active = true;
    view.SetImageSource(kSourceList);
    view.ImageChanged();
    return true;
}

} // namespace

bool FinishDocumentRead(ImageWindow& view, const std::string& documentPath, bool ask) {
    // The section the document shows alone: the new picture must not end it.
    const int32_t active = view.SectionOps().ActiveSectionIndex();
    const int32_t masterHeight = ReloadMastersFromPaths(view, documentPath);
    const bool shown = ShowListMaster(view, masterHeight, ask);
    // The masters read back whole are cut to the crop again, as the document
    // held them.
    PlaceMastersForCrop(view);
    if (active >= 0) view.SectionOps().SetActive(view.SectionOps().GetSection(active));
    return shown;
}

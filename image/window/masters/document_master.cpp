#include "image/window/masters/document_master.h"

#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/section_operations.h"
#include "image/window/files/image_file_open.h"
#include "image/window/masters/master_exchange.h"
#include "image/window/masters/master_load.h"
#include "image/window/process/raw_size_command.h"

namespace {

// Without an image of its own, the list's master frame shown when its file
// exists (the RAW size mode turned to the masters' first); true when shown.
bool ShowListMaster(ImageWindow& view, int32_t masterHeight, bool ask) {
    if (!ListMasterCanShow(view)) return false;
    // Masters read from files in the other RAW size mode turn the window's mode
    // to theirs, so that the frames fit them.
    FitRawSizeToMasters(view, masterHeight);
    return ShowListMasterFrame(view, ask);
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

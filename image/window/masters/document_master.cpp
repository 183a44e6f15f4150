#include "image/window/window_part.h"
#include "image/window/masters/document_master.h"

#include "image/stack/list/image_list.h"
#include "image/stack/list/image_list_edit.h"
#include "platform/qt/message_box.h"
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
    if (!ListMasterCanShow(DocumentOf(view))) return false;
    // Masters read from files in the other RAW size mode turn the window's mode
    // to theirs, so that the frames fit them.
    FitRawSizeToMasters(view, masterHeight);
    return ShowListMasterFrame(view, ask);
}

// The frames of the list whose files are gone, named in one box: a stack
// would stop on the first of them.
void ReportMissingFrames(const ImageList& list, win::Window& owner) {
    constexpr int32_t kNamed = 20;
    std::string names;
    int32_t missing = 0;
    for (uint32_t s = 0; s < list.Count(); ++s) {
        const char* path = list.Name(s);
        if (!path || ImageFileExists(path)) continue;
        if (++missing <= kNamed) names += std::string("\n") + path;
    }
    if (missing == 0) return;
    if (missing > kNamed) names += "\n... und " + std::to_string(missing - kNamed) + " weitere";
    win::ShowMessageBox(&owner,
                        std::to_string(missing) + " von " + std::to_string(list.Count()) +
                            " Bildern der Bilderliste " + (missing == 1 ? "ist" : "sind") +
                            " nicht vorhanden:" + names,
                        "Bilderliste:", win::MB_OK | win::MB_ICONWARNING);
}

} // namespace

bool FinishDocumentRead(ImageWindow& view, SectionOperations& sections, const ImageList& list,
                        win::Window& owner, const std::string& documentPath, bool ask) {
    // The section the document shows alone: the new picture must not end it.
    const int32_t active = sections.ActiveSectionIndex();
    const int32_t masterHeight = ReloadMastersFromPaths(view, documentPath);
    const bool shown = ShowListMaster(view, masterHeight, ask);
    // The masters read back whole are cut to the crop again, as the document
    // held them.
    PlaceMastersForCrop(view);
    if (active >= 0) sections.SetActive(sections.GetSection(active));
    ReportMissingFrames(list, owner);
    return shown;
}

// Previewing image-list entries: while the list dialog or an entry's edit dialog
// points at an entry, the window shows that entry's frame in place of its main
// image, and shows its own image again when the preview ends. The main image is
// kept aside rather than read again, so that ending a preview never depends on
// the master's file still being readable. A preview that follows the alignment
// (the list dialog's choice of a line) shows the sections and regions moved
// through the entry's alignment, each time from the main image's places, so
// that they frame the same part of the sky on every frame; ending the preview
// puts them back.
#include "image/stack/list/image_list.h"
#include "image/calib/settings/image_settings.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/section_operations.h"
#include "image/geometry/region_list.h"
#include "image/window/files/image_file_open.h"
#include "image/window/list/window_list.h"
#include "image/window/image_window_codes.h"

#include <cstdio>
#include <string>

namespace {

// The caption of a previewed entry: its order number from 1, its file name
// without the folder and the preview mark.
std::string PreviewCaption(const ImageList& list, int32_t slot) {
    const ImageListEntry& e = *list.Entry(uint32_t(slot));
    const std::string path = list.Name(uint32_t(slot));
    const size_t slash = path.find_last_of("/\\");
    char number[16];
    std::snprintf(number, sizeof number, "%d: ", e.position + 1);
    return number + (slash == std::string::npos ? path : path.substr(slash + 1)) + " [Vorschau]";
}

} // namespace

// A negative slot shows the main image.
bool WindowListCommands::ShowListEntry(int32_t position, uint32_t flags) {
    if (doc_.PreviewEntry() == -1) {
        savedFormatWord_ = doc_.Settings().format;
        savedWeightFlag_ = doc_.HasWeights();
    }
    const int32_t slot = (flags & kShowBySlot)
                             ? position
                             : (position >= 0 ? doc_.List().FindByNumber(position) : -1);
    if (!(flags & (kShowAgain | kShowAgainEdited)) && slot == doc_.PreviewEntry() && slot >= 0)
        return true;
    if (slot >= 0 && uint32_t(slot) < doc_.List().Count())
        return window_.ListCommands().PreviewEntry(slot, (flags & kShowFollowAlignment) != 0);
    if (doc_.LocalImage().NumDims() > 0 || doc_.LinkedDataSet() >= 0 || !doc_.List().HasMaster()) {
        const bool shown = EndPreview() || doc_.PreviewEntry() == -1;
        doc_.SetPreviewEntry(-2);
        return shown;
    }
    return window_.ListCommands().PreviewEntry(doc_.List().master, false);
}

namespace {

bool SameRegions(const Arry& a, const Arry& b) {
    const int32_t n = RegionList::Count(a);
    if (n != RegionList::Count(b)) return false;
    for (int32_t i = 0; i < n; ++i) {
        ImageRect ra, rb;
        RegionList::GetRect(a, i, ra);
        RegionList::GetRect(b, i, rb);
        if (!(ra == rb)) return false;
    }
    return true;
}

} // namespace

// The sections and regions go back to the main image's places; one that the
// user redefined while the preview showed it moved is kept as the user left it.
void WindowListCommands::RestoreFollowedView(bool end) {
    if (!followed_.kept) return;
    for (int32_t k = 0; k < 3; ++k) {
        ImageRect& section = *window_.SectionOps().GetSection(k);
        if (section == followed_.moved[k])
            section = followed_.sections[k];
        else
            followed_.sections[k] = section;
    }
    if (SameRegions(window_.SectionOps().Regions(), followed_.movedRegions))
        window_.SectionOps().Regions().Copy(followed_.regions, 0);
    else
        followed_.regions.Copy(window_.SectionOps().Regions(), 0);
    for (int32_t k = 0; k < 3; ++k)
        followed_.moved[k] = followed_.sections[k];
    followed_.movedRegions.Copy(followed_.regions, 0);
    if (end) followed_ = FollowedView{};
}

// The entry's frame replaces the loaded image; the main image waits aside.
bool WindowListCommands::PreviewEntry(int32_t slot, bool followAlignment) {
    if (slot < 0 || uint32_t(slot) >= doc_.List().Count()) return false;
    Arry image;
    if (!ReadListEntryImage(view_, uint32_t(slot), image)) return false;
    // The sections and regions go back to the main image's places, then follow
    // this entry (about the centre of the main image, so that a rotation turns
    // them where the frame turns).
    uint32_t w = 0, h = 0;
    const bool sized = doc_.SourceSize(w, h);
    window_.ListCommands().RestoreFollowedView(false);
    if (followAlignment && sized) {
        if (!followed_.kept) {
            for (int32_t k = 0; k < 3; ++k)
                followed_.sections[k] = *window_.SectionOps().GetSection(k);
            followed_.regions.Copy(window_.SectionOps().Regions(), 0);
            followed_.kept = true;
        }
        const int32_t size[2] = {int32_t(w), int32_t(h)};
        window_.SectionOps().TransformSections(*doc_.List().Entry(uint32_t(slot)), size);
        for (int32_t k = 0; k < 3; ++k)
            followed_.moved[k] = *window_.SectionOps().GetSection(k);
        followed_.movedRegions.Copy(window_.SectionOps().Regions(), 0);
    }
    if (doc_.PreviewEntry() < 0) {
        previewKept_.Swap(doc_.LoadedImage());
        keptFormat_[0] = doc_.LoadedFormatWord();
        keptFormat_[1] = uint32_t(doc_.LoadedChannels());
        keptFormat_[2] = uint32_t(doc_.LoadedBitsPerSample());
        keptFormat_[3] = uint32_t(doc_.FormatOverride());
    }
    doc_.LoadedImage().Swap(image);
    doc_.SetPreviewEntry(slot);
    doc_.Settings().format = uint16_t((doc_.Settings().format & ~kFormatOddHeight) |
                                      ((doc_.LoadedImage().DimSize(1) & 1) ? kFormatOddHeight : 0));
    window_.SetRedrawLevel(2);
    if (window_.AsWindow().IsCreated()) window_.Invalidate();
    if (window_.Frame()) window_.Frame()->SetWindowText(PreviewCaption(doc_.List(), slot));
    return true;
}

bool WindowListCommands::EndPreview() {
    if (doc_.PreviewEntry() == -1) return false;
    if (doc_.PreviewEntry() >= 0) {
        doc_.LoadedImage().Swap(previewKept_);
        previewKept_.Reset();
        doc_.SetLoadedImageInfo(keptFormat_[0], int32_t(keptFormat_[1]), int32_t(keptFormat_[2]));
        doc_.SetFormatOverride(int32_t(keptFormat_[3]));
    }
    doc_.Settings().format = savedFormatWord_;
    doc_.SetHasWeights(savedWeightFlag_);
    RestoreFollowedView(true);
    doc_.SetPreviewEntry(-1);
    window_.SetRedrawLevel(2);
    window_.UpdateTitle();
    if (window_.AsWindow().IsCreated()) window_.Invalidate();
    return true;
}

// Previewing image-list entries: while the list dialog or an entry's edit dialog
// points at an entry, the window shows that entry's frame in place of its main
// image, and shows its own image again when the preview ends. The main image is
// kept aside rather than read again, so that ending a preview never depends on
// the master's file still being readable. A preview that follows the alignment
// (the list dialog's choice of a line) shows the sections and regions moved
// through the entry's alignment, each time from the main image's places, so
// that they frame the same part of the sky on every frame; ending the preview
// puts them back.
#include "image/stack/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/geometry/region_list.h"
#include "image/window/image_file_open.h"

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

// Flags: 0x20 the position is a slot; 0x10 or 0x40 show the entry again even
// when it is on display already. A negative slot shows the main image.
bool BitmapView::ShowListEntry(int32_t position, uint32_t flags) {
    if (previewEntry_ == -1) {
        savedFormatWord_ = settings_->format;
        savedWeightFlag_ = weightFlag_;
    }
    const int32_t slot =
        (flags & 0x20) ? position : (position >= 0 ? list_.FindByNumber(position) : -1);
    if (!(flags & 0x50) && slot == previewEntry_ && slot >= 0) return true;
    if (slot >= 0 && uint32_t(slot) < list_.Count()) return PreviewEntry(slot, (flags & 4) != 0);
    if (localImage_.NumDims() > 0 || linkedDataSet_ >= 0 || !list_.HasMaster()) {
        const bool shown = EndPreview() || previewEntry_ == -1;
        previewEntry_ = -2;
        return shown;
    }
    return PreviewEntry(list_.master, false);
}

void BitmapView::TransformSections(const ImageListEntry& entry, const int32_t* centre) {
    const auto move = [&](ImageRect& rect) {
        if (centre)
            entry.MapRect(rect, centre[0], centre[1]);
        else
            entry.ShiftRect(rect);
    };
    if (previewEntry_ >= 0 && SectionRestricts(&savedMasterSection_)) move(savedMasterSection_);
    for (int32_t k = 0; k < 3; ++k)
        if (ImageRect* section = UserSection(k); SectionRestricts(section)) move(*section);
    // Regions need not restrict the image to be moved.
    for (int32_t i = 0; i < RegionList::Count(regions_); ++i) {
        ImageRect rect;
        RegionList::GetRect(regions_, i, rect);
        move(rect);
        RegionList::SetRect(regions_, i, rect);
    }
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
void BitmapView::RestoreFollowedView(bool end) {
    if (!followed_.kept) return;
    for (int32_t k = 0; k < 3; ++k) {
        ImageRect& section = *UserSection(k);
        if (section == followed_.moved[k])
            section = followed_.sections[k];
        else
            followed_.sections[k] = section;
    }
    if (SameRegions(regions_, followed_.movedRegions))
        regions_.Copy(followed_.regions, 0);
    else
        followed_.regions.Copy(regions_, 0);
    for (int32_t k = 0; k < 3; ++k)
        followed_.moved[k] = followed_.sections[k];
    followed_.movedRegions.Copy(followed_.regions, 0);
    if (end) followed_ = FollowedView{};
}

// The entry's frame replaces the loaded image; the main image waits aside.
bool BitmapView::PreviewEntry(int32_t slot, bool followAlignment) {
    if (slot < 0 || uint32_t(slot) >= list_.Count()) return false;
    Arry image;
    if (!ReadListEntryImage(*this, uint32_t(slot), image)) return false;
    // The sections and regions go back to the main image's places, then follow
    // this entry (about the centre of the main image, so that a rotation turns
    // them where the frame turns).
    uint32_t w = 0, h = 0;
    const bool sized = SourceSize(w, h);
    RestoreFollowedView(false);
    if (followAlignment && sized) {
        if (!followed_.kept) {
            for (int32_t k = 0; k < 3; ++k)
                followed_.sections[k] = *UserSection(k);
            followed_.regions.Copy(regions_, 0);
            followed_.kept = true;
        }
        const int32_t size[2] = {int32_t(w), int32_t(h)};
        TransformSections(*list_.Entry(uint32_t(slot)), size);
        for (int32_t k = 0; k < 3; ++k)
            followed_.moved[k] = *UserSection(k);
        followed_.movedRegions.Copy(regions_, 0);
    }
    if (previewEntry_ < 0) {
        previewKept_.Swap(loadedImage_);
        keptFormat_[0] = formatWord_;
        keptFormat_[1] = uint32_t(channelCount_);
        keptFormat_[2] = uint32_t(bitsPerSample_);
        keptFormat_[3] = uint32_t(formatOverride_);
    }
    loadedImage_.Swap(image);
    previewEntry_ = slot;
    settings_->format = uint16_t((settings_->format & ~kFormatOddHeight) |
                                 ((loadedImage_.DimSize(1) & 1) ? kFormatOddHeight : 0));
    redrawLevel_ = 2;
    if (IsCreated()) Invalidate();
    if (frame_) frame_->SetWindowText(PreviewCaption(list_, slot));
    return true;
}

bool BitmapView::EndPreview() {
    if (previewEntry_ == -1) return false;
    if (previewEntry_ >= 0) {
        loadedImage_.Swap(previewKept_);
        previewKept_.Reset();
        formatWord_ = keptFormat_[0];
        channelCount_ = int32_t(keptFormat_[1]);
        bitsPerSample_ = int32_t(keptFormat_[2]);
        formatOverride_ = int32_t(keptFormat_[3]);
    }
    settings_->format = savedFormatWord_;
    weightFlag_ = savedWeightFlag_;
    RestoreFollowedView(true);
    previewEntry_ = -1;
    redrawLevel_ = 2;
    UpdateTitle();
    if (IsCreated()) Invalidate();
    return true;
}

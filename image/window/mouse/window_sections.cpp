// The sections and regions part's members: which section restricts the image,
// the cut to the active section, the moves after a crop, a scaling or an
// alignment, the region list in its script and table forms, and the section and
// region commands.
#include "image/window/mouse/window_sections.h"
#include "image/geometry/region_list.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/display_operations.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cstdint>
#include <string>

// Decides which section restricts the image, and keeps sections and regions in place when the
// image is shifted, scaled or aligned. Sections 0 and 1 live in the document's image list and
// section 2 in this part; activeSection_ points to one of them or is null. It takes effect only
// while it really restricts the image, which GetActiveSection tests for the methods that compute,
// copy or cut the active area. Regions are kept in one array that RegionList reads and changes,
// with the document supplying the image size where edge distances are converted.
bool WindowSections::SectionRestricts(const ImageRect* rect) const {
    // A null rectangle restricts nothing, so callers can pass on UserSection's result for an
    // invalid index without a test.
    if (!rect) return false;
    uint32_t w = 0, h = 0;
    // Without an image on display only the starts decide.
    if (!doc_.SourceSize(w, h)) return RectStartsRestrict(*rect);
    return RectRestrictsImage(w, h, rect);
}

// Returns the stored rectangle itself, so callers change the section through the pointer. Indexes
// other than 0 to 2 give null.
ImageRect* WindowSections::UserSection(int32_t i) {
    if (i == 0 || i == 1) return &doc_.List().sections[i];
    return i == 2 ? &thirdSection_ : nullptr;
}

// An index from 0 asks for that section, restricting or not. -2 asks for the one in effect: the
// active section or, without one, the only section that restricts the image. Other negative values
// give null.
ImageRect* WindowSections::GetSection(int32_t i) {
    if (i >= 0) return UserSection(i);
    if (i != -2) return nullptr;
    if (ImageRect* active = GetActiveSection()) return active;
    ImageRect* found = nullptr;
    for (int32_t k = 0; k < 3; ++k)
        if (SectionRestricts(UserSection(k))) {
            // With two restricting sections the choice would be ambiguous, so the result is null
            // rather than the first one found.
            if (found) return nullptr;
            found = UserSection(k);
        }
    return found;
}

// The pointer can stay set while its section no longer restricts the image; callers then get null
// and work on the whole image.
ImageRect* WindowSections::GetActiveSection() const {
    return SectionRestricts(activeSection_) ? activeSection_ : nullptr;
}

// Fills `area` with the x start, y start, width and height, or the whole image without an active
// section. Starts are held inside the image: at width 1000, start 900 and count 300 give 900 and
// 100, while start 1200 gives 999 and 1.
void WindowSections::ActiveArea(int32_t width, int32_t height, int32_t area[4]) const {
    area[0] = area[1] = 0;
    area[2] = width;
    area[3] = height;
    if (const ImageRect* s = GetActiveSection()) {
        area[0] = std::min<int32_t>(int32_t(s->x.start), width - 1);
        area[1] = std::min<int32_t>(int32_t(s->y.start), height - 1);
        // Compared in 64 bits, so a count beyond the signed 32-bit range is cut to the image
        // instead of turning negative.
        area[2] = int32_t(std::min<int64_t>(s->x.count, width - area[0]));
        area[3] = int32_t(std::min<int64_t>(s->y.count, height - area[1]));
    }
}

// Compares addresses, not contents, and unlike GetActiveSection does not ask whether the section
// restricts the image.
int32_t WindowSections::ActiveSectionIndex() const {
    if (!activeSection_) return -1;
    if (activeSection_ == &doc_.List().sections[0]) return 0;
    if (activeSection_ == &doc_.List().sections[1]) return 1;
    return activeSection_ == &thirdSection_ ? 2 : -1;
}

// Without an active section, `always` decides: true copies the whole source, false leaves `out`
// untouched and returns false.
bool WindowSections::CopyActiveSection(Arry& out, const Arry& src, bool always) const {
    const ImageRect* active = GetActiveSection();
    if (!active) {
        if (!always) return false;
        out.Copy(src, 0);
        return true;
    }
    Arry view;
    view.Copy(src, 4);
    // Dimension 0 is x and dimension 1 is y. The section's step is applied too, so a step above 1
    // also thins out the pixels.
    view.SubRangeN(active->x.start, active->x.count, uint32_t(active->x.step), 0);
    view.SubRangeN(active->y.start, active->y.count, uint32_t(active->y.step), 1);
    out.Copy(view, 0);
    return true;
}

bool WindowSections::CutToActiveSection(Arry& array) const {
    if (!GetActiveSection()) return false;
    Arry cut;
    // The test above ensures an active section, so the result of this call needs no check.
    CopyActiveSection(cut, array, false);
    array.Swap(cut);
    return true;
}

void WindowSections::ClearSection(int32_t i) {
    ImageRect* section = UserSection(i);
    if (!section) return;
    // The section outlines are drawn by the display; a cleared active section
    // ends the section view.
    if (section == activeSection_) {
        // Reset before the redraw, so that GetActiveSection already returns null while the display
        // is rebuilt.
        activeSection_ = nullptr;
        window_.Redraw(false);
        window_.UpdateTitle();
    }
    section->Clear();
}

// Works as a switch: choosing another restricting section shows it, while choosing the active one
// again, or one that does not restrict the image, returns to the whole picture.
void WindowSections::ShowSectionOnly(int32_t i) {
    ImageRect* section = UserSection(i);
    if (!section) return;
    if (section != activeSection_ && window_.Sections().SectionRestricts(section)) {
        // Only the step from the whole picture into a section sets the -1, and only if the zoom
        // mode is not 0. Changing from one section to another leaves the mode alone.
        if (!activeSection_ && zoomMode_ != 0) zoomMode_ = -1;
        activeSection_ = section;
        window_.Redraw(false);
        doc_.MarkModified();
        window_.UpdateTitle();
        return;
    }
    if (!activeSection_) return;
    // Leaving the section view. The zoom that fits the window after it belongs to
    // the display; the mode it leaves is the fitted one.
    activeSection_ = nullptr;
    window_.Redraw(true);
    doc_.MarkModified();
    // Only the -1 set on entry is turned into 1; a mode of 0 stays as it was.
    if (zoomMode_ == -1) zoomMode_ = 1;
}

// Moves all three sections, restricting or not, together with the regions, so that they keep their
// places relative to each other.
void WindowSections::ShiftSections(int32_t dx, int32_t dy) {
    for (int32_t k = 0; k < 3; ++k)
        ShiftImageRect(*UserSection(k), dx, dy);
    RegionList::Shift(regions_, dx, dy);
}

void WindowSections::ShiftSectionsByRect(const ImageRect* rect) {
    if (rect) ShiftSections(int32_t(rect->x.start), int32_t(rect->y.start));
}

// The saved master section is scaled only during a preview of a list entry, the same condition
// under which an alignment moves it.
void WindowSections::ScaleSections(double s) {
    if (s == 1.0) return;
    for (int32_t k = 0; k < 3; ++k)
        ScaleImageRect(*UserSection(k), s);
    if (doc_.PreviewEntry() >= 0) ScaleImageRect(savedMasterSection_, s);
    RegionList::Scale(regions_, s);
}

// The moves that follow an alignment: the list's preview shows the sections and
// regions where the entry's frame has the main image's places.
void WindowSections::TransformSections(const ImageListEntry& entry, const int32_t* centre) {
    // With a centre, the entry maps the rectangle about that point; without one, it only shifts
    // it.
    const auto move = [&](ImageRect& rect) {
        if (centre)
            entry.MapRect(rect, centre[0], centre[1]);
        else
            entry.ShiftRect(rect);
    };
    if (doc_.PreviewEntry() >= 0 && window_.Sections().SectionRestricts(&savedMasterSection_))
        move(savedMasterSection_);
    // Sections that do not restrict the image are left as they are.
    for (int32_t k = 0; k < 3; ++k)
        if (ImageRect* section = UserSection(k); window_.Sections().SectionRestricts(section))
            move(*section);
    // Regions need not restrict the image to be moved.
    for (int32_t i = 0; i < RegionList::Count(regions_); ++i) {
        ImageRect rect;
        RegionList::GetRect(regions_, i, rect);
        move(rect);
        RegionList::SetRect(regions_, i, rect);
    }
}

bool WindowSections::SetRegionList(const Arry* array, bool append) {
    if (!array) return false;
    // Counted before the merge, so that only the new regions are converted. With three regions
    // present and `append` set, conversion starts at index 3; starting at 0 would convert the old
    // ones a second time.
    const int32_t first = append ? RegionList::Count(regions_) : 0;
    RegionList::Merge(regions_, *array, append);
    uint32_t w = 0, h = 0;
    if (doc_.SourceSize(w, h)) RegionList::FromScriptForm(regions_, first, int32_t(w), int32_t(h));
    return true;
}

// The table holds distances from the edges, so it cannot be converted without the image size. A
// negative result from FromTable counts as failure, zero does not.
bool WindowSections::SetRegionsFromTable(const Arry& table, bool append) {
    uint32_t w = 0, h = 0;
    if (!doc_.SourceSize(w, h)) return false;
    return RegionList::FromTable(regions_, table, w, h, append) >= 0;
}

void WindowSections::RegionEditTable(Arry& table) const {
    uint32_t w = 0, h = 0;
    doc_.SourceSize(w, h);
    RegionList::EditTable(regions_, w, h, table);
}

void WindowSections::DescribeRegions(std::string& text, const char* separator) const {
    uint32_t w = 0, h = 0;
    // Without an image size, `text` stays as the caller passed it.
    if (doc_.SourceSize(w, h)) RegionList::Describe(regions_, w, h, separator, text);
}

// The response table sends only the ids of the three sections here, so the index is 0 to 2.
void WindowSections::CmSectionOnly(win::UINT id) {
    ShowSectionOnly(int32_t(id - CM_BV_SECTIONONLY_1));
}

void WindowSections::CmClearSection(win::UINT id) {
    window_.Sections().ClearSection(int32_t(id - CM_BV_CLEARSECTION_1));
}

// The outlines themselves are drawn by the display with every paint.
void WindowSections::CmSectionOutlines() {
    // The flag means hidden, so the enablers show the check mark when it is not set.
    window_.DisplayOps().FlipFlags(kViewSectionOutlinesHidden);
    if (window_.AsWindow().IsCreated()) window_.Invalidate();
}

void WindowSections::CmRegionOutlines() {
    window_.DisplayOps().FlipFlags(kViewRegionOutlinesHidden);
    if (window_.AsWindow().IsCreated()) window_.Invalidate();
}

void WindowSections::CmDeleteRegionList() {
    regions_.Reset();
    if (window_.AsWindow().IsCreated()) window_.Invalidate();
}

// While live video runs the display shows the device's frames, not sections.
static bool LiveVideoRuns(const BitmapFrame* frame) {
    return frame && frame->LiveVideoRuns();
}

// Only sections 1 and 2 count for this command; a restricting section 3 alone does not enable it.
void WindowSections::CeSectionOutlines(win::CommandEnabler& ce) {
    ce.Enable(!LiveVideoRuns(window_.Frame()) &&
              (window_.Sections().SectionRestricts(UserSection(0)) ||
               window_.Sections().SectionRestricts(UserSection(1))));
    ce.SetCheck((window_.DisplayOps().Flags() & kViewSectionOutlinesHidden) ? 0 : 1);
}

void WindowSections::CeSectionOnly(win::CommandEnabler& ce) {
    ImageRect* section = UserSection(int32_t(ce.id - CM_BV_SECTIONONLY_1));
    ce.Enable(!LiveVideoRuns(window_.Frame()) && window_.Sections().SectionRestricts(section));
    // Compares the pointers, so the mark shows which section was chosen, even when the command is
    // disabled.
    ce.SetCheck(section == activeSection_ ? 1 : 0);
}

void WindowSections::CeRegionOutlines(win::CommandEnabler& ce) {
    ce.Enable(!LiveVideoRuns(window_.Frame()) && window_.DisplayOps().GetDib() != nullptr &&
              RegionList::Count(regions_) > 0);
    ce.SetCheck((window_.DisplayOps().Flags() & kViewRegionOutlinesHidden) ? 0 : 1);
}

void WindowSections::CeClearSection(win::CommandEnabler& ce) {
    ce.Enable(
        window_.Sections().SectionRestricts(UserSection(int32_t(ce.id - CM_BV_CLEARSECTION_1))));
}

// Serves the range from editing to copying. Both of those commands also test for an empty list
// themselves.
void WindowSections::CeRegionsPresent(win::CommandEnabler& ce) {
    ce.Enable(RegionList::Count(regions_) > 0);
}

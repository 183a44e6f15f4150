// The moves of the sections and regions that follow an alignment: the list's
// preview shows them where the entry's frame has the main image's places.
#include "image/stack/list/image_list.h"
#include "image/geometry/region_list.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/mouse/window_sections.h"

void WindowSections::TransformSections(const ImageListEntry& entry, const int32_t* centre) {
    const auto move = [&](ImageRect& rect) {
        if (centre)
            entry.MapRect(rect, centre[0], centre[1]);
        else
            entry.ShiftRect(rect);
    };
    if (view_.PreviewEntry() >= 0 && view_.Sections().SectionRestricts(&savedMasterSection_))
        move(savedMasterSection_);
    for (int32_t k = 0; k < 3; ++k)
        if (ImageRect* section = UserSection(k); view_.Sections().SectionRestricts(section))
            move(*section);
    // Regions need not restrict the image to be moved.
    for (int32_t i = 0; i < RegionList::Count(regions_); ++i) {
        ImageRect rect;
        RegionList::GetRect(regions_, i, rect);
        move(rect);
        RegionList::SetRect(regions_, i, rect);
    }
}

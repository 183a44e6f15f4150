// The image window's sections and regions: their commands, outlines and the
// moves that follow an alignment.
#pragma once

#include "core/arrays/arry.h"
#include "image/geometry/image_rect.h"
#include "image/window/section_operations.h"
#include "image/window/window_part.h"

#include <cstdint>
#include <string>

struct ImageListEntry;

namespace win {
class Window;
}
class WindowSections;
// The sections part of the image window `window` is (bitmap_view_access.cpp): the way
// the room's response table reaches it without the window's class.
WindowSections& SectionsPartOf(win::Window& window);

class WindowSections final : public WindowPart, public SectionOperations {
public:
    explicit WindowSections(ImageWindow& view) : WindowPart(view) {}

    // Shows only user section i, or leaves the section view.
    void ShowSectionOnly(int32_t i);
    // Moves the sections that restrict the image (and, while an entry is
    // previewed, the saved master section) and every region through an entry's
    // alignment: by its shift alone without a centre, else the rectangles'
    // centres through its rotation, scaling and shift about the centre of an
    // image of centre[0] x centre[1].
    void TransformSections(const ImageListEntry& entry, const int32_t* centre) override;
    void CmSectionOnly(win::UINT id);
    void CmClearSection(win::UINT id);
    void CmSectionOutlines();
    void CmRegionOutlines();
    void CeRegionOutlines(win::CommandEnabler& ce);
    void CmDeleteRegionList() override;
    // The region list (region_commands.cpp): "erweitern" chooses the mouse tool
    // whose rectangles are added (AddRegion); copy and paste as an edge-distance
    // table.
    void CmExtendRegionList();
    void CmCopyRegionList();
    // The region list as a table of edge distances in a grid (section_dialogs.cpp).
    void CmEditRegionList();
    // One section's place and size entered as numbers (section_dialogs.cpp).
    void CmDefineSectionByNumbers();
    void CmPasteRegionList() override;
    void CeSectionOutlines(win::CommandEnabler& ce);
    void CeSectionOnly(win::CommandEnabler& ce);
    void CeClearSection(win::CommandEnabler& ce);
    void CeRegionsPresent(win::CommandEnabler& ce);
    // i = 0..2 a user section; -2 the active section when it restricts, else the
    // one user section that restricts when exactly one does; else none.
    ImageRect* GetSection(int32_t i) override;
    // The user sections 0 to 2 (the first two live in the image list), null for
    // another i.
    ImageRect* UserSection(int32_t i);
    ImageRect* GetActiveSection() const override;
    int32_t ActiveSectionIndex() const override;
    // The active section within a width × height image as x, y, width, height
    // (the whole image without one).
    void ActiveArea(int32_t width, int32_t height, int32_t area[4]) const override;
    bool SectionRestricts(const ImageRect* rect) const override;
    bool CopyActiveSection(Arry& out, const Arry& src, bool always) const override;
    bool CutToActiveSection(Arry& array) const override;
    void ClearSection(int32_t i) override;
    int32_t ZoomMode() const override;
    void SetZoomMode(int32_t mode) override;
    void ShiftSections(int32_t dx, int32_t dy) override;
    void ShiftSectionsByRect(const ImageRect* rect) override;
    void ScaleSections(double s) override;
    // The command language's region list (script form); true.
    bool SetRegionList(const Arry* array, bool append) override;
    // Regions from an edge-distance table; false without image or with an empty
    // table.
    bool SetRegionsFromTable(const Arry& table, bool append);
    void RegionEditTable(Arry& table) const override;
    void DescribeRegions(std::string& text, const char* separator) const override;
    void AddRegion(const ImageRect& rect);

    // The regions (the command language's region list).
    Arry& Regions() override { return regions_; }
    const Arry& Regions() const override { return regions_; }
    // The section chosen to restrict the image, whether or not it restricts now.
    ImageRect* Active() const override { return activeSection_; }
    void SetActive(ImageRect* section) override { activeSection_ = section; }
    // User section 3 (the first two live in the image list).
    ImageRect& ThirdSection() { return thirdSection_; }
    // The rectangle of the last drag that defined a section or region.
    ImageRect& MarkedRect() override { return markedRect_; }

private:
    Arry regions_;
    ImageRect* activeSection_ = nullptr;
    ImageRect thirdSection_;
    ImageRect markedRect_;
    int32_t zoomMode_ = 0;
    ImageRect savedMasterSection_;
};

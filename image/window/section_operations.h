// What the image window's rooms ask of its sections and regions: the section
// that restricts the image and the cut to it, the moves that follow a crop, a
// scaling or an alignment, and the region list. The sections part
// (WindowSections) answers; the rooms that only ask depend on this interface
// alone, so that a change to the part rebuilds its own room and the window.
#pragma once

#include "image/geometry/image_rect.h"

#include <cstdint>
#include <string>

class Arry;
struct ImageListEntry;

class SectionOperations {
public:
    // --- The sections. i = 0..2 a user section; -2 the active section when it
    // restricts, else the one user section that restricts when exactly one does;
    // else none.
    virtual ImageRect* GetSection(int32_t i) = 0;
    // The active section when it restricts the image, else null.
    virtual ImageRect* GetActiveSection() const = 0;
    bool HasActiveSection() const { return GetActiveSection() != nullptr; }
    // The user section (0..2) chosen as the active one, -1 none.
    virtual int32_t ActiveSectionIndex() const = 0;
    // The active section within a width × height image as x, y, width, height
    // (the whole image without one).
    virtual void ActiveArea(int32_t width, int32_t height, int32_t area[4]) const = 0;
    virtual bool SectionRestricts(const ImageRect* rect) const = 0;
    // Whether section i (as GetSection counts) exists and restricts the image.
    bool SectionIsSet(int32_t i) { return SectionRestricts(GetSection(i)); }
    // The section chosen to restrict the image, whether or not it restricts now.
    virtual ImageRect* Active() const = 0;
    virtual void SetActive(ImageRect* section) = 0;
    // User section i cleared; a cleared active section ends the section view.
    virtual void ClearSection(int32_t i) = 0;
    // The window's zoom mode across the section view: 0 a zoom of its own, 1
    // fitted to the window, -1 fitted when the section view began.
    virtual int32_t ZoomMode() const = 0;
    virtual void SetZoomMode(int32_t mode) = 0;
    // The rectangle of the last drag that defined a section or region.
    virtual ImageRect& MarkedRect() = 0;

    // --- The cut: `out` the active section of `src` (with `always`, the whole
    // of `src` without one; false when nothing was copied), and an array cut to
    // the active section in place (false without one).
    virtual bool CopyActiveSection(Arry& out, const Arry& src, bool always) const = 0;
    virtual bool CutToActiveSection(Arry& array) const = 0;

    // --- Moves of the user sections and the regions: by a shift, by the start
    // of a crop rectangle (null: none), by a scale, and through an entry's
    // alignment (see WindowSections::TransformSections).
    virtual void ShiftSections(int32_t dx, int32_t dy) = 0;
    virtual void ShiftSectionsByRect(const ImageRect* rect) = 0;
    virtual void ScaleSections(double s) = 0;
    virtual void TransformSections(const ImageListEntry& entry, const int32_t* centre) = 0;

    // --- The regions (the command language's region list).
    virtual Arry& Regions() = 0;
    virtual const Arry& Regions() const = 0;
    // The region list in the script form; true.
    virtual bool SetRegionList(const Arry* array, bool append) = 0;
    // The regions as a table of edge distances.
    virtual void RegionEditTable(Arry& table) const = 0;
    virtual void DescribeRegions(std::string& text, const char* separator) const = 0;
    // The region list's commands: delete it, paste an edge-distance table from
    // the clipboard.
    virtual void CmDeleteRegionList() = 0;
    virtual void CmPasteRegionList() = 0;

protected:
    ~SectionOperations() = default;
};

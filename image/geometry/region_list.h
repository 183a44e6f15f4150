// Sections and the region list of an image window without the window: the test
// whether a rectangle restricts an image, moving and scaling rectangles, and the
// region list (a 4 x n array of x, width, y, height) with its edge-distance form,
// in which rows are counted from the top of the image.
#pragma once

#include "image/geometry/image_rect.h"

#include <cstdint>
#include <string>

class Arry;

// Whether the rectangle restricts an image of w x h (unsigned comparisons; a
// count of 0xFFFFFFFF never restricts); false for h = 0 or no rectangle.
bool RectRestrictsImage(uint32_t w, uint32_t h, const ImageRect* rect);
// The same without an image size: only the starts decide.
bool RectStartsRestrict(const ImageRect& rect);
// The signed offset of the range's centre from the axis centre, 1/256 pixel.
int32_t RectCentreOffset(const AxisRange& range, int32_t size);
void ShiftImageRect(ImageRect& rect, int32_t dx, int32_t dy);
void ScaleImageRect(ImageRect& rect, double s);

// The region list: a two-dimensional array of doubles, 4 x n.
namespace RegionList {
int32_t Count(const Arry& list);
bool GetRect(const Arry& list, int32_t i, ImageRect& rect);
bool SetRect(Arry& list, int32_t i, const ImageRect& rect);
void Append(Arry& list, const ImageRect& rect);
// One region (4 values) or m regions (4 x m) replace the list, or are appended
// to a non-empty one; any other shape leaves the list.
void Merge(Arry& list, const Arry& add, bool append);
void Remove(Arry& list, int32_t i);
// Every value becomes floor(v s + 0.5).
void Scale(Arry& list, double s);
// x -= dx, y -= dy for every region.
void Shift(Arry& list, int32_t dx, int32_t dy);

// The edge-distance table of the list for an image of w x h (the list's copy
// without an image).
void EditTable(const Arry& list, uint32_t w, uint32_t h, Arry& table);
// Regions from an edge-distance table into the list (appended without repeating
// an equal region, or replacing it); returns the index of the first new region,
// -1 for no image or an empty table. A table that is not two-dimensional raises
// the array error.
int32_t FromTable(Arry& list, const Arry& table, uint32_t w, uint32_t h, bool append);
// The command language's form: regions from `first` on are converted in place
// (negative x from the right edge, positive y from the top edge).
void FromScriptForm(Arry& list, int32_t first, int32_t w, int32_t h);
// "x,y  wxh" per region (y from the top), each followed by the separator.
void Describe(const Arry& list, uint32_t w, uint32_t h, const char* separator, std::string& text);
} // namespace RegionList

/*
 * Gathers what a stack's description takes from the source window: the current day, a log that
 * starts afresh, the image list's gain and limits, and the window's own description.
 */
#include "image/window/stack_describe.h"

#include "core/strings/day_number.h"
#include "image/stack/image_list.h"
#include "image/stack/stack_description.h"
#include "image/stack/stack_options.h"
#include "image/window/bitmap_view.h"

void DescribeStackSource(BitmapView& view, uint32_t options, StackDescriptionInput& in) {
    const ImageList& list = view.List();
    in.day = NowDayNumber();
    in.log = "\r\n";
    if (options & kStackSectionOnly) view.AppendSectionsText(in.log, 0);
    in.normalGain = list.normalGain;
    in.selectLimit = list.selectLimit;
    in.darkDifferenceLimit = list.darkDifferenceLimit;
    in.darkIntensityLimit = list.darkIntensityLimit;
    // An empty description leaves the field as the caller passed it.
    if (!view.Description().IsEmpty()) in.windowDescription = view.Description().Text();
}

// The accumulator as the resampler of ScaleImageArray.
#include "image/stack/frames/image_scale.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "core/errors/any_error.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/io/image_file_iter.h"
#include "image/stack/frames/image_accumulator.h"
#include "image/stack/list/image_list.h"

#include <algorithm>
#include <new>

bool ScaleImageByAccumulator(const Arry& source, Arry& target, double s) {
    Arr2DIter it;
    it.Init(&source);
    if (!it.ptr || !(s > 0)) return false;
    try {
        ImageAccumulator acc;
        // The small addition keeps sizes such as 3 × (1/3) from falling just short.
        if (!acc.SetSize(it.axis[0].count, std::max(it.axis[1].count, 1), s + 1e-10)) return false;
        acc.anyCoverage = true;
        acc.Clear(false);
        const ImageListEntry& neutral = GetNeutralImageListEntry();
        // Without gain, correction or mosaic the reader only reads the borrowed
        // array: the source is not written to.
        ImageFileIter reader(const_cast<Arry&>(source));
        if (!acc.AddFrame(reader, neutral)) return false;
        Arry result;
        acc.GetResult(0.0, 1.0, result);
        // The export leaves the count in the fourth word; a scaled image is an
        // image, whose pixels carry the tag by which image arrays are recognised.
        Arr2DIter out;
        out.Init(&result);
        if (out.ptr) {
            do {
                reinterpret_cast<dRGB16*>(out.ptr)->tag = dRGB16::kTag;
            } while (out.Next());
        }
        target.Swap(result);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const ArryError&) {
    }
    return false;
}

void InstallImageScaler() {
    SetFractionalImageScaler(ScaleImageByAccumulator);
}

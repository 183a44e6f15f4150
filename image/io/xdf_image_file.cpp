// Pixel arrays stored in XDF files, read through the XDF container.
#include "image/io/xdf_image_file.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_dim.h"
#include "core/arrays/arry_dispatch.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/io/image_file_iter.h"
#include "image/io/raw_frame.h"

#include <memory>

namespace {

const char* const kNot2D = "Kein 2D-Feld!";
const char* const kCannotRead2D = "Kann kein 2D-Feld lesen!";
// The entry id of an image array saved with pixel weights.
constexpr uint16_t kWeightedImageArrayId = 11202;

bool IsImageShape(const ArryShape& shape, int32_t type) {
    return shape.Count() == 2 && type == kArryDouble && shape[0] > 0 && shape[1] > 0;
}

} // namespace

// The container reports failure by returning a message and success by returning null, so each
// message is passed on to the reader as it comes. The reader's size, format and channel fields are
// set only after the last check of each branch, so a failed call leaves them as they were.
bool ReadXdfImageFile(const char* path, int32_t ordinal, ImageFileIter& r, bool headerOnly) {
    xdfile file;
    if (const char* error = file.OpenFile(path, false)) {
        r.SetError(error);
        return false;
    }
    r.SetError(nullptr);
    const bool weighted = file.FindEntryId(ordinal, kXdfArray) == kWeightedImageArrayId;
    if (headerOnly) {
        ArryShape shape;
        int32_t type = 0;
        if (const char* error = file.ReadArrayShape(ordinal, shape, &type)) {
            r.SetError(error);
            return false;
        }
        if (shape.Count() != 2) {
            r.SetError(kNot2D);
            return false;
        }
        r.width = shape[0];
        r.height = shape[1];
    } else {
        Arry* read = nullptr;
        if (const char* error = file.ReadArray(ordinal, &read, 0, kArryDouble)) {
            r.SetError(error);
            return false;
        }
        // Taking ownership before the checks frees the array on the early return below.
        std::unique_ptr<Arry> array(read);
        if (array->NumDims() != 2 || array->ElemSize() != 8 ||
            !ImageSizeAllowed(array->DimSize(0), array->DimSize(1), 1, 8, 0, 1)) {
            r.SetError(kCannotRead2D);
            return false;
        }
        // The sizes are read before the array is moved into the reader, since `array` is null
        // after the move.
        r.width = array->DimSize(0);
        r.height = array->DimSize(1);
        r.HoldArray(std::move(array));
    }
    // Replaces just the format code; the bits of `format` outside kImageFormatCodeMask are kept.
    r.format = (r.format & ~kImageFormatCodeMask) | kImageXdfArray;
    r.hasAlpha = weighted ? 1 : 0;
    r.channels = 3;
    r.bitsPerSample = 16;
    return true;
}

int32_t CountXdfImageArrays(const char* path, std::vector<int32_t>& list) {
    list.clear();
    xdfile file;
    if (file.OpenFile(path, false)) return 0;
    // Slot 0 is held for the count, which is known after the loop. With images in records 0 and 2
    // of three, the list ends as 2, 0, 2 and the function returns 2. If the file cannot be opened,
    // the list stays empty, without even the count.
    list.push_back(0);
    const int32_t arrays = file.CountEntries(kXdfArray);
    for (int32_t i = 0; i < arrays; ++i) {
        ArryShape shape;
        int32_t type = -1;
        if (file.ReadArrayShape(i, shape, &type) == nullptr && IsImageShape(shape, type))
            list.push_back(i);
    }
    list[0] = int32_t(list.size()) - 1;
    return list[0];
}

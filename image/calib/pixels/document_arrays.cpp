// Image-document arrays read in the element types the image window keeps.
#include "image/calib/pixels/document_arrays.h"

#include "core/arrays/arry.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"

#include <memory>

// Reads array records through one helper that either insists on pixel arrays or requests doubles.
// The record first lands in a temporary, and the swap into the target comes after the checks,
// which is what keeps a refused record from touching it.
bool IsPixelImage(const Arry& a) {
    return a.NumDims() == 2 && (a.Type() == kArryDouble || a.Type() == kArryLongDouble);
}

namespace {

bool IsPixelArray(const Arry& a) {
    return a.NumDims() == 0 || IsPixelImage(a);
}

const char* ReadAs(xdfile& file, int32_t n, Arry& target, int32_t wantedType) {
    Arry* read = nullptr;
    if (const char* e = file.ReadArray(n, &read, 0, wantedType)) return e;
    // Owned before the checks, so the early return for a wrong type frees the array too.
    const std::unique_ptr<Arry> owned(read);
    if (!owned) return nullptr;
    if (wantedType < 0 && !IsPixelArray(*owned)) return FileErrorText(kFileIncompatibleType);
    target.Swap(*owned);
    return nullptr;
}

} // namespace

const char* ReadPixelArray(xdfile& file, int32_t n, Arry& target) {
    return ReadAs(file, n, target, -1);
}

const char* ReadDoubleArray(xdfile& file, int32_t n, Arry& target) {
    return ReadAs(file, n, target, kArryDouble);
}

// Image files opened as the image window opens them: the generic reader finds
// the kind from the name and the first bytes, reads frame 0 and, for a file of
// several frames, the second one. The input's first byte picks the name's
// extension, the rest is the file.
#include "core/arrays/arry.h"
#include "fuzz_file_p.h"
#include "image/io/image_file_iter.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kExtensions[] = {".fits", ".tif", ".avi", ".mlv", ".sif",
                                              ".txt",  ".jpg", ".png", ".dng", ".cr2",
                                              ".raw",  ".fit", ".bmp", ".xdf"};
    if (size < 1) return 0;
    const char* extension = kExtensions[data[0] % std::size(kExtensions)];
    const FuzzFile file(data + 1, size - 1, extension);
    for (int32_t frame = 0; frame < 2; ++frame) {
        ImageFileIter reader(nullptr, nullptr);
        Arry image;
        if (!reader.Load(file.Path(), frame, true, 1) || !reader.ReadArray(image)) break;
    }
    return 0;
}

// Bad-pixel and crop lists as the image window reads them from a file.
#include "fuzz_file_p.h"
#include "image/calib/badpixels/bad_pixel_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzFile file(data, size, ".txt");
    const BadPixelFileContents contents = ReadBadPixelTextFile(file.Path());
    (void)contents.IsEmpty();
    return 0;
}

// Image files opened as the program opens them: the information request (the
// header and the file's description, as the file-information dialog asks for
// them), then the generic reader as the image window uses it, which finds the
// kind from the name and the first bytes, reads frame 0 and, for a file of
// several frames, the second one; and a FITS file as a stack reads its grey
// frames, in bands straight from the file; and the file as the image window
// opens a grey frame, read into the plane of samples it is held as. The input's
// first byte picks the name's extension, the rest is the file.
#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "fuzz_file_p.h"
#include "image/calib/masters/master_frame.h"
#include "image/io/image_file_iter.h"
#include "image/io/master_read.h"
#include "image/stack/frames/fits_band_reader.h"

#include <algorithm>
#include <vector>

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
    {
        ImageFileIter reader(nullptr, nullptr);
        NewStr info;
        reader.infoText = &info;
        reader.OpenInfo(file.Path(), 0, 1);
    }
    if (extension[1] == 'f') {
        FitsBandReader bands;
        if (bands.Open(file.Path(), 0)) {
            const int32_t rows = std::min(bands.Height(), 64);
            std::vector<uint16_t> out(size_t(bands.Width()) * size_t(rows));
            bands.ReadRows(0, rows, out.data());
        }
    }
    for (int32_t frame = 0; frame < 2; ++frame) {
        ImageFileIter reader(nullptr, nullptr);
        Arry image;
        if (!reader.Load(file.Path(), frame, true, 1) || !reader.ReadArray(image)) break;
    }
    {
        ImageFileIter reader(nullptr, nullptr);
        MasterImage plane;
        ReadMasterImage(reader, file.Path(), true, plane, nullptr);
    }
    return 0;
}

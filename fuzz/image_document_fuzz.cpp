// The records of an image-processing document (*.dim, the image window of a
// project) that are read without a window: its arrays in the types the window
// keeps, the image-list record and the image settings, each record of the
// container as the document reads them.
#include "core/arrays/arry.h"
#include "datafiles/xdf_layout.h"
#include "datafiles/xdf_mem_file.h"
#include "image/calib/pixels/document_arrays.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/fits/region_list.h"
#include "image/stack/list/image_list.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XtdMemFile file;
    if (file.OpenImage(reinterpret_cast<const char*>(data), size)) return 0;
    for (int32_t n = 0; n < file.CountEntries(kXdfArray); ++n) {
        Arry image, table;
        ReadPixelArray(file, n, image);
        if (!ReadDoubleArray(file, n, table)) ShiftRegionList(table, 1.0, -1.0);
    }
    for (int32_t n = 0; n < file.CountEntries(kXdfImageFileList); ++n) {
        ImageList list;
        list.ReadRecord(file, n);
    }
    for (int32_t n = 0; n < file.CountEntries(kXdfColorSettings); ++n) {
        ImageSettings settings;
        InitImageSettings(settings);
        ReadImageSettings(settings, file, n);
    }
    return 0;
}

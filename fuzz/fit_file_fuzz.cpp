// Fit files (*.fmo) as the fit window reads them: every fit sequence of the
// container with its data, the error text of a failed read taken after the
// sequence is gone, as the window shows it.
#include "datafiles/xdf_mem_file.h"
#include "fit/files/fit_sequence.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XtdMemFile file;
    if (file.OpenImage(reinterpret_cast<const char*>(data), size)) return 0;
    for (int32_t n = 0; n < CountFitRecords(file); ++n) {
        const char* error = nullptr;
        {
            auto sequence = std::make_unique<FitSequence>();
            error = ReadFitSequence(file, n, true, *sequence);
        }
        if (error) (void)std::strlen(error);
    }
    return 0;
}

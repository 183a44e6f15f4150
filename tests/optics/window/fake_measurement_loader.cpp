// The measurement loader of the optics window tests.
#include "fake_measurement_loader.h"
#include "support/core/arry_store.h"

#include "core/arrays/arry.h"
#include "optics/dat_ldr.h"
#include "optics/trn_settings.h"

#include <cstring>
#include <memory>

// Answers load requests from the file name alone, without opening a file, and logs every request
// before deciding whether it can be served. The log is one static list shared by all callers in
// the process; it keeps growing until a caller clears it through the returned reference.
std::vector<std::string>& LoadedFiles() {
    static std::vector<std::string> files;
    return files;
}

bool FakeLoader(const char* fileName, int32_t mode, DatLdr& record) {
    const std::string name = fileName;
    LoadedFiles().push_back(name + ":" + std::to_string(mode));
    // An evaluation also counts as transmission, so it gets the same 0.8 curve before its abscissa
    // is converted.
    const bool e = name.find(".trd") != std::string::npos;
    const bool t = e || name.find("t.dat") != std::string::npos;
    const bool r = name.find("r.dat") != std::string::npos;
    if (!t && !r) {
        record.message.Assign("Datei nicht lesbar");
        return false;
    }
    std::vector<double> x, y;
    for (int32_t k = 0; k < 41; ++k) {
        x.push_back(400 + 10 * k);
        y.push_back(t ? 0.8 : 0.1);
    }
    Store(record.X, x);
    Store(record.Y, y);
    record.unitCode = kUnitNm;
    record.takeOverMode = 2;
    record.dataType[0] = t ? 0 : 1;
    if (e) {
        // An evaluation stored in wavenumbers, shown over nm.
        for (double& v : x)
            v = 1e7 / v;
        // 400 nm becomes 25000 1/cm and 800 nm 12500, so the stored abscissa now falls from point
        // to point.
        Store(record.X, x);
        record.takeOverMode = 1;
        TrnSettings stored;
        stored.unit = kUnitNm;
        stored.selector = 0;
        stored.seriesMode = 1;
        // Saved after a load over wavelengths: no resampling when taken.
        stored.resampling = DatLdr::kOverWavelength;
        record.settings = std::make_unique<uint8_t[]>(sizeof stored);
        std::memcpy(record.settings.get(), &stored, sizeof stored);
    }
    return true;
}

// Master files into their held form: the choice between the samples the reader
// kept and its pixel records, made once for every road a master file is read by.
#include "image/io/master_read.h"

#include "core/arrays/arry.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/masters/master_frame.h"
#include "image/io/image_file_iter.h"

#include <atomic>
#include <utility>

namespace {

std::atomic<MasterReading> g_reading{MasterReading::kPlanesWhereExact};

// Whether the reader may keep a grey frame's samples for its plane. A reader's
// own steps (the zero offset, BZERO and BSCALE, the scaling of float and 32-bit
// data, flips, a RAW dark, the bad pixels and crop of an undecoded mosaic) all
// run before it keeps the samples, and a frame that any step turns into other
// records (decoded or binned mosaics, black and gain applied, an alpha plane)
// is not kept but made into pixel records: kept samples are exactly the values
// of the records R = G = B = sample with the program's tag that the reader
// would give. The one step after the reader that kept samples skip is the
// interpolation and crop of the reader's bad-pixel data (FinishLoadedImage):
// with those the records are read.
bool MayKeepSamples(const ImageFileIter& reader, bool asPlane) {
    return asPlane && !reader.badPixelData && g_reading == MasterReading::kPlanesWhereExact;
}

// The plane of the samples the reader kept, into `plane`; false when it holds
// none or no plane of their size can be made.
bool KeptSamplesToPlane(const ImageFileIter& reader, Arry& plane) {
    if (reader.Kind() != kSourceSamples) return false;
    const int32_t w = reader.SampleWidth(), h = reader.SampleHeight();
    const uint16_t* bottom = reader.SampleRow(0);
    const int64_t step = h > 1 ? reader.SampleRow(1) - bottom : 0;
    return bottom && GreySamplesToPlane(bottom, step, w, h, plane);
}

} // namespace

void SetMasterReadingForTesting(MasterReading reading) {
    g_reading = reading;
}

bool ReadMasterImage(ImageFileIter& reader, const char* path, bool asPlane, MasterImage& master,
                     bool* fromSamples) {
    if (fromSamples) *fromSamples = false;
    const bool keepBefore = reader.keepSamples;
    reader.keepSamples = MayKeepSamples(reader, asPlane);
    const bool loaded = reader.Load(path, 0, true, 1);
    reader.keepSamples = keepBefore;
    if (!loaded) return false;
    Arry plane;
    if (KeptSamplesToPlane(reader, plane)) {
        reader.Close();
        master.TakePlane(std::move(plane));
        if (fromSamples) *fromSamples = true;
        return true;
    }
    Arry records;
    if (!reader.ReadArray(records) || records.NumDims() != 2) {
        reader.Close();
        return false;
    }
    master = std::move(records);
    if (asPlane) master.Compact();
    return true;
}

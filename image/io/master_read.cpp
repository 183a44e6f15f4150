// Master files and the image window's grey frames into their held form: the
// choice between the samples the reader kept and its pixel records, made once
// for every road such a file is read by.
#include "image/io/master_read.h"

#include "core/arrays/arry.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/masters/master_frame.h"
#include "image/io/image_file_iter.h"

#include <atomic>
#include <utility>

namespace {

// Loads a master file once and hands it on either as a plane of samples or as pixel records.
// ReadMasterImage asks MayKeepSamplesForPlane before loading and KeptSamplesToPlane afterwards;
// when no plane comes of it, the records are read from the same loaded image. The reading mode
// here is shared by all readers, and atomic because they may run on different threads.
std::atomic<MasterReading> g_reading{MasterReading::kPlanesWhereExact};

} // namespace

bool MayKeepSamplesForPlane(const ImageFileIter& reader) {
    return !reader.badPixelData && !(reader.raw.rawFlags & kRawMonochrome) &&
           g_reading == MasterReading::kPlanesWhereExact;
}

bool KeptSamplesToPlane(ImageFileIter& reader, Arry& plane) {
    if (reader.ReleaseSamplePlane(plane)) return true;
    if (reader.Kind() != kSourceSamples) return false;
    const int32_t w = reader.SampleWidth(), h = reader.SampleHeight();
    const uint16_t* bottom = reader.SampleRow(0);
    // The step may be negative: if row 1 lies 100 samples before row 0 in memory, it is -100. A
    // single row has no second one to measure by.
    const int64_t step = h > 1 ? reader.SampleRow(1) - bottom : 0;
    return bottom && GreySamplesToPlane(bottom, step, w, h, plane);
}

void SetMasterReadingForTesting(MasterReading reading) {
    g_reading = reading;
}

bool ReadMasterImage(ImageFileIter& reader, const char* path, bool asPlane, MasterImage& master,
                     bool* fromSamples) {
    if (fromSamples) *fromSamples = false;
    const bool keepBefore = reader.keepSamples, planeBefore = reader.samplesAsPlane;
    // Both settings are lent for this one Load and put back before its result is looked at, so a
    // failed load leaves the caller's values in place.
    reader.keepSamples = reader.samplesAsPlane = asPlane && MayKeepSamplesForPlane(reader);
    const bool loaded = reader.Load(path, 0, true, 1);
    reader.keepSamples = keepBefore;
    reader.samplesAsPlane = planeBefore;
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

// Reading a master file (dark, flat or bias) into the form a master is held in:
// a grey dark or flat as its plane of 16-bit samples, straight from the samples
// the reader keeps wherever they give exactly the plane of the pixel records.
#pragma once

class ImageFileIter;
class MasterImage;

// How master files are read: grey planes straight from the reader's samples
// where that gives the plane the pixel records would (the program's way), or
// always through the pixel records (the two are compared by tests and measured
// side by side).
enum class MasterReading { kPlanesWhereExact, kThroughRecords };
void SetMasterReadingForTesting(MasterReading reading);

// The first image of `path` through `reader` (set up by the caller: settings,
// list options, bad-pixel data) into `master`. With `asPlane` (a dark or a flat)
// a grey image is held as its plane of samples, made without the pixel records
// between where the reader kept its samples, else of the records; without
// `asPlane`, and for every image that is not grey, the pixel records. False, the
// master unchanged, when no two-dimensional image was read (the reader's error
// slot then tells why, if anything does); a message of the reader beside a read
// image stays in its error slot. The reader holds no pixels afterwards.
// `fromSamples` (may be null) tells whether the plane was made of kept samples.
bool ReadMasterImage(ImageFileIter& reader, const char* path, bool asPlane, MasterImage& master,
                     bool* fromSamples = nullptr);

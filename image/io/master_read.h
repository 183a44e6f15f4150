// Reading a master file (dark, flat or bias) into the form a master is held in:
// a grey dark or flat as its plane of 16-bit samples, straight from the samples
// the reader keeps wherever they give exactly the plane of the pixel records.
#pragma once

class Arry;
class ImageFileIter;
class MasterImage;

// How master files and the image window's grey frames are read: grey planes
// straight from the reader's samples where that gives the plane the pixel
// records would (the program's way), or always through the pixel records (the
// two are compared by tests and measured side by side).
enum class MasterReading { kPlanesWhereExact, kThroughRecords };
void SetMasterReadingForTesting(MasterReading reading);

// Whether the reader, set up by its caller, may keep a grey frame's samples
// (ImageFileIter::keepSamples) for a plane. A reader's own steps (the zero
// offset, BZERO and BSCALE, the scaling of float and 32-bit data, flips, a RAW
// dark, the bad pixels and crop of an undecoded mosaic) all run before it keeps
// the samples, and a frame that any step turns into other records (decoded or
// binned mosaics, black and gain applied, an alpha plane) is not kept but made
// into pixel records: kept samples are exactly the values of the records
// R = G = B = sample with the program's tag that the reader would give. The one
// step after the reader that kept samples skip is the interpolation and crop of
// the reader's bad-pixel data (FinishLoadedImage): with those the records are
// read. A mosaic read as monochrome is told as decoded only with its records,
// so it is read as records too.
bool MayKeepSamplesForPlane(const ImageFileIter& reader);
// The plane of the samples the reader kept, into `plane` (a plane the reader
// read them into is handed over and the reader closed); false when it holds
// none or no plane of their size can be made.
bool KeptSamplesToPlane(ImageFileIter& reader, Arry& plane);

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

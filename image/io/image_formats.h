// The table of the image formats the program reads: one row per format with its
// kind code, its signature, its extensions and its reader. The probe's kind
// codes, the detection, the load switch and every extension and filter list of
// the dialogs are taken from it.
#pragma once

#include "datafiles/unknown_file.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class ImageFileIter;

// The probe's kind codes of image files (the image group, 64 to 127).
enum ImageKind : int16_t {
    kKindBmp = 65,
    kKindPng = 66,
    kKindJpeg = 67,
    kKindTiff = 68,
    kKindAvi = 69,
    kKindFits = 70,
    kKindMlv = 71,
    kKindAndor = 97,
    kKindLockIn = 98,
    kKindRawFrame = 99,
};

// The formats of the table, in the order the image window's open dialog lists
// them.
enum class ImageFormatId : int32_t {
    kFits,
    kTiff,
    kPng,
    kJpeg,
    kBmp,
    kAvi,
    kMlv,
    kCameraRaw,
    kAndor,
    kLockIn,
    kRawFrame,
    kXdf, // image arrays of a data file; the data-file probe knows its signature
    kCount,
};

// Flags of a row.
enum : uint32_t {
    // The file's extension alone tells the format, when no signature did.
    kFormatByName = 0x1,
    // Imported into data sets through the program's own image readers (the
    // others through the bitmap import).
    kFormatOwnReaders = 0x2,
    // One picture a file, never worth a frame count.
    kFormatOnePicture = 0x4,
};

// What the load switch hands a reader.
struct ImageOpening {
    const char* path;
    int32_t frame;
    bool headerOnly;
    bool sameFits; // the FITS file already open is asked for another frame
};

struct ImageFormat {
    ImageFormatId id;
    int16_t kind;                  // the probe's code; 0 for a format known by its name only
    const char* name;              // "FITS", "TIFF", "RAW" for camera RAW
    const char* const* extensions; // null-terminated, in the order the open dialogs list them
    const char* saveExtension;     // the one a save dialog appends; null when not written
    uint32_t flags;
    // Signatures: before the text test, among the texts, after every name.
    bool (*signature)(const FileProbe& probe);
    bool (*textSignature)(const FileProbe& probe);
    bool (*weakSignature)(const FileProbe& probe);
    // Names the extensions do not cover (numbered chunks, compressed copies).
    bool (*otherName)(const char* name);
    // Opens the file for ImageFileIter::OpenInfo and Load.
    bool (*read)(ImageFileIter& reader, const ImageOpening& opening);
    // The endings of packed forms the reader opens as they are ("fits.gz"),
    // null-terminated or null: the open dialog lists them after the extensions.
    const char* const* packedForms = nullptr;
};

// The row of a format, of a kind code (null for none) and of a file name's
// extension (null for none).
const ImageFormat& ImageFormatOf(ImageFormatId id);
const ImageFormat* ImageFormatOfKind(int32_t kind);
const ImageFormat* ImageFormatOfName(const char* fileName);

// Whether the name's extension is one of the format's, case ignored.
bool NamesImageFormat(const char* fileName, ImageFormatId id);
// Whether the name's extension is one of the formats' that have a kind code.
bool NamesCodedImageFormat(const char* fileName);
// Whether two extensions name one format ("fits" and "FTS"); equal ones always.
bool SameImageFormat(const char* extension, const char* other);

// A file name (no folder) without its image ending: a packed form goes with the
// extension it packs ("m31.fits.gz", "m31.fits.fz" and "m31.fz" give "m31"),
// any other name loses its last extension.
std::string ImageNameStem(const std::string& fileName);

// The patterns "*.a;*.b" of the formats' extensions, in table order within a
// format; `saveFirst` puts each format's save extension first.
// With `packed`, each format's packed forms follow its extensions.
enum class PatternOrder { kListed, kSaveFirst, kSaveOnly };
std::string ImageFilterPatterns(std::initializer_list<ImageFormatId> formats,
                                PatternOrder order = PatternOrder::kListed, bool packed = false);
// The patterns of every format that has extensions, in table order, each
// format's packed forms after its extensions: every name the readers take.
std::string AllImageFilterPatterns();

// The probe's detection of image kinds at a stage (0 for none); installed into
// the data-file probe with the table.
int16_t DetectImageKind(const FileProbe& probe, ProbeStage stage);
// Installs the table's hooks into the data-file probe; the table does so itself
// when it is linked in, the programs call it once more at start-up.
void InstallImageFormats();

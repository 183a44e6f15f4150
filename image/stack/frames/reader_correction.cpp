/*
 * Passes bad-pixel data and the RAW dark to the reader before a read, and afterwards takes the
 * outcome from its format flags and raw values.
 */
#include "image/stack/frames/reader_correction.h"

#include "image/calib/correction/corr_iter.h"
#include "image/io/image_file_iter.h"
#include "image/stack/list/image_list.h"

ImageListOptions ListReadOptions(const ImageList& list) {
    ImageListOptions options;
    options.oddCompatibility = list.rawSizeCompat;
    return options;
}

void ApplyCorrectionToReader(CorrIter* correction, ImageFileIter& reader) {
    // Without a correction, the reader keeps whatever sources it already had.
    if (!correction) return;
    reader.badPixelData = correction->BadPixelData();
    reader.darkSource = correction->RawDarks();
}

bool EntryTakesCorrection(const ImageListEntry& entry) {
    // Only bit 0x1 without 0x10 refuses: 0x01 gives false; 0x00, 0x10 and 0x11 give true.
    return (entry.format & 0x11) != 0x1;
}

void ApplyCorrectionToReader(CorrIter* correction, ImageFileIter& reader,
                             const ImageListEntry& entry) {
    ApplyCorrectionToReader(correction, reader);
    // Must follow the call above, which sets the dark again.
    if (!EntryTakesCorrection(entry)) reader.darkSource = nullptr;
}

const char* RawDarkMissed(const ImageFileIter& reader) {
    // A null dark source means nothing was missed.
    if (!reader.darkSource || (reader.format & kImageDarkSubtracted)) return nullptr;
    return "Die Bildgröße passt nicht zum Korrekturbild!";
}

StackRawReading RawReadingOf(const ImageFileIter& reader) {
    return StackRawReading{reader.raw.gain, reader.raw.offset, reader.raw.bias, reader.format};
}

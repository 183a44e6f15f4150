// The part of a frame correction that the image reader applies while it reads:
// the bad pixels it interpolates and the RAW dark it subtracts before decoding.
#pragma once

#include "image/io/image_file_iter.h"
#include "image/stack/list/stack_description.h"

class CorrIter;
class ImageList;
struct ImageListEntry;

// The options of the list that its frames are read with (the RAW size
// compatibility of the list).
ImageListOptions ListReadOptions(const ImageList& list);
// Hands the correction's bad-pixel data and RAW dark (when it has them) to the
// reader; nothing without a correction.
void ApplyCorrectionToReader(CorrIter* correction, ImageFileIter& reader);
// Whether a frame of the list is calibrated: a Bayer frame only when its entry
// keeps the correction on.
bool EntryTakesCorrection(const ImageListEntry& entry);
// As above for a frame of the list: a frame that is not calibrated gets the
// bad-pixel data but no RAW dark.
void ApplyCorrectionToReader(CorrIter* correction, ImageFileIter& reader,
                             const ImageListEntry& entry);
// After a read: the error of a frame that was given a RAW dark but not
// corrected by it (its size differs), else null.
const char* RawDarkMissed(const ImageFileIter& reader);
// The RAW reading of a reader after a read, for the stack's description.
StackRawReading RawReadingOf(const ImageFileIter& reader);

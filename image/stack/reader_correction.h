// The part of a frame correction that the image reader applies while it reads:
// the bad pixels it interpolates and the RAW dark it subtracts before decoding.
#pragma once

#include "image/io/image_file_iter.h"

class CorrIter;
class ImageList;

// The options of the list that its frames are read with (the RAW size
// compatibility of the list).
ImageListOptions ListReadOptions(const ImageList& list);
// Hands the correction's bad-pixel data and RAW dark (when it has them) to the
// reader; nothing without a correction.
void ApplyCorrectionToReader(CorrIter* correction, ImageFileIter& reader);
// After a read: the error of a frame that was given a RAW dark but not
// corrected by it (its size differs), else null.
const char* RawDarkMissed(const ImageFileIter& reader);

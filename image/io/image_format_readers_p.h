// The readers of the image-format table's rows: each opens one format for
// ImageFileIter::OpenInfo and Load, with the reader's own state at hand.
#pragma once

#include "image/io/image_formats.h"

struct ImageFormatReaders {
    static bool Fits(ImageFileIter& it, const ImageOpening& o);
    static bool Tiff(ImageFileIter& it, const ImageOpening& o);
    static bool Png(ImageFileIter& it, const ImageOpening& o);
    static bool Jpeg(ImageFileIter& it, const ImageOpening& o);
    static bool Bmp(ImageFileIter& it, const ImageOpening& o);
    static bool Avi(ImageFileIter& it, const ImageOpening& o);
    static bool Mlv(ImageFileIter& it, const ImageOpening& o);
    // Through LibRaw: camera RAW files, and every file no row claims.
    static bool CameraRaw(ImageFileIter& it, const ImageOpening& o);
    static bool Andor(ImageFileIter& it, const ImageOpening& o);
    static bool LockIn(ImageFileIter& it, const ImageOpening& o);
    static bool RawFrame(ImageFileIter& it, const ImageOpening& o);
    static bool Xdf(ImageFileIter& it, const ImageOpening& o);
};

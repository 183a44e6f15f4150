// Windows bitmap files (*.bmp) as images: uncompressed bitmaps of 1, 4, 8, 16,
// 24 and 32 bits with the 12-byte core header or the 40-byte information header.
#pragma once

class ImageFileIter;

// Describes (headerOnly) or loads the bitmap into the reader. A bitmap of 8 bits
// whose colour table is the grey ramp goes through the sensor frame conversion
// as one sample per pixel, so that it can carry a colour mosaic; every other
// bitmap is held as it is. False with the reader's message on a failure.
bool ReadBmpFile(const char* path, ImageFileIter& r, bool headerOnly);

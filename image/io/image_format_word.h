// The format word of an opened image: its source's format code in the low five
// bits and the bits the readers set above them. Documents, stacks and masters ask
// these questions of a word, never of its bare numbers.
#pragma once

#include <cstdint>

enum : int32_t {
    kImagePng = 1,
    kImageFits = 2,
    kImageJpeg = 3,
    kImageAvi = 4,
    kImageBmp = 5,
    kImageTiff = 6,
    kImageXdfArray = 7,
    // Codes 16 to 31 are sources of raw sensor data.
    kImageRawSource = 0x10,
    kImageCameraRaw = 17,
    kImageRawFrame = 18,
    kImageText = 19,
    kImageAndor = 20,
    kImageMlv = 21,
    kImageFormatCodeMask = 0x1F,
    // The code with the bits of raw conversion: a plain array of a data file has
    // none of them.
    kImageFormatCodeAndRawBits = 0x7F,
    kImageRawConverted40 = 0x40,
    kImageDarkSubtracted = 0x80,
    kImageRawPhaseKnown = 0x100,
    kImageRawConverted = 0x200,
    kImageMonochrome = 0x400,
};

inline int32_t ImageFormatCode(int32_t word) {
    return word & kImageFormatCodeMask;
}

// Raw sensor data: a raw source, or a frame a reader converted from raw data.
inline bool IsRawDataFormat(int32_t word) {
    return (word & (kImageRawSource | kImageRawConverted40)) != 0;
}

// Camera RAW and MLV frames, whose black level and saturation the reader knows.
inline bool IsCameraRawOrMlvFormat(int32_t word) {
    const int32_t code = ImageFormatCode(word);
    return code == kImageCameraRaw || code == kImageMlv;
}

// Raw data of any other source, which takes a bias value of its own.
inline bool IsOtherRawFormat(int32_t word) {
    return IsRawDataFormat(word) && !IsCameraRawOrMlvFormat(word);
}

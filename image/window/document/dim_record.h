// The image-processing record of a document (*.dim files, the image windows of
// projects, the clipboard's "Bildbearbeitung" block) and what is read of it
// without a window: the record with the values that become positions checked,
// the image of the data set a record without pixels stands for, and that
// set's values shown as pixels. Free of Qt, so that a fuzz target reads
// records as the window does.
#pragma once

#include "core/arrays/arry.h"
#include "image/geometry/image_rect.h"

#include <cstddef>
#include <cstdint>

class xdfile;

#pragma pack(push, 1)
struct ImageProcessingRecord {
    int16_t size;
    int16_t image;
    int16_t dark;
    int16_t list;
    int16_t settings;
    int16_t flat;
    int16_t texts;
    int16_t strings;
    int16_t badPixel;
    int16_t regions;
    uint16_t zoom;
    uint16_t viewFlags;
    int32_t linkedDataSet;
    ImageRect thirdSection;
    char flatName[80];
    char darkName[80];
    uint16_t manualAlign[22];
    int32_t darkWeight;
    int32_t flatWeight;
    int16_t packedFlags;
    uint8_t activeSection;
    uint8_t one;
    int32_t biasWeight;
    uint32_t darkFlags;
    uint32_t flatFlags;
    uint32_t biasFlags;
    int16_t alignArray;
    uint8_t zero[50];
};
#pragma pack(pop)
static_assert(sizeof(ImageProcessingRecord) == 336);
static_assert(offsetof(ImageProcessingRecord, zoom) == 20);
static_assert(offsetof(ImageProcessingRecord, linkedDataSet) == 24);
static_assert(offsetof(ImageProcessingRecord, thirdSection) == 28);
static_assert(offsetof(ImageProcessingRecord, flatName) == 52);
static_assert(offsetof(ImageProcessingRecord, darkName) == 132);
static_assert(offsetof(ImageProcessingRecord, manualAlign) == 212);
static_assert(offsetof(ImageProcessingRecord, darkWeight) == 256);
static_assert(offsetof(ImageProcessingRecord, packedFlags) == 264);
static_assert(offsetof(ImageProcessingRecord, activeSection) == 266);
static_assert(offsetof(ImageProcessingRecord, biasWeight) == 268);
static_assert(offsetof(ImageProcessingRecord, darkFlags) == 272);
static_assert(offsetof(ImageProcessingRecord, biasFlags) == 280);
static_assert(offsetof(ImageProcessingRecord, alignArray) == 284);

// The record's size as written; shorter records are of older programs.
inline constexpr int16_t kImageProcessingRecordSize = 336;

// The parts of a record that belong to the window showing the document, not to
// the document: the zoom word and the view's option bits, the third section,
// the active section (-1 none, else 0 to 2) and the regions.
struct DimWindowParts {
    uint16_t zoom = 256;
    uint16_t viewFlags = 0;
    ImageRect thirdSection{};
    int32_t activeSection = -1;
    Arry regions;
};

// Record `n` of the container (-1: the one at the current entry) over `h`; a
// shorter record leaves the rest of `h` as it was. The values that become
// positions are checked here, once: a third section whose axis starts or
// reaches beyond what an image's integer positions hold, or whose step does
// not go forward, names no part of any picture and is read as the whole
// image. Null, or the container's error text.
const char* ReadDimRecord(xdfile& file, int32_t n, ImageProcessingRecord& h);

// The Z array of the data set of that number among the container's data-set
// objects, when it is an image; false (and `target` empty) when there is none.
bool ReadLinkedSetImage(xdfile& file, int32_t number, Arry& target);

// The values of a picture not held as pixels, each element made the four
// 16-bit words of a pixel as the window shows it: with format code 2 a grey
// level of 256 steps a unit (0 and below black, full from 255.996), else the
// three low bytes of the integer value as red, green and blue. A value that
// names no colour (NaN, infinite, beyond 64 bits) is black.
void ValuesToPixelWords(Arry& target, int32_t code);

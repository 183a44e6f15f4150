// The image list as a text file: header lines "#Key=value" with the list's
// stacking settings and the window's sections, then one row per frame with its
// path, alignment, transformation and star properties. Written so that a series
// aligned once can be stacked later, edited by hand or built from a plain list
// of file names.
#pragma once

#include <cstdint>
#include <string>

#include "image/stack/list/image_list.h"
#include "image/geometry/image_rect.h"

// What the file carries besides the list: the window's values.
struct ImageListTextWindow {
    std::string description; // lines joined with "\r\n"
    int16_t pixelResolution = 0;
    uint16_t imageFormat = 0; // the image-format word (its low 8 bits are stored)
    ImageRect sections[3];    // the user sections; 0 and 1 are also the list's
};

// What an import found in the header: which values were given.
struct ImageListTextHeader {
    int32_t version = 11; // 10 or 11
    bool hasMaster = false;
    int32_t masterIndex = -1;
    bool hasPixelResolution = false;
    bool hasImageFormat = false;
    bool sectionGiven[3][2] = {}; // x and y ranges of sections 0 to 2 read with a step > 0
    // After a replacing import: 0 the master as given, 1 none given, 2 the given
    // one does not exist (the first entry became master in both cases).
    int32_t masterProblem = 0;
};

// The text of the list (CR LF line ends).
std::string ImageListToText(const ImageList& list, const ImageListTextWindow& window);

// Writes the text to path through a temporary file that replaces the old one
// only when complete; false with the system's message in error.
bool WriteImageListText(const char* path, const ImageList& list, const ImageListTextWindow& window,
                        std::string& error);

// Reads rows and header of a text into the list: every row appends one entry
// (neutral, position = its slot); the header's values go into header, window
// and the list's settings (values below 0 are never taken). Without replace the
// list's master, sections and settings stay. Returns the number of rows read.
int32_t ImageListFromText(const std::string& text, ImageList& list, ImageListTextWindow& window,
                          ImageListTextHeader& header, bool replace);

// The file's contents; false when it cannot be read.
bool ReadTextFile(const char* path, std::string& text);

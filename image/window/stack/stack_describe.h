// What a stack's description takes from the window it was started from.
#pragma once

#include <cstdint>

class FileOperations;
class ImageList;
class ImageSettings;
class NewStr;
struct StackDescriptionInput;

// The window a stack was started from, as far as its description tells of it.
struct StackDescribedSource {
    int32_t height;                // the height of the image on display (0: none)
    uint32_t formatWord;           // its format word
    bool rawData;                  // RAW data the reader decodes
    const ImageSettings& settings; // the settings it is drawn with
    const ImageList& list;
    FileOperations& texts; // the texts of its sections and corrections
    const NewStr& description;
};

// The time of the stack, the active section (when only it is stacked), the
// window's corrections and its Bayer or RAW decoding, the list's level
// correction and selection limits, and the window's own description.
void DescribeStackSource(const StackDescribedSource& source, uint32_t options,
                         StackDescriptionInput& in);

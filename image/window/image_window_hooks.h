// The hooks through which later parts of the image window plug into it.
#pragma once

#include <cstdint>

class Arry;
class BitmapView;

// What later parts of the image window install: opening an image file, saving
// the document as *.dim, asking for a data set, detecting the format of an array.
struct ImageWindowHooks {
    // Opens the file into the view (true on success).
    bool (*openImageFile)(BitmapView& view, const char* path) = nullptr;
    // Saves the document as *.dim (true on success).
    bool (*saveDocument)(BitmapView& view) = nullptr;
    // n = -1: asks for a data set to show; returns the chosen number or -1.
    int32_t (*chooseDataSet)(BitmapView& view, int32_t preset) = nullptr;
    // Format code 0-2 of an image array, -1 unknown.
    int32_t (*detectArrayFormat)(const Arry& image) = nullptr;
};
ImageWindowHooks& ImageWindowHookTable();

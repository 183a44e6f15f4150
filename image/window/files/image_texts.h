// Helpers of the texts an image window builds from its document (the texts
// themselves are members of BitmapView: BuildProcessingText and its parts, the
// image information).
#pragma once

#include <cstdint>
#include <string>

class ImageWindow;

// The window's description with a text appended: an empty description becomes
// the default one first, and a text " (…)" after a description ending in ")"
// joins its bracket as ", …)".
std::string DescriptionAppended(ImageWindow& view, const char* text);

// The letters of the channels in bits 0-2 ("R, G: "); false when none is set.
bool AppendChannelLetters(std::string& text, uint32_t bits);

// Flags of WindowFiles::BuildProcessingText.
enum : uint32_t {
    kTextDescription = 1,
    kTextSection = 2,
    kTextCorrections = 4,
    kTextDisplaySettings = 8,
    kTextAll = 15,
};

// Commands of the document's texts and files.
enum : int {
    CM_BV_FILEINFO = 17846,      // "Datei-&Info"
    CM_BV_SHOWIMAGEINFO = 18245, // "Bild-Info anzeigen\ti"
    CM_BV_COPYIMAGEINFO = 18246, // "Bild-Info kopieren"
};

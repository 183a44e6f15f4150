// Bayer decoding of the image on display (the "(De)bayer" commands).
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>
#include <string>

class FileOperations;
class ImageDocument;
class SectionOperations;
namespace win {
class Window;
}

// What the decoding works on: the document, the owner of its dialogs and boxes,
// the window's sections and its processing texts.
struct DebayerParts {
    ImageDocument& doc;
    win::Window& owner;
    SectionOperations& sections;
    FileOperations& files;
};

// A decoded image and where it goes: the description with the step, whether
// into a new window, and the reduction factor (the sections shrink by it).
struct DebayerResult {
    Arry image;
    std::string described;
    bool newWindow = false;
    int32_t factor = 1;
};

// F1 in the questions of the Bayer decoding (of the image and of the master dark).
inline constexpr int32_t kBayerDecodingHelp = 7654;

enum : int {
    CM_BV_DEBAYER_REDUCED = 18440,  // "Ver&kleinert..."
    CM_BV_DEBAYER_BILINEAR = 18441, // "&Lineare Interpolation..."
    CM_BV_DEBAYER_VNG = 18442,      // "&VNG-Interpolation..."
    CM_BV_DEBAYER_PPG = 18443,      // "&PPG-Interpolation..."
    CM_BV_DEBAYER_AHD = 18444,      // "&AHD-Interpolation..."
};

// The image (its active section with useSection), corrected with the masters in
// use, decoded by type (2 bilinear, 3 VNG, 4 PPG, 5 AHD; below 2 bilinear)
// and reduced by k, without the b brightest of each colour in a block when the
// reduction bins the mosaic. False on failure (shown).
bool DecodeBayerImage(const DebayerParts& parts, Arry& target, int32_t type, int32_t k, int32_t b,
                      bool useSection);
// The command: type -1 asks a reduction factor and the hot-pixel rejection,
// the others whether the result goes into a new window. True with the result,
// which the processing part places (WindowProcess::CmDebayer); false when
// cancelled or failed (shown).
bool CmDecodeBayer(const DebayerParts& parts, int32_t type, DebayerResult& result);
// The description of a decoding step: type, reduction a, brightest values dropped
// b, the format word's matrix as seen from the top of an image of `height` rows.
std::string DescribeDebayer(int32_t type, int32_t a, int32_t b, uint32_t format, int32_t height);

// Runs the command when it is one of the decoding commands; true with a result
// to place.
bool ImageDebayerCommand(const DebayerParts& parts, int32_t id, DebayerResult& result);

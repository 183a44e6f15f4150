// Bayer decoding of the image on display (the "(De)bayer" commands).
#pragma once

#include <cstdint>
#include <string>

class Arry;
class ImageWindow;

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
bool DecodeBayerImage(ImageWindow& view, Arry& target, int32_t type, int32_t k, int32_t b,
                      bool useSection);
// The command: type -1 asks a reduction factor and the hot-pixel rejection,
// the others whether the result goes into a new window.
void CmDecodeBayer(ImageWindow& view, int32_t type);
// The description of a decoding step: type, reduction a, brightest values dropped
// b, the format word's matrix as seen from the top of an image of `height` rows.
std::string DescribeDebayer(int32_t type, int32_t a, int32_t b, uint32_t format, int32_t height);

// Runs the command when it is one of the decoding commands.
bool ImageDebayerCommand(ImageWindow& view, int32_t id);

// Bayer decoding of the image window's master dark (commands of the master-dark
// menu).
#pragma once

#include <cstdint>

class ImageWindow;

enum : int {
    CM_BV_DECODEDARK_REDUCED = 18310,  // reduced by a factor that is asked
    CM_BV_DECODEDARK_BILINEAR = 18311, // interpolated in place
    CM_BV_DECODEDARK_VNG = 18312,
    CM_BV_DECODEDARK_PPG = 18313,
    CM_BV_DECODEDARK_AHD = 18314,
};

// Decodes the master dark: mode -1 asks the reduction factor, 1 superpixels
// (reduction 2), 1000 + b a reduction by b ≥ 3, 2 … 5 interpolation (bilinear,
// VNG, PPG, AHD) in place. A reduction asks how many of the brightest values of
// each colour are dropped. Nothing without a dark of at least two rows and columns.
void DecodeBayerMaster(ImageWindow& view, int32_t mode);

// Runs the command when it is one of the decoding commands.
bool MasterDecodeCommand(ImageWindow& view, int32_t id);

// Bayer decoding of the image window's master dark (commands of the master-dark
// menu).
#pragma once

#include <cstdint>

class ImageSettings;
struct MasterFrame;
namespace win {
class Window;
}

enum : int {
    CM_BV_DECODEDARK_REDUCED = 18310,  // reduced by a factor that is asked
    CM_BV_DECODEDARK_BILINEAR = 18311, // interpolated in place
    CM_BV_DECODEDARK_VNG = 18312,
    CM_BV_DECODEDARK_PPG = 18313,
    CM_BV_DECODEDARK_AHD = 18314,
};

// What became of the master dark.
enum class DarkDecoding {
    kNone,    // nothing done: no dark to decode, or a question cancelled
    kDecoded, // decoded and renamed for the step
    kFailed,  // the decoding failed (out of memory); the dark may be changed
};

// Decodes the master dark `dark` of an image of the settings' format: mode -1
// asks the reduction factor, 1 superpixels (reduction 2), 1000 + b a reduction
// by b ≥ 3, 2 … 5 interpolation (bilinear, VNG, PPG, AHD) in place. A reduction
// asks how many of the brightest values of each colour are dropped; `owner` is
// the parent of the questions. Nothing without a dark of at least two rows and
// columns. The window's use of the dark is left to the caller
// (DecodeBayerMaster in master_commands.h).
DarkDecoding DecodeBayerDark(win::Window& owner, const ImageSettings& settings, MasterFrame& dark,
                             int32_t mode);

// The decoding mode of one of the decoding commands; false for other ids.
bool MasterDecodeMode(int32_t id, int32_t& mode);

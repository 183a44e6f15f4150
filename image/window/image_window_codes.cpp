// The image window's arithmetic on its codes: the colour of a Bayer mosaic site.
#include "image/window/image_window_codes.h"
#include "image/calib/settings/image_settings.h"

int32_t BayerColourOf(uint32_t formatWord, int32_t x, int32_t y) {
    if (!(formatWord & kFormatBayer)) return -1;
    const int32_t phase = int32_t((formatWord & kFormatMatrixMask) >> kFormatMatrixShift);
    const int32_t sx = x + (phase & 1);
    const int32_t sy = y + ((phase >> 1) & 1);
    if ((sx & 1) == (sy & 1)) return 1;
    return (sy & 1) ? 0 : 2;
}

// Bayer decoding of the window's master dark: a dark computed from undecoded
// camera frames is a mosaic, and when the light frames are decoded on reading
// (by interpolation, or reduced by binning or superpixels) the dark must be
// decoded the same way before it can be subtracted. Interpolation keeps the size;
// a reduction averages each colour over blocks of b × b, optionally without the
// brightest values of each colour (hot pixels). The step is named in the dark's
// name.
#include "image/window/masters/master_decode.h"

#include "core/arrays/arry.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "platform/qt/window.h"
#include "image/calib/masters/master_frame.h"
#include "uikit/dialogs/input_dialogs.h"
#include "image/window/process/image_debayer.h"
#include "image/window/image_window_codes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The values kept for the next run.
int32_t g_factor = 2;
int32_t g_brightest = 0;

} // namespace

DarkDecoding DecodeBayerDark(win::Window& owner, const ImageSettings& settings, MasterFrame& dark,
                             int32_t mode) {
    if (dark.IsEmpty() || dark.image.NumDims() != 2) return DarkDecoding::kNone;
    const int32_t w = dark.image.DimSize(0), h = dark.image.DimSize(1);
    if (std::min(w, h) <= 1) return DarkDecoding::kNone;
    int32_t b = 1;
    if (mode == -1) {
        IntInputDialog ask(&owner, "Bayer-Darkframe dekodieren", "Verkleinerungsfaktor:", &g_factor,
                           2, std::min(w, h), kBayerDecodingHelp);
        if (ask.RunModal() != win::IDOK) return DarkDecoding::kNone;
        b = g_factor;
    } else if (mode == 1) {
        b = 2;
    } else if (mode > 1002) {
        b = mode - 1000;
    }
    int32_t n = 0;
    if (b > 1) {
        IntInputDialog ask(&owner, "Bayer-Bild dekodieren",
                           "Hellste Farbwerte als Hotpixel entfernen? Je einen aus n =\n"
                           "Abschalten mit n = 0, genau einen je Farbe mit n = 1.",
                           &g_brightest, 0, BayerGreenCount(b), kBayerDecodingHelp);
        if (ask.RunModal() != win::IDOK) return DarkDecoding::kNone;
        n = g_brightest;
    }
    const uint32_t format = (uint32_t(settings.format) & ~0xC00u) | 0x1010u;
    const BayerPhase phase =
        BayerPhase::FromCode(int32_t((format & kFormatMatrixMask) >> kFormatMatrixShift));
    try {
        if (b < 2) {
            // The dark may share its pixels with the image it was taken from.
            dark.image.MakeUnique();
            DemosaicByCode(mode, phase, dark.image);
        } else {
            Arry reduced;
            ReduceBayerMosaic(dark.image, reduced, b, n, phase);
            dark.image.Swap(reduced);
        }
    } catch (...) {
        return DarkDecoding::kFailed;
    }
    std::string name = dark.name.Text();
    name += ", " + DescribeDebayer(mode, b, n, format, h);
    dark.name.Assign(name.c_str());
    dark.flags &= ~uint32_t(1 | kMasterRaw);
    return DarkDecoding::kDecoded;
}

bool MasterDecodeMode(int32_t id, int32_t& mode) {
    switch (id) {
    case CM_BV_DECODEDARK_REDUCED:
        mode = -1;
        return true;
    case CM_BV_DECODEDARK_BILINEAR:
    case CM_BV_DECODEDARK_VNG:
    case CM_BV_DECODEDARK_PPG:
    case CM_BV_DECODEDARK_AHD:
        mode = id - CM_BV_DECODEDARK_BILINEAR + kDecodeBilinear;
        return true;
    default:
        return false;
    }
}

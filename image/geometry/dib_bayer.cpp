/*
 * Turns mosaic values into colours through two copies of one walker: the decoder reads ahead
 * through the first, and finished pixels go out through the second. The decoder must be fully set
 * up before Begin, and both copies have to start at the first pixel and follow the same order.
 */
#include "image/geometry/dib_bayer.h"

#include "image/calib/render/bayer_row_decoder.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"

#include <algorithm>

bool Dib24DecodeBayer(Arr2DIter& walker, const ImageSettings& settings, int32_t matrix,
                      const ArrRect* section) {
    if (walker.axis[0].step != 3) return false;
    const BayerPhase phase =
        BayerPhase::FromCode(matrix >= 0 && matrix <= 3 ? ShiftBayerPhase(matrix, section) : -1);
    const int32_t width = walker.axis[0].count, height = walker.axis[1].count;
    if (!phase.IsMosaic() || width <= 0 || height <= 0) return true;
    BayerRowDecoder decoder;
    decoder.Init();
    decoder.SetPhase(phase);
    decoder.SetInterpolation(true);
    decoder.SetColourBalance(settings);
    decoder.SetSourceKind(kDecodeSourceByte2);
    // The decoder reads two rows ahead of the one it decodes, so each row can be
    // written back as soon as it is decoded.
    Arr2DIter source = walker;
    source.Rewind();
    Arr2DIter target = source;
    decoder.Begin(source, nullptr);
    // Limits a value to 16 bits and keeps its upper byte: 70000 gives 255, -5 gives 0 and 4660
    // gives 18.
    const auto high = [](int32_t v) { return uint8_t(std::clamp(v, 0, 65535) >> 8); };
    for (int32_t y = 0; y < height; ++y) {
        for (decoder.column = 0; decoder.column < uint32_t(width); ++decoder.column) {
            decoder.DecodePixel();
            auto* p = reinterpret_cast<uint8_t*>(target.ptr);
            p[0] = high(decoder.blue);
            p[1] = high(decoder.green);
            p[2] = high(decoder.red);
            target.Next();
        }
        // No further row is requested after the last one. If the decoder cannot go on, the
        // remaining rows keep their grey values.
        if (y + 1 < height && !decoder.NextRow(source, nullptr)) break;
    }
    return true;
}

// A synthetic star field as the grey picture a camera's FITS frame gives the
// image window: each noisy value as a pixel with R = G = B; and the frames of a
// series made from one master field.
#pragma once

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "support/image/stack/star_field.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The field's values with Gaussian noise of `noise` from `seed` (StarField::Pixels),
// as a pixel array of the field's size.
inline Arry GreyStarFrame(const StarField& field, double noise, uint32_t seed) {
    const std::vector<uint16_t> v = field.Pixels(noise, seed);
    Arry a;
    MakePixelArray(a, field.width, field.height);
    for (int32_t y = 0; y < field.height; ++y)
        for (int32_t x = 0; x < field.width; ++x) {
            const uint16_t p = v[size_t(y) * size_t(field.width) + size_t(x)];
            *PixelAt(a, x, y) = MakeRGB16(p, p, p);
        }
    return a;
}

// The stars of `master` where `truth` (anything with Map(x, y) moving a master
// position to the frame's in place) puts them in a frame of the master's size;
// with a margin, only those that lie more than it inside every edge.
template <class Truth>
inline StarField MovedStars(const StarField& master, const Truth& truth,
                            double margin = -std::numeric_limits<double>::infinity()) {
    StarField frame(master.width, master.height);
    for (TrueStar star : master.stars) {
        truth.Map(star.x, star.y);
        if (star.x > margin && star.y > margin && star.x < master.width - margin &&
            star.y < master.height - margin)
            frame.Add(star);
    }
    return frame;
}

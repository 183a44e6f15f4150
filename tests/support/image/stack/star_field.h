// Synthetic star fields for the star tests: Gaussian stars with known centres
// and amplitudes on a flat background with noise from a fixed seed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "image/stack/frames/channel_view.h"

// A channel of plain 16-bit values stored row by row, taken as a reader's grey
// frame is taken.
inline void ChannelOfValues(ChannelView& view, int32_t w, int32_t h, const uint16_t* values) {
    view.AssignRows(w, h, [&](int32_t y) { return values + size_t(y) * size_t(w); });
}

struct TrueStar {
    double x = 0.0; // image pixels
    double y = 0.0;
    double amplitude = 0.0;
    double width = 2.0;  // w of exp(-r² / w²)
    double widthY = 0.0; // 0: round; else the width along y
};

class StarField {
public:
    StarField(int32_t w, int32_t h, double background = 1000.0)
        : width(w), height(h), values(size_t(w) * size_t(h), background) {}

    void Add(const TrueStar& s) {
        stars.push_back(s);
        const double wy = s.widthY > 0.0 ? s.widthY : s.width;
        const int32_t reach = int32_t(std::ceil(5.0 * std::max(s.width, wy)));
        for (int32_t y = std::max(0, int32_t(s.y) - reach);
             y <= std::min(height - 1, int32_t(s.y) + reach); ++y)
            for (int32_t x = std::max(0, int32_t(s.x) - reach);
                 x <= std::min(width - 1, int32_t(s.x) + reach); ++x) {
                const double dx = (x - s.x) / s.width, dy = (y - s.y) / wy;
                values[size_t(y) * size_t(width) + size_t(x)] +=
                    s.amplitude * std::exp(-(dx * dx + dy * dy));
            }
    }

    // Random stars away from the edges, at least `spacing` apart.
    void AddRandom(int32_t n, uint32_t seed, double minAmp, double maxAmp, double spacing,
                   int32_t margin = 20) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> ux(margin, width - margin),
            uy(margin, height - margin), ua(minAmp, maxAmp);
        int32_t added = 0;
        for (int32_t tries = 0; added < n && tries < 100 * n; ++tries) {
            TrueStar s;
            s.x = ux(rng);
            s.y = uy(rng);
            s.amplitude = ua(rng);
            bool free = true;
            for (const TrueStar& o : stars)
                if ((o.x - s.x) * (o.x - s.x) + (o.y - s.y) * (o.y - s.y) < spacing * spacing)
                    free = false;
            if (!free) continue;
            Add(s);
            ++added;
        }
    }

    // The values with Gaussian noise, rounded and clipped to 16 bits.
    std::vector<uint16_t> Pixels(double noise, uint32_t seed = 7) const {
        std::mt19937 rng(seed);
        std::normal_distribution<double> n(0.0, noise);
        std::vector<uint16_t> out(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const double v = std::floor(values[i] + (noise > 0.0 ? n(rng) : 0.0) + 0.5);
            out[i] = uint16_t(std::clamp(v, 0.0, 65535.0));
        }
        return out;
    }

    int32_t width;
    int32_t height;
    std::vector<double> values;
    std::vector<TrueStar> stars;
};

// The field as a channel, with noise.
inline ChannelView ChannelOf(const StarField& field, double noise) {
    ChannelView view;
    const std::vector<uint16_t> pixels = field.Pixels(noise);
    ChannelOfValues(view, field.width, field.height, pixels.data());
    return view;
}

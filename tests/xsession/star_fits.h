// Grey star frames as FITS files for the walks of the image window, and the
// planes the program saves read back: where a star of the frames lies in them.
#pragma once

#include "small_files.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

// A star of the sky: its place in the first frame (x the column, y the row in
// the file's order) and its height above the background.
struct SkyStar {
    double x = 0, y = 0, peak = 0;
};

// The sky shifted by (dx, dy) whole or part pixels: a background of 1000, each
// star a Gaussian of `sigma` (1.6 unless told) and Gaussian noise of 15 from
// `seed`, as 16-bit values row by row.
inline std::vector<uint16_t> StarFrameValues(int width, int height,
                                             const std::vector<SkyStar>& stars, double dx,
                                             double dy, uint32_t seed, double sigma = 1.6) {
    std::vector<double> sky(size_t(width) * size_t(height), 1000.0);
    for (const SkyStar& s : stars)
        for (int y = std::max(0, int(s.y + dy) - 8); y <= std::min(height - 1, int(s.y + dy) + 8);
             ++y)
            for (int x = std::max(0, int(s.x + dx) - 8);
                 x <= std::min(width - 1, int(s.x + dx) + 8); ++x) {
                const double rx = x - s.x - dx, ry = y - s.y - dy;
                sky[size_t(y) * size_t(width) + size_t(x)] +=
                    s.peak * std::exp(-(rx * rx + ry * ry) / (2 * sigma * sigma));
            }
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 15.0);
    std::vector<uint16_t> values(sky.size());
    for (size_t i = 0; i < sky.size(); ++i)
        values[i] = uint16_t(std::clamp(std::round(sky[i] + noise(random)), 0.0, 65535.0));
    return values;
}

// Stars at least 14 pixels apart inside the rectangle [x0, x1) × [y0, y1).
inline std::vector<SkyStar> RandomStars(int count, double x0, double x1, double y0, double y1,
                                        uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> ux(x0, x1), uy(y0, y1), peak(6000, 30000);
    std::vector<SkyStar> stars;
    for (int tries = 0; tries < 100 * count && int(stars.size()) < count; ++tries) {
        const SkyStar s{ux(random), uy(random), peak(random)};
        if (std::none_of(stars.begin(), stars.end(),
                         [&](const SkyStar& o) { return std::hypot(o.x - s.x, o.y - s.y) < 14; }))
            stars.push_back(s);
    }
    return stars;
}

// A FITS image as numbers (BZERO and BSCALE applied): its planes (one, or three
// colours) one after the other, each row in the file's order, with the Bayer
// pattern its BAYERPAT names (empty without one) and whether its rows run from
// the top (ROWORDER). Empty when the file is not such an image.
struct FitsPlane {
    int width = 0, height = 0, planes = 1;
    std::vector<double> values;
    QByteArray bayerPattern;
    bool topDown = false;
    double At(int x, int y, int plane = 0) const {
        return values[(size_t(plane) * size_t(height) + size_t(y)) * size_t(width) + size_t(x)];
    }
};

inline FitsPlane ReadFitsPlane(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = in.readAll();
    int bitpix = 0, naxis1 = 0, naxis2 = 0, naxis3 = 1;
    double bzero = 0, bscale = 1;
    QByteArray pattern;
    bool topDown = false;
    qsizetype at = 0;
    bool ended = false;
    for (; at + 80 <= bytes.size() && !ended; at += 80) {
        const QByteArray card = bytes.mid(at, 80);
        const QByteArray key = card.left(8).trimmed();
        const QByteArray value = card.mid(10).split('/').first().trimmed();
        if (key == "BITPIX") bitpix = value.toInt();
        if (key == "NAXIS1") naxis1 = value.toInt();
        if (key == "NAXIS2") naxis2 = value.toInt();
        if (key == "NAXIS3") naxis3 = value.toInt();
        if (key == "BZERO") bzero = value.toDouble();
        if (key == "BSCALE") bscale = value.toDouble();
        if (key == "BAYERPAT") pattern = value.mid(1).split('\'').first().trimmed();
        if (key == "ROWORDER") topDown = value.contains("TOP-DOWN");
        ended = key == "END";
    }
    const qsizetype data = (at + 2879) / 2880 * 2880;
    const int size = std::abs(bitpix) / 8;
    const qsizetype n = qsizetype(naxis1) * naxis2 * naxis3;
    if (!ended || size == 0 || naxis3 < 1 || naxis3 > 4 || n <= 0 || data + n * size > bytes.size())
        return {};
    FitsPlane plane{naxis1, naxis2, naxis3, std::vector<double>(size_t(n)), pattern, topDown};
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + data);
    for (qsizetype i = 0; i < n; ++i, p += size) {
        uint64_t bits = 0;
        for (int b = 0; b < size; ++b)
            bits = (bits << 8) | p[b];
        double v = 0;
        if (bitpix == 8) v = double(uint8_t(bits));
        if (bitpix == 16) v = double(int16_t(uint16_t(bits)));
        if (bitpix == 32) v = double(int32_t(uint32_t(bits)));
        if (bitpix == -32) {
            const auto word = uint32_t(bits);
            float f;
            std::memcpy(&f, &word, sizeof f);
            v = f;
        }
        if (bitpix == -64) std::memcpy(&v, &bits, sizeof v);
        plane.values[size_t(i)] = bzero + bscale * v;
    }
    return plane;
}

// The colour (0 red, 1 green, 2 blue) of the site in column x and row y (in
// the file's order) of a mosaic whose pattern ("RGGB", ...) names the file's
// first row first, as the program reads BAYERPAT.
inline int MosaicColour(const QByteArray& pattern, int x, int y) {
    const char c = pattern.at((x & 1) + 2 * (y & 1));
    return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

// The sky of StarFrameValues seen through a colour filter of `pattern`: each
// site's background is `sky` of its colour instead of 1000 (the stars grey).
inline std::vector<uint16_t> MosaicFrameValues(int width, int height, const QByteArray& pattern,
                                               const int (&sky)[3],
                                               const std::vector<SkyStar>& stars, double dx,
                                               double dy, uint32_t seed, double sigma = 1.6) {
    std::vector<uint16_t> values = StarFrameValues(width, height, stars, dx, dy, seed, sigma);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint16_t& v = values[size_t(y) * size_t(width) + size_t(x)];
            v = uint16_t(std::clamp(int(v) - 1000 + sky[MosaicColour(pattern, x, y)], 0, 65535));
        }
    return values;
}

// The centre of light of the star nearest (x, y): the brightest pixel within
// three pixels of it, then the mean place of the light above the box's edge
// level in the 9 x 9 box around that pixel. False beyond the plane's edge.
inline bool StarCentre(const FitsPlane& plane, double x, double y, double& cx, double& cy) {
    int bx = int(std::lround(x)), by = int(std::lround(y));
    if (bx < 7 || by < 7 || bx >= plane.width - 7 || by >= plane.height - 7) return false;
    const int x0 = bx, y0 = by;
    for (int j = y0 - 3; j <= y0 + 3; ++j)
        for (int i = x0 - 3; i <= x0 + 3; ++i)
            if (plane.At(i, j) > plane.At(bx, by)) bx = i, by = j;
    std::vector<double> edge;
    for (int k = -4; k <= 4; ++k)
        for (const auto& [i, j] : {std::pair{bx + k, by - 4}, std::pair{bx + k, by + 4},
                                   std::pair{bx - 4, by + k}, std::pair{bx + 4, by + k}})
            edge.push_back(plane.At(i, j));
    std::nth_element(edge.begin(), edge.begin() + long(edge.size() / 2), edge.end());
    const double level = edge[edge.size() / 2];
    double sum = 0, sx = 0, sy = 0;
    for (int j = by - 4; j <= by + 4; ++j)
        for (int i = bx - 4; i <= bx + 4; ++i) {
            const double w = std::max(0.0, plane.At(i, j) - level);
            sum += w;
            sx += w * i;
            sy += w * j;
        }
    if (sum <= 0) return false;
    cx = sx / sum;
    cy = sy / sum;
    return true;
}

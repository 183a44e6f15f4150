// Artificial stars painted into an image window's image from a star table.
#include "image/window/align/star_paint.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/align/star_tables.h"

#include <algorithm>
#include <cmath>

namespace {

double Cell(const Arry& table, int32_t row, int32_t column) {
    return *static_cast<const double*>(const_cast<Arry&>(table).Array2DElementPtr(row, column));
}

double Amplitude(const Arry& table, int32_t row, int32_t channel) {
    return Cell(table, row, 2 + 5 * channel);
}

double Fwhm(const Arry& table, int32_t row, int32_t channel) {
    return Cell(table, row, 3 + 5 * channel);
}

// One Gaussian peak of height m and coefficient k (exp(k d²)) added into a
// channel, out to the radius where it falls to one count.
void PaintPeak(Arry& image, int32_t channel, double x, double y, double m, double k) {
    if (!(m > 1) || !(k < 0)) return;
    const double r = std::sqrt(-std::log(m) / k);
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    // Bounds limited to the picture before they become integers: a table's
    // position or radius may be anything, NaN included (then nothing is painted).
    const double fy0 = std::max(0.0, std::ceil(y - r)), fy1 = std::min(h - 1.0, std::floor(y + r));
    const double fx0 = std::max(0.0, std::ceil(x - r)), fx1 = std::min(w - 1.0, std::floor(x + r));
    if (!(fy0 <= fy1) || !(fx0 <= fx1)) return;
    const int32_t y0 = int32_t(fy0), y1 = int32_t(fy1), x0 = int32_t(fx0), x1 = int32_t(fx1);
    for (int32_t row = y0; row <= y1; ++row)
        for (int32_t col = x0; col <= x1; ++col) {
            const double d2 = (col - x) * (col - x) + (row - y) * (row - y);
            if (d2 >= r * r) continue;
            auto* px = static_cast<dRGB16*>(image.Array2DElementPtr(col, row));
            uint16_t& word = px->Word(channel);
            word = uint16_t(std::min(65535.0, word + m * std::exp(k * d2)));
        }
}

} // namespace

int32_t PaintStarsInto(Arry& image, const Arry& table, const double values[5]) {
    if (table.NumDims() != 2 || table.DimSize(1) != kStarTableColumns || image.NumDims() != 2 ||
        image.ElemSize() != 8)
        return 0;
    // The script's option words; anything that is not a plain number counts as 0.
    const auto word = [](double v) {
        return std::isfinite(v) ? int32_t(std::clamp(v, -2147483648.0, 2147483647.0)) : 0;
    };
    const int32_t select = word(values[0]);
    const int32_t place = word(values[1]);
    const int32_t bits = (select & 7) ? (select & 7) : 7;
    const int32_t stars = table.DimSize(0);
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    const double fwhmFactor = values[2], fwhmLimit = values[3];
    double f = values[4];
    if (place & 8) {
        double largest = 0;
        for (int32_t s = 0; s < stars; ++s)
            for (int32_t c = 0; c < 3; ++c)
                if (bits & (1 << c)) largest = std::max(largest, Amplitude(table, s, c));
        if (largest > 65535) f *= 65535 / largest;
    }
    // The FWHM a peak is painted with: fixed, or the table's scaled and limited.
    const auto limited = [&](double fwhm) {
        fwhm *= fwhmFactor;
        return fwhmLimit > 0 ? std::min(fwhm, fwhmLimit) : fwhm;
    };
    const auto coefficient = [](double fwhm) {
        return fwhm > 0 ? -std::log(16.0) / (fwhm * fwhm) : 0.0;
    };
    int32_t painted = 0;
    for (int32_t s = 0; s < stars; ++s) {
        double x = Cell(table, s, 0), y = Cell(table, s, 1);
        if (place & 1) {
            x += w / 2;
            y += h / 2;
        }
        if (place & 2) y = h - 1 - y;
        bool skip = false;
        double smallest = 1111;
        for (int32_t c = 0; c < 3; ++c) {
            if (!(bits & (1 << c))) continue;
            const double a = Amplitude(table, s, c);
            if ((select & 8) && a == 0) skip = true;
            if (a >= 0.5) smallest = std::min(smallest, Fwhm(table, s, c));
        }
        if (skip) continue;
        bool any = false;
        for (int32_t c = 0; c < 3; ++c) {
            const double a = Amplitude(table, s, c);
            if (!(bits & (1 << c)) || a < 0.5) continue;
            const double fwhm = fwhmFactor <= 0 ? std::max(1.0, -fwhmFactor)
                                : (select & 16) ? limited(smallest)
                                                : limited(Fwhm(table, s, c));
            PaintPeak(image, c, x, y, f * a, coefficient(fwhm));
            any = true;
        }
        if (any) ++painted;
    }
    return painted;
}

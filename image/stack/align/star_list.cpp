// Star lists and the star search.
#include "image/stack/align/star_list.h"

#include "core/arrays/arry_parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/arrays/arry.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/align/star_profile.h"
#include "image/stack/align/star_walk_p.h"
#include "image/geometry/trans.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// A pixel is a candidate when no neighbour is brighter and no neighbour of equal
// value comes before it in the scan.
bool IsPeak(const uint16_t* p, int32_t width, int32_t x, int32_t y) {
    const uint16_t v = p[size_t(y) * size_t(width) + size_t(x)];
    const uint16_t* above = p + size_t(y - 1) * size_t(width) + size_t(x);
    const uint16_t* here = above + width;
    const uint16_t* below = here + width;
    // Strict towards the neighbours scanned earlier, lenient towards the later ones: of two equal
    // pixels side by side only the left one passes, so a flat pair yields one peak. The caller
    // must stay one pixel away from every edge, as all eight neighbours are read.
    if (above[-1] >= v || above[0] >= v || above[1] >= v || here[-1] >= v) return false;
    return here[1] <= v && below[-1] <= v && below[0] <= v && below[1] <= v;
}

// Star positions count from the centre while the limits count from the image origin, so the centre
// is added back first. The upper limit is exclusive.
bool InAxis(const StarAxis& a, double position) {
    const double p = position + a.centre;
    return a.low <= p && p < a.high;
}

} // namespace

StarDetectParams DefaultStarParams() {
    return StarDetectParams();
}

int32_t StarList::Detect(const Arry& image, uint32_t formatWord, const int32_t* crop,
                         int32_t flags) {
    const int32_t planes = params.colourChannels & 7;
    int32_t channel = kChannelLuminance;
    // No plane or all three mean luminance. For a mixed choice green wins over red and red over
    // blue, so 3 searches green.
    if (planes != 0 && planes != 7) {
        if (planes & 2)
            channel = kChannelGreen;
        else if (planes & 1)
            channel = kChannelRed;
        else
            channel = kChannelBlue;
    }
    ChannelView view;
    if (!view.Build(image, formatWord, channel, crop)) return 0;
    return DetectInChannel(view, flags);
}

// Finds local maxima above a threshold, measures them in parallel and keeps the brightest maxStars
// in a serial pass. Only that serial pass changes the kept list, which makes the result
// independent of the thread count.
int32_t StarList::DetectInChannel(const ChannelView& ch, int32_t flags) {
    const bool raw = (flags & kStarRawMode) != 0;
    const int32_t W = ch.width, H = ch.height;
    const int32_t sx = int32_t(std::max(ch.stepX, 1u)), sy = int32_t(std::max(ch.stepY, 1u));
    const int32_t b = params.borderWidth;
    // The margin is in channel pixels, so the border is divided by the step: 20 with a step of 2
    // gives 10. It is at least 1 because IsPeak reads the neighbours.
    int32_t m = std::max({1, b / sx, b / sy});
    if (m >= W - m && m >= H - m) return 0;

    // The search area: rows [top, bottom), and per row one or two column ranges.
    int32_t bandX = 0, bandY = 0;
    // A negative border turns the search round: only a frame of that width along the edges is
    // searched. With -100 and a step of 2 the bands are 50 channel pixels wide. If the bands would
    // meet in the middle, the whole area is searched instead.
    if (b < 0 && 2 * std::abs(b / sx) < W && 2 * std::abs(b / sy) < H) {
        m = 1;
        bandX = std::abs(b / sx);
        bandY = std::abs(b / sy);
    }

    // Capped at the largest 16-bit value; at the cap no pixel can exceed it and no star is found.
    const int32_t threshold =
        int32_t(std::min(65535.0, double(ch.median) + params.threshold * ch.deviation));
    ChannelValues filtered;
    // Peaks, walks and the quick estimate use this pointer, which may lead to the filtered values;
    // the profile fit is given the channel itself.
    const uint16_t* search = ch.pixels.data();
    if (params.hotPixelRadius > 0) {
        filtered = MedianFiltered(ch, params.hotPixelRadius);
        search = filtered.data();
    }

    const int32_t maxStars = std::max(params.maxStars, 0);
    std::vector<StarRecord> kept;
    std::vector<int32_t> peaks; // the search value of each kept star
    kept.reserve(size_t(std::min(maxStars, 4096)));
    int32_t minPeak = 0, minIndex = -1;
    // A full rescan, needed whenever a kept star is replaced, because the replaced one may have
    // been the weakest.
    const auto findMinimum = [&] {
        minIndex = -1;
        for (size_t i = 0; i < peaks.size(); ++i)
            if (minIndex < 0 || peaks[i] < minPeak) {
                minPeak = peaks[i];
                minIndex = int32_t(i);
            }
    };
    minX = minY = 1e22;
    maxX = maxY = -1e22;
    axis[0] = {ch.originX, ch.stepX, ch.centreX};
    axis[1] = {ch.originY, ch.stepY, ch.centreY};
    // The measurement of the peak at (x, y) with the profile fit of the calling
    // thread: false when it yields no star. It depends on nothing but the peak, so
    // peaks are measured on all cores ahead of the keeping below.
    const auto shape = [&](int32_t x, int32_t y, StarProfileFit& profile, StarRecord& star) {
        const int32_t v = search[size_t(y) * size_t(W) + size_t(x)];
        const Walk left = WalkDown(search, W, H, x, y, -1, 0);
        const Walk right = WalkDown(search, W, H, x, y, 1, 0);
        // The lower of the two walk ends serves as background, so a neighbouring star on one side
        // does not raise it.
        const int32_t bg = std::min(left.end, right.end);
        // Half the width between the two stops, at most 10. Stops at x - 4 and x + 4 give (8 - 1)
        // / 2 = 3. A positive peakFitRadius replaces it, while a negative one keeps it and selects
        // the quick estimate.
        int32_t G = std::min((right.stop - left.stop - 1) / 2, 10);
        if (params.peakFitRadius > 0) G = params.peakFitRadius;
        if (G <= 0) return false;
        if (params.peakFitRadius < 0) {
            QuickEstimate(search, W, H, x, y, v, G, bg, star);
        } else {
            const int32_t g = v - (v - bg) / 16;
            const uint16_t* row = search + size_t(y) * size_t(W);
            int32_t j = x - 1;
            while (j > left.stop && row[j] < g)
                --j;
            int32_t i = x + 1;
            while (i < right.stop && row[i] < g)
                ++i;
            const double limit = i - j - 1 > 3 ? g : v;
            if (!profile.Fit(star, ch, x, y, v, bg, G, limit)) return false;
            star.x /= sx; // the fit gives offsets in image pixels
            star.y /= sy;
        }
        // Until here star.x is an offset from the peak in channel pixels. With step 2, origin 100,
        // column 50 and offset 0.25 the image position is 2 * 50.25 + 100 = 200.5. Unless raw, it
        // is then taken from the centre.
        star.x = double(sx) * (x + star.x) + ch.originX;
        star.y = double(sy) * (y + star.y) + ch.originY;
        if (!raw) {
            star.x -= ch.centreX;
            star.y -= ch.centreY;
        }
        return true;
    };
    // A peak not above the weakest kept one is passed over once the list is full.
    const auto passedOver = [&](int32_t v) {
        return maxStars > 0 && int32_t(kept.size()) >= maxStars && v <= minPeak;
    };

    const auto measure = [&](int32_t x, int32_t y, const StarRecord* measured) {
        const int32_t v = search[size_t(y) * size_t(W) + size_t(x)];
        // Tested again because the list may have filled up, or its weakest peak risen, since the
        // batch was measured.
        if (passedOver(v) || !measured) return;
        StarRecord star = *measured;
        minX = std::min(minX, star.x);
        minY = std::min(minY, star.y);
        maxX = std::max(maxX, star.x);
        maxY = std::max(maxY, star.y);
        if (!raw) star.amplitude /= 65535.0;
        // The negated amplitude makes an ascending sort put the brightest star first.
        star.key = -star.amplitude;

        double d = params.minStarDistance;
        // A distance of 0 or more is a multiple of the new star's FWHM, a negative one an absolute
        // distance, as only its square is used. So 2 with an FWHM of 3 means 6, -5 means 5, and 0
        // turns the check off.
        if (d >= 0) d *= star.fwhm;
        if (d * d > 0) {
            const double d2 = d * d;
            for (size_t k = 0; k < kept.size(); ++k) {
                const double ex = kept[k].x - star.x, ey = kept[k].y - star.y;
                if (ex * ex + ey * ey >= d2) continue;
                const StarRecord& old = kept[k];
                // Of two stars too close together the one with the larger FWHM squared times
                // amplitude stays. A new star with FWHM 3 and amplitude 0.3 (2.7) replaces one
                // with 2 and 0.5 (2.0). Either way the list keeps its length, and the first close
                // star found decides.
                if (star.fwhm * star.fwhm * star.amplitude > old.fwhm * old.fwhm * old.amplitude) {
                    kept[k] = star;
                    peaks[k] = v;
                    findMinimum();
                }
                return;
            }
        }
        if (int32_t(kept.size()) < maxStars) {
            kept.push_back(star);
            peaks.push_back(v);
            if (minIndex < 0 || v < minPeak) {
                minPeak = v;
                minIndex = int32_t(kept.size()) - 1;
            }
            return;
        }
        // Reached with no weakest star only when maxStars is 0. Otherwise the list is full and v
        // lies above minPeak, so the weakest star gives way.
        if (minIndex < 0) return;
        kept[size_t(minIndex)] = star;
        peaks[size_t(minIndex)] = v;
        findMinimum();
    };

    // The peaks are found on all cores, chunk by chunk of rows, and measured in
    // the order of a row-by-row scan, so the kept stars do not depend on the
    // number of threads.
    const auto scanRow = [&](int32_t y, int32_t x0, int32_t x1, std::vector<int32_t>& found) {
        const uint16_t* row = search + size_t(y) * size_t(W);
        for (int32_t x = x0; x < x1; ++x)
            if (row[x] > threshold && IsPeak(search, W, x, y)) found.push_back(x);
    };
    // With bands the scan starts at the very edge, leaving just the one pixel that IsPeak needs.
    const int32_t firstRow = bandX > 0 || bandY > 0 ? 1 : m;
    const int32_t endRow = bandX > 0 || bandY > 0 ? H - 1 : H - m;
    constexpr int32_t kChunkRows = 64;
    // Rounded up, so 130 rows make three chunks, the last with two rows.
    const int32_t chunks = std::max(0, (endRow - firstRow + kChunkRows - 1) / kChunkRows);
    // Per chunk: the columns of its peaks and, per row, where its peaks end.
    std::vector<std::vector<int32_t>> columns(static_cast<size_t>(chunks));
    std::vector<std::vector<int32_t>> rowEnds(static_cast<size_t>(chunks));
    // Each chunk writes only to its own two vectors, so the workers need no lock.
    ParallelLines(chunks, 1, [&](int64_t c0, int64_t c1) {
        for (int64_t c = c0; c < c1; ++c) {
            std::vector<int32_t>& found = columns[size_t(c)];
            const int32_t y0 = firstRow + int32_t(c) * kChunkRows;
            for (int32_t y = y0; y < std::min(endRow, y0 + kChunkRows); ++y) {
                if (bandX > 0 || bandY > 0) {
                    // Rows in the upper and lower band are scanned across; the rows between only
                    // in the left and right strip. A bandX of 0 leaves both strips empty.
                    if (y < bandY || y >= H - bandY) {
                        scanRow(y, 1, W - 1, found);
                    } else {
                        scanRow(y, 1, bandX, found);
                        scanRow(y, std::max(W - bandX, bandX), W - 1, found);
                    }
                } else {
                    scanRow(y, m, W - m, found);
                }
                // A running total for the chunk: rows with 2, 0 and 3 peaks store 2, 2 and 5. Rows
                // without peaks must store their end too, since the position in this vector gives
                // the row number.
                rowEnds[size_t(c)].push_back(int32_t(found.size()));
            }
        }
    });
    // The peaks in the order of a row-by-row scan.
    std::vector<std::pair<int32_t, int32_t>> order;
    for (int32_t c = 0; c < chunks; ++c) {
        // Not reset from row to row, as the stored ends count from the start of the chunk.
        size_t i = 0;
        for (size_t r = 0; r < rowEnds[size_t(c)].size(); ++r) {
            const int32_t y = firstRow + c * kChunkRows + int32_t(r);
            for (; i < size_t(rowEnds[size_t(c)][r]); ++i)
                order.emplace_back(columns[size_t(c)][i], y);
        }
    }
    // Batch by batch, the peaks that the list would not pass over as it stands
    // are measured on all cores; the weakest kept peak only rises, so no peak
    // measured later is missing. Then they are kept in scan order.
    constexpr size_t kBatch = 512;
    std::vector<StarRecord> measured(std::min(order.size(), kBatch));
    std::vector<uint8_t> valid(measured.size());
    for (size_t first = 0; first < order.size(); first += kBatch) {
        const size_t count = std::min(kBatch, order.size() - first);
        ParallelLines(int64_t(count), 8, [&](int64_t b0, int64_t b1) {
            // One fit object per call of the worker, because shape passes it on for writing and it
            // must not be shared between threads.
            StarProfileFit profile;
            for (int64_t k = b0; k < b1; ++k) {
                const auto [x, y] = order[first + size_t(k)];
                // The workers only read the kept list here; it changes in the serial loop after
                // they have finished. The record is reset first, so nothing of the previous batch
                // remains in it.
                valid[size_t(k)] = !passedOver(search[size_t(y) * size_t(W) + size_t(x)]) &&
                                   shape(x, y, profile, measured[size_t(k)] = StarRecord{});
            }
        });
        for (size_t k = 0; k < count; ++k)
            measure(order[first + k].first, order[first + k].second,
                    valid[k] ? &measured[k] : nullptr);
    }

    // In raw mode the stars stay unsorted, with unscaled amplitudes and positions not taken from
    // the centre, and no statistics are computed.
    if (!raw) ::SortStars(kept.data(), int32_t(kept.size()));
    Adopt(std::move(kept), maxStars + 1);
    if (!raw) ComputeStatistics(true);
    return Count();
}

// Ascending by key, with NaN keys last. They need their own tests, because a plain comparison with
// NaN would break the strict ordering that std::sort requires.
void SortStars(StarRecord* stars, int32_t n) {
    std::sort(stars, stars + n, [](const StarRecord& a, const StarRecord& b) {
        if (std::isnan(a.key)) return false;
        if (std::isnan(b.key)) return true;
        return a.key < b.key;
    });
}

bool StarList::InSection(const StarRecord& s) const {
    if (!HasSection()) return true;
    return InAxis(axis[0], s.x) && InAxis(axis[1], s.y);
}

// Sets the section from a window in image coordinates and counts the stars in it. Null resets the
// count to -1, which StoreStarStatistics takes as no section, and returns the full count.
int32_t StarList::SetSection(const StarWindow* window) {
    if (!window) {
        sectionCount = -1;
        return Count();
    }
    axis[0].low = uint32_t(window->x);
    // The extra 1 makes the far edge itself count as inside: x 100 and width 50 give the limits
    // 100 and 151. SectionWindow takes it off again, so both must change together.
    axis[0].high = uint32_t(window->x + window->width + 1);
    axis[1].low = uint32_t(window->y);
    axis[1].high = uint32_t(window->y + window->height + 1);
    sectionCount = 0;
    for (const StarRecord& s : stars)
        if (InSection(s)) ++sectionCount;
    return sectionCount;
}

bool StarList::SectionWindow(StarWindow& window) const {
    if (!HasSection()) return false;
    window.x = int32_t(axis[0].low);
    window.width = int32_t(axis[0].high - axis[0].low) - 1;
    window.y = int32_t(axis[1].low);
    window.height = int32_t(axis[1].high - axis[1].low) - 1;
    return true;
}

// Returns the lower edge in star coordinates. A section limit of 100 with the centre at 500 gives
// -400; without a section it is the smallest star position.
double StarList::ExtentLow(int32_t a) const {
    if (!HasSection()) return a == 0 ? minX : minY;
    return double(axis[a].low) - axis[a].centre;
}

double StarList::ExtentHigh(int32_t a) const {
    if (!HasSection()) return a == 0 ? maxX : maxY;
    return double(axis[a].high) - axis[a].centre;
}

// Needed after positions have changed. An empty list leaves the low values above the high ones.
void StarList::RecomputeBoundingBox() {
    minX = minY = 1e22;
    maxX = maxY = -1e22;
    for (const StarRecord& s : stars) {
        minX = std::min(minX, s.x);
        minY = std::min(minY, s.y);
        maxX = std::max(maxX, s.x);
        maxY = std::max(maxY, s.y);
    }
}

void StarList::ApplyDistortion(const TRANS& trans) {
    // Any other order leaves the positions and the bounding box untouched.
    if (trans.order != 4) return;
    for (StarRecord& s : stars)
        trans.Apply(s.x, s.y, 4);
    RecomputeBoundingBox();
}

void StarList::ApplyDistortionTemplate(const Arry& distortion) {
    if (distortion.NumDims() != 2 || distortion.DimSize(0) < 2 || distortion.DimSize(1) < 5) return;
    // The template's columns after the mark hold cx[3 + j] and cy[3 + j].
    const int32_t first = distortion.DimSize(1) >= 6 ? 1 : 0;
    TRANS t;
    t.order = 4;
    // The unit linear terms carry the position through, so that the template terms act as a
    // correction to it.
    t.cx[1] = t.cy[2] = 1.0;
    for (int32_t j = 0; j < 5; ++j) {
        t.cx[3 + j] = distortion.Array2DElement(0, first + j);
        t.cy[3 + j] = distortion.Array2DElement(1, first + j);
    }
    ApplyDistortion(t);
}

void StarList::ComputeStatistics(bool withDrift) {
    meanFwhm = meanEccentricity = meanDirection = meanDeformation = drift = 0.0;
    const int32_t n = Count();
    if (n == 0) return;
    double fwhm = 0.0, deform = 0.0, ecc = 0.0, sinSum = 0.0, cosSum = 0.0;
    for (const StarRecord& s : stars) {
        fwhm += s.fwhm;
        deform += s.deformation;
        // A star without a finite ellipse adds nothing to these sums but still counts in n, so it
        // lowers the mean eccentricity.
        if (!std::isfinite(s.eccentricity) || !std::isfinite(s.direction)) continue;
        ecc += s.eccentricity;
        sinSum += s.eccentricity * std::sin(s.direction);
        cosSum += s.eccentricity * std::cos(s.direction);
    }
    meanFwhm = fwhm / n;
    meanDeformation = deform / n;
    meanEccentricity = ecc / n;
    // The direction of the summed vectors, weighted by eccentricity, so nearly round stars hardly
    // turn it. Eccentricities 0.4 at 0 and 0.3 at a right angle give atan2(0.3, 0.4), about 0.64
    // radians.
    meanDirection = std::atan2(sinSum, cosSum);
    if (!withDrift) return;
    // A second pass, because it needs the finished mean direction. Each star adds the part of its
    // elongation that lies along it, so elongations in scattered directions largely cancel. If all
    // stars have FWHM 3 and eccentricity 0.4 in one direction, the drift is 0.4 * 3 * 0.5 = 0.6.
    double d = 0.0;
    for (const StarRecord& s : stars) {
        if (!std::isfinite(s.eccentricity) || !std::isfinite(s.direction)) continue;
        d += std::cos(s.direction - meanDirection) * s.eccentricity * s.fwhm;
    }
    drift = d / n * 0.5;
}

void StarList::Clear() {
    stars.clear();
    // clear alone would keep the memory allocated.
    stars.shrink_to_fit();
    capacity = 0;
}

void StarList::Adopt(std::vector<StarRecord>&& newStars, int32_t newCapacity) {
    Clear();
    stars = std::move(newStars);
    // Never below the number of stars taken over, whatever the caller passes.
    capacity = std::max(newCapacity, Count());
}

// Appends the outcome of a match to the text and returns true only when enough stars were
// identified. Every call counts as a matched image, including failures and calls with an explicit
// text.
bool StarMatchResult(std::string& text, AlignSettings& settings, const char* explicitText) {
    ++settings.matchedCount;
    if (explicitText) {
        text += explicitText;
        return false;
    }
    const TRANS& t = settings.match.trans;
    const int32_t m = t.N_ok, k = settings.minStars;
    char buffer[128];
    if (m == 0) {
        text += "Keine Stern-Übereinstimmungen gefunden!";
        return false;
    }
    if (m < k) {
        std::snprintf(buffer, sizeof buffer, "Nur %d Stern-Übereinstimmungen ", m);
        text += buffer;
        std::snprintf(buffer, sizeof buffer, "(von %d) gefunden!", k);
        text += buffer;
        return false;
    }
    static const char* const kStars[6] = {"     ", "*    ", "**   ", "***  ", "**** ", "*****"};
    // At least m, so the share cannot exceed one, and not 0, because m is not 0 here.
    const int32_t total = std::max(m, t.N);
    // Fifths of the identified share, rounded to the nearest: 30 of 40 give (150 + 20) / 40 = 4
    // stars.
    const int32_t q = std::clamp((5 * m + total / 2) / total, 0, 5);
    text += kStars[q];
    std::snprintf(buffer, sizeof buffer, " (%d", m);
    text += buffer;
    std::snprintf(buffer, sizeof buffer, " / %d matches, ", total);
    text += buffer;
    std::snprintf(buffer, sizeof buffer, "sigma=%.3g) ", t.sig);
    text += buffer;
    return true;
}

void StarListStatistics(const StarList& list, std::string& text, bool longForm) {
    // A negative radius means the stars came from the quick estimate instead of the profile fit,
    // and nothing is appended.
    if (list.params.peakFitRadius < 0) return;
    char buffer[128];
    // Each format must take exactly one double, and its result is cut off at the buffer size.
    const auto add = [&](const char* format, double value) {
        std::snprintf(buffer, sizeof buffer, format, value);
        text += buffer;
    };
    const double degrees = list.meanDirection * kDegreesPerRadian;
    if (longForm) {
        add(".\r\nMittlerer Stern-Durchmesser: %.3g Pixel", list.meanFwhm);
        add("\r\nMittlere Exzentrizität: %.3g,", list.meanEccentricity);
        add(" Richtung: %.0f°,", degrees);
        add(" Drift: %.1f,", list.drift);
        add("\r\nMittlere Stern-Deformation: %.3g", list.meanDeformation);
        return;
    }
    add("Stern-Mittel: FWHM=%.3g", list.meanFwhm);
    add(", Exz.=%.3g", list.meanEccentricity);
    add(" (%.0f°)", degrees);
    add(", Deform.: %.3g", list.meanDeformation);
    add(", Drift: %.1f", list.drift);
}

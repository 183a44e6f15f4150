// Tests of the peak set's sort orders, appending, field getters and comparison.
#include "optics/gauss_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Starting from DefaultPeak keeps the fields the tests do not set at their defaults, so peaks
// differ only in the two sort keys.
GaussPeak Peak(double amplitude, double position) {
    GaussPeak peak = GaussSet::DefaultPeak();
    peak.amplitude = amplitude;
    peak.position = position;
    peak.kind = 1;
    return peak;
}

GaussSet Set(const std::vector<GaussPeak>& peaks) {
    GaussSet set;
    // Index -1 appends, so the set starts in the order of the vector.
    for (const GaussPeak& peak : peaks)
        set.Insert(-1, &peak);
    return set;
}

// Reads the order back through the amplitude tags. Positions could not be compared directly,
// because a NaN never equals itself.
std::vector<double> Amplitudes(const GaussSet& set) {
    std::vector<double> v;
    for (int32_t i = 0; i < set.Count(); ++i)
        v.push_back(set.Peaks()[i].amplitude);
    return v;
}

TEST(GaussSetOrder, SortsByEitherKeyInEitherDirection) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Amplitudes 1..5 tag the peaks; positions 30, NaN, 10, 50, 20.
    const std::vector<GaussPeak> peaks = {Peak(1, 30), Peak(2, nan), Peak(3, 10), Peak(4, 50),
                                          Peak(5, 20)};
    struct Case {
        bool byAmplitude;
        int32_t direction;
        std::vector<double> order;
    };
    // Ascending positions 10, 20, 30, 50 belong to tags 3, 5, 1, 4. The NaN of tag 2 stays last in
    // the descending order too. Only -1 is tested as descending; 0 and 7 both ascend.
    for (const Case& c : {Case{false, 0, {3, 5, 1, 4, 2}}, Case{false, -1, {4, 1, 5, 3, 2}},
                          Case{true, 0, {1, 2, 3, 4, 5}}, Case{true, -1, {5, 4, 3, 2, 1}},
                          Case{true, 7, {1, 2, 3, 4, 5}}}) {
        GaussSet set = Set(peaks);
        set.Sort(c.byAmplitude, c.direction);
        EXPECT_EQ(Amplitudes(set), c.order) << c.byAmplitude << " " << c.direction;
    }
    GaussSet empty;
    empty.Sort(true, -1);
    EXPECT_EQ(empty.Count(), 0);
}

} // namespace

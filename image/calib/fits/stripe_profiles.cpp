/*
 * Turns sums gathered per row and column into means, scales them to factors and looks them up.
 * Init must size the tables chosen by `mask` before anything is measured. Average then overwrites
 * the sums in place but keeps the counts, which from there on just mark an entry as measured, so a
 * second Average would divide again.
 */
#include "image/calib/fits/stripe_profiles.h"

#include <algorithm>
#include <cmath>

void StripeProfiles::Init(int32_t columns, int32_t rows) {
    if (mask & 1) table[0].assign(size_t(rows), StripeEntry{});
    if (mask & 2) table[1].assign(size_t(columns), StripeEntry{});
}

void StripeProfiles::Average(int d, bool integer) {
    for (StripeEntry& e : table[d])
        for (int c = 0; c < 3; ++c)
            if (e.count[c] > 1)
                e.sum[c] = integer ? std::trunc(e.sum[c] / e.count[c]) : e.sum[c] / e.count[c];
}

double StripeProfiles::MinOffset(int d, const uint8_t planes[3]) const {
    // Starting at 0 makes the result 0 or negative: a profile with positive values alone gives 0.
    double low = 0;
    for (const StripeEntry& e : table[d])
        for (int c = 0; c < 3; ++c)
            if (planes[c] && e.count[c] > 0) low = std::min(low, e.sum[c]);
    return low;
}

void StripeProfiles::Normalize(int d, const uint8_t planes[3], bool combined) {
    double sum[3] = {}, n[3] = {};
    for (const StripeEntry& e : table[d])
        for (int c = 0; c < 3; ++c)
            if (planes[c] && e.count[c] > 0) {
                sum[c] += e.sum[c];
                n[c] += 1;
            }
    double mean[3];
    for (int c = 0; c < 3; ++c)
        mean[c] = n[c] > 0 ? sum[c] / n[c] : 1.0;
    if (combined) {
        // Each entry weighs the same: sums 10 and 30 over 1 and 3 entries give 40 / 4 = 10.
        const double all =
            (n[0] + n[1] + n[2]) > 0 ? (sum[0] + sum[1] + sum[2]) / (n[0] + n[1] + n[2]) : 1.0;
        mean[0] = mean[1] = mean[2] = all;
    }
    for (StripeEntry& e : table[d])
        for (int c = 0; c < 3; ++c)
            if (planes[c] && e.count[c] > 0 && mean[c] != 0) e.sum[c] /= mean[c];
}

bool StripeProfiles::Value(int d, int32_t i, int c, double& v) const {
    const StripeEntry& e = table[d][size_t(i)];
    if (e.count[c] > 0) {
        v = e.sum[c];
        return true;
    }
    double s = 0;
    int n = 0;
    for (int k = 0; k < 3; ++k)
        if (e.count[k] > 0) s += e.sum[k], ++n;
    if (n == 0) return false;
    v = s / n;
    return true;
}

// The alignment settings and the storing of a match result.
#include "image/stack/align/align_settings.h"

#include <cmath>

AlignSettings DefaultAlignSettings() {
    return AlignSettings();
}

void MatchResult::GeometryFromTrans(const TRANS& t) {
    shiftX = float(t.cx[0] * 256.0);
    shiftY = float(t.cy[0] * 256.0);
    // The scale is the inverse of the geometric mean of the lengths of the two linear rows. With
    // both rows of length 2, the product of the roots is 2 and s is 0.5.
    const double s = 1.0 / std::sqrt(std::sqrt(t.cy[1] * t.cy[1] + t.cy[2] * t.cy[2]) *
                                     std::sqrt(t.cx[1] * t.cx[1] + t.cx[2] * t.cx[2]));
    scaling = std::fabs(s - 1.0) < 1e-7 ? 1.0f : float(s);
    // For a pure rotation by a, the first term gives a and the second -a, so half their difference
    // is a. Averaging both rows spreads a slight shear evenly.
    const double a = (std::atan2(t.cy[1], t.cy[2]) - std::atan2(t.cx[2], t.cx[1])) / 2.0;
    angle = std::fabs(a) < 1e-12 ? 0.0f : float(a);
}

void MatchResult::SetTrans(const TRANS& t) {
    GeometryFromTrans(t);
    if (t.order < 2) {
        trans.N = t.N;
        for (int i = 0; i < 3; ++i) {
            trans.cx[i] = t.cx[i];
            trans.cy[i] = t.cy[i];
        }
        trans.N_match = t.N_match;
        trans.N_ok = t.N_ok;
        trans.sig = t.sig;
        trans.N_Master = t.N_Master;
        // An order of 4 stays, because the higher terms of the old record were not overwritten
        // above.
        if (trans.order != 4) trans.order = 1;
    } else {
        trans = t;
    }
    trans.sy = t.sy;
}

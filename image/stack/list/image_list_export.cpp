/*
 * Turns one quantity of an image list into arrays of doubles, one row per position. The channel
 * number first has to yield a title, which doubles as the test for a known channel; only then are
 * the arrays built and preset to NaN, and a pass over the positions fills the rows that have an
 * entry. Single values go to y, while the two table channels put column numbers in y and their
 * values in z.
 */
#include "image/stack/list/image_list_export.h"

#include "core/arrays/arry.h"
#include "image/stack/list/image_list.h"
#include "platform/files/native_path.h"

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

constexpr double kExportDegreesPerRadian = 57.29577951308232;
constexpr int32_t kTransColumns = 23;
constexpr int32_t kStarColumns = 7;

// A null result marks an unknown channel, and ExportChannel relies on it to stop before building
// an array, so a new channel needs a title here too.
const char* ChannelTitle(int32_t channel) {
    switch (channel) {
    case kExportShiftX:
        return "X-Positionskorrektur";
    case kExportShiftY:
        return "Y-Positionskorrektur";
    case kExportRotation:
        return "Rotationskorrektur";
    case kExportScaling:
        return "Skalierungskorrektur";
    case kExportDeviation:
        return "Abweichung vom Master";
    case kExportTrans:
        return "Transformationskoeff. (order, cx[], cy[], N_match, N_ok, N, sig, N_Master, sy)";
    case kExportStarTable:
        return "Stern-Eigenschaften (N, Nsub, FWMH, Ex, phi, Chi2, Drift)";
    case 65:
        return "Zahl der im Bild identifizierten Sterne";
    case 66:
        return "Zahl der im vorgegebenen Master-Ausschnitt identifizierten Sterne";
    case 67:
        return "Sterndurchmesser (FWHM) aus der Anpassung einer Gausskurve ";
    case 68:
        return "Stern-Exzentrizität sqrt(1-(b/a)²) mit a und b als großer und kleiner Halbachse";
    case 69:
        return "Winkel der Stern-Elliptizität";
    case 70:
        return "Abweichung der Sternform von einem Gaussprofil (Chi²)";
    case kExportDrift:
        return "Sterndrift";
    default:
        return nullptr;
    }
}

// The star properties in the order of the star-table columns.
double StarValue(const ImageListEntry& e, int32_t k) {
    switch (k) {
    case 0:
        return e.stars;
    case 1:
        return e.starsInSection;
    case 2:
        return e.fwhm;
    case 3:
        return e.eccentricity;
    case 4:
        return e.ellipticityAngle;
    case 5:
        return e.chi2;
    default:
        return e.drift;
    }
}

// Shifts are stored in units of 1/256 and the angle in radians, both with the opposite sign of the
// exported value: a shiftX of -384 gives 1.5. Channels 65 to 71 become the star properties 0 to 6.
double OneValue(const ImageListEntry& e, int32_t channel) {
    switch (channel) {
    case kExportShiftX:
        return -e.shiftX / 256.0;
    case kExportShiftY:
        return -e.shiftY / 256.0;
    case kExportRotation:
        return -e.angle * kExportDegreesPerRadian;
    case kExportScaling:
        return e.scaling;
    case kExportDeviation:
        return e.deviation / 256.0;
    default:
        return StarValue(e, channel - kExportStars);
    }
}

// The last-write time of a file in seconds; false when it has none.
bool FileSeconds(const char* path, double& seconds) {
    struct stat st {};
    // On failure `seconds` stays untouched.
    if (!path || !*path || ::stat(win::PathToNative(path).c_str(), &st) != 0) return false;
    seconds = double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9;
    return true;
}

double* Values(Arry& a) {
    return reinterpret_cast<double*>(a.Data());
}

} // namespace

int32_t ExportChannel(const ImageList& list, int32_t channel, Arry& x, Arry& y, Arry& z,
                      std::string& title) {
    const char* name = ChannelTitle(channel);
    title = name ? name : "";
    const int32_t n = int32_t(list.Count());
    // An empty list still gets its title; in both cases x, y and z stay as they were.
    if (!name || n == 0) return 0;
    const int32_t columns = channel == kExportTrans       ? kTransColumns
                            : channel == kExportStarTable ? kStarColumns
                                                          : 1;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    x.Construct1D(kArryDouble, n);
    if (columns == 1) {
        y.Construct1D(kArryDouble, n);
        for (int32_t i = 0; i < n; ++i)
            Values(y)[i] = nan;
    } else {
        y.Construct1D(kArryDouble, columns);
        for (int32_t c = 0; c < columns; ++c)
            Values(y)[c] = c + 1;
        // Rows vary fastest in z: with n = 3, row 1 of column 2 lies at 1 + 2 * 3 = 7.
        const int32_t sizes[2] = {n, columns};
        z.ConstructN(kArryDouble, 2, sizes);
        for (int32_t i = 0; i < n * columns; ++i)
            Values(z)[i] = nan;
    }
    // Times relative to the file at position 0, when that file has one.
    double t0 = 0;
    const int32_t first = list.FindByNumber(0);
    const bool timed = first >= 0 && FileSeconds(list.Name(uint32_t(first)), t0);
    if (timed) title += " vs. t(s)";
    for (int32_t i = 0; i < n; ++i) {
        // i is a position, not a slot; where no entry has it, x keeps the negative result and the
        // values stay NaN.
        const int32_t slot = list.FindByNumber(i);
        Values(x)[i] = slot;
        if (slot < 0) continue;
        const ImageListEntry& e = *list.Entry(uint32_t(slot));
        // Frames of one file share its write time, so the frame's own time in milliseconds, or
        // else a millionth of a second per frame index, keeps them apart: a frameTime of 2500 adds
        // 2.5 s.
        double t = 0;
        if (timed && FileSeconds(list.Name(uint32_t(slot)), t))
            Values(x)[i] = (t - t0) + (e.frameTime != 0 ? e.frameTime * 0.001 : e.frame * 1e-6);
        if (columns == 1) {
            Values(y)[i] = OneValue(e, channel);
        } else if (channel == kExportTrans) {
            // TransToArray has to deliver at least kTransColumns doubles, because the copy does
            // not ask for the size.
            Arry row;
            TransToArray(e.trans, row);
            for (int32_t c = 0; c < kTransColumns; ++c)
                Values(z)[i + c * n] = Values(row)[c];
        } else {
            for (int32_t c = 0; c < kStarColumns; ++c)
                Values(z)[i + c * n] = StarValue(e, c);
        }
    }
    return n;
}

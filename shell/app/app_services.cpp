// Message boxes, identity texts and the initial data sets of the shell.
#include "shell/app/app_services.h"

#include "core/datasets/dset.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"

#include <cmath>

// Null and empty both mean no error, so a caller can hand on an error text without testing it
// first.
void AppError(win::Window* window, const char* text) {
    if (!text || !*text) return;
    ErrorBox(window, text);
}

void AppErrorTitled(win::Window* window, const char* text, const char* caption) {
    if (!text || !*text) return;
    ErrorBoxTitled(window, text, caption);
}

// Unlike the error boxes, an empty text is not held back, since the caller needs an answer in
// return.
int AppMessage(win::Window* window, const char* text, const char* caption, uint32_t type) {
    return TitledMessageBox(window, text, caption, type);
}

const char* OutOfMemoryText() {
    return "Nicht ausreichend Speicher verfügbar!";
}

void DataSetCreationError(win::Window* window, const char* text) {
    // Here an empty text does not silence the box: the failure is reported in any case, with lack
    // of memory as the assumed cause.
    ErrorBoxTitled(window, text && *text ? text : OutOfMemoryText(),
                   "Fehler bei der Erzeugung eines Datensatzes:");
}

const char* SettingsRoot() {
    return kProfileRoot;
}
const char* AppName() {
    return "Velquo";
}
const char* AppFrameName() {
    return "VelquoApp";
}
// The version is also written by hand in the about box, in its release notes and in the number for
// the support mail; a new version has to change each place.
const char* AppVersionText() {
    return "Version 0.9.7 (64-Bit)";
}
const char* OldIniName() {
    return "velquo.ini";
}

namespace {

// The polyline of data set 0: the box's left corners first, the frame, then the
// letters of "VELQUO" and a wave that runs out to the right edge at x = 9.
struct P {
    double x, y;
};
// The letters take 35 points and the wave gets the other 31. A longer letter list shortens the
// wave, which needs at least two points because its step divides by rest - 1.
constexpr int kPolylinePoints = 66;

void FillPolyline(double* x, double* y) {
    static const P letters[] = {
        {-1, 2},    {-1, -1},   {9, -1},     {9, 2},      {-1, 2}, // frame
        {0, 1.5},   {0.4, 0},   {0.8, 1.5},                        // V
        {1.8, 1.5}, {1.2, 1.5}, {1.2, 0.75}, {1.7, 0.75}, {1.2, 0.75}, {1.2, 0},   {1.8, 0}, // E
        {2.2, 1.5}, {2.2, 0},   {2.8, 0},                                                    // L
        {3.2, 0},   {3.2, 1.5}, {3.9, 1.5},  {3.9, 0},    {3.2, 0},    {3.6, 0.4}, {4.1, -0.2},
        {3.9, 0},                                                     // Q
        {4.4, 1.5}, {4.4, 0},   {5.0, 0},    {5.0, 1.5},              // U
        {5.5, 1.5}, {5.5, 0},   {6.2, 0},    {6.2, 1.5},  {5.5, 1.5}, // O
    };
    constexpr int n = int(sizeof letters / sizeof letters[0]);
    int i = 0;
    for (; i < n; ++i) {
        x[i] = letters[i].x;
        y[i] = letters[i].y;
    }
    const int rest = kPolylinePoints - n;
    for (int k = 0; k < rest; ++k, ++i) {
        // k runs from 0 to 30, so x goes from 6.4 to exactly 9.0, the frame's right edge.
        x[i] = 6.4 + (9.0 - 6.4) * k / (rest - 1);
        y[i] = 0.5 + 0.8 * std::sin(k * 0.6);
    }
}

void MakeDoubles(Arry& a, int32_t n) {
    // The old contents are given up first, as the set may already hold an array of another size.
    a.Destroy();
    a.Construct1D(4, n);
}

} // namespace

bool InitialDataSets(Velquo& client) {
    // The argument is the highest index needed. Sets 0 and 1 are used below without a null test,
    // which relies on this check.
    if (!client.EnsureDataSet(1)) {
        AppError(&client,
                 "Nicht genügend Speicher für die Initialisierung der Datensätze vorhanden!");
        return false;
    }
    client.SetActiveDataSet(0);
    VelquoData* word = client.At(0);
    MakeDoubles(word->X, kPolylinePoints);
    MakeDoubles(word->Y, kPolylinePoints);
    double px[kPolylinePoints], py[kPolylinePoints];
    FillPolyline(px, py);
    for (int i = 0; i < kPolylinePoints; ++i) {
        // Squeezes the word towards the right: -1 stays -1, while 9 becomes 9 * (1 - 10 / 25) =
        // 5.4.
        const double x = px[i] * (1 - (1 + px[i]) / 25);
        word->X.At1D<double>(i) = x;
        // Uses the squeezed x, so the height shrinks along the word as if seen at an angle. At x =
        // -1 y is unchanged; at x = 5.4 the frame's 2 becomes about 1.03 and its -1 about -0.23.
        word->Y.At1D<double>(i) = py[i] + (1 + x) * (0.03 - py[i] / 11);
    }
    VelquoData* sine = client.At(1);
    MakeDoubles(sine->X, 5);
    MakeDoubles(sine->Y, 5);
    for (int i = 0; i < 5; ++i) {
        // The points lie at 0.2, 1.35, 2.5, 3.65 and 4.8, within one period of the sine.
        const double x = 0.2 + 1.15 * i;
        sine->X.At1D<double>(i) = x;
        sine->Y.At1D<double>(i) = std::sin(x);
    }
    return true;
}

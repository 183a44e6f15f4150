// Display quantities, abscissa units and the choice of the shown series.
#include "optics/display_quantities.h"

#include "core/arrays/arry.h"
#include "optics/derived_data.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_host.h"
#include "optics/optics_model.h"
#include "optics/optics_types.h"

// Maps selectors to display quantities and keeps the shown series, the derived arrays, the
// abscissa unit and the staleness bits of the display in step. The table is the base: row q - 1
// describes quantity q by its two labels, the data type that measures it (-1 if none does) and two
// masks of state bits. SelectDisplay, SetSeriesMode and ReapplyUnit change the display state and
// let ComputeShownSeries fill the curves through ComputeDerived. The low byte of stateBits
// concerns the data, the next one the model.
const OpticsAxisLabel OpticsAxisLabels[28] = {
    {"x\\ga (cm\\^-1\\.)", "x\\ga (cm\\^-1\\.)", -1, 0xf2, 0x81},
    {"x\\ga (cm\\^-1\\.)", "x\\ga (cm\\^-1\\.)", -1, 0xf2, 0x81},
    {" Brechungsindex", " Refractive Index", -1, 0x82, 0x82},
    {" Extinktion", " Extinction", 5, 0, 0xf3},
    {" Absorption", " Absorption", 3, 0, 0xf3},
    {" Reflexion", " Reflection", 1, 0, 0xf3},
    {" Transmission", " Transmittance", 0, 0, 0xf3},
    {" k", " k", -1, 0xf2, 0x83},
    {" \\ge\\_1\\.", " \\ge\\_1\\.", -1, 0xf1, 0x83},
    {" \\ge\\_2\\.", " \\ge\\_2\\.", -1, 0xf2, 0x83},
    {" Brechungsindex", " Refractive Index", -1, 0xf1, 0x82},
    {" \\ga * E (cm\\^-1\\.eV)", " \\ga * E (cm\\^-1\\.eV)", -1, 0xf2, 0x81},
    {" sqrt (\\ga * E)", " sqrt (\\ga * E)", -1, 0xf2, 0x81},
    {" 1 / (\\ga * n * E) (cm/eV)", " 1 / (\\ga * n * E) (cm/eV)", -1, 0xf2, 0x83},
    {"xAbsorption", "xAbsorption", 4, 0, 0xf3},
    {" (\\ga * E)\\^2\\. (cm\\^-1\\.eV)\\^2\\.", " (\\ga * E)\\^2\\. (cm\\^-1\\.eV)\\^2\\.", -1,
     0xf2, 0x81},
    {" R²", " R²", 2, 0, 0xf3},
    {" Phase (deg)", " Phase Signal (deg)", 6, 0, 0x81},
    {" Intensität", " Intensity", 7, 0, 0},
    {" Meßsignal", " Signal", 8, 0, 0},
    {" ln ((1 - R) / T)", " ln ((1 - R) / T)", -1, 0, 0xf3},
    {" \\gY (Grad)", " \\gY (deg)", 13, 0, 0xf3},
    {" \\gD (Grad)", " \\gD (deg)", 14, 0, 0xf3},
    {" tan \\gY", " tan \\gY", 13, 0, 0xf3},
    {" cos \\gD", " cos \\gD", 14, 0, 0xf3},
    {" R\\_s\\.", " R\\_s\\.", 13, 0, 0xf3},
    {" R\\_p\\.", " R\\_p\\.", 14, 0, 0xf3},
    {" \\gD (Grad)", " \\gD (deg)", 14, 0, 0xf3},
};

const char* const kUncoatedSubstrateLabel[2] = {" Leeres Substrat", " Uncoated Substrate"};

namespace {

// Rows follow the AbscissaUnit codes 0 to 7, columns are German and English. AbscissaTitle returns
// these texts with their leading blank, unlike AxisLabelText.
const char* const kAbscissaTitles[8][2] = {
    {" Wellenzahl (cm\\^-1\\.)", " Wavenumber (cm\\^-1\\.)"},
    {" Energie (eV)", " Photon Energy (eV)"},
    {" Wellenlänge (nm)", " Wavelength (nm)"},
    {" Wellenlänge (µm)", " Wavelength (µm)"},
    {" E\\^2\\. (eV\\^2\\.)", " E\\^2\\. (eV\\^2\\.)"},
    {" Wellenlänge (Å)", " Wavelength (Å)"},
    {" t (s)", " t (s)"},
    {" Winkel (Grad)", " Angle (deg)"},
};

constexpr char kAttention[] = "Achtung:";
constexpr char kAlphaModelled[] = "Für den Absorptionskoeffizienten, der im gewählten Datentyp "
                                  "enthalten ist,\nwird der modellierte Absorptionskoeffizient "
                                  "verwendet!";
constexpr char kIndexModelled[] = "Für den Brechungsindex, der im gewählten Datentyp enthalten "
                                  "ist,\nwird der modellierte Schichtbrechungsindex verwendet!";
constexpr char kNoTwoSeries[] =
    "Für den aktuellen Datentyp können keine zwei Datenreihen berechnet werden!";
// Byte 1 of the state bits: everything about the model is stale.
constexpr int32_t kModelStale = 0x8000;

int32_t DisplayTypeOf(const OpticsEvaluation& eval, int32_t series) {
    return series == 0 ? eval.dataType : eval.data.dataType2;
}

int32_t DisplayCategoryOf(const OpticsEvaluation& eval, int32_t series) {
    return OpticsDataTypeAt(DisplayTypeOf(eval, series)).category;
}

bool IsIntensity(int32_t category) {
    return category == 0 || category == 1 || category == 3;
}

} // namespace

const OpticsAxisLabel& AxisLabelOf(int32_t q) {
    // A number out of range falls back to the last row, while MeasuredTypeOf answers -1 for it.
    if (q < 1 || q > 28) q = 28;
    return OpticsAxisLabels[q - 1];
}

const char* AxisLabelText(int32_t q, int32_t language) {
    const OpticsAxisLabel& l = AxisLabelOf(q);
    // The + 1 skips the label's first character, a blank or an x, so a new table entry needs such
    // a lead character too.
    return (language == 1 ? l.english : l.german) + 1;
}

const char* AbscissaTitle(int32_t unit, int32_t language) {
    if (unit < 0 || unit > 7) unit = 0;
    return kAbscissaTitles[unit][language == 1 ? 1 : 0];
}

// nu is in 1/cm: 10000 gives 1000 nm, 1 µm or 10000 Å, and zero gives an infinite wavelength.
// Codes without a case, the kinetic and goniometric ones among them, return nu unchanged.
double ConvertWavenumber(double nu, int32_t unit) {
    switch (unit) {
    case kUnitEv:
        return kEnergyPerWavenumber * nu;
    case kUnitNm:
        return 1e7 / nu;
    case kUnitMicrometre:
        return 1e4 / nu;
    case kUnitEv2:
        return (kEnergyPerWavenumber * nu) * (kEnergyPerWavenumber * nu);
    case kUnitAngstrom:
        return 1e8 / nu;
    default:
        return nu;
    }
}

void RequestRecompute(OpticsDisplay& display, OpticsHost& host) {
    if (!display.simulationShown) display.dataCurvesShown = true;
    display.plotCurrent = false;
    // Each nonzero mask of the label table contains 0x80, the bit ModelCurrent sees after shifting
    // this one down, so only a quantity with a zero model mask still counts as current.
    display.stateBits |= kModelStale;
    host.RequestRecompute();
}

void UpdateDataCurveVisibility(OpticsDisplay& display) {
    display.dataCurvesShown = display.computable && !display.simulationShown;
    display.plotCurrent = false;
}

int32_t PairAnalysis(const OpticsEvaluation& eval) {
    return eval.CombinationFlags();
}

int32_t QuantityOf(const OpticsEvaluation& eval, int32_t selector, int32_t series) {
    return ResolveQuantity(selector, series, DisplayTypeOf(eval, series), PairAnalysis(eval));
}

int32_t FindSeriesOfCategory(const OpticsEvaluation& eval, int32_t category) {
    for (int32_t i = 0; i < eval.SeriesCount(); ++i)
        if (DisplayCategoryOf(eval, i) == category) return i;
    return -1;
}

int32_t MeasuredTypeOf(int32_t q) {
    if (q < 1 || q > 28) return -1;
    return OpticsAxisLabels[q - 1].measuredAs;
}

bool IsMeasuredQuantity(const OpticsEvaluation& eval, int32_t q, int32_t series) {
    const int32_t type = MeasuredTypeOf(q);
    if (type < 0) return false;
    // Types 9 to 14 (epsilon, n and k, psi and delta) come in pairs and count as measured only
    // when the pair is complete.
    if (type >= 9 && type <= 14 && PairAnalysis(eval) != kSeriesPaired) return false;
    // Categories are compared, not types, so a quantity also counts as measured when its type
    // merely shares the category of the series; FinalConversion then makes extinction or R^2 from
    // the stored values.
    return OpticsDataTypeAt(type).category == DisplayCategoryOf(eval, series);
}

bool DataCurrent(const OpticsEvaluation& eval, const OpticsDisplay& display) {
    // The low byte holds the data bits, which SelectDisplay clears after a successful computation.
    // The loop checks hidden series as well as shown ones.
    const int32_t stale = display.stateBits & 0xff;
    for (int32_t i = 0; i < eval.SeriesCount(); ++i) {
        const int32_t mask = display.selector >= 1000
                                 ? 0xf0
                                 : AxisLabelOf(QuantityOf(eval, display.selector, i)).dataMask;
        if (stale & mask) return false;
    }
    return true;
}

bool ModelCurrent(const OpticsEvaluation& eval, const OpticsDisplay& display) {
    const int32_t stale = (display.stateBits >> 8) & 0xff;
    for (int32_t i = 0; i < eval.SeriesCount(); ++i) {
        const int32_t mask = display.selector < -1
                                 ? 0xf3
                                 : AxisLabelOf(QuantityOf(eval, display.selector, i)).modelMask;
        if (stale & mask) return false;
    }
    return true;
}

// Returns a bit mask, 1 for the first series and 2 for the second, or 0 if the mode admits none.
// The first admitted series is taken to begin with; the second is added or takes its place,
// depending on pairing and quantity.
int32_t ShownSeries(const OpticsEvaluation& eval, int32_t selector, int32_t mode) {
    const int32_t pair = PairAnalysis(eval);
    int32_t mask = 0;
    int32_t q0 = 0;
    bool first = true;
    for (int32_t i = 0; i < eval.SeriesCount() && i < 2; ++i) {
        if (mode != kSeriesAsAbscissa && !(mode & (1 << i))) continue;
        const int32_t q = QuantityOf(eval, selector, i);
        if (first) {
            mask |= 1 << i;
            q0 = q;
            first = false;
            continue;
        }
        // ln((1 - R) / T) has no measured type of its own but follows from measured series by
        // arithmetic, so it is treated like a measured quantity.
        const int32_t measured = q == kQtyLnRT ? 0 : MeasuredTypeOf(q);
        if (!(pair & kSeriesPaired)) {
            if (measured >= 0 || IsIntensity(DisplayCategoryOf(eval, i))) mask |= 1 << i;
            continue;
        }
        if (q != q0) {
            mask |= 1 << i;
            continue;
        }
        if (measured >= 0 || !eval.layers.IsSingleLayer()) continue;
        // Computed once from the pair, drawn on one series only.
        const int32_t own = DisplayCategoryOf(eval, i);
        const int32_t other = DisplayCategoryOf(eval, 1 - i);
        // Epsilon1 and the index prefer the reflection series, then transmission; other properties
        // prefer transmission, then absorptance. With T as series 0 and R as series 1, k stays on
        // series 0, while epsilon1 moves to series 1 and the mask becomes 2.
        const bool here = (q != kQtyEps1 && q != kQtyMeasuredIndex)
                              ? own == 0 || (own == 3 && other != 0)
                              : own == 1 || (own == 0 && other != 1);
        if (here) mask = 1 << i;
    }
    return mask;
}

int32_t ComputeShownSeries(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host) {
    Arry* derived[2] = {&eval.derived.Y, &eval.derived.Z};
    // A hidden series must keep no outdated curve. This precedes the computation, since a selector
    // of 1000 or above fills both arrays even when one series is shown.
    for (int32_t i = 0; i < 2; ++i)
        if (!(display.shownMask & (1 << i))) derived[i]->Reset();
    int32_t failed = 0, cannot = 0, done = 0;
    const bool both = (display.shownMask & 3) == 3;
    // Series 0 has to come first: in a pair computation its run fills both arrays, and the call
    // for series 1 relies on that.
    for (int32_t i = 0; i < 2; ++i) {
        if (!(display.shownMask & (1 << i))) continue;
        const int32_t r = ComputeDerived(eval, display, host, display.selector, i, both);
        if (r >= 0) {
            done |= 1 << i;
            host.PlotDataChanged();
            continue;
        }
        failed |= 1 << i;
        if (r == -2) cannot |= 1 << i;
    }
    // A series that cannot carry the quantity is dropped silently if the other one succeeded. With
    // T and R measured at equal ambient index and absorptance wanted on both, series 1 returns -2,
    // so shownMask goes from 3 to 1 and the result is 0.
    if (cannot && done) {
        display.shownMask &= ~cannot;
        derived[(cannot & 2) ? 1 : 0]->Reset();
        failed &= ~cannot;
    }
    host.Redraw();
    return failed;
}

bool SelectDisplay(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host,
                   int32_t selector) {
    int32_t mask = ShownSeries(eval, selector, display.seriesMode);
    if (mask == 0) return false;
    const int32_t oldMask = display.shownMask;
    // The note on modelled values is said once when the quantity is chosen, not
    // again each time the same quantity is shown anew (a layer chosen, a series).
    const bool sameQuantity = display.computable && display.selector == selector;
    display.shownMask = mask;
    // Set before the computation, because ComputeDerived fills nothing while this flag is false.
    display.computable = true;
    if (!sameQuantity) {
        if (selector == kQtyEps1) host.Note(kAttention, kAlphaModelled);
        if (selector == kQtyEps2 || selector == kQtyInvAlphaNE)
            host.Note(kAttention, kIndexModelled);
    }
    const int16_t oldSelector = display.selector;
    display.selector = static_cast<int16_t>(selector);
    // Plotting one series over the other needs both. The mode is changed before ReapplyUnit, since
    // SetAbscissaUnit only stores the unit in the old mode and would not rebuild derived.X.
    if (display.seriesMode == kSeriesAsAbscissa && mask != 3) {
        display.shownMask = ShownSeries(eval, selector, kSeriesBoth);
        display.seriesMode = kSeriesBoth;
        ReapplyUnit(eval, display, host);
    }
    if (ComputeShownSeries(eval, display, host) != 0) {
        display.selector = oldSelector;
        display.shownMask = oldMask;
        return false;
    }
    display.stateBits &= ~0xff;
    host.SetAxisTitles(2);
    RequestRecompute(display, host);
    return true;
}

void SetSeriesMode(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host, int32_t mode) {
    const int16_t previous = display.seriesMode;
    // Choosing the current mode again switches back to both series.
    int32_t next = mode == previous ? kSeriesBoth : mode;
    if (eval.SeriesCount() < 2) next = kSeriesFirst;
    int32_t mask = ShownSeries(eval, display.selector, next);
    if (next == kSeriesAsAbscissa && mask != 3) {
        host.ErrorBox("", kNoTwoSeries);
        next = previous;
        // The mask above belongs to the refused mode, so it is worked out again for the one that
        // stays.
        mask = ShownSeries(eval, display.selector, next);
    }
    display.seriesMode = static_cast<int16_t>(next);
    const bool changed = mask != display.shownMask;
    if (changed) {
        display.shownMask = mask;
        if (ComputeShownSeries(eval, display, host) != 0) {
            display.seriesMode = previous;
            RequestRecompute(display, host);
            return;
        }
    }
    // derived.X was not kept up to date while a series served as abscissa, so it is rebuilt now
    // that the new mode is stored.
    if (previous == kSeriesAsAbscissa) {
        ReapplyUnit(eval, display, host);
        host.SetAxisTitles(3);
    } else {
        host.SetAxisTitles(2);
    }
    display.dataCurvesShown = true;
    // The model curves need a new run only if there are some and the set of shown series has
    // changed.
    if (eval.modelMask != 0 && changed) RequestRecompute(display, host);
    host.Redraw();
}

bool SetAbscissaUnit(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host,
                     int32_t unit) {
    // The abscissa is a series in this mode, so the unit is only remembered until ReapplyUnit
    // applies it on leaving the mode.
    if (display.seriesMode == kSeriesAsAbscissa) {
        display.unit = static_cast<int16_t>(unit);
        return true;
    }
    // The conversion starts from the measured X each time, not from derived.X, so repeated changes
    // of unit build up no rounding errors.
    Values x = ReadValues(eval.data.X);
    // Time and angle abscissas are no wavenumbers: X is copied unconverted and the requested unit
    // is replaced by the fitting one.
    if (eval.kind == kMeasureKinetic) {
        unit = kUnitKinetic;
    } else if (eval.kind == kMeasureGoniometric) {
        unit = kUnitGoniometric;
    } else {
        if (unit < kUnitWavenumber || unit > kUnitAngstrom) unit = kUnitWavenumber;
        for (double& v : x)
            v = ConvertWavenumber(v, unit);
    }
    WriteArray(eval.derived.X, x);
    display.unit = static_cast<int16_t>(unit);
    host.SetAxisTitles(1);
    return true;
}

bool ReapplyUnit(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host) {
    if (!SetAbscissaUnit(eval, display, host, display.unit)) return false;
    return ComputeShownSeries(eval, display, host) == 0;
}

void SetLayerModelMode(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host, bool on,
                       bool reselect) {
    // A layer already chosen is kept; the index -1 stands for no current layer.
    if (on) {
        if (eval.layers.Current() < 0) eval.layers.SetCurrent(0);
    } else {
        eval.layers.SetCurrent(-1);
    }
    if (display.computable) return;
    if (reselect) {
        // computable is false here, so SelectDisplay does not take this for the same quantity and
        // shows its note again.
        SelectDisplay(eval, display, host, display.selector);
        return;
    }
    // Without reselect nothing is computed here; the flag is set and the note that SelectDisplay
    // would have given is shown directly.
    display.computable = true;
    if (display.selector == kQtyEps1) host.Note(kAttention, kAlphaModelled);
    if (display.selector == kQtyEps2 || display.selector == kQtyInvAlphaNE)
        host.Note(kAttention, kIndexModelled);
}

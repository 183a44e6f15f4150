// The display vocabulary of the optics evaluation: the axis labels, measured
// data types and dependency masks of the 28 display quantities, the abscissa
// units and their titles, the state the optics window keeps about what is
// shown, and the rules that decide which series are drawn in which quantity.
#pragma once

#include "optics/dat_ldr.h"

#include <cstdint>

class OpticsEvaluation;
class OpticsHost;

// One display quantity: its axis label (German, English; the first character is
// the scale flag, "x" logarithmic, blank linear), the data type it is measured
// as (-1 derived from the measurement), and the state bits it depends on (data
// mask: low byte, model mask: byte 1 of the state bits).
struct OpticsAxisLabel {
    const char* german;
    const char* english;
    int16_t measuredAs;
    uint8_t dataMask;
    uint8_t modelMask;
};
extern const OpticsAxisLabel OpticsAxisLabels[28];
// The label of an uncoated substrate.
extern const char* const kUncoatedSubstrateLabel[2];
// The label row of quantity q; outside 1..28 the row of 28.
const OpticsAxisLabel& AxisLabelOf(int32_t q);
// The label text in a language (0 German, 1 English) without its scale flag.
const char* AxisLabelText(int32_t q, int32_t language);

// Abscissa units: `AbscissaUnit` of the loader record (dat_ldr.h).
// The X title of a unit (with its blank scale flag); unknown units as 0.
const char* AbscissaTitle(int32_t unit, int32_t language);
// The abscissa value of wavenumber nu (1/cm) in a spectral unit (0..5; others
// unconverted).
double ConvertWavenumber(double nu, int32_t unit);

// Series display modes.
inline constexpr int16_t kSeriesFirst = 1;
inline constexpr int16_t kSeriesSecond = 2;
inline constexpr int16_t kSeriesBoth = 3;
inline constexpr int16_t kSeriesAsAbscissa = 128;

// What the optics window shows: its selector and series mode, the shown series,
// the abscissa unit, the staleness bits and whether the displayed quantity is
// computed from the measurement (false: only the model is shown).
struct OpticsDisplay {
    int16_t selector = -1;
    int16_t seriesMode = kSeriesBoth;
    int32_t shownMask = 0;
    int16_t unit = kUnitEv;
    int16_t language = 0;
    // Low byte: why the derived data are stale; byte 1: why the model values
    // are; 0x80 in either byte: everything.
    int32_t stateBits = 0;
    bool computable = true;
    // The plot: the data curves are drawn, the plot shows the current state, the
    // current layer's simulation is shown in place of the data.
    bool dataCurvesShown = true;
    bool plotCurrent = false;
    bool simulationShown = false;
};

// Shows the data curves (unless the simulation is shown in their place), marks
// the plot and the model stale and asks the host to recompute.
void RequestRecompute(OpticsDisplay& display, OpticsHost& host);
// The data curves are shown when the displayed quantity is computed from the
// measurement and the simulation is not shown; the plot is stale.
void UpdateDataCurveVisibility(OpticsDisplay& display);

// The series combination flags of the measurement.
int32_t PairAnalysis(const OpticsEvaluation& eval);
// The display quantity of selector for series 0 or 1.
int32_t QuantityOf(const OpticsEvaluation& eval, int32_t selector, int32_t series);
// The first series whose data type has `category`, or -1.
int32_t FindSeriesOfCategory(const OpticsEvaluation& eval, int32_t category);
// The data type quantity q is measured as; -1 for a derived quantity.
int32_t MeasuredTypeOf(int32_t q);
// Quantity q is the series' own kind of value (compared by category; the pair
// quantities only for a complete measured pair).
bool IsMeasuredQuantity(const OpticsEvaluation& eval, int32_t q, int32_t series);
bool DataCurrent(const OpticsEvaluation& eval, const OpticsDisplay& display);
bool ModelCurrent(const OpticsEvaluation& eval, const OpticsDisplay& display);
// The mask of the series drawn for selector in series mode `mode`.
int32_t ShownSeries(const OpticsEvaluation& eval, int32_t selector, int32_t mode);

// Computes the derived series of every shown series; series that cannot be
// computed are dropped when another one could. The mask of the failed series.
int32_t ComputeShownSeries(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host);
// Chooses what is displayed; false (the old selector kept) when nothing can be
// shown or the computation failed.
bool SelectDisplay(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host,
                   int32_t selector);
// Chooses the series display mode (the active one again: both series).
void SetSeriesMode(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host, int32_t mode);
// Converts the measured abscissa into the unit in the derived abscissa.
bool SetAbscissaUnit(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host,
                     int32_t unit);
bool ReapplyUnit(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host);
// Switches the layer model on (current layer 0 when none) or off (single layer).
void SetLayerModelMode(OpticsEvaluation& eval, OpticsDisplay& display, OpticsHost& host, bool on,
                       bool reselect);

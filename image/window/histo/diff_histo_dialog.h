// The dialog "Histogramm der Ausrichtungsabweichungen": the frames' alignment
// mismatches from the master as a histogram (with its running sum) or as their
// course over the list, opened from the stacking options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ImageList;
namespace win {
class Window;
}

enum : int {
    kDiffHistoDialog = 19360,
    kDiffHistoPlot = 19361,
    kDiffHistoBlockOnly = 19362,
    kDiffHistoUnmarked = 19363,
    kDiffHistoIntegral = 19364,
    kDiffHistoCourse = 19367,
    kDiffHistoHistogram = 19368,
};

// The choices of the dialog, kept while the program runs.
struct DeviationChoices {
    bool blockOnly = true;
    bool unmarked = false;
    bool integral = true;
    bool course = false; // false: histogram
};

// What the plot shows: points (x, y), with a histogram the running sum of the
// counts, and the text shown instead when there is nothing to plot.
struct DeviationPlot {
    std::vector<double> x, y, integral;
    std::string title;
    std::string message;
    double yTop = 0; // the y axis runs from 0 to here
};

DeviationPlot ComputeDeviationPlot(const ImageList& list, const DeviationChoices& choices);

// The plot the dialog shows at present (the last one it computed).
const DeviationPlot& ShownDeviationPlotForTesting();

// Runs the dialog modally; true when it ends with "&Zurück".
bool RunDiffHistoDialog(win::Window* parent, const ImageList& list, bool unmarkedFirst);

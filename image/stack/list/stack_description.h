// The description of a stack's result: the first file, the number of frames, the
// block, the scale and the clipping limits, as the result window records them.
#pragma once

#include <cstdint>
#include <string>

// How the frames' reader read RAW data: the gain and offset of the RAW reading,
// the bias, and the format word of the frame read last.
struct StackRawReading {
    double gain = 1.0;
    double offset = 0.0;
    int32_t bias = 0;
    int32_t format = 0;
};

struct StackDescriptionInput {
    std::string firstPath;      // the master's path, or the first frame's
    int32_t added = 0;          // frames added
    int32_t backgroundOnly = 0; // frames that gave only their background
    int32_t rangeFirst = 1;
    int32_t rangeLast = 0; // 0: no block
    double scale = 1.0;
    uint32_t options = 0;
    bool bayer = false;
    // Combined with the master: the mix limits (display levels) and ratio.
    bool mix = false;
    double mixLow = 0.0;
    double mixHigh = 0.0;
    double mixWeight = 1.0;
    // With a mix and one frame added: that frame's path.
    std::string onlyPath{};
    // The parts after the scale: the time of the stack (a day number, 0 none),
    // the window's lines (beginning with a line break), the level correction, the
    // frame selection by the list's limits, and the window's own description.
    double day = 0.0;
    StackRawReading raw{};
    std::string log{};
    double normalGain = 1.0;
    double selectLimit = 0.0;
    uint16_t darkDifferenceLimit = 0; // 1/256
    uint16_t darkIntensityLimit = 0;  // 1/256
    std::string windowDescription{};
};

// "name : Stack(n[+b]) aus [f-l], scale", the name being the part behind the last
// backslash or slash, then the date, the RAW reading's gain, offset and bias
// (when they matter), the window's lines, the level correction,
// the selection and the window's description, ending with a line break.
std::string StackDescription(const StackDescriptionInput& in);
// The limits line of sigma clipping: "Sigma-Clipping < kappa Sigma".
std::string DescribeSigmaLimits(double kappa);
// The line of a sigma clipping finished in a later pass with every frame: rows
// [0, rows) through `passes` clipping passes, the rows below through one fewer
// (rows 0 or the height: every row through `passes`); the passes counted with
// the first, plain one, as the progress window counts them.
std::string DescribeFinishedPasses(int32_t passes, int32_t rows, int32_t height);
// The line of a stack finished in its first pass (`pass` as the progress
// window counts it; 0: a stack combined band by band) after the bands of rows
// [0, rows) had every one of the `all` frames: the rows below hold only the
// first `frames`.
std::string DescribeFinishedRows(int32_t pass, int32_t rows, int32_t height, int32_t frames,
                                 int32_t all);
// The limits line of mean-deviation passes: "Mittel-Abweichung [low% ... high%]"
// with the percentages (low −100: no lower limit).
std::string DescribeDeviationLimits(double highPercent, double lowPercent);

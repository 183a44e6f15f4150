// The label format language of data labels, contour labels and tick labels, the
// value sources of its conversions and the standard tick-label texts of an axis.
#pragma once

#include <cstdint>
#include <string>

class Axis;
class Curve;
class Diagram;
class DiagramLayout;
class TickList;

// Whether a curve's number may stand at the point of plot fractions (fx, fy):
// inside the plot, clear of its borders.
bool CurveNumberFits(double fx, double fy);

// Label parameters of an axis, chosen from its labelled ticks.
struct TickLabelParams {
    int32_t decimals = 0;
    int32_t plainLimit = 0; // largest digit count written plainly on log axes of type 4
    int32_t suppressLeadingZero = 0;
    int32_t mantissaAlways = 0;
};

// Bits of the flags ParseLabelFormat reports.
enum : int32_t {
    kLabelLiteral = 0x1,
    kLabelFloating = 0x2,
    kLabelTickStyle = 0x4,
    kLabelIndex = 0x8,
};

// Checks a format against the allowed axis letters (null: "xXyYzZ"; a list that
// begins with "-" also allows error values). Returns the estimated output length,
// or -1 with the German message in `message` (at most size - 1 characters).
int32_t ParseLabelFormat(int32_t* flags, char* message, int32_t size, const char* format,
                         const char* allowed);

// The output's decimal character and multiplication sign put into a formatted
// text (a diagram without output keeps "." and the Windows-1252 multiplication
// sign).
void LocalizeDecimals(const DiagramLayout* diagram, std::string& text);
void LocalizeTimes(const DiagramLayout* diagram, std::string& text);

// One axis of a label context with the current value (display units) and the
// point's data index along it.
struct LabelAxisEntry {
    const Axis* axis = nullptr;
    double value = 0;
    int32_t index = 0;
    TickLabelParams params;
};

// The values the conversions of a label format read, and the text of one label.
class LabelFactory {
public:
    explicit LabelFactory(const DiagramLayout* diagram = nullptr) : diagram(diagram) {}
    virtual ~LabelFactory() = default;

    // Letter "I"/"i": the data index of the current axis (one- or zero-based);
    // otherwise the current axis's value, in axis units when raw.
    virtual double Value(bool raw, char letter);
    // Checks the format; a message lands in the output text. Returns the check's
    // result.
    int32_t Prepare(int32_t* flags, const char* format, const char* allowed);
    // The label of the current point by the alternative that starts at `format`
    // (up to "%|" or the end); the text is in `text`.
    const char* Format(const char* format, bool errorSigns);
    // The current value of axis i from a fraction of its range.
    void SetFraction(int32_t i, double fraction);

    const DiagramLayout* diagram;
    std::string text;
    LabelAxisEntry entries[3];
    int32_t count = 0;
    int32_t current = 0;

private:
    void Conversion(const char*& p, bool errorSigns);
};

// The value source of data labels: a label factory over the axes of a curve that
// also answers the error values "+" and "-" of the current point.
class DataLabelFactory : public LabelFactory {
public:
    DataLabelFactory(Diagram* diagram, Curve* curve);

    // "+" and "-": the upper and lower error value of the current point for the
    // current axis, from the curve's extra slot axis x 2 + (1 for "+"); 0 when
    // the slot holds no array or an empty one. Throws the array error "index"
    // for an array that is neither one- nor two-dimensional or too short.
    double Value(bool raw, char letter) override;
    // One entry per axis kind of the diagram, taken from the curve's axes, with
    // the range ends as ticks and their label decimals; false when an axis is
    // missing (the draw status then says so).
    bool PrepareAxisEntries();

    Diagram* owner;
    Curve* curve;
};

// The drawing interface of a diagram: every line, polygon, text, colour and font
// request goes to the output device the diagram currently draws into.
#include "plot/model/diagram_layout.h"

#include "plot/device/output_device.h"

#include <cassert>
#include <cmath>

// The device is set for the duration of one drawing; the operations that need it
// are only called while drawing.
#define VQ_OUTPUT() (assert(output && "drawing without an output device"), *output)

// Passes the drawing requests of a diagram to the device in output, mostly unchanged. Drawing and
// state calls assert that a device is set, whereas the queries at the end return a neutral value
// without one, so they can also be used between drawings. Text angle and output switch are
// additionally kept in the diagram, and pen widths are converted from its line height.
void DiagramLayout::MoveTo(double x, double y) {
    VQ_OUTPUT().MoveTo(x, y, false);
}
void DiagramLayout::MoveRel(double dx, double dy) {
    // The last argument marks the coordinates as relative to the current position.
    VQ_OUTPUT().MoveTo(dx, dy, true);
}
void DiagramLayout::LineTo(double x, double y) {
    VQ_OUTPUT().LineTo(x, y, false);
}
void DiagramLayout::LineRel(double dx, double dy) {
    VQ_OUTPUT().LineTo(dx, dy, true);
}

void DiagramLayout::Polyline(const DblPoint* points, int32_t n, bool filled) {
    VQ_OUTPUT().Polygon(points, n, filled);
}

void DiagramLayout::DrawPolygon(const Box3D& box, int32_t outline, bool filled) {
    VQ_OUTPUT().DrawBox3D(box, outline, filled);
}

void DiagramLayout::DrawText(const char* text) {
    // A null text is drawn as an empty one.
    VQ_OUTPUT().DrawText(text ? text : "");
}

double DiagramLayout::TextExtent(const char* text) {
    return VQ_OUTPUT().TextExtent(text ? text : "");
}

void DiagramLayout::SetFillColor(int32_t colour) {
    VQ_OUTPUT().SetFillColor(colour);
}

void DiagramLayout::SetShadedFill(int32_t colour, const double* factors) {
    VQ_OUTPUT().SetShadedFill(colour, factors);
}

void DiagramLayout::FillWithPenColor() {
    // Takes the pen colour as it is now; a later change of pen needs another call.
    VQ_OUTPUT().SetFillColor(output->penColor);
}

void DiagramLayout::FillRect(const DblRect& rect) {
    VQ_OUTPUT().FillRect(rect);
}

void DiagramLayout::SetPenColor(int32_t colour) {
    VQ_OUTPUT().SetPenColor(colour);
}

void DiagramLayout::SetPenWidth(int32_t units) {
    OutputDevice& out = VQ_OUTPUT();
    // Units are 1/2000 of the line height, evened out by the root of the aspect: line height 0.04,
    // aspect 4 and 100 units give 0.001. The line height must already be set by PrepareOutput.
    out.SetPenWidth(lineHeight / std::sqrt(out.Aspect()) * units / 2000);
}

double DiagramLayout::ScaleFont(double factor) {
    return VQ_OUTPUT().ScaleFont(factor);
}

int32_t DiagramLayout::SetCharset(int32_t code) {
    return VQ_OUTPUT().SetCharset(code);
}

int32_t DiagramLayout::ChangeOutputFlags(int32_t bits, int32_t operation) {
    // Only the four lowest bits reach the device.
    return VQ_OUTPUT().TextStyle(bits & 15, operation);
}

bool DiagramLayout::SetFontSize(double relative, double base, FontMetrics* out) {
    return VQ_OUTPUT().SetFontSize(relative, base, out);
}

double DiagramLayout::SetTextAngle(double radians) {
    // Keeps the angle the device reports back, which need not be the one requested.
    textAngle = VQ_OUTPUT().SetTextAngle(radians);
    return textAngle;
}

const char* DiagramLayout::DecimalChar() const {
    return VQ_OUTPUT().DecimalChar();
}

char DiagramLayout::MultiplySign() const {
    return VQ_OUTPUT().MultiplySign();
}

void DiagramLayout::EnableOutput(bool on) {
    // The stored flag has the opposite sense of the argument and changes together with the device.
    outputOff = on ? 0 : 1;
    VQ_OUTPUT().EnableOutput(on);
}

int32_t DiagramLayout::DeviceQuery(int32_t code) const {
    return output ? output->DeviceQuery(code) : 0;
}

double DiagramLayout::DeviceScale() const {
    // Without a device the aspect counts as 1, meaning equal units in x and y.
    return output ? output->Aspect() : 1;
}

const ColorTable* DiagramLayout::OutputPalette() const {
    // The table belongs to the device, so the pointer must not be kept beyond it.
    return output ? &output->Palette() : nullptr;
}

int32_t DiagramLayout::PaletteColor(int32_t index) const {
    return output ? output->PaletteColor(index) : kNoColor;
}

int32_t DiagramLayout::NotifyOwner(const void* change) {
    return output ? output->OnDiagramChanged(change) : 0;
}

// A unity build reads the next source right after this one.
#undef VQ_OUTPUT

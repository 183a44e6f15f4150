// The drawing interface of a diagram: every line, polygon, text, colour and font
// request goes to the output device the diagram currently draws into.
#include "plot/model/diagram.h"

#include "plot/device/output_device.h"

#include <cassert>
#include <cmath>

// The device is set for the duration of one drawing; the operations that need it
// are only called while drawing.
#define VQ_OUTPUT() (assert(output && "drawing without an output device"), *output)

void Diagram::MoveTo(double x, double y) {
    VQ_OUTPUT().MoveTo(x, y, false);
}
void Diagram::MoveRel(double dx, double dy) {
    VQ_OUTPUT().MoveTo(dx, dy, true);
}
void Diagram::LineTo(double x, double y) {
    VQ_OUTPUT().LineTo(x, y, false);
}
void Diagram::LineRel(double dx, double dy) {
    VQ_OUTPUT().LineTo(dx, dy, true);
}

void Diagram::LineRelScaled(double dx, double dy) {
    LineRel(dx * relWidth, dy * refHeight);
}

void Diagram::Polyline(const DblPoint* points, int32_t n, bool filled) {
    VQ_OUTPUT().Polygon(points, n, filled);
}

void Diagram::DrawPolygon(const Box3D& box, int32_t outline, bool filled) {
    VQ_OUTPUT().DrawBox3D(box, outline, filled);
}

void Diagram::DrawText(const char* text) {
    VQ_OUTPUT().DrawText(text ? text : "");
}

double Diagram::TextExtent(const char* text) {
    return VQ_OUTPUT().TextExtent(text ? text : "");
}

void Diagram::SetFillColor(int32_t colour) {
    VQ_OUTPUT().SetFillColor(colour);
}

void Diagram::SetShadedFill(int32_t colour, const double* factors) {
    VQ_OUTPUT().SetShadedFill(colour, factors);
}

void Diagram::FillWithPenColor() {
    VQ_OUTPUT().SetFillColor(output->penColor);
}

void Diagram::FillRect(const DblRect& rect) {
    VQ_OUTPUT().FillRect(rect);
}

void Diagram::SetPenColor(int32_t colour) {
    VQ_OUTPUT().SetPenColor(colour);
}

void Diagram::SetPenPaletteColor(int32_t index) {
    VQ_OUTPUT().SetPenColor(output->PaletteColor(index));
}

void Diagram::SetPenWidth(int32_t units) {
    OutputDevice& out = VQ_OUTPUT();
    out.SetPenWidth(lineHeight / std::sqrt(out.Aspect()) * units / 2000);
}

double Diagram::ScaleFont(double factor) {
    return VQ_OUTPUT().ScaleFont(factor);
}

int32_t Diagram::SetCharset(int32_t code) {
    return VQ_OUTPUT().SetCharset(code);
}

int32_t Diagram::ChangeOutputFlags(int32_t bits, int32_t operation) {
    return VQ_OUTPUT().TextStyle(bits & 15, operation);
}

bool Diagram::SetFontSize(double relative, double base, FontMetrics* out) {
    return VQ_OUTPUT().SetFontSize(relative, base, out);
}

double Diagram::SetTextAngle(double radians) {
    textAngle = VQ_OUTPUT().SetTextAngle(radians);
    return textAngle;
}

const char* Diagram::DecimalChar() const {
    return VQ_OUTPUT().DecimalChar();
}

char Diagram::MultiplySign() const {
    return VQ_OUTPUT().MultiplySign();
}

void Diagram::EnableOutput(bool on) {
    outputOff = on ? 0 : 1;
    VQ_OUTPUT().EnableOutput(on);
}

int32_t Diagram::DeviceQuery(int32_t code) const {
    return output ? output->DeviceQuery(code) : 0;
}

double Diagram::DeviceScale() const {
    return output ? output->Aspect() : 1;
}

const ColorTable* Diagram::OutputPalette() const {
    return output ? &output->Palette() : nullptr;
}

int32_t Diagram::PaletteColor(int32_t index) const {
    return output ? output->PaletteColor(index) : kNoColor;
}

int32_t Diagram::NotifyOwner(const void* change) {
    return output ? output->OnDiagramChanged(change) : 0;
}

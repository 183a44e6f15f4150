// An output device that draws nothing and records every call of the pixel core as
// one line of text, for tests of the drawing code. Text is measured with a fixed
// model: each character is half the font's pixel height wide.
#pragma once

#include "plot/device/output_device.h"

#include <string>
#include <vector>

class RecordingDevice : public OutputDevice {
public:
    // A device of `width` x `height` pixels, attached (as while drawing) unless
    // `attached` is false.
    RecordingDevice(int32_t width = 1000, int32_t height = 1000, bool attached = true);

    // Lines such as "LineTo 10 20", "Pen 255 1", "Polygon 1 3: 0 0, 5 0, 5 5".
    std::vector<std::string> calls;
    // The lines that start with `prefix`.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    // On: a curve run is recorded as the move to its first point and a line to
    // each further one, as the segment by segment drawing records it.
    bool curveRunsAsSegments = false;
    int32_t technology = win::DT_RASDISPLAY;
    bool attached = true;
    win::POINT position;
    win::LOGFONTA font;
    int32_t width = 0;
    int32_t height = 0;

protected:
    bool HasContext() const override { return attached; }
    int32_t DeviceTechnology() const override { return technology; }
    int32_t DeviceCaps(int32_t index) const override;
    void DevPrepare() override;
    void DevMoveTo(win::POINT p) override;
    void DevLineTo(win::POINT p) override;
    bool DevPosition(win::POINT& p) override;
    void DevPolyline(const win::POINT* points, int32_t n) override;
    void DevCurveRun(const win::POINT* points, int32_t n) override;
    void DevPolygon(const win::POINT* points, int32_t n, int32_t fillMode) override;
    void DevEllipse(const win::RECT& box, bool filled) override;
    void DevFillRect(const win::RECT& rect) override;
    void DevPen(win::COLORREF colour, int32_t width, bool null) override;
    void DevBrush(win::COLORREF colour) override;
    void DevFont(const win::LOGFONTA& font) override;
    bool DevTextMetrics(win::TEXTMETRIC& tm) override;
    bool DevTextExtent(std::string_view text, win::SIZE& size) override;
    void DevText(std::string_view text, win::COLORREF colour, const int32_t* advance) override;
    void DevClip(const win::RECT* rect) override;
    void DevRelease() override;

private:
    void Add(std::string line) { calls.push_back(std::move(line)); }
    static std::string Points(const win::POINT* points, int32_t n);
};

// The image window's mouse tools: drags that define sections and regions, the
// pixel information and the reports of mouse events to a script.
#pragma once

#include "image/window/window_part.h"

#include <cstdint>
#include <memory>
#include <string>

class QPainter;
class QRect;
struct ImageRect;
struct PixelCalibrationProbe;

namespace win {
class Window;
}
class WindowMouse;
// The mouse part of the image window `window` is (bitmap_view_access.cpp): the way
// the room's response table reaches it without the window's class.
WindowMouse& MousePartOf(win::Window& window);

class WindowMouse : public WindowPart {
public:
    explicit WindowMouse(ImageWindow& view) : WindowPart(view) {}

    void CmEscape();
    void CmPixelInfoShift();
    void CePixelInfoShift(win::CommandEnabler& ce);
    void CmSectionTool(win::UINT id);
    // Sections 1 and 2 belong to the image list: their tools need entries.
    void CeListSectionTool(win::CommandEnabler& ce);
    void CmPixelInfoTool() { SetMouseTool(34); }
    void ShowDefaultStatus(const char* text);
    // The image position (x, y from the top) of a point of the client area.
    void ClientToImage(int32_t px, int32_t py, int32_t& x, int32_t& y) const;
    // The image rectangle of the last drag; false when it had to be clamped.
    bool DragToImageRect(ImageRect& out) const;
    // The section (0-2) or region (100 + n) whose frame has an edge within 3
    // pixels of the client point, -1 for none; `edges` gets the edge bits (1 left,
    // 5 right, 2 top, 10 bottom, combined).
    int32_t HitFrameEdge(int32_t px, int32_t py, int32_t* edges = nullptr) const;
    // Removes the section or region whose edge is under the client point.
    bool DeleteFrameAt(int32_t px, int32_t py);
    // Reads the four words of the image pixel (x, y from the bottom) on display.
    bool PixelWords(int32_t x, int32_t y, uint16_t words[4]) const;
    void ReportMouse(int32_t event, int32_t px, int32_t py, uint32_t keys);
    void SendReport(const double* report);
    void DrawRubberBand();
    void BuildPixelInfo(int32_t x, int32_t y, bool dragging);
    // The lines of the masters at the image pixel (ax, ay from the bottom).
    void AppendCalibrationInfo(std::string& text, int32_t ax, int32_t ay, const uint16_t raw[4],
                               int32_t bayerColour);
    // The section a drag without tool defines (0-2), -1 when the person cancelled;
    // `clear` when the choice was to delete it.
    int32_t DragSection(const ImageRect& rect, bool ctrl, bool shift, bool& clear);
    void SetMouseTool(int32_t tool);
    bool ResetMouseTool();
    bool EndDrag();
    const std::string& PixelInfoText() const { return pixelInfo_; }
    // The tool the next drag serves, -1 for none.
    int32_t Tool() const { return mouseTool_; }
    // The rubber band of a drag in progress, drawn inverted over the picture.
    void PaintBand(QPainter& painter) const;
    win::LRESULT EvLButtonDown(win::WPARAM keys, win::LPARAM point);
    win::LRESULT EvLButtonUp(win::WPARAM keys, win::LPARAM point);
    win::LRESULT EvLButtonDblClk(win::WPARAM keys, win::LPARAM point);
    win::LRESULT EvMouseMove(win::WPARAM keys, win::LPARAM point);
    // The client rectangle of a section (0-2) or region (100 + n) frame.
    QRect FrameRect(int32_t hit) const;
    // The program-wide pixel-info mode (bit 0: only with Shift).
    static int32_t& PixelInfoMode();

private:
    int32_t mouseTool_ = -1;
    bool dragging_ = false;
    bool toolCursor_ = false;
    int32_t startX_ = 0, startY_ = 0, endX_ = 0, endY_ = 0;
    uint32_t follow_ = 3;
    // The frame edge a drag started on: 0 not yet known, -1 none, 1-3 a section,
    // 101 and more a region.
    int32_t hitIndex_ = 0;
    // The masters' values under the mouse, kept between moves.
    std::shared_ptr<PixelCalibrationProbe> calibrationProbe_;
    bool bandShown_ = false;
    std::string pixelInfo_;
    double lastReport_[12] = {};
};

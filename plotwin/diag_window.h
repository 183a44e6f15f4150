// DiagWindow, the base of every window that shows diagrams, and the output device
// through which a diagram draws: it implements the plot model's device core over
// the device context it currently draws into (the window, a bitmap, a printer page
// or a metafile), and holds the window-wide settings of the plot windows.
#pragma once

#include "platform/qt/window.h"
#include "plotwin/diagram_mouse.h"
#include "plotwin/pointer_report.h"
#include "plot/device/output_device.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdint>
#include <string>
#include <vector>

class Curve;
class Diagram;
class ProfileKey;

namespace win {
class DC;
struct MenuItem;
} // namespace win

// The change notice a diagram window sends to its parent (wParam 0, lParam 1).

// Sizes of the page a window prints (mm) and its unprintable margins.
struct PageSizeRecord {
    double paperWidth = 0;
    double paperHeight = 0;
    double marginWidth = 0;
    double marginHeight = 0;
};

class DiagWindow : public win::Window, public OutputDevice {
public:
    DiagWindow(win::Window* parent, const char* title);
    ~DiagWindow() override;

    VQ_DECLARE_RESPONSE_TABLE(DiagWindow);

    // Settings the plot window reads from its profile, back to their defaults.
    virtual void InitSettings();
    // The key of a settings section (the caller owns it), or null.
    ProfileKey* SettingsSection(const char* section, const char* format);
    int32_t OnDiagramChanged(const void* change) override;

    // Window management.
    void Redraw(bool erase);
    void NotifyChanged();
    bool SetPalette(const ColorTable* colours);
    void SetFixedAspect(bool fixed) { sizeMode = fixed ? 1 : 2; }
    const char* CaptionText() const;
    // Mode 0: screen pixels, 1: points, other: tenths of a point.
    void GetFont(win::LOGFONTA& out, int32_t mode) const;
    void SetFont(const win::LOGFONTA& font, int32_t mode);

    // Output: a context is attached for one drawing, then released and detached.
    void AttachOutput(win::DC* dc);
    void DetachOutput();
    win::DC* OutputContext() const { return dc_; }

    // Scaling.
    void KeepFrameAspect(int32_t width, int32_t height);
    int32_t ScaleForOutput(Diagram& diagram, double points, uint32_t flags);
    // Paper measures of a device (the output context when null): codes 0..7 the
    // width, 8..11 the height; 1 the paper, 2 the margin, 3 its share.
    double PaperMetric(const win::DC* dc, int32_t code) const;
    void GetPageSize(PageSizeRecord& out) const;

    int32_t DeviceQuery(int32_t code) override;
    int32_t HitTolerance() const override { return hitTolerance; }
    int32_t CaptureRange() const override { return captureRange; }

    // The input dialogs of the two process-wide mouse values.
    void EditCaptureRange();
    void EditHitTolerance();

    // The coordinates under the pointer in the main frame's status bar and the
    // pointer report to the user tools; `extra` is -1 for diagram controls. The
    // pointer is at (pointerX, pointerY) in page units.
    void ShowPointerPosition(uint32_t keyFlags, int32_t extra);

    // Paints into the context of the window's paint event (subclasses draw).
    virtual void Paint(win::DC& dc, bool erase);

    // Mouse and key editing of the current diagram (diag_window_mouse.cpp).
    void EvLButtonDown(win::UINT keys, const win::POINT& at);
    void EvMouseMove(win::UINT keys, const win::POINT& at);
    void EvLButtonUp(win::UINT keys, const win::POINT& at);
    win::LRESULT EvSetFocus(win::WPARAM, win::LPARAM);
    void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
    // The element types under a client point (the winner into `out`); flag 0x01
    // marks what was hit.
    int32_t MouseToObject(win::POINT at, DiagElement* out, uint32_t flags);
    // The marked element, or null.
    const DiagElement* MarkedObject() const;
    bool MarkElement(const DiagElement& element, bool draw);
    bool ShowMarkers(bool draw);
    bool SelectAtClick();
    bool ApplyMove(uint32_t keys);
    bool ApplyResize(uint32_t keys);
    bool DeleteMarked();
    bool ConfirmDeleteMarked();
    // The text that belongs to the marked element (for menus), "" when none; and
    // its display name (diagramNumber as for DiagElement::Name).
    const char* MarkedObjectText() const;
    bool MarkedObjectName(char* buffer, int32_t size, int32_t diagramNumber) const;
    // Appends the coordinates of the data point of the marked curve nearest to the
    // client point to a context menu (AppendPointCoordinates) and keeps the values
    // for the copy command (6681), which any diagram window answers. The number of
    // items added; 0, with nothing kept, when no curve is marked or no point of it
    // lies there.
    int32_t CopyCoordinates(std::vector<win::MenuItem>& menu, win::POINT at);
    void CmCopyCoordinates();
    // Another diagram for the mouse work; ends any gesture and marking.
    void SetDiagram(Diagram* diagram);
    bool CancelMarkIn(const Diagram* diagram, int32_t typeMask, int32_t index);
    void SetStatusText(const char* text);
    bool EnsureSelectionContext();
    // The page point of a client pixel and the pixel of a page point.
    win::POINT PagePixel(double x, double y) const;
    // The values a dragged rectangle spans on axis `kind` of group 0 of the
    // current diagram (horizontal for X, vertical otherwise), ascending; false
    // without such an axis or when the span is empty.
    bool SelectionToAxisRange(int32_t kind, double out[2]) const;

    DiagSelection selection;

    // Window-wide settings.
    int16_t fNamePrnPos = 1;
    int16_t option = 100;
    char title[80] = {};
    uint8_t modified = 0;
    uint8_t redrawPending = 0;
    uint8_t redrawSuspended = 0;
    uint8_t statusFlag = 0;
    uint8_t pressSkip = 0;
    Diagram* currentDiagram = nullptr;
    // The pointer in page units, kept by the mouse handlers.
    double pointerX = 0;
    double pointerY = 0;
    // The report last sent by any diagram window.
    static ValueBlockCopy lastReport;

    // Process-wide: read from "PlotWin" once, written by the dialogs.
    static int32_t captureRange; // pixels; -1 until read
    static int32_t hitTolerance;

protected:
    // What a finished gesture does (after the button went up): diagram windows
    // mark the clicked element and apply moves and resizes.
    virtual void FinishGesture(uint32_t keys);
    // Applies a finished move or resize (gestures 5 and 6); other gestures do
    // nothing. True when the diagram changed.
    bool ApplyDrag(int32_t gesture, uint32_t keys);
    // The pointer moved (after the selection followed it).
    virtual void PointerMoved(uint32_t keys) { (void)keys; }
    // Keys the window handles before the arrow keys and Esc; true when done.
    virtual bool EditKey(uint32_t key) {
        (void)key;
        return false;
    }
    // A mouse or key edit of the diagram is over: `changed` tells whether the
    // diagram changed since its backup copy was made; the copy is the window's
    // to keep for undo or to drop.
    virtual void CommitMouseEdit(Diagram& diagram, bool changed);
    // Moves the marked element by (dx, dy) page units, the diagram backed up
    // first; true when it changed.
    bool MoveMarked(double dx, double dy, double stepX, double stepY);
    // The markers of a 2-D curve: its visible points; false when none is.
    bool CurveMarkers(const Diagram& diagram, const Curve& curve);

    win::LRESULT EvSize(win::WPARAM sizeType, win::LPARAM size);
    bool NativeEvent(QWidget* target, QEvent* event) override;

    // The device core over the attached context.
    bool HasContext() const override { return dc_ != nullptr; }
    int32_t DeviceTechnology() const override;
    int32_t DeviceCaps(int32_t index) const override;
    void DevPrepare() override;
    void DevMoveTo(win::POINT p) override;
    void DevLineTo(win::POINT p) override;
    bool DevPosition(win::POINT& p) override;
    void DevPolyline(const win::POINT* points, int32_t n) override;
    void DevSegmentRun(const win::POINT* points, int32_t n) override;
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
    void ReadProcessSettings();
    // Selects a new object of the kind, deleting the one of ours it replaces; the
    // first selection keeps the context's own object for the release.
    void Replace(uint32_t& ours, uint32_t& original, uint32_t made);

    // The values of the point coordinates offered by the last context menu.
    std::string coordinates_;
    win::DC* dc_ = nullptr;
    uint32_t pen_ = 0, brush_ = 0, font_ = 0;
    uint32_t oldPen_ = 0, oldBrush_ = 0, oldFont_ = 0;
    int32_t fillMode_ = 0;
};

// The settings section of diagram styles ("Diag3D" or "Diag2D"); the caller owns
// the key.
ProfileKey* DiagSettingsSection(DiagWindow* window, bool threeD);

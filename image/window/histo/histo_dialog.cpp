// The format and preview settings dialog and its histogram control.
#include "image/window/histo/histo_dialog.h"
#include "image/calib/masters/master_frame.h"

#include "core/arrays/arry.h"
#include "core/datasets/color_table.h"
#include "core/strings/new_str.h"
#include "datafiles/xdf_clipboard.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/settings/gradation_lut.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/files/clipboard_commands.h"
#include "image/window/files/data_set_exchange.h"
#include "image/window/histo/histo_calib.h"
#include "image/window/histo/histo_curve.h"
#include "image/window/histo/histo_format.h"
#include "image/window/histo/histo_levels.h"
#include "image/window/masters/bad_pixel_commands.h"
#include "image/window/masters/master_load.h"
#include "platform/qt/accel.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"
#include "platform/qt/menu.h"
#include "platform/qt/message_box.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_records.h"
#include "uikit/controls/slider.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/input_dialogs.h"
#include "image/window/file_operations.h"
#include "image/window/display_operations.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kHistogramControl = 18557;
constexpr int kGradationCombo = 18542;
constexpr int kParameterEdit = 18544;
constexpr int kParameterSlider = 18543;
// The dialog's keys: Escape and Alt+O.
constexpr int kDialogKeys = 18562, kEscapeKey = 18561, kApplyCloseKey = 18501;
constexpr int kNeutralButton = 18558;
constexpr int kPreviewBox = 18502;
constexpr int kApplyButton = 1111;
constexpr int kRestoreButton = 1115;
// The histogram control's context menu.
constexpr int kCurveNeutral = 18693;
constexpr int kNewCurve = 18696;
constexpr int kDeletePoint = 18697;
constexpr int kInsertPoint = 18698;
constexpr int kStretchRange = 18694;
constexpr int kCombinedOnly = 18695;
constexpr int kCopyCurve = 18699;
constexpr int kPasteCurve = 18700;
constexpr int kCurveHelp = 18701;
constexpr int kCopyDiagram = 18702;
constexpr int kDirectHelp = 6682;
constexpr int kDialogHelp = 7651;
// The histogram word: only the histogram of all channels together.
constexpr uint16_t kHistViewCombinedOnly = 0x02;
// "Log X": the levels' logarithm from -0.05 to 2.4066.
constexpr double kLogXSpan = 2.4066 + 0.05;

// The combo box's entries and the gradation types they stand for.
struct GradationEntry {
    const char* text;
    uint16_t type;
};
constexpr GradationEntry kGradations[] = {
    {"Linear", kGradLinear},        {"Gamma", kGradGamma},
    {"asinh()", kGradAsinh},        {"Midtone", kGradMidtone},
    {"frei definiert", kGradCurve}, {"frei, interpoliert", kGradCurveSpline}};

// The histograms of the display: red, green, blue and all channels together.
struct Histograms {
    std::array<double, 256> all{}, channel[3]{};
};

// Counted on the window's display bitmap (its 8-bit levels, as shown); the
// image's own 16-bit words while there is none.
Histograms CountLevels(const Dib* dib, const Arry* image, uint16_t procFlags) {
    Histograms h;
    const auto add = [&h](int r, int g, int b, int n) {
        h.channel[0][size_t(r)] += 1;
        h.channel[1][size_t(g)] += 1;
        h.channel[2][size_t(b)] += 1;
        h.all[size_t((n / 2 + r + g + b) / n)] += 1;
    };
    int n = 0;
    for (uint16_t bit : {kProcBackgroundRed, kProcBackgroundGreen, kProcBackgroundBlue})
        n += (procFlags & bit) ? 1 : 0;
    n = std::max(n, 1);
    if (dib && dib->BitCount() == 24) {
        for (int32_t y = 0; y < dib->Height(); ++y) {
            const auto* row = reinterpret_cast<const uint8_t*>(dib->Row(y));
            for (int32_t x = 0; x < dib->Width(); ++x, row += 3)
                add(row[2], row[1], row[0], n);
        }
        return h;
    }
    if (!image || image->NumDims() != 2 || image->ElemSize() != sizeof(dRGB16)) return h;
    for (int32_t y = 0; y < image->DimSize(1); ++y)
        for (int32_t x = 0; x < image->DimSize(0); ++x) {
            dRGB16 px;
            std::memcpy(&px, image->Array2DElementPtr(x, y), sizeof px);
            add(px.r >> 8, px.g >> 8, px.b >> 8, n);
        }
    return h;
}

// The histogram (grey bars, logarithmic counts with "Log Y"), the stretch range
// (a light band) and the transfer function of the display (a red line). A drag
// along the levels selects a range that becomes the black and white point; a
// double click gives the whole range back. With a free curve its support points
// are shown: a drag moves a point (a drag on the line between two points
// inserts one there first), the right button opens the curve's menu.
class HistoWidget : public QWidget {
public:
    HistoWidget(QWidget* parent, const ImageSettings& settings)
        : QWidget(parent), settings_(settings) {
        setMouseTracking(false);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        // The channels red, green and blue, the transfer function and the
        // stretch range.
        colours_.SetRGB(kRedEntry, 255, 0, 0);
        colours_.SetRGB(kRedEntry + 1, 0, 255, 0);
        colours_.SetRGB(kRedEntry + 2, 0, 0, 255);
        colours_.SetRGB(kTransferEntry, 255, 0, 255);
        colours_.SetRGB(kRangeEntry, 233, 216, 224);
    }
    std::function<void(double low, double high, bool ctrl)> stretched;
    std::function<void()> reset;
    // Point i (-1 a new one) to (u, v) in curve values; the point's new index.
    std::function<int(int i, double u, double v, bool dropNeighbour, bool drag)> movePoint;
    std::function<void(QPoint global, double u, double v)> contextMenu;

    bool LogX() const { return (settings_.histFlags & kHistLogX) != 0; }
    // Curve values of a position in the control, and back ("Log X": X from
    // 10^-3 to 1 on a logarithmic scale).
    double U(double x) const {
        const double t = std::clamp(x / std::max(1, width() - 1), 0.0, 1.0);
        return LogX() ? std::pow(10.0, -3.0 + 3.0 * t) : t;
    }
    double XOfU(double u) const {
        const double t = LogX() ? (std::log10(std::max(u, 1e-3)) + 3.0) / 3.0 : u;
        return std::clamp(t, 0.0, 1.0) * std::max(1, width() - 1);
    }
    double V(double y) const { return std::clamp(1.0 - y / std::max(1, height() - 1), 0.0, 1.0); }
    // The place of a level (0 … 255) and the level of a place; "Log X" shows
    // log10 of the levels from -0.05 to 2.4066.
    double XOfLevel(double level) const {
        const double t =
            LogX() ? (std::log10(std::max(level, 1e-3)) + 0.05) / kLogXSpan : level / 255.0;
        return std::clamp(t, 0.0, 1.0) * std::max(1, width() - 1);
    }
    bool CurveShown() const {
        return IsCurveGradationType(settings_.gradType) && GetCurvePoints(settings_).Count() > 0;
    }

    void SetHistogram(const Histograms& counts, bool channels) {
        counts_ = counts;
        channels_ = channels;
        update();
    }
    // The level (0 … 255) under a horizontal position.
    double LevelAt(int x) const {
        const double t = std::clamp(double(x) / std::max(1, width() - 1), 0.0, 1.0);
        if (LogX())
            return t <= 0 ? 0.0 : std::clamp(std::pow(10.0, -0.05 + t * kLogXSpan), 0.0, 255.0);
        return t * 255.0;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int h = height();
        const double x0 = XOfLevel(settings_.blackPoint / 256.0);
        const double x1 = XOfLevel(settings_.whitePoint / 256.0);
        painter.fillRect(QRectF(x0, 0, std::max(1.0, x1 - x0), h), Colour(kRangeEntry));
        const bool logY = (settings_.histFlags & kHistLogY) != 0;
        const auto scaled = [logY](double c) { return logY ? std::log1p(c) : c; };
        double top = 0;
        for (double c : counts_.all)
            top = std::max(top, scaled(c));
        if (channels_)
            for (const auto& channel : counts_.channel)
                for (double c : channel)
                    top = std::max(top, scaled(c));
        painter.setPen(QColor(128, 128, 128));
        for (int i = 0; i < 256 && top > 0; ++i) {
            const int x = int(XOfLevel(i));
            const int bar = int(scaled(counts_.all[size_t(i)]) / top * (h - 1));
            if (bar > 0) painter.drawLine(x, h - 1, x, h - 1 - bar);
        }
        for (int k = 0; k < 3 && channels_ && top > 0; ++k) {
            QPainterPath line;
            for (int i = 0; i < 256; ++i) {
                const QPointF p(XOfLevel(i),
                                (h - 1) - scaled(counts_.channel[k][size_t(i)]) / top * (h - 1));
                if (i == 0)
                    line.moveTo(p);
                else
                    line.lineTo(p);
            }
            painter.setPen(Colour(kRedEntry + k));
            painter.drawPath(line);
        }
        uint16_t table[256];
        TransferTable(settings_, table);
        QPainterPath curve;
        for (int i = 0; i < 256; ++i) {
            const QPointF p(CurveShown() ? XOfU(i / 255.0) : XOfLevel(i),
                            (h - 1) - table[i] / 65535.0 * (h - 1));
            if (i == 0)
                curve.moveTo(p);
            else
                curve.lineTo(p);
        }
        painter.setPen(Colour(kTransferEntry));
        painter.drawPath(curve);
        if (CurveShown()) {
            const CurvePoints p = GetCurvePoints(settings_);
            for (int i = 0; i < p.Count(); ++i)
                painter.drawRect(
                    QRectF(XOfU(p.x[size_t(i)]) - 2, (1 - p.y[size_t(i)]) * (h - 1) - 2, 4, 4));
        }
        // The histogram's name in its corner.
        painter.setPen(QColor(0, 0, 0));
        painter.drawText(QRect(4, 2, width() - 8, 16), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdString(StretchRangeName(settings_)));
        if (dragging_) {
            painter.setPen(Qt::DashLine);
            painter.drawRect(
                QRect(QPoint(std::min(from_, to_), 0), QPoint(std::max(from_, to_), h - 1)));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        if (CurveShown()) {
            // A point within 5 pixels, else the curve line within 5 pixels.
            const double u = U(e->position().x()), v = V(e->position().y());
            const double dv = 5.0 / std::max(1, height() - 1);
            // Five pixels to either side, in curve values.
            const double du = std::max(std::fabs(U(e->position().x() + 5) - u),
                                       std::fabs(u - U(e->position().x() - 5)));
            const CurvePoints p = GetCurvePoints(settings_);
            pointIndex_ = CurvePointAt(p, u, v, du, dv);
            if (pointIndex_ < 0) {
                uint16_t table[256];
                TransferTable(settings_, table);
                const double line = table[std::clamp(int(u * 255 + 0.5), 0, 255)] / 65535.0;
                if (std::fabs(line - v) > dv) return;
            }
            pointDrag_ = true;
            // The curve as it was, for Escape during the drag.
            if (movePoint) movePoint(-2, 0, 0, false, false);
            setCursor(Qt::CrossCursor);
            return;
        }
        dragging_ = true;
        from_ = to_ = int(e->position().x());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (pointDrag_) {
            if (movePoint)
                pointIndex_ = movePoint(pointIndex_, U(e->position().x()), V(e->position().y()),
                                        (e->modifiers() & Qt::ControlModifier) != 0,
                                        (e->modifiers() & Qt::ShiftModifier) != 0);
            return;
        }
        if (!dragging_) return;
        to_ = int(e->position().x());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (pointDrag_ && e->button() == Qt::LeftButton) {
            pointDrag_ = false;
            unsetCursor();
            return;
        }
        if (!dragging_ || e->button() != Qt::LeftButton) return;
        dragging_ = false;
        to_ = int(e->position().x());
        update();
        // A click without a drag selects nothing.
        if (std::abs(to_ - from_) < 2) return;
        if (stretched)
            stretched(LevelAt(std::min(from_, to_)), LevelAt(std::max(from_, to_)),
                      (e->modifiers() & Qt::ControlModifier) != 0);
    }

public:
    // Escape during a mouse action of the control: a point drag ends with the
    // curve as before it, a range drag ends without effect. False when none ran.
    bool CancelMouseAction() {
        if (pointDrag_) {
            pointDrag_ = false;
            unsetCursor();
            if (movePoint) movePoint(-3, 0, 0, false, false);
            return true;
        }
        if (dragging_) {
            dragging_ = false;
            update();
            return true;
        }
        return false;
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || CurveShown()) return;
        dragging_ = false;
        if (reset) reset();
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (contextMenu) contextMenu(e->globalPos(), U(e->pos().x()), V(e->pos().y()));
    }

private:
    // Entries of the control's colour table.
    static constexpr int32_t kRedEntry = 1;
    static constexpr int32_t kTransferEntry = 4;
    static constexpr int32_t kRangeEntry = 5;
    QColor Colour(int32_t entry) const {
        const uint32_t c = colours_.Get(entry);
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    ColorTable colours_;
    const ImageSettings& settings_;
    Histograms counts_;
    bool channels_ = false;
    bool dragging_ = false;
    int from_ = 0, to_ = 0;
    bool pointDrag_ = false;
    int pointIndex_ = -1;
};

constexpr int32_t kHistogramHelp = 7651;

class HistoDialog : public win::Dialog {
public:
    HistoDialog(ImageWindow& view, ImageSettings& work)
        : win::Dialog(DialogOwner(view), kHistoDialog), view_(view), doc_(DocumentOf(view)),
          window_(ServicesOf(view)), work_(work), levels_(*this, work) {
        parameterSlider_ =
            new dHSlider(this, kParameterSlider, &parameterValue_, 1000, 0, 0, kSliderDouble);
    }
    VQ_DECLARE_RESPONSE_TABLE(HistoDialog);
    // Whether a preview read the image again with the working settings.
    bool Reread() const { return reread_; }

protected:
    void SetupWindow() override {
        win::Dialog::SetupWindow();
        MarkHelpTopic(*this, kHistogramHelp);
        if (window_.Frame()) SetWindowText(window_.Frame()->GetWindowText());
        CheckDlgButton(kPreviewBox, 1);
        if (auto* combo = DlgItem<win::ComboBox>(kGradationCombo))
            for (const GradationEntry& g : kGradations)
                combo->AddString(g.text);
        if (win::Window* place = GetDlgItem(kHistogramControl); place && place->Widget()) {
            histogram_ = new HistoWidget(Widget(), work_);
            histogram_->setGeometry(place->Widget()->geometry());
            histogram_->setObjectName(QStringLiteral("histogram"));
            place->Widget()->hide();
            histogram_->show();
            histogram_->stretched = [this](double low, double high, bool ctrl) {
                Stretch(low * 257, high * 257, !ctrl);
            };
            histogram_->reset = [this] { Stretch(0, 65535, false); };
            histogram_->movePoint = [this](int i, double u, double v, bool drop, bool drag) {
                return MovePoint(i, u, v, drop, drag);
            };
            histogram_->contextMenu = [this](QPoint at, double u, double v) {
                CurveMenu(at, u, v);
            };
        }
        levels_.SetUp();
        Fill();
        Rebuild();
    }
    win::LRESULT WindowProc(win::UINT msg, win::WPARAM wp, win::LPARAM lp) override {
        if (msg == win::WM_HSCROLL && levels_.Scrolled(*doc_.Master(kMasterDark))) Preview();
        if (msg == win::WM_HSCROLL && !fillingParameter_ && parameterSlider_->SyncValue()) {
            // The gradation parameter from its slider, shown in its field.
            work_.gradParam = parameterValue_;
            char text[32];
            std::snprintf(text, sizeof text, "%g", work_.gradParam);
            SetDlgItemText(kParameterEdit, text);
            Preview();
        }
        return win::Dialog::WindowProc(msg, wp, lp);
    }
    bool PreProcessMsg(win::MSG& msg) override {
        // F1: the part on the histogram and the display's format.
        if (HelpKeyOpensTopic(*this, msg, kHistogramHelp)) return true;
        static const win::AccelTable* keys = win::FindAccelTable(kDialogKeys);
        if (keys && keys->Translate(*this, msg)) return true;
        return win::Dialog::PreProcessMsg(msg);
    }

private:
    // The controls from the working settings.
    void Fill() {
        if (auto* combo = DlgItem<win::ComboBox>(kGradationCombo)) {
            int index = 0;
            for (int i = 0; i < int(std::size(kGradations)); ++i)
                if (kGradations[i].type == work_.gradType) index = i;
            combo->SetSelIndex(index);
        }
        char text[32];
        std::snprintf(text, sizeof text, "%g", work_.gradParam);
        SetDlgItemText(kParameterEdit, text);
        const bool parameter =
            work_.gradType != kGradLinear && !IsCurveGradationType(work_.gradType);
        if (win::Window* edit = GetDlgItem(kParameterEdit)) edit->EnableWindow(parameter);
        FillParameterSlider(parameter);
        FillFormatControls(*this, doc_, window_.DisplayOps(), work_);
        FillCalibControls(*this, doc_, work_);
        levels_.Fill();
    }
    // The histogram of the display as the window shows it now; the channels
    // beside all together unless only the combined one is asked for, changes
    // wait for the preview, or the image is grey.
    void Rebuild() {
        if (!histogram_) return;
        const bool waiting = pending_ != kPreviewNothing;
        if (!waiting) window_.DisplayOps().UpdateDisplay();
        const bool grey = (work_.format & kFormatDataMask) == 2 && !(work_.format & kFormatBayer);
        const bool channels = !waiting && !(work_.histView & kHistViewCombinedOnly) && !grey;
        histogram_->SetHistogram(waiting ? Histograms{}
                                         : CountLevels(window_.DisplayOps().GetDib(),
                                                       doc_.GetSourceArray(), work_.procFlags),
                                 channels);
    }
    // Every change reaches the window here: with the preview switch on the
    // window draws with the working copy at once; otherwise only the histogram
    // follows until the switch is set again.
    // A reread (mode 2) reads the window's image file again with the working
    // settings; the display alone (mode 1) only computes the bitmap again.
    void Preview(int mode = kPreviewDisplay) {
        pending_ = std::max(pending_, mode);
        if (!IsDlgButtonChecked(kPreviewBox)) {
            Rebuild();
            return;
        }
        if (pending_ == kPreviewNothing) return;
        doc_.UseSettings(&work_);
        if (pending_ == kPreviewReread && doc_.HasLoadedImage()) {
            window_.FileOps().CmReloadImage();
            reread_ = true;
            FillCalibControls(*this, doc_, work_);
            ShowFormatControls(*this, doc_, work_);
            if (matrixFromReader_) TakeReaderMatrix();
        }
        pending_ = kPreviewNothing;
        window_.Redraw(true);
        Rebuild();
    }
    // The stretch range from two 16-bit levels; `inside` takes them as levels
    // of the present range (the histogram shows the stretched display).
    void Stretch(double low, double high, bool inside) {
        if (inside) {
            const double span = double(work_.whitePoint) - work_.blackPoint + 1;
            low = low * span / 65536 + work_.blackPoint;
            high = high * span / 65536 + work_.blackPoint;
        }
        if (low > high) std::swap(low, high);
        work_.blackPoint = uint32_t(std::clamp(low, 0.0, 65535.0));
        work_.whitePoint = uint32_t(std::clamp(high, 0.0, 65535.0));
        Preview();
        if (work_.edgeCompression == 1)
            win::ShowMessageBox(
                this,
                "Achtung: Bei der Einstellung 'Randverdichtung 1' hat das Strecken eines "
                "Histogramm-Bereichs keine Wirkung, weil die Außenbereiche nicht verdichtet "
                "werden!",
                "Histogramm-Bereich strecken:", win::MB_OK | win::MB_ICONINFORMATION);
    }
    // "&Bereich strecken": the limits asked as 8-bit levels.
    void AskStretch() {
        const double top = 255.9961;
        double low = work_.blackPoint / 256.0, high = work_.whitePoint / 256.0;
        const double zero = 0;
        DblInputDialog first(this, "Histogramm-Bereich strecken",
                             "Untergrenze des Histogramm-Bereichs:\n (0 .. 255.99)", &low, &zero,
                             &top, kHistogramHelp);
        first.SetDigits(6);
        if (first.Execute() != win::IDOK) return;
        const double above = std::min(low + 0.004, top);
        high = std::max(high, above);
        DblInputDialog second(this, "Histogramm-Bereich strecken",
                              "Obergrenze des Histogramm-Bereichs:", &high, &above, &top,
                              kHistogramHelp);
        second.SetDigits(6);
        if (second.Execute() != win::IDOK) return;
        Stretch(low * 256, high * 256, false);
    }
    // The curve as a data set "Gradation - <caption>" on the clipboard.
    void CopyCurve() { CopyGradationCurve(this, window_, work_); }
    // A data set from the clipboard as the curve; true when it was taken.
    bool PasteCurve() { return PasteGradationCurve(this, window_, work_); }
    // The histogram and the transfer function (or the free curve) as a diagram
    // in the program's own format on the clipboard.
    void CopyDiagram() {
        Diagram diagram(kDiagram2D);
        std::snprintf(diagram.title, sizeof diagram.title, "%.255s",
                      window_.Frame() ? window_.Frame()->GetWindowText().c_str() : "");
        const Histograms counts =
            CountLevels(window_.DisplayOps().GetDib(), doc_.GetSourceArray(), work_.procFlags);
        const auto curve = [&diagram](const double* x, const double* y, int32_t n,
                                      const char* name) {
            auto* ax = new Arry;
            auto* ay = new Arry;
            ax->Construct1D(kArryDouble, n);
            ay->Construct1D(kArryDouble, n);
            std::memcpy(ax->Data(), x, sizeof(double) * size_t(n));
            std::memcpy(ay->Data(), y, sizeof(double) * size_t(n));
            if (Curve* c = diagram.AddCurveFromArrays(ax, ay, nullptr, 1, true, false))
                c->SetName(name);
        };
        double levels[256], transfer[256];
        uint16_t table[256];
        TransferTable(work_, table);
        for (int i = 0; i < 256; ++i) {
            levels[i] = i;
            transfer[i] = table[i] / 65535.0;
        }
        curve(levels, counts.all.data(), 256, StretchRangeName(work_).c_str());
        const char* channelNames[3] = {"rot", "grün", "blau"};
        if (!(work_.histView & kHistViewCombinedOnly))
            for (int k = 0; k < 3; ++k)
                curve(levels, counts.channel[k].data(), 256, channelNames[k]);
        NewStr description;
        GradationDescription(work_, description);
        curve(levels, transfer, 256, description.Text());
        XtdClipbdFile clip;
        const char* error = WriteDiagram(clip, diagram, kDiagramFullId, "");
        if (!error) error = clip.CopyToClipboard(GetHandle(), nullptr, kClipDiagram);
        if (error)
            win::ShowMessageBox(this, error, "Fehler beim Kopieren",
                                win::MB_OK | win::MB_ICONEXCLAMATION);
    }
    // The parameter's slider: the range of the gradation type, the value.
    void FillParameterSlider(bool enabled) {
        fillingParameter_ = true;
        const bool midtone = work_.gradType == kGradMidtone;
        parameterSlider_->SetRange(midtone ? 0.001 : 0.1, midtone ? 0.999 : 10.0, 30);
        parameterValue_ = work_.gradParam;
        parameterSlider_->Refresh();
        parameterSlider_->EnableWindow(enabled);
        fillingParameter_ = false;
    }
    // The parameter edit's value; false (with a message) when it is not a
    // number in the type's range.
    bool TakeParameter() {
        const bool midtone = work_.gradType == kGradMidtone;
        double value = 0;
        if (!TakeNumberEdit(*this, kParameterEdit, midtone ? 0.0 : 0.01, midtone ? 1.0 : 5000.0,
                            "Gradierung", value))
            return false;
        bool changed = value != work_.gradParam;
        work_.gradParam = value;
        if (changed) {
            fillingParameter_ = true;
            parameterValue_ = value;
            parameterSlider_->Refresh();
            fillingParameter_ = false;
        }
        // The other number edits are taken with it.
        int mode = kPreviewNothing;
        if (!TakeFormatEdits(*this, work_, changed) || !TakeCalibEdits(*this, doc_, work_, mode))
            return false;
        if (changed) mode = std::max(mode, int(kPreviewDisplay));
        if (mode != kPreviewNothing) Preview(mode);
        return true;
    }
    void CmFormatControl(win::UINT id) {
        const bool darkBefore = (work_.procFlags & kProcDarkSubtraction) != 0;
        const int mode = FormatControlCommand(*this, doc_, window_.DisplayOps(), work_, int(id));
        if (mode == kPreviewNothing) return;
        // The dark switched on or off while the reader subtracts it (or did) from
        // the raw data: the image is read again.
        const bool darkChanged = ((work_.procFlags & kProcDarkSubtraction) != 0) != darkBefore;
        const bool rawDark = (work_.rawFlags & kRawDarkIsRaw) && doc_.IsRawData() &&
                             !doc_.Master(kMasterDark)->IsEmpty();
        Preview(darkChanged && (rawDark || doc_.IsRawMarked()) ? kPreviewReread : mode);
    }
    void CmCalibControl(win::UINT id) {
        ImageWindow& view = view_;
        const CalibParts parts{DocumentOf(view), ServicesOf(view).CorrFiles(),
                               [&view] { return EnsureBiasLoaded(view); },
                               [&view] { BadPixelCommand(view, CM_BV_LOADBADPIXELS); }};
        const int mode = CalibControlCommand(*this, parts, work_, int(id));
        if (mode != kPreviewNothing) Preview(mode);
        // A new decoding changes the data format's entries and the Bayer controls.
        ShowFormatControls(*this, doc_, work_);
    }
    // With the decoding switched off the sensor mosaic comes undecoded; its
    // Bayer matrix is the one its reader found (after the image was read again).
    void CmDecoding() {
        const bool wasOn = (work_.decoding & kDecodingCodeMask) != 0;
        CmCalibControl(kDecodingCombo);
        if (wasOn && !(work_.decoding & kDecodingCodeMask) && !(work_.rawFlags & kRawMonochrome)) {
            matrixFromReader_ = true;
            if (pending_ == kPreviewNothing) TakeReaderMatrix();
        }
    }
    void TakeReaderMatrix() {
        matrixFromReader_ = false;
        const int32_t code = doc_.HasLoadedImage() ? doc_.FormatOverride() : 0;
        if ((code & 3) != 3) return; // no mosaic from the reader
        work_.format = uint16_t((work_.format & ~kFormatMatrixMask) |
                                (((code >> 2) & 3) << kFormatMatrixShift));
        FillFormatControls(*this, doc_, window_.DisplayOps(), work_);
    }
    void CmGradation() {
        auto* combo = DlgItem<win::ComboBox>(kGradationCombo);
        if (!combo) return;
        const int index = combo->GetSelIndex();
        if (index < 0 || index >= int(std::size(kGradations))) return;
        const uint16_t type = kGradations[index].type;
        if (type == work_.gradType) return;
        if (IsCurveGradationType(type)) {
            // A free type without a curve asks for one first.
            if (GetCurvePoints(work_).Count() == 0 && RunNewCurveDialog(this, work_, 1) <= 0) {
                Fill();
                return;
            }
            SetCurveGradationType(work_, type == kGradCurveSpline ? 2 : 1);
            Fill();
            Preview();
            return;
        }
        // The midtone point and the other parameters are converted into each other.
        SetGradationType(work_, type);
        Fill();
        Preview();
    }
    int MovePoint(int i, double u, double v, bool dropNeighbour, bool drag) {
        if (i == -2) {
            keptCurve_ = GetCurvePoints(work_);
            curveKept_ = true;
            return -1;
        }
        if (i == -3) {
            if (curveKept_) {
                SetCurvePoints(work_, keptCurve_);
                Preview();
            }
            curveKept_ = false;
            return -1;
        }
        CurvePoints p = GetCurvePoints(work_);
        const int j = MoveCurvePoint(p, i, u, v, dropNeighbour && !drag, drag);
        SetCurvePoints(work_, p);
        Preview();
        return j;
    }
    void CurveMenu(QPoint at, double u, double v) {
        CurvePoints p = GetCurvePoints(work_);
        const bool shown = IsCurveGradationType(work_.gradType) && p.Count() > 0;
        const int near = shown ? CurvePointAt(p, u, v, 0.02, 0.03) : -1;
        std::vector<win::MenuItem> items;
        if (shown) {
            items.push_back({kDeletePoint,
                             "Stützpunkt l&öschen",
                             near >= 0 ? win::MF_STRING : win::MF_STRING | win::MF_GRAYED,
                             {}});
            items.push_back({kInsertPoint, "&Stützpunkt einfügen", win::MF_STRING, {}});
            items.push_back({kNewCurve, "&Gradationskurve neu anlegen", win::MF_STRING, {}});
            items.push_back({kCurveNeutral, "Gradation &neutral", win::MF_STRING, {}});
            items.push_back({kCopyCurve, "Gradationskurve &kopieren", win::MF_STRING, {}});
            items.push_back({kPasteCurve, "Gradationskurve &einfügen", win::MF_STRING, {}});
            items.push_back({kCurveHelp, "Hilfe: Gradationskurve &bearbeiten", win::MF_STRING, {}});
            items.push_back({kCopyDiagram, "&Diagramm kopieren", win::MF_STRING, {}});
        } else {
            items.push_back({kCurveNeutral, "Histogramm &neutral", win::MF_STRING, {}});
            items.push_back({kStretchRange, "&Bereich strecken", win::MF_STRING, {}});
            items.push_back({kCopyDiagram, "&Diagramm kopieren", win::MF_STRING, {}});
            items.push_back({kNewCurve, "&Gradationskurve (neu) anlegen", win::MF_STRING, {}});
            items.push_back({kPasteCurve, "Gradationskurve &einfügen", win::MF_STRING, {}});
        }
        items.push_back({0, "", win::MF_SEPARATOR, {}});
        items.push_back({kCombinedOnly,
                         "Nur Gesamthistogramm &anzeigen",
                         (work_.histView & kHistViewCombinedOnly) ? win::MF_STRING | win::MF_CHECKED
                                                                  : win::MF_STRING,
                         {}});
        items.push_back({0, "", win::MF_SEPARATOR, {}});
        items.push_back({kDirectHelp, "Direkt&hilfe", win::MF_STRING, {}});
        const win::Menu menu(std::move(items));
        const int command = win::TrackPopupMenu(menu, win::TPM_RIGHTBUTTON | win::TPM_RETURNCMD,
                                                at.x(), at.y(), this);
        switch (command) {
        case kDeletePoint:
            if (near < 0) return;
            p.x.erase(p.x.begin() + near);
            p.y.erase(p.y.begin() + near);
            SetCurvePoints(work_, p);
            break;
        case kInsertPoint:
            InsertCurvePoint(p, u, v);
            SetCurvePoints(work_, p);
            break;
        case kNewCurve: {
            const uint16_t type = work_.gradType;
            const int32_t n = RunNewCurveDialog(this, work_, 0);
            if (n < 0 && IsCurveGradationType(type) && GetCurvePoints(work_).Count() == 0)
                work_.gradType = kGradLinear;
            if (n > 0 && IsCurveGradationType(type)) work_.gradType = type;
            break;
        }
        case kStretchRange:
            AskStretch();
            return;
        case kCombinedOnly:
            work_.histView = uint16_t(work_.histView ^ kHistViewCombinedOnly);
            Preview();
            return;
        case kCopyCurve:
            CopyCurve();
            return;
        case kPasteCurve:
            if (!PasteCurve()) return;
            break;
        case kCurveHelp:
            ShowHelpTopic(this, 1, kCurveHelp);
            return;
        case kDirectHelp:
            ShowHelpTopic(this, 1, kDialogHelp);
            return;
        case kCopyDiagram:
            CopyDiagram();
            return;
        case kCurveNeutral:
            if (shown) {
                NeutralCurve(p);
                SetCurvePoints(work_, p);
            } else {
                work_.blackPoint = 0;
                work_.whitePoint = 65535;
            }
            break;
        default:
            return;
        }
        Fill();
        Preview();
    }
    void CmPreviewBox() {
        if (IsDlgButtonChecked(kPreviewBox) && pending_ != kPreviewNothing) Preview(pending_);
    }
    void CmNeutral() {
        work_.level = 1;
        work_.channelLevel[0] = work_.channelLevel[1] = 1;
        work_.gradParam = 1;
        work_.gradType = kGradLinear;
        work_.darkScale = 1;
        work_.bayerBalanceRed = 0.8;
        work_.bayerBalanceGreen = 0.7;
        work_.blackPoint = 0;
        work_.whitePoint = 65535;
        work_.offset = 0;
        work_.channelOffset[0] = work_.channelOffset[1] = 0;
        work_.histFlags |= kHistApplyRed | kHistApplyGreen | kHistApplyBlue;
        work_.procFlags |= kProcBackgroundAll;
        work_.saturation = 0;
        work_.noiseThreshold = 0;
        Fill();
        Preview();
    }
    void Apply() {
        CopyImageSettings(doc_.OwnSettings(), work_);
        if (window_.Frame()) window_.Frame()->ModifiedState(1);
        Preview();
    }
    void CmApply() {
        if (!TakeParameter()) return;
        Apply();
    }
    // Escape: a mouse action of the histogram ends first; otherwise cancel.
    void CmEscapeKey() {
        if (histogram_ && histogram_->CancelMouseAction()) return;
        Send(win::WM_COMMAND,
             win::MAKEWPARAM(static_cast<uint32_t>(win::IDCANCEL), win::BN_CLICKED), 0);
    }
    // Alt+O: the values taken and the dialog closed as with OK.
    void CmApplyClose() {
        levels_.TakeFocusedField();
        if (!TakeParameter()) return;
        Apply();
        Destroy(win::IDOK);
    }
    void CmRestore() {
        CopyImageSettings(work_, doc_.OwnSettings());
        Fill();
        doc_.UseSettings(nullptr);
        if (reread_) window_.FileOps().CmReloadImage();
        reread_ = false;
        window_.Redraw(true);
        Rebuild();
    }
    void CmOkButton() {
        // Enter in a field with a value typed into it takes the value and keeps
        // the dialog open; in a field left as it was (reached by Tab, say) it is
        // OK like anywhere else.
        auto* typed = dynamic_cast<win::Edit*>(win::Window::GetFocusWindow());
        if (typed && !typed->IsModified()) typed = nullptr;
        if (win::Window* edit = GetDlgItem(kParameterEdit);
            typed &&
            ((edit && edit->HasFocus()) || FocusInFormatEdit(*this) || FocusInCalibEdit(*this))) {
            typed->SetModified(false);
            TakeParameter();
            return;
        }
        // A slider's field takes its value when the focus leaves it.
        if (typed && levels_.TakeFocusedField()) {
            typed->SetModified(false);
            return;
        }
        if (!TakeParameter()) return;
        Apply();
        Destroy(win::IDOK);
    }

    ImageWindow& view_;
    ImageDocument& doc_;
    WindowServices& window_;
    ImageSettings& work_;
    HistoWidget* histogram_ = nullptr;
    LevelSliders levels_;
    dHSlider* parameterSlider_ = nullptr;
    double parameterValue_ = 1;
    bool fillingParameter_ = false;
    CurvePoints keptCurve_;
    bool curveKept_ = false;
    int pending_ = kPreviewNothing;
    bool reread_ = false;
    bool matrixFromReader_ = false; // at the next reread
};

VQ_DEFINE_RESPONSE_TABLE(
    HistoDialog, win::Dialog, win::OnCommand<&HistoDialog::CmOkButton>(win::IDOK),
    win::OnCommand<&HistoDialog::CmApply>(kApplyButton),
    win::OnCommand<&HistoDialog::CmEscapeKey>(kEscapeKey),
    win::OnCommand<&HistoDialog::CmApplyClose>(kApplyCloseKey),
    win::OnCommand<&HistoDialog::CmRestore>(kRestoreButton),
    win::OnCommand<&HistoDialog::CmNeutral>(kNeutralButton),
    win::OnCommand<&HistoDialog::CmPreviewBox>(kPreviewBox),
    win::OnCommandRange<&HistoDialog::CmFormatControl>(kFormatBoxesFirst, kFormatBoxesLast),
    win::OnCommandRange<&HistoDialog::CmFormatControl>(kMatrixFirst, kMatrixLast),
    win::OnCommandRange<&HistoDialog::CmFormatControl>(kDataFormatFirst, kDataFormatLast),
    win::OnCommandRange<&HistoDialog::CmFormatControl>(kChannelBoxesFirst, kChannelBoxesLast),
    win::OnCommandRange<&HistoDialog::CmFormatControl>(kMaskGivenBox, kMaskGivenBox),
    win::OnCommandRange<&HistoDialog::CmCalibControl>(kNegativeSumsBox, kNonLinearBox),
    win::OnCommandRange<&HistoDialog::CmCalibControl>(kCalibFirst, kCalibLast),
    win::OnNotify<&HistoDialog::CmDecoding>(kDecodingCombo, win::CBN_SELCHANGE),
    win::OnNotify<&HistoDialog::CmGradation>(kGradationCombo, win::CBN_SELCHANGE))

} // namespace

namespace {

// The factor of a change of width: a binning by N (whose last block may be cut
// off) gives exactly 1/N, the way back N; other changes their plain ratio.
double WidthChangeFactor(int64_t oldWidth, int64_t newWidth) {
    const auto whole = [](int64_t large, int64_t small) {
        const int64_t n = large / small;
        return n >= 2 && large - n * small < n ? n : 0;
    };
    if (const int64_t n = newWidth < oldWidth ? whole(oldWidth, newWidth) : 0) return 1.0 / n;
    if (const int64_t n = newWidth > oldWidth ? whole(newWidth, oldWidth) : 0) return double(n);
    return double(newWidth) / double(oldWidth);
}

void AdjustAlignmentToNewSize(ImageWindow& view, int64_t oldWidth, int64_t oldCount) {
    ImageDocument& doc = DocumentOf(view);
    const Arry* after = doc.GetSourceArray();
    if (oldWidth <= 0 || !after || after->NumDims() != 2 || after->Count() == oldCount) return;
    const ImageList& list = doc.List();
    bool aligned = false;
    for (uint32_t k = 0; k < list.Count() && !aligned; ++k)
        aligned = list.Entry(k)->IsAligned();
    if (!aligned) return;
    // The shifts were measured in pixels of the old size: the person confirms
    // the factor the sizes give.
    doc.SetResizeFactor(WidthChangeFactor(oldWidth, after->DimSize(0)));
    AdjustAlignToSize(view);
}

} // namespace

bool RunFormatSettings(ImageWindow& view) {
    ImageDocument& doc = DocumentOf(view);
    // The working copy the dialog edits and the window previews with.
    static ImageSettings work;
    static bool initialised = false;
    if (!initialised) {
        InitImageSettings(work);
        initialised = true;
    }
    CopyImageSettings(work, doc.OwnSettings());
    // The size of the image on display before: another binning or decoding
    // changes it, and the alignment of the list then follows.
    const Arry* before = doc.GetSourceArray();
    const int64_t oldWidth = before && before->NumDims() == 2 ? before->DimSize(0) : 0;
    const int64_t oldCount = before ? before->Count() : 0;
    HistoDialog dialog(view, work);
    const int result = dialog.Execute();
    // The window draws with its own settings again: OK copied the working ones
    // into them, Cancel leaves them as they were (an image read with the working
    // ones is read again).
    doc.UseSettings(nullptr);
    if (result != win::IDOK && dialog.Reread()) ServicesOf(view).FileOps().CmReloadImage();
    ServicesOf(view).Redraw(true);
    if (result == win::IDOK) AdjustAlignmentToNewSize(view, oldWidth, oldCount);
    return result == win::IDOK;
}

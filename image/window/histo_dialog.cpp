// The format and preview settings dialog and its histogram control.
#include "image/window/histo_dialog.h"

#include "core/arrays/arry.h"
#include "image/calib/gradation_lut.h"
#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/histo_curve.h"
#include "image/window/histo_format.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"
#include "platform/qt/menu.h"
#include "platform/qt/message_box.h"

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
#include <string>

namespace {

// A placeholder in the dialog template; SetupWindow() hides it and puts a HistoWidget in its
// place.
constexpr int kHistogramControl = 18557;
constexpr int kGradationCombo = 18542;
constexpr int kParameterEdit = 18544;
constexpr int kNeutralButton = 18558;
constexpr int kPreviewBox = 18502;
constexpr int kApplyButton = 1111;
constexpr int kRestoreButton = 1115;
// The histogram control's context menu.
constexpr int kCurveNeutral = 18693;
constexpr int kNewCurve = 18696;
constexpr int kDeletePoint = 18697;
constexpr int kInsertPoint = 18698;

// The combo box's entries and the gradation types they stand for.
struct GradationEntry {
    const char* text;
    uint16_t type;
};
// The combo box is filled in this order, and both Fill() and CmGradation() use the entry's
// position as an index into this table.
constexpr GradationEntry kGradations[] = {
    {"Linear", kGradLinear},        {"Gamma", kGradGamma},
    {"asinh()", kGradAsinh},        {"Midtone", kGradMidtone},
    {"frei definiert", kGradCurve}, {"frei, interpoliert", kGradCurveSpline}};

// The 256 levels of the image's 16-bit words, all channels together.
std::array<double, 256> Histogram(const Arry* image) {
    // An image that is missing, not two-dimensional or not made of dRGB16 elements gives all
    // zeros, which the control draws without bars.
    std::array<double, 256> counts{};
    if (!image || image->NumDims() != 2 || image->ElemSize() != sizeof(dRGB16)) return counts;
    const int32_t w = image->DimSize(0), h = image->DimSize(1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            dRGB16 px;
            // Copied out bytewise, so nothing is assumed about the alignment of the element in the
            // array.
            std::memcpy(&px, image->Array2DElementPtr(x, y), sizeof px);
            // The high byte is the level: a word of 51200 counts at level 200. Each pixel adds
            // three counts, one per channel.
            counts[px.r >> 8] += 1;
            counts[px.g >> 8] += 1;
            counts[px.b >> 8] += 1;
        }
    return counts;
}

// The histogram (grey bars, logarithmic counts with "Log Y"), the stretch range
// (a light band) and the transfer function of the display (a red line). A drag
// along the levels selects a range that becomes the black and white point; a
// double click gives the whole range back. With a free curve its support points
// are shown: a drag moves a point (a drag on the line between two points
// inserts one there first), the right button opens the curve's menu.
class HistoWidget : public QWidget {
public:
    // Keeps a reference to the dialog's working settings, not a copy. A repaint therefore shows
    // their present state, but a change to them needs an update() to become visible.
    HistoWidget(QWidget* parent, const ImageSettings& settings)
        : QWidget(parent), settings_(settings) {
        setMouseTracking(false);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }
    // The control never writes to the settings itself. It reports what the user did through these
    // callbacks, and the dialog changes the settings and has the control repainted. An unset
    // callback is skipped.
    std::function<void(double low, double high)> stretched;
    std::function<void()> reset;
    // Point i (-1 a new one) to (u, v) in curve values; the point's new index.
    std::function<int(int i, double u, double v, bool dropNeighbour)> movePoint;
    // The position comes twice: in screen coordinates to place the menu, and in curve values to
    // find or insert a point.
    std::function<void(QPoint global, double u, double v)> contextMenu;

    // Curve values of a position in the control.
    double U(double x) const { return std::clamp(x / std::max(1, width() - 1), 0.0, 1.0); }
    // Screen rows count downward and curve values upward, hence the 1 minus. The divisor is at
    // least 1, so a control one pixel high does not divide by zero.
    double V(double y) const { return std::clamp(1.0 - y / std::max(1, height() - 1), 0.0, 1.0); }
    // Decides between the two ways the mouse works: moving support points when true, selecting a
    // stretch range when false. A free gradation type without points still counts as the second.
    bool CurveShown() const {
        return IsCurveGradationType(settings_.gradType) && GetCurvePoints(settings_).Count() > 0;
    }

    void SetHistogram(const std::array<double, 256>& counts) {
        counts_ = counts;
        update();
    }
    // The level (0 … 255) under a horizontal position.
    double LevelAt(int x) const {
        // The last pixel column is level 255, so the divisor is the width less one. A drag may end
        // outside the control; the clamp brings such positions back to 0 or 255.
        const int w = std::max(1, width() - 1);
        return std::clamp(double(x) * 255.0 / w, 0.0, 255.0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int w = width(), h = height();
        const double x0 = double(settings_.blackPoint) / 65535.0 * (w - 1);
        const double x1 = double(settings_.whitePoint) / 65535.0 * (w - 1);
        // The band is at least one pixel wide, so a very narrow range can still be seen. It is
        // painted first and lies behind the bars and curves.
        painter.fillRect(QRectF(x0, 0, std::max(1.0, x1 - x0), h), QColor(233, 216, 224));
        const bool logY = (settings_.histFlags & kHistLogY) != 0;
        // log1p is log(1 + c): an empty level stays at 0, where a plain logarithm would give minus
        // infinity.
        const auto scaled = [logY](double c) { return logY ? std::log1p(c) : c; };
        // The highest bar fills the control. The maximum is taken over the scaled counts, so it
        // fits both the linear and the logarithmic view.
        double top = 0;
        for (double c : counts_)
            top = std::max(top, scaled(c));
        painter.setPen(QColor(128, 128, 128));
        // Without counts top is 0 and the loop is skipped, which also keeps the division by top
        // valid.
        for (int i = 0; i < 256 && top > 0; ++i) {
            const int x = int(i * (w - 1) / 255.0);
            const int bar = int(scaled(counts_[size_t(i)]) / top * (h - 1));
            painter.drawLine(x, h - 1, x, h - 1 - bar);
        }
        uint16_t table[256];
        TransferTable(settings_, table);
        QPainterPath curve;
        for (int i = 0; i < 256; ++i) {
            // Input levels 0 to 255 spread over the width and outputs 0 to 65535 over the height,
            // turned round because y grows downward. An output of 65535 lies on the top row.
            const QPointF p(i * (w - 1) / 255.0, (h - 1) - table[i] / 65535.0 * (h - 1));
            if (i == 0)
                curve.moveTo(p);
            else
                curve.lineTo(p);
        }
        painter.setPen(QColor(255, 0, 0));
        painter.drawPath(curve);
        if (CurveShown()) {
            // Support points are kept as fractions from 0 to 1 in both directions. Each is drawn
            // as a square of 4 pixels centred on its position.
            const CurvePoints p = GetCurvePoints(settings_);
            painter.setPen(QColor(255, 0, 255));
            for (int i = 0; i < p.Count(); ++i)
                painter.drawRect(
                    QRectF(p.x[size_t(i)] * (w - 1) - 2, (1 - p.y[size_t(i)]) * (h - 1) - 2, 4, 4));
        }
        // The selection frame is only a picture of the drag; the settings stay untouched until the
        // button is released.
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
            // The 5 pixels are turned into curve values separately for each axis. In a control 256
            // pixels wide du is 5 / 255, about 0.02.
            const double du = 5.0 / std::max(1, width() - 1), dv = 5.0 / std::max(1, height() - 1);
            const CurvePoints p = GetCurvePoints(settings_);
            pointIndex_ = CurvePointAt(p, u, v, du, dv);
            if (pointIndex_ < 0) {
                uint16_t table[256];
                TransferTable(settings_, table);
                // The table holds one output for each of 256 inputs, so u is rounded to the
                // nearest entry: 0.5 gives 128. The output is then compared with the pointer's
                // height.
                const double line = table[std::clamp(int(u * 255 + 0.5), 0, 255)] / 65535.0;
                // Neither a point nor the line was hit, so the press starts nothing. A hit on the
                // line goes on with pointIndex_ at -1, and the first move then inserts the new
                // point.
                if (std::fabs(line - v) > dv) return;
            }
            pointDrag_ = true;
            setCursor(Qt::CrossCursor);
            return;
        }
        dragging_ = true;
        from_ = to_ = int(e->position().x());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (pointDrag_) {
            // The returned index must be kept. After an insertion it replaces the -1, so that the
            // following moves shift the same point instead of inserting another one each time.
            if (movePoint)
                pointIndex_ = movePoint(pointIndex_, U(e->position().x()), V(e->position().y()),
                                        (e->modifiers() & Qt::ControlModifier) != 0);
            return;
        }
        // A press that missed the curve leaves both drag flags unset, so its moves end here.
        if (!dragging_) return;
        to_ = int(e->position().x());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (pointDrag_ && e->button() == Qt::LeftButton) {
            // The moves have already passed the point's position on, so there is nothing left to
            // hand over on release.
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
        // The smaller position goes first, so a drag from right to left selects the same range as
        // one from left to right.
        if (stretched) stretched(LevelAt(std::min(from_, to_)), LevelAt(std::max(from_, to_)));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || CurveShown()) return;
        // The second release of the double click still arrives afterwards; with the flag cleared
        // it selects nothing.
        dragging_ = false;
        if (reset) reset();
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (contextMenu) contextMenu(e->globalPos(), U(e->pos().x()), V(e->pos().y()));
    }

private:
    const ImageSettings& settings_;
    std::array<double, 256> counts_{};
    bool dragging_ = false;
    int from_ = 0, to_ = 0;
    bool pointDrag_ = false;
    int pointIndex_ = -1;
};

// Edits a working copy of the view's settings. A handler changes work_, calls Fill() where
// controls must follow, and then Preview() to show the result. The view's own settings are written
// only in Apply(), and CmRestore() copies them back over the working copy.
class HistoDialog : public win::Dialog {
public:
    HistoDialog(BitmapView& view, ImageSettings& work)
        : win::Dialog(view.Frame() ? static_cast<win::Window*>(view.Frame()) : &view, kHistoDialog),
          view_(view), work_(work) {}
    VQ_DECLARE_RESPONSE_TABLE(HistoDialog);

protected:
    void SetupWindow() override {
        win::Dialog::SetupWindow();
        if (view_.Frame()) SetWindowText(view_.Frame()->GetWindowText());
        // The preview starts switched on, so the first change already shows in the window.
        CheckDlgButton(kPreviewBox, 1);
        if (auto* combo = DlgItem<win::ComboBox>(kGradationCombo))
            for (const GradationEntry& g : kGradations)
                combo->AddString(g.text);
        if (win::Window* place = GetDlgItem(kHistogramControl); place && place->Widget()) {
            // Created as a child of the dialog's widget, which by Qt's rules deletes it. Without
            // the placeholder the pointer stays null, and Rebuild() tests for that.
            histogram_ = new HistoWidget(Widget(), work_);
            histogram_->setGeometry(place->Widget()->geometry());
            histogram_->setObjectName(QStringLiteral("histogram"));
            place->Widget()->hide();
            histogram_->show();
            histogram_->stretched = [this](double low, double high) { Stretch(low, high); };
            // The levels 0 and 255 come out of Stretch() as the full range from 0 to 65535.
            histogram_->reset = [this] { Stretch(0, 255); };
            histogram_->movePoint = [this](int i, double u, double v, bool drop) {
                return MovePoint(i, u, v, drop);
            };
            histogram_->contextMenu = [this](QPoint at, double u, double v) {
                CurveMenu(at, u, v);
            };
        }
        Fill();
        Rebuild();
    }

private:
    // The controls from the working settings.
    void Fill() {
        if (auto* combo = DlgItem<win::ComboBox>(kGradationCombo)) {
            // A type that is not in the table shows the first entry, Linear; the setting itself is
            // not changed by that.
            int index = 0;
            for (int i = 0; i < int(std::size(kGradations)); ++i)
                if (kGradations[i].type == work_.gradType) index = i;
            combo->SetSelIndex(index);
        }
        char text[32];
        std::snprintf(text, sizeof text, "%g", work_.gradParam);
        SetDlgItemText(kParameterEdit, text);
        if (win::Window* edit = GetDlgItem(kParameterEdit))
            edit->EnableWindow(work_.gradType != kGradLinear &&
                               !IsCurveGradationType(work_.gradType));
        FillFormatControls(*this, view_, work_);
    }
    void Rebuild() {
        // Counts the whole source image again and repaints the control, which also brings the
        // stretch band and the curve up to date with the working settings.
        if (histogram_) {
            histogram_->SetHistogram(Histogram(view_.GetSourceArray()));
            histogram_->update();
        }
    }
    // Every change reaches the window here: with the preview switch on the
    // window draws with the working copy at once; otherwise only the histogram
    // follows until the switch is set again.
    void Preview() {
        if (!IsDlgButtonChecked(kPreviewBox)) {
            // Remembers that the window is behind the working copy, so that CmPreviewBox() can
            // catch up when the switch is set.
            pending_ = true;
            Rebuild();
            return;
        }
        pending_ = false;
        // The view is given the address of the working copy, not its own settings.
        // RunFormatSettings() takes it away again after the dialog has ended.
        view_.UseSettings(&work_);
        view_.Redraw(true);
        Rebuild();
    }
    void Stretch(double low, double high) {
        // Levels become 16-bit words by a factor of 256: level 100 gives 25600.
        work_.blackPoint = uint32_t(std::clamp(std::lround(low * 256.0), 0L, 65535L));
        work_.whitePoint = uint32_t(std::clamp(std::lround(high * 256.0), 0L, 65535L));
        // Level 255 times 256 is only 65280, which would cut off the brightest words. The top
        // level therefore means the full 65535.
        if (high >= 255.0) work_.whitePoint = 65535;
        // Keeps the white point above the black point, so the range never has zero width: if both
        // come out as 2560, white becomes 2561.
        if (work_.whitePoint <= work_.blackPoint) work_.whitePoint = work_.blackPoint + 1;
        Preview();
    }
    // The parameter edit's value; false (with a message) when it is not a
    // number in the type's range.
    bool TakeParameter() {
        const bool midtone = work_.gradType == kGradMidtone;
        double value = 0;
        // The midtone point is a fraction from 0 to 1; the other types take 0.01 to 5000. On a bad
        // entry the working copy keeps its old parameter.
        if (!TakeNumberEdit(*this, kParameterEdit, midtone ? 0.0 : 0.01, midtone ? 1.0 : 5000.0,
                            "Gradierung", value))
            return false;
        // Collects whether anything differs, here and in the format edits, so that unchanged
        // fields cause no new drawing of the window.
        bool changed = value != work_.gradParam;
        work_.gradParam = value;
        // The other number edits are taken with it.
        if (!TakeFormatEdits(*this, work_, changed)) return false;
        if (changed) Preview();
        return true;
    }
    // Serves several ranges of control ids; the id tells FormatControlCommand() which control was
    // used, and its result tells whether to draw again.
    void CmFormatControl(win::UINT id) {
        if (FormatControlCommand(*this, view_, work_, int(id))) Preview();
    }
    void CmGradation() {
        auto* combo = DlgItem<win::ComboBox>(kGradationCombo);
        if (!combo) return;
        const int index = combo->GetSelIndex();
        // Without a selection the index is negative and must not reach the table.
        if (index < 0 || index >= int(std::size(kGradations))) return;
        const uint16_t type = kGradations[index].type;
        // Choosing the present type again must not convert the parameter a second time.
        if (type == work_.gradType) return;
        if (IsCurveGradationType(type)) {
            // A free type without a curve asks for one first.
            if (GetCurvePoints(work_).Count() == 0 && RunNewCurveDialog(this, work_, 1) <= 0) {
                // No curve was made, so the type stays as it was. The combo box already shows the
                // new choice and is set back here.
                Fill();
                return;
            }
            // The free types keep their data in support points, so this way leaves before the
            // parameter is converted.
            SetCurveGradationType(work_, type == kGradCurveSpline ? 2 : 1);
            Fill();
            Preview();
            return;
        }
        // The midtone point and the other parameters are converted into each other.
        if (type == kGradMidtone)
            work_.gradParam = std::clamp(std::log10(work_.gradParam) / 2 + 0.5, 1e-6, 0.99999);
        else if (work_.gradType == kGradMidtone)
            work_.gradParam = std::pow(10.0, (work_.gradParam - 0.5) * 2);
        work_.gradType = type;
        Fill();
        Preview();
    }
    int MovePoint(int i, double u, double v, bool dropNeighbour) {
        // Works on a copy of the points and writes it back whole. The index returned is the one
        // the control must use for the next move of the same drag.
        CurvePoints p = GetCurvePoints(work_);
        const int j = MoveCurvePoint(p, i, u, v, dropNeighbour);
        SetCurvePoints(work_, p);
        Preview();
        return j;
    }
    void CurveMenu(QPoint at, double u, double v) {
        CurvePoints p = GetCurvePoints(work_);
        const bool shown = IsCurveGradationType(work_.gradType) && p.Count() > 0;
        // The reach is given in curve values, 0.02 across and 0.03 in height, so unlike the reach
        // of a drag it grows with the control. The result -1 greys the delete entry.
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
        } else {
            items.push_back({kCurveNeutral, "Histogramm &neutral", win::MF_STRING, {}});
            items.push_back({kNewCurve, "&Gradationskurve (neu) anlegen", win::MF_STRING, {}});
        }
        const win::Menu menu(std::move(items));
        // The menu returns the chosen command instead of sending it, so the switch below can use
        // the points and the index found before it opened.
        const int command = win::TrackPopupMenu(menu, win::TPM_RIGHTBUTTON | win::TPM_RETURNCMD,
                                                at.x(), at.y(), this);
        switch (command) {
        case kDeletePoint:
            if (near < 0) return;
            // The x and y values are parallel arrays; the same index must go from both, or the
            // remaining points would be paired wrongly.
            p.x.erase(p.x.begin() + near);
            p.y.erase(p.y.begin() + near);
            SetCurvePoints(work_, p);
            break;
        case kInsertPoint:
            InsertCurvePoint(p, u, v);
            SetCurvePoints(work_, p);
            break;
        case kNewCurve: {
            // The type is read before the dialog runs, because the dialog works on the settings
            // themselves.
            const uint16_t type = work_.gradType;
            const int32_t n = RunNewCurveDialog(this, work_, 0);
            // A free type with no points has nothing to draw from, so a failed call without an
            // existing curve falls back to linear. After a successful one a free type chosen
            // earlier is put back, for example the interpolated one.
            if (n < 0 && IsCurveGradationType(type) && GetCurvePoints(work_).Count() == 0)
                work_.gradType = kGradLinear;
            if (n > 0 && IsCurveGradationType(type)) work_.gradType = type;
            break;
        }
        case kCurveNeutral:
            // With a curve shown only its points are made neutral and the stretch range stays;
            // otherwise the range is opened fully and the gradation type stays.
            if (shown) {
                NeutralCurve(p);
                SetCurvePoints(work_, p);
            } else {
                work_.blackPoint = 0;
                work_.whitePoint = 65535;
            }
            break;
        default:
            // Leaving the menu without a choice ends here, without drawing the window again.
            return;
        }
        Fill();
        Preview();
    }
    void CmPreviewBox() {
        // Setting the switch draws only if a change was held back. Clearing it does nothing at
        // once: the window keeps its last picture.
        if (IsDlgButtonChecked(kPreviewBox) && pending_) Preview();
    }
    void CmNeutral() {
        // Changes the working copy only. The view's own settings follow with Apply(), so
        // CmRestore() can still undo this before then.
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
        // Sets these bits and leaves the others in both flag words as they are.
        work_.histFlags |= 0x1C;
        work_.procFlags |= 0x1C;
        work_.saturation = 0;
        work_.noiseThreshold = 0;
        Fill();
        Preview();
    }
    void Apply() {
        // From here on the changes belong to the view and its frame is marked as modified,
        // whatever the preview switch says. Cancelling the dialog later does not take them back.
        CopyImageSettings(view_.OwnSettings(), work_);
        if (view_.Frame()) view_.Frame()->ModifiedState(1);
        Preview();
    }
    void CmApply() {
        // The number fields are read first; an invalid entry stops here, before anything is copied
        // into the view.
        if (!TakeParameter()) return;
        Apply();
    }
    void CmRestore() {
        // The copy runs opposite to Apply(), then the controls are filled again. With a null
        // pointer the view goes back to drawing with its own settings.
        CopyImageSettings(work_, view_.OwnSettings());
        Fill();
        view_.UseSettings(nullptr);
        view_.Redraw(true);
        Rebuild();
    }
    void CmOkButton() {
        // Enter in the parameter edit takes the value and keeps the dialog open.
        if (win::Window* edit = GetDlgItem(kParameterEdit);
            (edit && edit->HasFocus()) || FocusInFormatEdit(*this)) {
            // Enter arrives as the OK command, so the focus decides what is meant. The result is
            // not needed, as the dialog stays open either way.
            TakeParameter();
            return;
        }
        // With an invalid number the dialog stays open and nothing is applied.
        if (!TakeParameter()) return;
        Apply();
        Destroy(win::IDOK);
    }

    BitmapView& view_;
    ImageSettings& work_;
    HistoWidget* histogram_ = nullptr;
    bool pending_ = false;
};

// Links the controls to their handlers. The four id ranges share CmFormatControl(), so a new
// control inside one of them needs no entry here.
VQ_DEFINE_RESPONSE_TABLE(
    HistoDialog, win::Dialog, win::OnCommand<&HistoDialog::CmOkButton>(win::IDOK),
    win::OnCommand<&HistoDialog::CmApply>(kApplyButton),
    win::OnCommand<&HistoDialog::CmRestore>(kRestoreButton),
    win::OnCommand<&HistoDialog::CmNeutral>(kNeutralButton),
    win::OnCommand<&HistoDialog::CmPreviewBox>(kPreviewBox),
    win::OnCommandRange<&HistoDialog::CmFormatControl>(kFormatBoxesFirst, kFormatBoxesLast),
    win::OnCommandRange<&HistoDialog::CmFormatControl>(kMatrixFirst, kMatrixLast),
    win::OnCommandRange<&HistoDialog::CmFormatControl>(kDataFormatFirst, kDataFormatLast),
    win::OnCommandRange<&HistoDialog::CmFormatControl>(kChannelBoxesFirst, kChannelBoxesLast),
    win::OnNotify<&HistoDialog::CmGradation>(kGradationCombo, win::CBN_SELCHANGE))

} // namespace

void BitmapView::CmFormatSettings() {
    RunFormatSettings(*this);
}

bool RunFormatSettings(BitmapView& view) {
    // The working copy the dialog edits and the window previews with.
    static ImageSettings work;
    // The working copy outlives the call and is initialised only once, before it is first used as
    // the target of a copy. As there is just one, two of these dialogs must not be open at the
    // same time.
    static bool initialised = false;
    if (!initialised) {
        InitImageSettings(work);
        initialised = true;
    }
    // Each run starts from the view's present settings, so nothing is left over from a run that
    // was cancelled.
    CopyImageSettings(work, view.OwnSettings());
    HistoDialog dialog(view, work);
    const int result = dialog.Execute();
    // The window draws with its own settings again: OK copied the working ones
    // into them, Cancel leaves them as they were.
    view.UseSettings(nullptr);
    // Draws once more without the working copy, so that a preview which was not applied disappears
    // from the window.
    view.Redraw(true);
    return result == win::IDOK;
}

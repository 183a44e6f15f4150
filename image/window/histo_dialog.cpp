// The format and preview settings dialog and its histogram control.
#include "image/window/histo_dialog.h"

#include "core/arrays/arry.h"
#include "image/calib/gradation_lut.h"
#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/histo_format.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"
#include "platform/qt/message_box.h"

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

constexpr int kHistogramControl = 18557;
constexpr int kGradationCombo = 18542;
constexpr int kParameterEdit = 18544;
constexpr int kNeutralButton = 18558;
constexpr int kPreviewBox = 18502;
constexpr int kApplyButton = 1111;
constexpr int kRestoreButton = 1115;

// The combo box's entries and the gradation types they stand for.
struct GradationEntry {
    const char* text;
    uint16_t type;
};
constexpr GradationEntry kGradations[] = {{"Linear", kGradLinear},
                                          {"Gamma", kGradGamma},
                                          {"asinh()", kGradAsinh},
                                          {"Midtone", kGradMidtone}};

// The 256 levels of the image's 16-bit words, all channels together.
std::array<double, 256> Histogram(const Arry* image) {
    std::array<double, 256> counts{};
    if (!image || image->NumDims() != 2 || image->ElemSize() != sizeof(dRGB16)) return counts;
    const int32_t w = image->DimSize(0), h = image->DimSize(1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            dRGB16 px;
            std::memcpy(&px, image->Array2DElementPtr(x, y), sizeof px);
            counts[px.r >> 8] += 1;
            counts[px.g >> 8] += 1;
            counts[px.b >> 8] += 1;
        }
    return counts;
}

// The histogram (logarithmic counts, grey bars), the stretch range (a light
// band) and the transfer function of the display (a red line). A drag along the
// levels selects a range that becomes the black and white point; a double
// click gives the whole range back.
class HistoWidget : public QWidget {
public:
    HistoWidget(QWidget* parent, const ImageSettings& settings)
        : QWidget(parent), settings_(settings) {
        setMouseTracking(false);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }
    std::function<void(double low, double high)> stretched;
    std::function<void()> reset;

    void SetHistogram(const std::array<double, 256>& counts) {
        counts_ = counts;
        update();
    }
    // The level (0 … 255) under a horizontal position.
    double LevelAt(int x) const {
        const int w = std::max(1, width() - 1);
        return std::clamp(double(x) * 255.0 / w, 0.0, 255.0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int w = width(), h = height();
        const double x0 = double(settings_.blackPoint) / 65535.0 * (w - 1);
        const double x1 = double(settings_.whitePoint) / 65535.0 * (w - 1);
        painter.fillRect(QRectF(x0, 0, std::max(1.0, x1 - x0), h), QColor(233, 216, 224));
        double top = 0;
        for (double c : counts_)
            top = std::max(top, std::log1p(c));
        painter.setPen(QColor(128, 128, 128));
        for (int i = 0; i < 256 && top > 0; ++i) {
            const int x = int(i * (w - 1) / 255.0);
            const int bar = int(std::log1p(counts_[size_t(i)]) / top * (h - 1));
            painter.drawLine(x, h - 1, x, h - 1 - bar);
        }
        uint16_t table[256];
        BuildGradationLut(table, 256, 257.0 / 65535.0, settings_);
        QPainterPath curve;
        for (int i = 0; i < 256; ++i) {
            const QPointF p(i * (w - 1) / 255.0, (h - 1) - table[i] / 65535.0 * (h - 1));
            if (i == 0)
                curve.moveTo(p);
            else
                curve.lineTo(p);
        }
        painter.setPen(QColor(255, 0, 0));
        painter.drawPath(curve);
        if (dragging_) {
            painter.setPen(Qt::DashLine);
            painter.drawRect(
                QRect(QPoint(std::min(from_, to_), 0), QPoint(std::max(from_, to_), h - 1)));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        dragging_ = true;
        from_ = to_ = int(e->position().x());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_) return;
        to_ = int(e->position().x());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!dragging_ || e->button() != Qt::LeftButton) return;
        dragging_ = false;
        to_ = int(e->position().x());
        update();
        // A click without a drag selects nothing.
        if (std::abs(to_ - from_) < 2) return;
        if (stretched) stretched(LevelAt(std::min(from_, to_)), LevelAt(std::max(from_, to_)));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        dragging_ = false;
        if (reset) reset();
    }

private:
    const ImageSettings& settings_;
    std::array<double, 256> counts_{};
    bool dragging_ = false;
    int from_ = 0, to_ = 0;
};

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
            histogram_->stretched = [this](double low, double high) { Stretch(low, high); };
            histogram_->reset = [this] { Stretch(0, 255); };
        }
        Fill();
        Rebuild();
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
        if (win::Window* edit = GetDlgItem(kParameterEdit))
            edit->EnableWindow(work_.gradType != kGradLinear);
        FillFormatControls(*this, view_, work_);
    }
    void Rebuild() {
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
            pending_ = true;
            Rebuild();
            return;
        }
        pending_ = false;
        view_.UseSettings(&work_);
        view_.Redraw(true);
        Rebuild();
    }
    void Stretch(double low, double high) {
        work_.blackPoint = uint32_t(std::clamp(std::lround(low * 256.0), 0L, 65535L));
        work_.whitePoint = uint32_t(std::clamp(std::lround(high * 256.0), 0L, 65535L));
        if (high >= 255.0) work_.whitePoint = 65535;
        if (work_.whitePoint <= work_.blackPoint) work_.whitePoint = work_.blackPoint + 1;
        Preview();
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
        // The other number edits are taken with it.
        if (!TakeFormatEdits(*this, work_, changed)) return false;
        if (changed) Preview();
        return true;
    }
    void CmFormatControl(win::UINT id) {
        if (FormatControlCommand(*this, view_, work_, int(id))) Preview();
    }
    void CmGradation() {
        auto* combo = DlgItem<win::ComboBox>(kGradationCombo);
        if (!combo) return;
        const int index = combo->GetSelIndex();
        if (index < 0 || index >= int(std::size(kGradations))) return;
        const uint16_t type = kGradations[index].type;
        if (type == work_.gradType) return;
        // The midtone point and the other parameters are converted into each other.
        if (type == kGradMidtone)
            work_.gradParam = std::clamp(std::log10(work_.gradParam) / 2 + 0.5, 1e-6, 0.99999);
        else if (work_.gradType == kGradMidtone)
            work_.gradParam = std::pow(10.0, (work_.gradParam - 0.5) * 2);
        work_.gradType = type;
        Fill();
        Preview();
    }
    void CmPreviewBox() {
        if (IsDlgButtonChecked(kPreviewBox) && pending_) Preview();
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
        work_.histFlags |= 0x1C;
        work_.procFlags |= 0x1C;
        work_.saturation = 0;
        work_.noiseThreshold = 0;
        Fill();
        Preview();
    }
    void Apply() {
        CopyImageSettings(view_.OwnSettings(), work_);
        if (view_.Frame()) view_.Frame()->ModifiedState(1);
        Preview();
    }
    void CmApply() {
        if (!TakeParameter()) return;
        Apply();
    }
    void CmRestore() {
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
            TakeParameter();
            return;
        }
        if (!TakeParameter()) return;
        Apply();
        Destroy(win::IDOK);
    }

    BitmapView& view_;
    ImageSettings& work_;
    HistoWidget* histogram_ = nullptr;
    bool pending_ = false;
};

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
    static bool initialised = false;
    if (!initialised) {
        InitImageSettings(work);
        initialised = true;
    }
    CopyImageSettings(work, view.OwnSettings());
    HistoDialog dialog(view, work);
    const int result = dialog.Execute();
    // The window draws with its own settings again: OK copied the working ones
    // into them, Cancel leaves them as they were.
    view.UseSettings(nullptr);
    view.Redraw(true);
    return result == win::IDOK;
}

// The slider with its scaling and its number field.
#include "uikit/controls/slider.h"

#include "uikit/controls/number_edit.h"

#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace win;

namespace {

// Bits of state_. The first is set by EvFieldChanged and cleared by SyncFromEdit; the second
// surrounds the program's own changes to the QSlider so that SyncValue ignores them.
constexpr uint16_t kFieldChangePending = 1, kProgramMoves = 2;
// The field notifies after steps and accepted input, stores at once and tells
// the slider (its sibling with id - 1).
constexpr uint16_t kAttachedFieldFlags = 267;

// Works on the magnitude and restores the sign, so -9 gives -3 instead of NaN.
double SignedRoot(double x) {
    return std::copysign(std::sqrt(std::fabs(x)), x);
}
double SignedSquare(double x) {
    return std::copysign(x * x, x);
}

} // namespace

// Applies the root, then the factor, then the offset. With factor 10, offset 5 and mode 1, the
// value 9 becomes 3, 30 and finally 25. A negative factor divides by its magnitude; zero leaves
// the value unscaled.
int32_t SliderScaler::ToPos(double x) const {
    if (scaleMode & 1) x = SignedRoot(x);
    if ((scaleMode & 3) == 3) x = SignedRoot(x);
    double p = factor > 0 ? x * factor : factor < 0 ? x / -factor : x;
    p -= offset;
    // clamp would pass NaN through, and converting it to an integer is undefined.
    if (std::isnan(p)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(p), -32768.0, 32767.0));
}

// Undoes ToPos in reverse order: 25 becomes 30, 3 and then 9. The fraction that ToPos truncated is
// not recovered.
double SliderScaler::ToValue(int32_t position) const {
    double r = static_cast<double>(position) + offset;
    r = factor > 0 ? r / factor : factor < 0 ? r * -factor : r;
    if (scaleMode & 1) r = SignedSquare(r);
    if ((scaleMode & 3) == 3) r = SignedSquare(r);
    return r;
}

VQ_DEFINE_RESPONSE_TABLE(dHSlider, Control, OnMessage<&dHSlider::EvFieldChanged>(kEditChangeCode))

dHSlider::dHSlider(Window* parent, int id, double* value, int32_t factor, int32_t offset,
                   int16_t scaleMode, uint16_t flags)
    : Control(parent, id, ControlKind::ScrollBar), bound_(value),
      flags_(static_cast<uint16_t>((flags | (scaleMode & 0xFF) | kSliderDouble) &
                                   ~kSliderFixedPoint)) {
    scaler_ = SliderScaler{factor, offset, scaleMode};
    Attr().style |= WS_TABSTOP;
    // The low byte of scaleMode is merged into flags_, so the fixed-point bit was masked out
    // above; only the caller's flags can set it.
    if (flags & kSliderFixedPoint) flags_ |= kSliderFixedPoint;
    MakeField();
}

void dHSlider::MakeField() {
    if (!(flags_ & kSliderAttachEdit) || !Parent()) return;
    // Bound to no variable, the field keeps its own value, which FieldValue reads and ShowValue
    // sets.
    field_ = new DblEdit(Parent(), GetId() + 1);
    flags_ |= kSliderDblEdit;
    field_->SetFlags(kAttachedFieldFlags);
}

// The pointer is not tested, so the variable must exist for as long as the slider uses it.
double dHSlider::BoundValue() const {
    return *bound_;
}

void dHSlider::Store(double v) {
    *bound_ = v;
}

double dHSlider::FieldValue() const {
    if (auto* d = dynamic_cast<DblEdit*>(field_)) {
        const double v = d->Current();
        // The field holds the stored value / 256, so 1.5 in the field means 384 in the variable.
        return (flags_ & kSliderFixedPoint) ? v * 256 : v;
    }
    return BoundValue();
}

QWidget* dHSlider::MakeWidget(QWidget* parentWidget) {
    auto* s = new QSlider(Qt::Horizontal, parentWidget);
    s->setRange(min_, max_);
    s->setPageStep(page_);
    // Uses sliderPosition() because Qt emits actionTriggered before value() has changed. The
    // position travels in a 16-bit word, so -1 arrives as 65535.
    auto send = [this, s](UINT code) {
        if (Window* parent = Parent())
            parent->Send(WM_HSCROLL, MAKEWPARAM(code, static_cast<uint32_t>(s->sliderPosition())),
                         HandleToLParam(GetHandle()));
    };
    QObject::connect(s, &QAbstractSlider::actionTriggered, s, [send](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            send(SB_LINEDOWN);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            send(SB_LINEUP);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            send(SB_PAGEDOWN);
            break;
        case QAbstractSlider::SliderPageStepSub:
            send(SB_PAGEUP);
            break;
        case QAbstractSlider::SliderMove:
            send(SB_THUMBTRACK);
            break;
        default:
            break;
        }
    });
    QObject::connect(s, &QAbstractSlider::sliderReleased, s, [send] { send(SB_ENDSCROLL); });
    return s;
}

void dHSlider::SetupWindow() {
    Control::SetupWindow();
    Refresh();
}

int32_t dHSlider::GetPosition() const {
    auto* s = qobject_cast<QSlider*>(Widget());
    return s ? s->sliderPosition() : (lastPos_ == INT_MAX ? 0 : lastPos_);
}

// Returns -1 when no field change is pending, 0 when the field equals the variable and 1 when a
// new value was stored. The flag is cleared first, so each change is taken once.
int dHSlider::SyncFromEdit() {
    if (!(state_ & kFieldChangePending)) return -1;
    state_ &= static_cast<uint16_t>(~kFieldChangePending);
    const double v = FieldValue();
    if (v == BoundValue()) return 0;
    Store(v);
    SetFieldStep();
    SetPosFromValue();
    return 1;
}

bool dHSlider::SyncValue() {
    if (state_ & kProgramMoves) return false;
    // A pending field change takes precedence over the slider's position.
    const int r = SyncFromEdit();
    if (r >= 0) return r == 1;
    const int32_t pos = GetPosition();
    // An unmoved slider must not write back: with factor 1 the value 2.7 sits at position 2, and
    // converting that would turn it into 2.
    if (pos == lastPos_) return false;
    lastPos_ = pos;
    const double v = scaler_.ToValue(pos);
    const double old = *bound_;
    const bool stored = v != old || std::isnan(v) || std::isnan(old);
    if (stored) Store(v);
    ShowValue();
    return stored;
}

void dHSlider::SetPosFromValue() {
    // Only the position is limited; the variable keeps a value outside the range.
    int32_t pos = std::clamp(scaler_.ToPos(BoundValue()), min_, max_);
    const int32_t previous = lastPos_;
    // Recorded before the widget moves, so SyncValue does not take this for a user's move. The
    // initial INT_MAX equals no real position.
    lastPos_ = pos;
    if (pos == previous) return;
    if (auto* s = qobject_cast<QSlider*>(Widget())) {
        state_ |= kProgramMoves;
        s->setValue(pos);
        state_ &= static_cast<uint16_t>(~kProgramMoves);
    }
}

// The step is a tenth of the field's value, or a hundredth on a root scale: 50 gives 5 or 0.5.
// Near zero the width of the whole range replaces the value, since the step would otherwise
// vanish.
void dHSlider::SetFieldStep() {
    if (auto* d = dynamic_cast<DblEdit*>(field_)) {
        double s = std::fabs(d->Current());
        if (s < 1e-5) {
            s = std::fabs(scaler_.ToValue(max_) - scaler_.ToValue(min_));
            if (flags_ & kSliderFixedPoint) s /= 256;
        }
        d->SetStep((scaler_.scaleMode & 1) ? s / 100 : s / 10);
    }
}

void dHSlider::ShowValue() {
    const double v = BoundValue();
    if (auto* d = dynamic_cast<DblEdit*>(field_)) {
        d->SetValue((flags_ & kSliderFixedPoint) ? v / 256 : v);
    } else if ((flags_ & kSliderShowText) && Parent()) {
        char text[64];
        if (flags_ & kSliderFixedPoint)
            std::snprintf(text, sizeof text, "%.2f", v / 256);
        else
            std::snprintf(text, sizeof text, "%0.3g", v);
        if (Window* item = Parent()->ChildWithId(GetId() + 1)) item->SetWindowText(text);
    }
    // Comes last because the step derives from the value just put into the field.
    SetFieldStep();
}

void dHSlider::Refresh() {
    SetPosFromValue();
    ShowValue();
}

void dHSlider::SetRange(double low, double high, int32_t steps) {
    min_ = scaler_.ToPos(low);
    // A high end below the low one collapses the range to one position; SetPosFromValue needs min_
    // <= max_ for its clamp.
    max_ = std::max(scaler_.ToPos(high), min_);
    // Positions 0 to 100 in 8 steps give a page of 12; it never falls below 1.
    page_ = steps > 0 ? std::max((max_ - min_) / steps, 1) : 1;
    if (auto* s = qobject_cast<QSlider*>(Widget())) {
        // Narrowing the range can make Qt move the slider by itself.
        state_ |= kProgramMoves;
        s->setRange(min_, max_);
        s->setPageStep(page_);
        state_ &= static_cast<uint16_t>(~kProgramMoves);
        s->update();
    }
    SetEditRange(low, high);
}

void dHSlider::SetEditRange(double low, double high) {
    if (auto* d = dynamic_cast<DblEdit*>(field_)) {
        if (flags_ & kSliderFixedPoint)
            d->SetRange(low / 256, high / 256);
        else
            d->SetRange(low, high);
    }
}

LRESULT dHSlider::EvFieldChanged(WPARAM, LPARAM) {
    auto* d = dynamic_cast<DblEdit*>(field_);
    if (!d || !d->Commit()) return 0;
    // Set before the parent is told, so that a handler calling SyncValue takes the field's value
    // and not the slider's old position.
    state_ |= kFieldChangePending;
    if (Window* parent = Parent())
        parent->Send(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), HandleToLParam(GetHandle()));
    // Takes the change if the parent did not; otherwise the flag is already clear and nothing
    // happens.
    SyncFromEdit();
    return 0;
}

bool dHSlider::EnableWindow(bool enable) {
    // Only an attached field follows the slider; the text item of kSliderShowText is left alone.
    if (field_) field_->EnableWindow(enable);
    return Control::EnableWindow(enable);
}

bool dHSlider::ShowWindow(int cmd) {
    if (field_) field_->ShowWindow(cmd);
    return Control::ShowWindow(cmd);
}

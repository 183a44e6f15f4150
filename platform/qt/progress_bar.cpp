// The progress-bar control over QProgressBar.
#include "platform/qt/progress_bar.h"

#include <QProgressBar>

#include <algorithm>

namespace win {

// Keeps range and position in its own fields and mirrors them into a QProgressBar. Setters and
// messages change the fields first, then Apply copies them to the bar if there is one; MakeWidget
// hands them to a new bar. PBM_GETPOS and the previous position are answered from the fields, not
// from the widget.
ProgressBar::ProgressBar(Window* parent, int id) : Control(parent, id, ControlKind::Custom) {}

QProgressBar* ProgressBar::Bar() const {
    return qobject_cast<QProgressBar*>(Widget());
}

QWidget* ProgressBar::MakeWidget(QWidget* parentWidget) {
    auto* bar = new QProgressBar(parentWidget);
    bar->setTextVisible(false);
    // Range and position set before the widget existed.
    bar->setRange(min_, max_);
    bar->setValue(pos_);
    return bar;
}

void ProgressBar::Apply() {
    if (QProgressBar* bar = Bar()) {
        bar->setRange(min_, max_);
        bar->setValue(pos_);
    }
}

void ProgressBar::SetRange(int32_t min, int32_t max) {
    min_ = min;
    // A maximum below the minimum collapses the range, so 50 and 20 give 50 to 50; std::clamp
    // needs its bounds in order.
    max_ = std::max(min, max);
    pos_ = std::clamp(pos_, min_, max_);
    Apply();
}

int32_t ProgressBar::SetPosition(int32_t pos) {
    const int32_t previous = pos_;
    pos_ = std::clamp(pos, min_, max_);
    Apply();
    return previous;
}

LRESULT ProgressBar::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case PBM_SETRANGE: {
        const int32_t oldRange = static_cast<int32_t>(
            MAKELPARAM(static_cast<uint32_t>(min_), static_cast<uint32_t>(max_)));
        const auto bits = static_cast<uintptr_t>(lParam);
        SetRange(LOWORD(bits), HIWORD(bits));
        return oldRange;
    }
    case PBM_SETRANGE32:
        SetRange(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
        return 0;
    case PBM_SETPOS:
        return SetPosition(static_cast<int32_t>(wParam));
    case PBM_DELTAPOS:
        // The delta is signed: at position 10 in 0 to 100, a delta of -30 gives -20, which
        // SetPosition clamps to 0 while answering 10.
        return SetPosition(
            static_cast<int32_t>(static_cast<int64_t>(pos_) + static_cast<int32_t>(wParam)));
    case PBM_GETPOS:
        return pos_;
    default:
        return Control::DefWindowProc(msg, wParam, lParam);
    }
}

void RegisterProgressBarClass() {
    Control::RegisterClass(kProgressBarClass, [](Window* parent, int id) -> Control* {
        return new ProgressBar(parent, id);
    });
}

} // namespace win

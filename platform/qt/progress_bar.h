// win::ProgressBar, the progress-bar control of the window layer over
// QProgressBar: a 32-bit range and position, set by the program or by the
// progress-bar messages.
#pragma once

#include "platform/qt/controls.h"

class QProgressBar;

namespace win {

// Progress-bar messages.
inline constexpr UINT PBM_SETRANGE = WM_USER + 1;   // lParam: MAKELPARAM (min, max)
inline constexpr UINT PBM_SETPOS = WM_USER + 2;     // wParam: position; answers the previous one
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;   // wParam: delta; answers the previous position
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6; // wParam: min, lParam: max
inline constexpr UINT PBM_GETPOS = WM_USER + 8;

// The class name of progress bars in dialog templates (Custom items).
inline constexpr const char* kProgressBarClass = "msctls_progress32";

class ProgressBar : public Control {
public:
    ProgressBar(Window* parent, int id);

    // The position is kept inside the range (as the native control does).
    void SetRange(int32_t min, int32_t max);
    int32_t SetPosition(int32_t pos); // returns the previous position
    int32_t GetPosition() const { return pos_; }
    QProgressBar* Bar() const;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void Apply();
    int32_t min_ = 0, max_ = 100, pos_ = 0;
};

// Lets dialog templates name progress bars by kProgressBarClass; calling it again
// does no harm.
void RegisterProgressBarClass();

} // namespace win

/*
 * Asks in a modal dialog which frames of a video to take and remembers the confirmed answer while
 * the program runs. AskVideoFrames picks the starting choice, SetupWindow checks its button and
 * CmOk reads the buttons back; a cancelled dialog leaves the remembered choice as it was.
 */
#include "image/window/list/video_frames_dialog.h"

#include "platform/base/win_constants.h"
#include "uikit/dialogs/hdialog.h"

#include <algorithm>

void RegisterImagewinResources();

namespace {

int32_t g_lastChoice = 0;

// F1: the part on the choice of a video's frames.
constexpr int32_t kVideoFramesHelp = 7658;

class VideoFramesDialog : public HDialog {
public:
    VideoFramesDialog(win::Window* owner, int32_t choice, bool severalKeyFrames)
        : HDialog(owner, HDialogDef{kVideoFramesHelp, kVideoFramesDialog, nullptr, nullptr}),
          choice_(choice), several_(severalKeyFrames) {}
    int32_t Choice() const { return choice_; }

protected:
    void SetupWindow() override {
        HDialog::SetupWindow();
        EnableDlgItem(this, kVideoFramesFirstChoice + 2, several_);
        // A remembered 2 can meet a video without several key frames; it falls back to 1, since
        // its button is disabled.
        if (!several_ && choice_ == 2) choice_ = 1;
        for (int k = 0; k < 3; ++k)
            CheckDlgButton(kVideoFramesFirstChoice + k, k == choice_ ? 1 : 0);
    }
    void CmOk() override {
        for (int k = 0; k < 3; ++k)
            if (IsDlgButtonChecked(kVideoFramesFirstChoice + k)) choice_ = k;
        HDialog::CmOk();
    }

private:
    int32_t choice_;
    bool several_;
};

} // namespace

int32_t AskVideoFrames(win::Window* owner, int32_t previous, bool severalKeyFrames) {
    RegisterImagewinResources();
    // A negative `previous` takes the remembered choice; a value above 2 becomes 2.
    const int32_t start = std::clamp(previous >= 0 ? previous : g_lastChoice, 0, 2);
    VideoFramesDialog dialog(owner, start, severalKeyFrames);
    if (dialog.RunModal() != win::IDOK) return -1;
    g_lastChoice = dialog.Choice();
    return g_lastChoice;
}

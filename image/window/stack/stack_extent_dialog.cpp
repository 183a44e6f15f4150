/*
 * Fills in the frame sizes missing from a stack driver's entries, where a width of 0 means
 * unknown. A scan of the entries decides whether a window is needed at all. If it is, a modal
 * progress window walks the frames in order, opens at most one file per step and writes the size
 * straight into the entry. The last size met is carried along, so that the user can have it taken
 * for the remaining frames instead of opening them.
 */
#include "image/window/stack/stack_extent_dialog.h"

#include "image/io/image_file_iter.h"
#include "image/stack/list/image_list.h"
#include "image/stack/combine/stack_driver.h"
#include "image/stack/combine/stack_list_source.h"
#include "platform/base/win_constants.h"
#include "uikit/dialogs/progress_dialog.h"

#include <algorithm>
#include <cstdint>

void RegisterImagewinResources();

namespace {

// F1: the part on measuring the frames for a sum that covers them all.
constexpr int32_t kStackExtentHelp = 7659;

class TotSizeProgressDialog : public ProgressDialog {
public:
    TotSizeProgressDialog(win::Window* parent, StackDriver& driver, const ImageSettings* settings)
        : ProgressDialog(parent, kStackExtentDialog, nullptr, kStackExtentHelp), driver_(driver),
          settings_(settings) {
        const int32_t n = driver.Frames();
        SetTotalFormat("%%d von %d Bildern ausgewertet", n);
        SetRange(0, std::max(0, n - 1));
    }

    VQ_DECLARE_RESPONSE_TABLE(TotSizeProgressDialog);

    // One step measures frames until one had to be opened.
    int Step() override {
        while (next_ < driver_.Frames()) {
            ImageListEntry& entry = driver_.FrameAt(next_).entry;
            const std::string& path = driver_.Path(next_);
            const int32_t index = driver_.FrameAt(next_).index;
            // Advancing before the branches means that a file that cannot be opened is not tried
            // again.
            ++next_;
            if (entry.width != 0) {
                // Sizes already known count as the last size too, so the button can work before a
                // file has been opened.
                lastW_ = entry.width;
                lastH_ = entry.height;
                continue;
            }
            // With no size met so far the frame is opened even though the button was pressed.
            if (sameSize_ && lastW_ > 0) {
                entry.width = uint16_t(lastW_);
                entry.height = uint16_t(lastH_);
                continue;
            }
            ImageFileIter reader(settings_, nullptr);
            if (reader.OpenInfo(path.c_str(), index, 1)) {
                // The crop is taken off: 4000 columns with crops of 10 and 20 give a width of
                // 3970.
                const int32_t w = reader.width - reader.crop.left - reader.crop.right;
                const int32_t h = reader.height - reader.crop.top - reader.crop.bottom;
                // A size the entry cannot hold stays unknown (the master's is used).
                if (w > 0 && h > 0 && w <= 0xFFFF && h <= 0xFFFF) {
                    entry.width = uint16_t(w);
                    entry.height = uint16_t(h);
                    lastW_ = w;
                    lastH_ = h;
                }
            }
            // Reached after a failed opening as well; that entry keeps its width of 0.
            return std::max(1, next_);
        }
        return kStepDone;
    }
    void ShowPaused(bool) override {}

private:
    void CmSameSize() {
        // Read by the next step. Nothing resets it, hence the disabled button, whose id is IDOK
        // although it does not close the window.
        sameSize_ = true;
        EnableDlgItem(this, win::IDOK, false);
    }
    void CmAbort() { Destroy(win::IDCANCEL); }

    StackDriver& driver_;
    const ImageSettings* settings_;
    int32_t next_ = 0;
    bool sameSize_ = false;
    int32_t lastW_ = 0;
    int32_t lastH_ = 0;
};

VQ_DEFINE_RESPONSE_TABLE(TotSizeProgressDialog, ProgressDialog,
                         win::OnCommand<&TotSizeProgressDialog::CmSameSize>(win::IDOK),
                         win::OnCommand<&TotSizeProgressDialog::CmAbort>(win::IDCANCEL))

} // namespace

bool MeasureStackFrameSizes(win::Window* parent, StackDriver& driver,
                            const ImageSettings* settings) {
    bool unknown = false;
    for (int32_t k = 0; k < driver.Frames() && !unknown; ++k)
        unknown = driver.FrameAt(k).entry.width == 0;
    if (!unknown) return true;
    RegisterImagewinResources();
    TotSizeProgressDialog dialog(parent, driver, settings);
    return dialog.RunModal() == win::IDOK;
}

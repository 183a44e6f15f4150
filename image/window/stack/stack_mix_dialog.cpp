/*
 * Asks for the two limits and the brightness ratio and then mixes the master into the sums. Each
 * pass of the loop loads its values from the list and stores them back after a choice, so the list
 * carries an estimated ratio or refused limits into the next opening. Only cancelling or the
 * mixing itself ends the loop.
 */
#include "image/window/stack/stack_mix_dialog.h"

#include "image/stack/frames/image_accumulator.h"
#include "image/stack/list/image_list.h"
#include "image/stack/combine/stack_mix.h"
#include "image/window/view/auto_rows.h"
#include "image/window/bitmap_frame.h"
#include "platform/qt/window.h"
#include "uikit/dialogs/auto_dialogs.h"

#include <algorithm>
#include <vector>

namespace {

// The test image option stays while the program runs, and is cleared when a
// combination is made.
bool g_testImage = false;

// F1: the part on combining the sum with the master.
constexpr int32_t kStackMixHelp = 7656;

// Level to 1/256 steps: 1.5 becomes 384. The dialog's maximum 255.9961 gives slightly more than
// 65535 and is clamped, since a value beyond the word's range must not be converted.
uint16_t LimitWord(double v) {
    return uint16_t(std::clamp(v * 256.0, 0.0, 65535.0));
}

} // namespace

bool RunStackMixDialog(win::Window& owner, ImageList& list, ImageAccumulator& sums,
                       const ImageAccumulator& master,
                       const std::function<void(const char*)>& showError) {
    RegisterImagewinResources();
    for (;;) {
        double low = list.mixLimitLow / 256.0;
        double high = list.mixLimitHigh / 256.0;
        double ratio = list.mixWeight;
        AutoItem rows[] = {DblItem(&low, 1.0 / 256, 255.9961, kStackMixLow),
                           DblItem(&high, 1.0 / 128, 255.9961, kStackMixHigh),
                           DblItem(&ratio, 1e-6, 1e6, kStackMixRatio)};
        AutoItem* items[] = {&rows[0], &rows[1], &rows[2], nullptr};
        AutoDlgSpec spec{};
        spec.firstChoiceId = kStackMixOk;
        spec.checkId = kStackMixTestImage;
        spec.checkMask = 1;
        spec.flagWord = g_testImage ? 1 : 0;
        spec.checkEnableMask = 1;
        AutoInputDialog dialog(&owner, HDialogDef{kStackMixHelp, kStackMixDialog, nullptr, nullptr},
                               &spec, items, nullptr);
        dialog.RunModal();
        // 1 is OK, 2 the estimate; otherwise the list and the remembered test option stay as they
        // were before this pass.
        if (spec.result != 1 && spec.result != 2) return false;
        g_testImage = (spec.flagWord & 1) != 0;
        list.mixLimitLow = LimitWord(low);
        list.mixLimitHigh = LimitWord(high);
        list.mixWeight = ratio;
        if (spec.result == 2) {
            // Replaces the ratio just entered; the next pass shows the estimate for confirmation.
            list.mixWeight =
                EstimateBrightnessRatio(master, sums, list.mixLimitLow, list.mixLimitHigh);
            continue;
        }
        if (list.mixLimitLow >= list.mixLimitHigh) {
            showError("Die Obergrenze muss über der Untergrenze liegen!");
            continue;
        }
        // Copied first, because the option is cleared before the mixing that still needs it.
        const bool test = g_testImage;
        g_testImage = false;
        return MixExposures(sums, master, list.mixLimitLow, list.mixLimitHigh, list.mixWeight,
                            test);
    }
}

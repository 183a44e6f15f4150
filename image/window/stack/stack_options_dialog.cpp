/*
 * Edits a stack's options, limits and frame range, working on local copies that the dialog's rows
 * point to. The option word is put together from the list's own options and the upper bits
 * remembered while the program runs, and is split again when the values are taken over. The dialog
 * refuses to close on OK while the chosen options contradict each other. Showing the deviations
 * stores the values without that test and may lead back to the options, so the same copies serve
 * every opening.
 */
#include "image/window/stack/stack_options_dialog.h"

#include "image/stack/list/image_list.h"
#include "image/stack/list/stack_options.h"
#include "image/window/view/auto_rows.h"
#include "image/window/bitmap_frame.h"
#include "platform/qt/window.h"
#include "image/window/histo/diff_histo_dialog.h"
#include "image/window/stack/stack_command.h"
#include "platform/qt/message_box.h"
#include "uikit/dialogs/auto_dialogs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBoxMask = 0xFFFFF; // twenty boxes, one per option bit
constexpr uint32_t kUpperBits = 0xF0000;
// Just above 65535 / 256, the largest level a 16-bit word of 1/256 steps holds.
constexpr double kLimitMax = 255.9961;

class StackOptionsDialog : public AutoInputDialog {
public:
    StackOptionsDialog(win::Window& owner, AutoDlgSpec* spec, AutoItem* const* items,
                       StackOptionContext context)
        : AutoInputDialog(&owner, HDialogDef{6395, kStackOptionsDialog, nullptr, nullptr}, spec,
                          items, nullptr),
          context_(context) {}

protected:
    // Wrong numbers are refused by the rows; then the option rules, all broken
    // ones in one box, and the dialog stays open with what was entered.
    bool CanClose() override {
        // The base class comes first, so the rules are tested only on input it has accepted.
        if (!AutoInputDialog::CanClose()) return false;
        // Showing the deviations takes the values over without testing the rules.
        if (showingDeviations_) return true;
        // Rebuilt from the boxes as they stand now: box kStackOptionsFirstBox + n gives bit n. A
        // disabled box counts as off even when it is checked.
        uint32_t options = 0;
        for (int bit = 0; bit < 20; ++bit) {
            win::Window* box = GetDlgItem(kStackOptionsFirstBox + bit);
            if (box && box->IsWindowEnabled() &&
                IsDlgButtonChecked(kStackOptionsFirstBox + bit) == win::BST_CHECKED)
                options |= 1u << bit;
        }
        // A copy, so that a refused scaling choice leaves the context of the next test untouched.
        StackOptionContext context = context_;
        for (int i = 0; i < 8; ++i)
            if (IsDlgButtonChecked(kStackScalingGroup + 1 + i) == win::BST_CHECKED)
                context.scalingIndex = i;
        const std::string broken = StackOptionErrors(options, context);
        if (broken.empty()) return true;
        win::ShowMessageBox(this, broken.c_str(), kStackOptionCaption,
                            win::MB_OK | win::MB_ICONERROR);
        return false;
    }

    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override {
        // Set only while the base class handles this command: a CanClose called from there skips
        // the rules, and a later OK tests them again.
        showingDeviations_ = int(id) == kStackShowDeviations;
        const bool handled = AutoInputDialog::EvCommand(id, control, notifyCode);
        showingDeviations_ = false;
        return handled;
    }

private:
    StackOptionContext context_;
    bool showingDeviations_ = false;
};

// Level to 1/256 steps, cut off and not rounded: 1.5 becomes 384. The cap catches kLimitMax, which
// gives slightly more than 65535. Negative levels are kept out by the rows' lower limit of 0.
uint16_t OptionLevelWord(double v) {
    return uint16_t(std::min(65535.0, v * 256));
}

} // namespace

// The options above bit 16 do not fit the list's 16-bit word, so they live here, shared by all
// lists until the program ends. Automatic alignment is on at the start.
uint32_t& StackUpperOptions() {
    static uint32_t bits = kStackAutoAlign;
    return bits;
}

// Returns true only when the dialog was left with OK. `options` is written before the dialog
// opens, so its value counts only then.
bool RunStackOptionsDialog(win::Window& owner, ImageList& list, const StackOptionsSource& source,
                           uint32_t& options) {
    RegisterImagewinResources();
    const bool bayer = source.bayer;
    const int32_t entries = int32_t(list.Count());

    // The option word: the list's options below bit 16, the remembered bits above.
    const uint32_t listOptions = list.DefaultStackOptions(false);
    // A list without stored options starts from its defaults alone; the remembered upper bits join
    // in once it has options of its own.
    options = list.stackOptions == kStackOptionsUnset
                  ? listOptions
                  : (StackUpperOptions() | (listOptions & kStackListOptionsMask));

    StackOptionContext context;
    context.hasSection = source.hasSection;
    context.hasWeights = source.hasWeights;
    context.autoAlignEnabled = list.CountUnaligned() > 0;
    context.scalingIndex = list.stackScaling;

    // Starts with every box enabled and takes away those without a basis here, such as a section
    // option without a section. Disabled bits are dropped from the result in takeValues.
    uint32_t enabled = kBoxMask;
    if (!context.hasSection) enabled &= ~kStackSectionOnly;
    if (!context.autoAlignEnabled) enabled &= ~kStackAutoAlign;
    if (!bayer) enabled &= ~kStackBayerDrizzle;
    if (bayer) {
        enabled &= ~kStackAlphaWeights;
        options &= ~kStackAlphaWeights;
    }
    if (entries < 2) enabled &= ~uint32_t(kStackBlockRange);
    // Signed sums need the raw processing path, which the stack does not take.
    enabled &= ~kStackSignedSums;

    // A range that is unset or reaches past the list becomes the whole list: with a last frame of
    // 20 and 12 entries left it is 1 to 12. This is stored at once and stays even after
    // cancelling.
    if (list.rangeLast == 0 || list.rangeLast > entries) {
        list.rangeFirst = 1;
        list.rangeLast = std::max(1, entries);
    }
    if (list.rangeFirst > list.rangeLast) list.rangeFirst = 1;

    double selectLimit = list.selectLimit;
    double difference = list.darkDifferenceLimit / 256.0;
    double intensity = list.darkIntensityLimit / 256.0;
    double zeroOffset = list.zeroOffset / 256.0;
    double gain = list.normalGain;
    int32_t first = list.rangeFirst, last = list.rangeLast;
    // The list keeps these limits in hundredths: a kappa of 250 is shown as 2.5. The lower limit
    // is stored without its sign, so 300 is shown as -3.
    double kappa = list.kappa / 100.0;
    double upper = list.deviationLimitHigh / 100.0;
    double lower = -(list.varianceClipLow / 100.0);
    int32_t passes = std::max(1, StackClipPasses());

    std::vector<AutoItem> rows;
    rows.push_back(DblItem(&selectLimit, 0, 1e30, 19101));
    rows.push_back(DblItem(&difference, 0, kLimitMax, 19102));
    rows.push_back(DblItem(&intensity, 0, kLimitMax, 19103));
    rows.push_back(DblItem(&zeroOffset, 0, kLimitMax, 19104, false));
    rows.push_back(DblItem(&gain, 1.0 / 65536, 65536, 19105));
    rows.push_back(IntItem(&first, 1, std::max(1, entries), 19106, entries >= 2));
    rows.push_back(IntItem(&last, 1, std::max(1, entries), 19107, entries >= 2));
    rows.push_back(DblItem(&lower, -100, -0.0, 19108));
    rows.push_back(DblItem(&upper, -99, 300, 19109));
    rows.push_back(DblItem(&kappa, 0, 100, 19110));
    rows.push_back(IntItem(&passes, 1, 100, kStackPassesEdit));
    // The pointers are taken after the last push_back; a row added later could move the vector's
    // storage and leave them dangling.
    std::vector<AutoItem*> items;
    for (AutoItem& row : rows)
        items.push_back(&row);
    // The null pointer ends the list of rows.
    items.push_back(nullptr);

    AutoDlgSpec spec{};
    spec.firstChoiceId = kStackOptionsOk;
    spec.result = 0;
    spec.checkId = kStackOptionsFirstBox;
    spec.checkMask = kBoxMask;
    spec.flagWord = options;
    spec.checkEnableMask = enabled;
    spec.groupId = kStackScalingGroup;
    spec.radioCount = 8;
    spec.radioValue = int16_t(std::clamp<int32_t>(list.stackScaling, 0, 7));
    spec.radioEnableMask = 0xFF;

    const auto takeValues = [&] {
        // Also removes options that were set earlier but whose box is disabled now.
        options = spec.flagWord & enabled;
        if (!context.hasSection) options &= ~kStackSectionOnly;
        StackUpperOptions() = options & kUpperBits;
        list.stackOptions = uint16_t(options & kStackListOptionsMask);
        list.stackScaling = spec.radioValue;
        list.selectLimit = float(selectLimit);
        list.darkDifferenceLimit = OptionLevelWord(difference);
        list.darkIntensityLimit = OptionLevelWord(intensity);
        list.zeroOffset = OptionLevelWord(zeroOffset);
        list.normalGain = float(gain);
        list.rangeFirst = first;
        list.rangeLast = last;
        // Adding 0.499 before the cut keeps a product such as 256.9999 at 257 instead of losing a
        // hundredth.
        list.kappa = uint16_t(int32_t(kappa * 100 + 0.499));
        list.deviationLimitHigh = uint16_t(int32_t(upper * 100 + 0.499));
        // The sign is turned back: -3.5 gives 350.499 and is stored as 350.
        list.varianceClipLow = uint16_t(int32_t(0.499 - lower * 100));
        StackClipPasses() = passes;
    };
    // "Abw. anzeigen" takes the values over and shows the deviations; "Zurück"
    // there opens the options again with them.
    for (;;) {
        // A new dialog each time, but `spec` and the row values live outside the loop, so it opens
        // with what was entered last.
        StackOptionsDialog dialog(owner, &spec, items.data(), context);
        dialog.RunModal();
        // Cancelling stores nothing from this opening; values taken over by an earlier look at the
        // deviations remain in the list.
        if (spec.result == 0) return false;
        takeValues();
        if (spec.result == 1) return true;
        // Reached only for the deviations, which therefore use the limits just stored. A false
        // result ends the whole dialog as cancelled, a true one opens the options again.
        if (!RunDiffHistoDialog(&owner, list, (options & kStackUnmarked) != 0)) return false;
    }
}

// The Bayer matrix dialog.
#include "image/window/files/bayer_matrix_dialog.h"

#include "platform/qt/window.h"
#include "uikit/dialogs/auto_dialogs.h"

namespace {

// Fills one AutoDlgSpec with the option boxes and the matrix radio group, runs the dialog on it
// and reads the answer back from the same spec. The matrix and the box states stay in two
// file-level variables, which preset the next run.
constexpr int kMatrixGroup = 18631; // radio buttons 18632 … 18635
constexpr int kFirstBox = 18640;
constexpr int32_t kBayerMatrixHelp = 7679;

// The matrix of the last run and its boxes, all on at first.
int16_t g_matrix = 2;
uint32_t g_checks = kBayerNewWindow | kBayerApplyPreview | kBayerOddHeightNotice;

} // namespace

int32_t AskBayerMatrix(win::Window* owner, int32_t matrix, uint32_t* checks, bool oddHeight) {
    AutoDlgSpec spec{};
    spec.checkId = kFirstBox;
    spec.checkMask = kBayerNewWindow | kBayerApplyPreview | kBayerOddHeightNotice;
    spec.flagWord = g_checks;
    // Without `checks` the two option boxes are disabled; their remembered bits survive, because
    // the merge after the dialog takes over enabled bits alone.
    spec.checkEnableMask = (checks ? kBayerNewWindow | kBayerApplyPreview : 0u) |
                           (oddHeight ? kBayerOddHeightNotice : 0u);
    spec.groupId = kMatrixGroup;
    spec.radioCount = 4;
    // Stored before the dialog runs, so a valid preset stays the remembered choice even after
    // Cancel.
    if (matrix >= 0 && matrix <= 3) g_matrix = int16_t(matrix);
    spec.radioValue = g_matrix;
    spec.radioEnableMask = 0xF;
    AutoInputDialog dialog(owner,
                           HDialogDef{kBayerMatrixHelp, kBayerMatrixDialog, nullptr, nullptr},
                           &spec, static_cast<AutoItem* const*>(nullptr), nullptr);
    dialog.RunModal();
    if (spec.result != 1 || spec.radioValue < 0 || spec.radioValue > 3) return -1;
    g_matrix = spec.radioValue;
    // The notice's box keeps its mark but means nothing.
    g_checks = (g_checks & ~spec.checkEnableMask) | (spec.flagWord & spec.checkEnableMask);
    // The caller gets the two option bits without the notice's.
    if (checks) *checks = g_checks & (kBayerNewWindow | kBayerApplyPreview);
    return spec.radioValue;
}

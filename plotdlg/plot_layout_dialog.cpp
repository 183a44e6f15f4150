// The plot layout dialog and the plot font dialog of the plot window.
#include "plotdlg/plot_layout_dialog.h"

#include "platform/qt/qt_dialog_text.h"
#include "platform/qt/fonts.h"
#include "platform/qt/qtext.h"
#include "plot/model/diagram_edits.h"
#include "plot/model/plot_page.h"
#include "plotdlg/diagram_dialog.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"
#include "uikit/dialogs/help_services.h"

#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum : int {
    kBackground = 1421,
    kWidth = 1425,
    kHeight = 1426,
    kWidthScroll = 1427,
    kHeightScroll = 1428,
    kSize = 1429,
    kDecimal = 1434,
    kMultiply = 1437,
};
constexpr int kFreeSize = 2;
// The sides of an A4 sheet in millimetres.
constexpr double kA4Short = 210;
constexpr double kA4Long = 297;

} // namespace

// The factor is half of 1e-4 because it multiplies the sum of both values. For 210 and 210.02 the
// difference of 0.02 lies below the limit of 0.021, while 210.03 is already different. The
// comparison is strict, so two zeros do not count as equal.
bool SameSize(double v, double s) {
    return std::fabs(v - s) < 0.00005 * std::fabs(v + s);
}

// Both sides must match: 297 by 210 gives 1, but 210 by 300 gives 2.
int PageSizeButton(double width, double height) {
    if (SameSize(width, kA4Short) && SameSize(height, kA4Long)) return 0;
    if (SameSize(width, kA4Long) && SameSize(height, kA4Short)) return 1;
    return kFreeSize;
}

VorgabeDialog::VorgabeDialog(PlotWindow* window)
    : HDialog(window, HDialogDef{kPlotLayoutHelp, kPlotLayoutTemplate, nullptr, nullptr}),
      window_(window) {
    size_ = new RadioGroup(this, kSize, 3, 1);
    // The page sizes step with their scroll buttons.
    width_ = new DblEditScrl(this, kWidth, kWidthScroll);
    width_->SetRange(1, 100000);
    height_ = new DblEditScrl(this, kHeight, kHeightScroll);
    height_->SetRange(1, 100000);
    background_ = new ColorPickControl(this, kBackground, 0, 0);
    decimal_ = new RadioGroup(this, kDecimal, 2, 1);
    multiply_ = new RadioGroup(this, kMultiply, 2, 1);
}

void VorgabeDialog::SetupWindow() {
    HDialog::SetupWindow();
    LoadValues();
}

void VorgabeDialog::LoadValues() {
    if (!window_) return;
    const PlotWindow& w = *window_;
    // A stored value outside 0 and 1 still selects one of the two buttons.
    decimal_->Select(std::clamp<int>(w.decimalChar, 0, 1), false);
    multiply_->Select(std::clamp<int>(w.multiplChar, 0, 1), false);
    background_->SetColour(uint32_t(w.backgroundColor));
    width_->SetValue(w.paperWidth);
    height_->SetValue(w.paperHeight);
    size_->Select(PageSizeButton(w.paperWidth, w.paperHeight), true);
}

// An A4 button writes its exact sides into the fields and locks them. The free button keeps the
// numbers shown as a starting point and opens the fields for typing.
void VorgabeDialog::SizeChosen() {
    const int b = size_->GetSelection();
    if (b == 0 || b == 1) {
        width_->SetValue(b == 0 ? kA4Short : kA4Long);
        height_->SetValue(b == 0 ? kA4Long : kA4Short);
    }
    width_->EnableWindow(b == kFreeSize);
    height_->EnableWindow(b == kFreeSize);
}

bool VorgabeDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    if (int(id) == kSize) {
        // Messages with code 0 are dropped, and nothing from this group is passed to the base
        // class.
        if (notifyCode != 0) SizeChosen();
        return true;
    }
    return HDialog::EvCommand(id, control, notifyCode);
}

bool VorgabeDialog::CanClose() {
    if (!window_) return true;
    // Both sizes must be accepted before the window is changed, so a refused number keeps the
    // dialog open and the plot as it was.
    if (!width_->Commit() || !height_->Commit()) return false;
    PlotWindow& w = *window_;
    w.backgroundColor = int32_t(background_->Colour());
    w.paperWidth = width_->Current();
    w.paperHeight = height_->Current();
    // A negative selection is stored as 0, the first button.
    w.decimalChar = int16_t(std::max(0, decimal_->GetSelection()));
    w.multiplChar = int16_t(std::max(0, multiply_->GetSelection()));
    // A new page shape changes every diagram's layout.
    for (int32_t i = 0; i < w.page.Count(); ++i)
        if (Diagram* d = w.page.DiagramAt(i)) MarkLayoutDirty(*d);
    // One report covers the whole page and follows once every diagram is marked.
    w.OnDiagramChanged(DiagramChangeRecord(kChangePlotLayout));
    return true;
}

int32_t EditPlotLayout(PlotWindow& window) {
    VorgabeDialog dialog(&window);
    return dialog.RunModal();
}

// The font dialog -------------------------------------------------------------------------

win::LOGFONTA PlotFontRecord(const QFont& font, const win::LOGFONTA& base) {
    // Starting from the base record keeps the fields that are not set below.
    win::LOGFONTA out = base;
    // Qt returns -1 here for a font whose size is given in pixels; such a font is taken as 12
    // points, which gives a height of 120. A size of 10.5 points gives 105.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
    out.lfHeight = int32_t(std::lround(points * 10));
    // Both sides use the same scale, with 400 for normal and 700 for bold.
    out.lfWeight = int32_t(font.weight());
    out.lfItalic = font.italic() ? 1 : 0;
    out.lfUnderline = font.underline() ? 1 : 0;
    out.lfStrikeOut = font.strikeOut() ? 1 : 0;
    // Plots keep the Windows face names, which the program maps to free fonts.
    std::string face = win::FromQString(font.family());
    int count = 0;
    const win::FontMapEntry* table = win::FontMapTable(&count);
    // The first entry whose free name matches wins, regardless of case. A family that is not in
    // the table keeps its own name.
    for (int i = 0; i < count; ++i)
        if (win::ToQString(table[i].freeName).compare(font.family(), Qt::CaseInsensitive) == 0) {
            face = table[i].windowsName;
            break;
        }
    // The field is cleared first and at most its size less one byte is copied, so the name stays
    // zero-terminated. A longer name loses its end.
    std::memset(out.lfFaceName, 0, sizeof out.lfFaceName);
    std::memcpy(out.lfFaceName, face.data(), std::min(face.size(), sizeof out.lfFaceName - 1));
    return out;
}

void ApplyPlotFont(PlotWindow& window, const QFont& font) {
    // Height in tenths of a point, as the window keeps it.
    window.SetFont(PlotFontRecord(font, window.baseFont), 2);
    for (int32_t i = 0; i < window.page.Count(); ++i)
        if (Diagram* d = window.page.DiagramAt(i)) MarkLayoutDirty(*d);
}

bool ChoosePlotFont(PlotWindow& window) {
    win::LOGFONTA shown{};
    window.GetFont(shown, 0);
    QFontDialog dialog(win::FontFromLogFont(shown), window.Widget());
    dialog.setWindowTitle(win::ToQString("Schriftart auswählen"));
    // A native dialog would not offer Qt's button box, which is needed for the two extra buttons.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // If no button box is found, the dialog still works, just without these buttons.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* apply =
            buttons->addButton(win::ToQString("&Übernehmen"), QDialogButtonBox::ApplyRole);
        // The dialog has not been accepted yet, so the font is read with currentFont; selectedFont
        // is meant for the time after Ok. The captured references stay valid because the dialog
        // runs within this function.
        QObject::connect(apply, &QPushButton::clicked,
                         [&] { ApplyPlotFont(window, dialog.currentFont()); });
        QPushButton* help =
            buttons->addButton(win::ToQString("&Hilfe"), QDialogButtonBox::HelpRole);
        QObject::connect(help, &QPushButton::clicked,
                         [&] { ShowHelpOnId(&window, kPlotFontHelp); });
    }
    win::GermanizeFontDialog(dialog);
    // Cancelling does not take back a font that was already applied with the extra button.
    if (dialog.exec() != QDialog::Accepted) return false;
    ApplyPlotFont(window, dialog.selectedFont());
    return true;
}

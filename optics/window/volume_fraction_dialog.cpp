// The volume-fraction function dialog of the model-parameter dialog.
#include "optics/window/volume_fraction_dialog.h"

#include "cmdlang/user_function.h"
#include "core/datasets/dset.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plotwin/diagram_control.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/dialogs/message_boxes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Evaluates the user's formula over z from 0 to 1 and shows it as a curve with the sub-layer
// centres marked. One abscissa carries both point sets, ramp first and centres last, so a single
// evaluation serves both and the results are split at the same index. The sub-layer count fixed in
// the constructor determines that index.
constexpr const char* kCaption = "Benutzerdefinierte Funktion";
constexpr int32_t kCentreSymbol = 4;

// Copies count values starting at from; the caller keeps from + count within v.
Arry ValuesArray(const std::vector<double>& v, size_t from, size_t count) {
    Arry a;
    a.Construct1D(kArryDouble, int32_t(count));
    for (size_t i = 0; i < count; ++i)
        a.At1D<double>(int32_t(i)) = v[from + i];
    return a;
}

} // namespace

// With a = 3, n is 100: the ramp steps by 1/99 and the centres 1/6, 1/2 and 5/6 follow. With a =
// 60, n is 120. Since n is at least 100, the divisor n - 1 is never zero.
std::vector<double> VolumeFractionAbscissa(int32_t a) {
    const int32_t n = 2 * a < 99 ? 100 : 2 * a;
    std::vector<double> x;
    x.reserve(size_t(n + a));
    for (int32_t i = 0; i < n; ++i)
        x.push_back(double(i) / double(n - 1));
    for (int32_t k = 0; k < a; ++k)
        x.push_back((k + 0.5) / double(a));
    return x;
}

VolFracDialog::VolFracDialog(win::Window* parent, UserFunction& function, int32_t subLayers)
    : UserFuncDialog(parent, &function, nullptr, kVolFracHelp),
      subLayers_(std::clamp<int32_t>(subLayers, 1, kMaxVolFracSubLayers)) {}

void VolFracDialog::SetupWindow() {
    UserFuncDialog::SetupWindow();
    SetWindowText(kVolFracTitle);
    if (win::Window* label = GetDlgItem(IDC_USERFUNC_ARGUMENT)) label->SetWindowText("&Z =");
}

void VolFracDialog::Test() {
    if (!CommitTestValue()) return;
    const std::string text = FormulaEdit()->GetText();
    const double z = TestX();
    double y = 0.0;
    const std::vector<double> x = VolumeFractionAbscissa(subLayers_);
    d2DSet set;
    set.X = ValuesArray(x, 0, x.size());
    UserFunction& f = *Function();
    if (f.Define(text.c_str(), &z, &y, &set, true) < 0) {
        // The preview stays as it was.
        ShowError(nullptr);
        return;
    }
    // Replaced only after the formula was accepted, so a failed test leaves the earlier values
    // readable through PreviewValues.
    values_.assign(size_t(set.Y.Count()), 0.0);
    for (int32_t i = 0; i < set.Y.Count(); ++i)
        values_[size_t(i)] = set.Y.Value1D(i);

    // vf(z) over the ramp, the sub-layer centres as symbols without a line.
    const size_t n = x.size() - size_t(subLayers_);
    // For 3 sub-layers x holds 103 points: the ramp takes indices 0 to 99, the centres 100 to 102.
    d2DSet ramp, centres;
    ramp.X = ValuesArray(x, 0, n);
    ramp.Y = ValuesArray(values_, 0, n);
    ramp.noZ = 1;
    centres.X = ValuesArray(x, n, size_t(subLayers_));
    centres.Y = ValuesArray(values_, n, size_t(subLayers_));
    centres.noZ = 1;
    DiagControl* preview = Preview();
    preview->RemoveAllDiagrams();
    if (Diagram* d = preview->PreviewDataSet(ramp, nullptr, f.OutputName().c_str())) {
        if (Curve* c = d->AddCurveFromPointSet(centres, 1, false, false)) {
            c->SetSymbol(kCentreSymbol, 0);
            LineStyle none = c->GetLineStyle();
            none.patternDensity = 0;
            c->SetLineStyle(none);
        }
        const std::string title = f.OutputName() + "(" + f.InputName() + ")";
        if (Axis* axis = d->AxisAt(kAxisY, 0)) axis->SetTitle(title.c_str());
        d->AutoScaleAll(true);
    }
    // The diagram takes the formula's place while the value is shown.
    win::Window* formula = FormulaEdit();
    // The window rectangle is in screen coordinates while the preview is placed in the dialog's,
    // so the corner is converted; width and height are unaffected.
    const win::RECT place = formula->GetWindowRect();
    const win::POINT topLeft = ScreenToClient(win::POINT{place.left, place.top});
    preview->MoveWindow(topLeft.x, topLeft.y, place.right - place.left, place.bottom - place.top);
    formula->ShowWindow(win::SW_HIDE);
    preview->ShowWindow(win::SW_SHOW);
    preview->Redraw(true);
    char result[96];
    std::snprintf(result, sizeof result, "f( %g ) = %g", z, y);
    // The message box is modal, so the preview stays visible until it is dismissed; the lines
    // after it bring the formula back.
    TitledMessageBox(this, result, kCaption, win::MB_OK | win::MB_ICONINFORMATION);
    preview->ShowWindow(win::SW_HIDE);
    formula->ShowWindow(win::SW_SHOW);
}

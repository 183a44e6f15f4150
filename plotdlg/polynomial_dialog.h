// PolynomDialog, the display polynomial of each curve of a diagram: order,
// coefficients, fit and display ranges, the least-squares fit over the fit
// range, and how the polynomial is drawn.
#pragma once

#include "plotdlg/diagram_dialog.h"

#include "plot/model/curve_polynomial.h"

#include <cstdint>
#include <string>

class ColChkEdit;
class CrvList;
class Curve;
class DblEdit;
class DblGrid;
class RadioGroup;
class S16ChkEdit;
class S16Edit;
class U16Edit;

inline constexpr int kPolynomialTemplate = 2610;
inline constexpr int32_t kPolynomialHelp = 4430;
inline constexpr int32_t kChangePolynomial = 8;

// The coefficients of a polynomial whose order changes: the ones both orders
// have are kept, new ones are 0.
void ResizeCoefficients(PolynomialRecord& record, int16_t order);

class PolynomDialog : public DiagramDialog {
public:
    PolynomDialog(win::Window* parent, Diagram* diagram, int32_t curve, const char* title);
    void LoadValues() override;
    bool StoreValues() override;
    // Follows another curve (negative: keeps the list's selection).
    void ShowCurve(int32_t curve);
    const PolynomialRecord& Working() const { return record_; }
    CrvList* List() const { return list_; }
    DblGrid* Grid() const { return grid_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    void LoadCurve();
    void CurveChosen();
    void OrderChanged();
    void Compute();
    void Propose(uint32_t flag);
    // The mode "off" becomes "as an additional curve".
    void SwitchOnDisplay();
    void ModeRule();
    // Ranges and order into the working copy; false when one is invalid.
    bool ReadRangesAndOrder();
    void ShowRanges();
    void ShowGrid();
    int32_t DimensionWanted() const;

    std::string windowTitle_;
    int32_t wanted_;
    int32_t shown_ = -1;
    PolynomialRecord record_{};
    CrvList* list_;
    S16Edit* order_;
    DblGrid* grid_;
    DblEdit* fit0_;
    DblEdit* fit1_;
    DblEdit* show0_;
    DblEdit* show1_;
    RadioGroup* mode_;
    ColChkEdit* colour_;
    S16ChkEdit* patternCode_;
    S16ChkEdit* density_;
    U16Edit* pointDensity_;
};

// The polynomial dialog on the window's current diagram, preselecting the curve.
int32_t EditPolynomials(PlotWindow& window, int32_t curve);

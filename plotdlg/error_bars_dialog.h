// FehlerbDialog, the error bars and vector fields of a diagram's curves: per
// curve whether error bars, a vector field or nothing is drawn, and per extra
// data field how its extent is given.
#pragma once

#include "plotdlg/diagram_dialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CrvBox;
class Curve;
class DblEdit;
class MenuButton;
class RadioGroup;
class S16Edit;

inline constexpr int kErrorBarsDialogTemplate = 2470;
inline constexpr int32_t kErrorBarsDialogHelp = 4440;

// Kinds of the display group.
enum : int32_t { kShowErrorBars = 0, kShowVectors = 1, kShowNothing = 2 };

// The tab texts of a curve's fields: "%c-Komponente" per axis for vectors, "- %c"
// and "+ %c" per axis otherwise.
std::vector<std::string> ExtraFieldTabs(int32_t kind, int32_t dims);
// The tab index when the kind changes: halved from error bars to vectors,
// doubled back.
int32_t CarriedTab(int32_t tab, int32_t fromKind, int32_t toKind);

// The dialog's tab bar: its texts change with the curve and the kind, and a
// change of tab asks the dialog, which may refuse it.
class FieldTabs : public win::Control {
public:
    FieldTabs(win::Window* parent, int id);
    void SetTabs(const std::vector<std::string>& texts, int32_t selected);
    int32_t Selected() const;
    // Asked before a change of tab takes effect: false keeps the old tab.
    std::function<bool(int32_t from, int32_t to)> onChange;

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;

private:
    int32_t shown_ = -1;
    bool quiet_ = false;
};

class FehlerbDialog : public DiagramDialog {
public:
    FehlerbDialog(win::Window* parent, Diagram* diagram, const char* title);
    VQ_DECLARE_RESPONSE_TABLE(FehlerbDialog);

    void LoadValues() override;
    bool StoreValues() override;
    // Stores the value and mode of the shown field (true without a curve).
    bool StoreField();
    Curve* EditedCurve() const { return curve_; }
    // The curve's field shown, in displayed directions (0 minus X .. 5 plus Z).
    int32_t FieldIndex() const;
    FieldTabs* Tabs() const { return tabs_; }
    CrvBox* Box() const { return box_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    void LoadCurve();
    void CurveChosen();
    void KindChanged();
    void LoadField();
    void ModeChanged();
    void UpdateValueField(int32_t mode);
    void FollowArray();
    void FetchArray();
    void DeleteArray();
    void CopyArray();
    void MoveArrayOut();
    bool StoreCrossBars();
    int32_t Dims() const;

    std::string title_;
    Curve* curve_ = nullptr;
    int32_t curveIndex_ = -1;
    int32_t shownKind_ = -1;
    int32_t previousMode_ = 0;
    CrvBox* box_;
    RadioGroup* kind_;
    FieldTabs* tabs_;
    RadioGroup* mode_;
    DblEdit* value_;
    S16Edit* crossBars_;
    MenuButton* arrayMenu_;
};

int32_t EditErrorBars(PlotWindow& window);

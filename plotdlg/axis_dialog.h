// AchsenDialog, the axes of one diagram: per axis its scaling, labelling,
// position and grid, and for all axes together tick and arrow sizes, line widths
// and colours. From it the user also manages the axis groups and assigns curves
// to them.
#pragma once

#include "plotdlg/diagram_dialog.h"

#include <cstdint>
#include <string>

class Axis;
class AxisLinkBox;
class AxisList;
class BitCheck;
class Check16;
class ColorPickControl;
class DblEdit;
class HTabControl;
class RadioGroup;
class S16Edit;
class TxtEdit;
class U16Edit;
class VComboBox;
namespace win {
class ComboBox;
}

inline constexpr int kAxisDialogTemplate = 1600;
inline constexpr int32_t kAxisDialogHelp = 4490;
inline constexpr int32_t kLabelFormatHelp = 4550;

enum : int32_t { kAxisPageScale = 0, kAxisPageLabels = 1, kAxisPageStyle = 2 };

// The scaling of an axis as the dialog found it: what "Abbrechen" and
// "&Wiederherstellen" go back to, and what previews of automatic limits and
// links are undone with.
struct AxisScaleSnapshot {
    double lower = 0, upper = 1, step = 1, origin = 0, endGap = 0, factor = 1, offset = 0;
    int16_t minorTicks = 0, minorPattern = 0, link = 0, labelMinor = 0, reversed = 0, scaleData = 0,
            scaleType = 2;

    void Take(const Axis& axis);
    void Apply(Axis& axis) const;
};

// The log subdivision combo: the list position of a stored code and back.
int32_t LogPatternPosition(int32_t code);
int32_t LogPatternCode(int32_t position);
// The significant digits the limits need: n = -trunc(log10(|upper - lower| /
// (|upper| + |lower|))) when above 8, else 8.
int32_t LimitDigits(double lower, double upper);

class AchsenDialog : public DiagramDialog {
public:
    // `axisId` -1 takes the list's first axis; `page` 0 or 1.
    AchsenDialog(win::Window* parent, Diagram* diagram, int32_t axisId, int32_t page,
                 const char* title);

    void LoadValues() override;
    bool StoreValues() override;
    // Reloads the diagram-wide fields and the axis list and selects `axisId`
    // (negative: the list's selection stays).
    void Reload(int32_t axisId);
    // Validates the shown page and writes the current axis (true without axis).
    bool StoreAxis();
    bool ValidatePage();
    int32_t CurrentId() const { return id_; }
    Axis* CurrentAxis() const { return axis_; }
    int32_t CurrentPage() const;
    bool SwitchPage(int32_t page);
    AxisList* List() const { return list_; }
    AxisLinkBox* LinkBox() const { return link_; }
    const AxisScaleSnapshot& Snapshot() const { return snapshot_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    void CmCancel() override;

private:
    void SelectAxis(bool reselect);
    void ShowAxis(bool reselect);
    void ShowPage();
    void UpdatePage();
    void LoadDiagramFields();
    void StoreDiagramFields();
    void AxisChosen();
    void TypeChanged();
    // The limits (and with `withStep` the step and tick gaps) of the current
    // axis into their fields.
    void ShowScaleFields(bool withStep);
    // The type and data mapping the dialog shows, onto the current axis.
    void ApplyChosenType();
    void LinkChosen();
    void AutoLimits(bool rounded);
    bool AutoTicks();
    void DeleteAxis();
    void RunNested(bool assign);
    void ResetScaling();
    bool ReadSpacingFields();
    int32_t Columns() const;
    bool Flat() const;
    int32_t LinkedTarget() const;

    std::string title_;
    int32_t id_;
    int32_t startPage_;
    Axis* axis_ = nullptr;
    AxisScaleSnapshot snapshot_;
    int32_t limitDigits_ = 8;

    AxisList* list_;
    HTabControl* tabs_;
    RadioGroup* type_;
    DblEdit* lower_;
    DblEdit* upper_;
    DblEdit* factor_;
    DblEdit* offset_;
    DblEdit* step_;
    DblEdit* origin_;
    DblEdit* endGap_;
    S16Edit* unlabelled_;
    S16Edit* minor_;
    win::ComboBox* logPattern_;
    Check16* reversed_;
    Check16* scaleData_;
    Check16* labelMinor_;
    Check16* withExtras_;
    BitCheck* options_;
    AxisLinkBox* link_;
    TxtEdit* axisTitle_;
    S16Edit* minDigits_;
    S16Edit* rounding_;
    DblEdit* tickOutside_;
    DblEdit* tickLabelGap_;
    DblEdit* labelTitleGap_;
    Check16* freeFormat_;
    VComboBox* format_;
    BitCheck* drawBits_;
    DblEdit* position_[2];
    DblEdit* segment_[2];
    Check16* dotted_[2];
    S16Edit* tickSize_;
    S16Edit* minorSize_;
    Check16* leadingZeros_;
    Check16* centredTitles_;
    S16Edit* arrowSize_;
    Check16* arrowFilled_;
    U16Edit* lineWidth_;
    S16Edit* gridWidth_;
    ColorPickControl* colours_[4];
};

// The launchers of the plot window: page 0 for an axis (-1 the list's first),
// page 1 for an axis title; one undo step each.
int32_t EditAxisLayout(PlotWindow& window, int32_t axisId);
int32_t EditAxisTitle(PlotWindow& window, int32_t axisId);

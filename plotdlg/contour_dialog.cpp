// The contour dialog and its hook in the curve style dialog.
#include "plotdlg/contour_dialog.h"

#include "plotdlg/curve_dialog.h"
#include "plotdlg/diagram_dialog.h"

#include "plot/draw/contour.h"
#include "plot/draw/label_format.h"
#include "plot/model/curve.h"
#include "plot/model/curve_styles.h"
#include "plot/model/diagram_edits.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/plot_styles.h"
#include "plotwin/diag_window.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"
#include "uikit/controls/str_combo_box.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/grid/dbl_grid.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

enum : int {
    kProjection1 = 2311,
    kProjection2 = 2312,
    kOrder = 2313,
    kFormat = 2314,
    kFormatHelp = 2317,
    kLabelColour = 2318,
    kCount = 2320,
    kAreaDensity = 2323,
    kMaxContours = 2324,
    kOwnColour = 2326,
    kGrid = 2328,
    kColourMode = 2330,
    kLevelsMode = 2335,
    kInterpolation = 2340,
    kFirstDisplayBox = 2345,
    kBoundaryColour = 2360,
    kPosition = 2362,
    kAngle = 2372,
    kRelativeAngle = 2373,
    kLabelSize = 2374,
};
constexpr int32_t kFormatHelpTopic = 4550;
// The fifteen low bits of the option word belong to the display boxes. The top bit has no box
// here, so loading masks it out and storing keeps it as it was.
constexpr int32_t kDisplayBits = 0x7FFF;
constexpr int kBSplineButton = kInterpolationBSpline;
constexpr int kOwnColourButton = 2;
// The most explicit levels, and the most incremental ones.
constexpr int16_t kMaxDiscreteLevels = kContourValueCount;
// Larger than the number of level slots because mode 3 keeps only a start and a step in the grid;
// its count never sizes the grid.
constexpr int16_t kMaxIncrementalLevels = 10000;
const char* const kIncrementTitles[] = {"Start", "Abst.", nullptr};

int16_t Int16(const ContourParams& p, int32_t offset) {
    return p.Int16At(offset);
}

} // namespace

// The parameters are a raw byte block, so values go in by memcpy, which needs no alignment. The
// offset is not checked: the caller must leave room for two bytes after it.
void SetContourInt16(ContourParams& params, int32_t offset, int16_t value) {
    std::memcpy(params.bytes + offset, &value, sizeof value);
}

// Same rule as SetContourInt16, but eight bytes are written from the offset on.
void SetContourDouble(ContourParams& params, int32_t offset, double value) {
    std::memcpy(params.bytes + offset, &value, sizeof value);
}

// Only a change into or out of mode 3 converts. Start 10 and step 2 become the levels 10 and 12
// when leaving mode 3, and 12 - 10 gives the step 2 again on the way back. Between the other modes
// the second value passes through unchanged.
double ConvertSecondLevel(double first, double second, int32_t from, int32_t to) {
    if (from == 3 && to != 3) return first + second;
    if (to == 3 && from != 3) return second - first;
    return second;
}

// Builds the controls only; the values come in SetupWindow. Both pointers may be null: without
// params nothing is loaded or stored, and without a diagram the two diagram-wide fields are
// neither filled nor written back.
ContourDialog::ContourDialog(win::Window* parent, ContourParams* params, Diagram* diagram)
    : HDialog(parent, HDialogDef{kContourDialogHelp, kContourDialogTemplate, nullptr, nullptr}),
      params_(params), diagram_(diagram) {
    display_ = new BitCheck(this, kFirstDisplayBox, kDisplayBits);
    projection1_ = new DblEdit(this, kProjection1);
    projection1_->SetRange(-100, 100);
    projection2_ = new DblEdit(this, kProjection2);
    projection2_->SetRange(-100, 100);
    interpolation_ = new RadioGroup(this, kInterpolation, 3, 1);
    order_ = new S16Edit(this, kOrder, nullptr, 2, 20);
    interpolation_->AddDependent(order_, kBSplineButton, 0);
    areaDensity_ = new U16Edit(this, kAreaDensity, nullptr, 2, 65535);
    levelsGroup_ = new RadioGroup(this, kLevelsMode, 4, 1);
    countEdit_ = new S16Edit(this, kCount, nullptr, 1, kMaxDiscreteLevels);
    // Every accepted change of the count resizes the grid at once.
    countEdit_->SetFlags(uint16_t(countEdit_->Flags() | kEditAcceptNotify));
    // The grid edits levels_ in place, so CanClose stores from that array and does not ask the
    // grid for values. It starts with no rows; ShowLevelsMode sets the row count.
    grid_ = new DblGrid(this, kGrid, levels_, 1, 0, true, nullptr, nullptr);
    colourMode_ = new RadioGroup(this, kColourMode, 3, 1);
    ownColour_ = new ColorPickControl(this, kOwnColour, 0, 0);
    colourMode_->AddDependent(ownColour_, kOwnColourButton, 0);
    boundaryColour_ = new ColorPickControl(this, kBoundaryColour, 0, 0);
    labelColour_ = new V16Check(this, kLabelColour);
    labelSize_ = new S16Edit(this, kLabelSize, nullptr, 1, 10000);
    angle_ = new S16Edit(this, kAngle, nullptr, -360, 360);
    relativeAngle_ = new Check16(this, kRelativeAngle);
    position_ = new RadioGroup(this, kPosition, 8, 1);
    format_ = new VComboBox(this, kFormat, kLabelFormats);
    maxContours_ = new U16Edit(this, kMaxContours);
}

void ContourDialog::SetupWindow() {
    HDialog::SetupWindow();
    LoadValues();
}

// Copies the parameters into the controls and members. Choices and the level count are forced into
// their valid range on the way, so an odd stored number cannot select a button that does not
// exist.
void ContourDialog::LoadValues() {
    if (!params_) return;
    const ContourParams& p = *params_;
    display_->SetBits(p.OptionWord() & kDisplayBits);
    projection1_->SetValue(p.DoubleAt(kContourLevelOffsetA));
    projection2_->SetValue(p.DoubleAt(kContourLevelOffsetB));
    // One stored number holds both the method and the B-spline order: from kInterpolationBSpline
    // upwards it is the order itself. For the other methods no order is stored, and the field
    // offers 3.
    const int16_t interpolation = Int16(p, kContourInterpolationOffset);
    order_->SetValue(interpolation < kInterpolationBSpline ? int16_t(3) : interpolation);
    interpolation_->Select(InterpolationButton(interpolation), false);
    if (diagram_) {
        areaDensity_->SetValue(uint16_t(SettingsOf(*diagram_).areaColorDensity));
        maxContours_->SetValue(SettingsOf(*diagram_).maxContoursPerLevel);
    }
    for (int32_t i = 0; i < kContourValueCount; ++i)
        levels_[i] = p.DoubleAt(kContourValuesOffset + 8 * i);
    count_ = std::max<int16_t>(Int16(p, kContourLevelCountOffset), 1);
    levelsMode_ = std::clamp<int32_t>(Int16(p, kContourLevelModeOffset), 0, 3);
    levelsGroup_->Select(levelsMode_, false);
    // No conversion here: the slots were just read in the form that belongs to the stored mode,
    // and the grid holds no input yet.
    ShowLevelsMode(levelsMode_, false);
    colourMode_->Select(std::clamp<int>(Int16(p, kContourColorModeOffset), 0, 2), false);
    ownColour_->SetColour(uint32_t(p.ColorAt(kContourColorOffset)));
    boundaryColour_->SetColour(uint32_t(p.ColorAt(kContourColor2Offset)));
    labelColour_->SetCheck(Int16(p, kContourLabelColorOffset));
    labelSize_->SetValue(Int16(p, kContourLabelSizeOffset));
    // A negative angle marks a relative one, stored 360 lower. A stored -330 therefore shows as 30
    // with the box ticked, a stored 30 as 30 without it.
    const int16_t angle = p.Angle();
    relativeAngle_->SetCheck(angle < 0);
    angle_->SetValue(angle < 0 ? int16_t(angle + 360) : angle);
    position_->Select(std::clamp<int>(Int16(p, kContourLabelPositionOffset), 0, 7), false);
    // The length is bounded because the stored text might fill its field without a terminating
    // zero.
    const char* format = reinterpret_cast<const char*>(p.bytes + kContourFormatOffset);
    format_->SetWindowText(std::string(format, strnlen(format, kContourFormatSize - 1)));
}

void ContourDialog::ShowLevelsMode(int32_t m, bool convert) {
    if (convert) {
        // What was typed into the grid and the count belongs to the mode shown
        // so far.
        grid_->CanCloseTable();
        // Has to run while levelsMode_ still names the mode being left, and after the open cell
        // has been taken over; otherwise the old second value would be converted.
        levels_[1] = ConvertSecondLevel(levels_[0], levels_[1], levelsMode_, m);
        // A count that is disabled or invalid is ignored, and the last good one in count_ stays in
        // force.
        if (countEdit_->IsWindowEnabled() && countEdit_->IsValid(true))
            count_ = countEdit_->ParseValue();
    }
    // Explicit levels need one slot each, so a count of 500 brought over from mode 3 is cut to
    // kMaxDiscreteLevels before the grid is sized by it.
    if (m == 2) {
        count_ = std::min(count_, kMaxDiscreteLevels);
        grid_->SetData(levels_, 1, count_, true, nullptr, "%1d");
        countEdit_->SetValueRange(count_, 1, kMaxDiscreteLevels);
    } else if (m == 3) {
        // Two rows whatever the count: levels_[0] is the start and levels_[1] the distance.
        grid_->SetData(levels_, 1, 2, true, nullptr, nullptr);
        grid_->SetRowTitleList(kIncrementTitles);
        countEdit_->SetValueRange(count_, 1, kMaxIncrementalLevels);
    } else {
        // Modes 0 and 1 need no values from the user. The grid is emptied and, like the count
        // field, disabled below, but levels_ keeps its contents for a later change of mode.
        grid_->SetData(levels_, 1, 0, true, nullptr, nullptr);
        countEdit_->SetValue(count_);
    }
    grid_->EnableWindow(m >= 2);
    countEdit_->EnableWindow(m >= 2);
    levelsMode_ = m;
}

// Resizes the grid while the count is being typed. This matters only in mode 2, where rows and
// count agree; an invalid or unchanged count leaves the grid alone.
void ContourDialog::CountChanged() {
    if (levelsMode_ != 2 || !countEdit_->IsValid(true)) return;
    const int16_t n = countEdit_->ParseValue();
    if (n == count_) return;
    // The open cell is written to levels_ before SetData rebuilds the grid, or its input would be
    // lost.
    grid_->CanCloseTable();
    count_ = n;
    grid_->SetData(levels_, 1, count_, true, nullptr, "%1d");
}

bool ContourDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    switch (int(id)) {
    case kLevelsMode:
        if (notifyCode != 0) {
            // A negative selection means no button is chosen, and the mode shown so far stays.
            const int m = levelsGroup_->GetSelection();
            if (m >= 0 && m != levelsMode_) ShowLevelsMode(m, true);
        }
        return true;
    case kCount:
        // Breaks instead of returning, so the base class sees the count's notifications too.
        if (notifyCode == kEditChangeCode) CountChanged();
        break;
    case kFormatHelp:
        if (notifyCode == win::BN_CLICKED) {
            ShowHelpOnId(this, kFormatHelpTopic);
            return true;
        }
        break;
    default:
        break;
    }
    return HDialog::EvCommand(id, control, notifyCode);
}

// Stops at the first field that fails. The spline order is checked only for B-splines and the
// count only in modes 2 and 3, where they are in use.
bool ContourDialog::Validate() {
    if (interpolation_->GetSelection() == kBSplineButton && !order_->Commit()) return false;
    if (!areaDensity_->Commit() || !maxContours_->Commit()) return false;
    if (levelsMode_ >= 2 && !countEdit_->Commit()) return false;
    if (!grid_->CanCloseTable()) return false;
    return angle_->Commit() && labelSize_->Commit() && projection1_->Commit() &&
           projection2_->Commit();
}

// Checks everything first and writes afterwards, so a rejected field or label format leaves the
// parameters as they were. Apply calls this as well, which means it must leave the dialog fit for
// further use.
bool ContourDialog::CanClose() {
    if (!params_) return true;
    if (!Validate()) return false;
    // The backup has to be taken before the first write, while the diagram still holds its old
    // state.
    if (diagram_) BackupIfNone(*diagram_);
    // The list entries carry a description after the format; only the part before it is parsed and
    // stored.
    const std::string format = FormatPart(format_->GetWindowText());
    char message[256] = {};
    int32_t parsed = 0;
    if (ParseLabelFormat(&parsed, message, sizeof message, format.c_str(), "zZ") < 0) {
        format_->ShowError(message);
        return false;
    }
    ContourParams& p = *params_;
    char* stored = reinterpret_cast<char*>(p.bytes + kContourFormatOffset);
    // Clearing the whole field first removes the tail of a longer old format and, with the copy
    // limited to one byte less than the field, guarantees the terminating zero.
    std::memset(stored, 0, kContourFormatSize);
    std::memcpy(stored, format.data(), std::min<size_t>(format.size(), kContourFormatSize - 1));
    // Replaces the display bits and keeps the one bit outside the mask.
    p.SetOptionWord(uint16_t((p.OptionWord() & ~kDisplayBits) | display_->GetBits()));
    SetContourInt16(p, kContourLabelColorOffset, int16_t(labelColour_->GetState()));
    SetContourInt16(p, kContourLabelPositionOffset,
                    int16_t(std::max(0, position_->GetSelection())));
    SetContourInt16(p, kContourLevelModeOffset, int16_t(levelsMode_));
    for (int32_t i = 0; i < kContourValueCount; ++i)
        SetContourDouble(p, kContourValuesOffset + 8 * i, levels_[i]);
    // In modes 0 and 1 the count field is disabled, so the stored count is left as it is.
    if (levelsMode_ >= 2) SetContourInt16(p, kContourLevelCountOffset, countEdit_->Current());
    const int interpolation = interpolation_->GetSelection();
    // The reverse of loading: the order stands for B-spline, any other method is stored as its
    // button number, and no selection counts as 0.
    SetContourInt16(p, kContourInterpolationOffset,
                    interpolation == kBSplineButton ? order_->Current()
                                                    : int16_t(std::max(0, interpolation)));
    if (diagram_) {
        SettingsOf(*diagram_).areaColorDensity = int16_t(areaDensity_->Current());
        SettingsOf(*diagram_).maxContoursPerLevel = maxContours_->Current();
    }
    SetContourInt16(p, kContourColorModeOffset, int16_t(std::max(0, colourMode_->GetSelection())));
    p.SetColorAt(kContourColorOffset, int32_t(ownColour_->Colour()));
    p.SetColorAt(kContourColor2Offset, int32_t(boundaryColour_->Colour()));
    SetContourInt16(p, kContourLabelSizeOffset, labelSize_->Current());
    SetContourDouble(p, kContourLevelOffsetA, projection1_->Current());
    SetContourDouble(p, kContourLevelOffsetB, projection2_->Current());
    // Brings the angle into 0 .. 359 and then moves a relative one down by 360. An input of -30
    // becomes 330, or -30 if relative; 360 becomes 0, or -360 if relative, so even a relative zero
    // stays negative.
    int angle = angle_->Current() % 360;
    if (angle < 0) angle += 360;
    if (relativeAngle_->IsChecked()) angle -= 360;
    p.SetAngle(int16_t(angle));
    if (diagram_) MarkLayoutDirty(*diagram_);
    return true;
}

// CanClose does the storing, so a refused value also stops the report and the redraw.
void ContourDialog::Apply() {
    if (!CanClose()) return;
    if (diagram_) ReportDiagramChange(*diagram_, kChangeCurveStyle);
    // The curve dialog runs this one; the diagram's window lies above it.
    win::Window* above = Parent() ? Parent()->Parent() : nullptr;
    if (auto* window = dynamic_cast<DiagWindow*>(above))
        window->Redraw(true);
    else if (above)
        above->Invalidate(true);
    SetFocus();
}

// Runs on the live parameters and keeps a copy for undoing. A curve without contour parameters
// gives IDCANCEL at once, so the caller has to create them first.
int32_t RunContourDialog(win::Window* owner, Curve& curve, Diagram* diagram, uint32_t modeWord) {
    ContourParams* params = curve.Contour();
    if (!params) return win::IDCANCEL;
    // Escape and "Abbrechen" give back the parameters the dialog was opened
    // with, also after "&Übernehmen".
    const ContourParams opened = *params;
    const int16_t density = diagram ? SettingsOf(*diagram).areaColorDensity : 0;
    const uint16_t maxContours = diagram ? SettingsOf(*diagram).maxContoursPerLevel : 0;
    ContourDialog dialog(owner, params, diagram);
    const int32_t result = dialog.RunModalEx(int(modeWord));
    if (result != win::IDCANCEL) return result;
    // Compares the raw bytes and both diagram settings, so that a cancel with nothing applied
    // causes neither a new layout nor a change report.
    const bool changed = std::memcmp(&opened, params, sizeof opened) != 0 ||
                         (diagram && (SettingsOf(*diagram).areaColorDensity != density ||
                                      SettingsOf(*diagram).maxContoursPerLevel != maxContours));
    if (!changed) return result;
    *params = opened;
    // The diagram may already have been redrawn with applied values, so going back is reported as
    // a change of its own.
    if (diagram) {
        SettingsOf(*diagram).areaColorDensity = density;
        SettingsOf(*diagram).maxContoursPerLevel = maxContours;
        MarkLayoutDirty(*diagram);
        ReportDiagramChange(*diagram, kChangeCurveStyle);
    }
    return result;
}

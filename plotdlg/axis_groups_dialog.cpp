// The axis-group management and curve-to-axis assignment dialogs and their
// launchers in the plot window.
#include "plotdlg/axis_groups_dialog.h"

#include "plotdlg/diagram_lists.h"

#include "plot/draw/label_format.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/index_list.h"
#include "uikit/dialogs/message_boxes.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Two modal dialogs edit a diagram's axis groups in place. NewAxisDialog creates or deletes one
// axis at a time in the group held in group_, which its list sets and its buttons act on.
// ZuordnDialog keeps its working state in the list selections, and the curves change only when
// Assign runs. Both call BackupIfNone before they touch the diagram and ReportDiagramChange
// afterwards. An axis is addressed by kind (0 to 2 for X, Y, Z) and zero-based group, combined as
// kind + 3 * group.
enum : int {
    kGroupList = 1552,
    kFirstAxisButton = 1555, // 1555 .. 1557 delete X, Y, Z; 1558 .. 1560 create
    kAxisButtonCount = 6,

    kAssignGroups = 1532,
    kAssignCurves = 1533,
    kAssignButton = 1534,
    kColourLabels = 1535,
    kColourTitles = 1536,
    kOrdinatesOnly = 1537,
};

constexpr char kKindLetters[] = "XYZ";

// Curve masks hold 16 groups.
constexpr int32_t kMaskGroups = 16;

// "X-Achse der 2. Gruppe löschen?" for the axis of kind k in group g.
std::string DeleteQuestion(int32_t kind, int32_t group) {
    // The group index is zero-based and shown one higher, so kind 0 in group 1 gives the text
    // above. The kind must be 0 to 2, as it indexes the letters unchecked.
    char text[64];
    std::snprintf(text, sizeof text, "%c-Achse der %d. Gruppe löschen?", kKindLetters[kind],
                  group + 1);
    return text;
}

// Whether a group other than `group` holds an axis of the kind.
bool OtherGroupHasKind(const Diagram& d, int32_t kind, int32_t group) {
    // The scan ends at the first invalid index, so it relies on group indices running from 0
    // without gaps.
    for (int32_t g = 0; d.axisGroups.IsValidGroup(g); ++g)
        if (g != group && d.AxisAt(kind, g)) return true;
    return false;
}

} // namespace

std::string ColourPrefixedText(int32_t colour, const char* old) {
    std::string out = "\\c" + std::to_string(colour);
    if (!old || !*old) return out;
    const char* rest = old;
    // The tests short-circuit at the terminator, so short texts are never read past their end. The
    // cast is needed because isdigit is undefined for negative char values. A "\c" without a digit
    // counts as ordinary text and is kept.
    if (rest[0] == '\\' && rest[1] == 'c' && std::isdigit(static_cast<unsigned char>(rest[2]))) {
        rest += 2;
        while (std::isdigit(static_cast<unsigned char>(*rest)))
            ++rest;
        // The old separator goes with the old code; the next step adds a new one if the remaining
        // text needs it.
        if (rest[0] == '\\' && rest[1] == ' ') rest += 2;
    }
    // Without the separator a leading digit would join the colour number: colour 5 before "20"
    // would read as "\c520".
    if (*rest == '%' || std::isdigit(static_cast<unsigned char>(*rest))) out += "\\ ";
    return out + rest;
}

// NewAxisDialog --------------------------------------------------------------------------

NewAxisDialog::NewAxisDialog(win::Window* parent, Diagram* diagram, const char* title)
    : DiagramDialog(parent,
                    HDialogDef{kNewAxisDialogHelp, kNewAxisDialogTemplate, nullptr, nullptr},
                    diagram),
      title_(title ? title : ""), groups_(new AxGrpList(this, kGroupList, diagram, 0, kGroupsAll)) {
    SetQuickSelectList(groups_, true);
}

void NewAxisDialog::SetupWindow() {
    DiagramDialog::SetupWindow();
    if (!title_.empty()) SetWindowText(title_);
    LoadValues();
}

// Rebuilds the list and settles group_. The extra last entry carries the group count as its value,
// so with 3 groups it stands for index 3, the next free one. Run it whenever the number of groups
// changes.
void NewAxisDialog::LoadValues() {
    if (!diagram_) return;
    const int32_t count = diagram_->axisGroups.Count();
    // One slot more than there are groups keeps room for the new-group entry.
    groups_->Fill(count + 1, group_);
    groups_->AddItem("Neue Achsengruppe", count);
    // After a deletion group_ may lie past the end; it then falls back to the new-group entry.
    groups_->SelectValue(group_ <= count ? group_ : count);
    group_ = groups_->GetCurValue();
    UpdateButtons();
}

// Delete is offered only while another group still has an axis of the same kind, so the last one
// of a kind can't be removed from here. Create needs an empty place and a kind the diagram uses.
void NewAxisDialog::UpdateButtons() {
    if (!diagram_) return;
    const Diagram& d = *diagram_;
    for (int32_t kind = 0; kind < 3; ++kind) {
        const bool present = d.AxisAt(kind, group_) != nullptr;
        EnableDlgItem(this, kFirstAxisButton + kind, present && OtherGroupHasKind(d, kind, group_));
        EnableDlgItem(this, kFirstAxisButton + 3 + kind, !present && kind < d.KindsInUse());
    }
}

// Handles both button rows: k 0 to 2 deletes that kind, 3 to 5 creates kind k - 3. The rule about
// the last axis of a kind is kept by UpdateButtons through the disabled button and is not tested
// again here.
void NewAxisDialog::AxisButton(int32_t k) {
    if (!diagram_ || k < 0 || k >= kAxisButtonCount) return;
    Diagram& d = *diagram_;
    const int32_t g = group_;
    d.BackupIfNone();
    if (k >= 3) {
        const int32_t kind = k - 3;
        const int32_t groupsBefore = d.axisGroups.Count();
        if (!AddDefaultAxis(d, kind, g)) {
            ErrorBox(this, "Achse kann nicht erzeugt werden!");
            return;
        }
        // Creating in the new-group entry adds a group. With 2 groups and g = 2 the count becomes
        // 3, and the reload keeps index 2 selected, now a real group, with the new-group entry
        // moved to 3.
        if (d.axisGroups.Count() > groupsBefore) LoadValues();
        const char* message = d.AutoScaleAxis(kind + 3 * g, true, true);
        // The axis exists even when scaling returned a message, so the change is reported before
        // the message is shown.
        ReportDiagramChange(d, kChangeAxes);
        if (message && *message) {
            ErrorBox(this, message);
            return;
        }
        UpdateButtons();
        return;
    }
    AxisGroup* group = d.axisGroups.GroupAt(g);
    if (group && group->axes[k]) {
        const std::string question = DeleteQuestion(k, g);
        if (HelpMessageBox(this, kNewAxisDialogHelp, question.c_str(), title_.c_str(),
                           win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES) {
            group->DeleteAxis(k);
            // The id is formed while the group is still in place: Z in group 1 is 2 + 3 * 1 = 5.
            // Links are handled before the group itself may be removed below.
            d.RetargetLinks(k + 3 * g, -1);
            d.layoutDirty = 1;
            // A group that lost its last axis is removed too, and the list is rebuilt because the
            // count changed. The group pointer must not be used after this.
            if (IsEmptyGroup(group)) {
                d.DeleteAxisGroup(g);
                LoadValues();
            }
            ReportDiagramChange(d, kChangeAxes);
        }
    }
    UpdateButtons();
}

bool NewAxisDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    const int item = int(id);
    if (item == kGroupList && notifyCode == win::LBN_SELCHANGE) {
        group_ = groups_->GetCurValue();
        UpdateButtons();
        return true;
    }
    if (item >= kFirstAxisButton && item < kFirstAxisButton + kAxisButtonCount &&
        notifyCode == win::BN_CLICKED) {
        AxisButton(item - kFirstAxisButton);
        return true;
    }
    return DiagramDialog::EvCommand(id, control, notifyCode);
}

// ZuordnDialog ---------------------------------------------------------------------------

ZuordnDialog::ZuordnDialog(win::Window* parent, Diagram* diagram, int32_t group, const char* title)
    : DiagramDialog(parent, HDialogDef{kAssignDialogHelp, kAssignDialogTemplate, nullptr, nullptr},
                    diagram),
      title_(title ? title : ""), curves_(new CrvXList(this, kAssignCurves, diagram, 0)),
      groups_(new AxGrpList(this, kAssignGroups, diagram, group, kGroupsWithAxis)),
      labels_(new Check16(this, kColourLabels)), titles_(new Check16(this, kColourTitles)),
      ordinatesOnly_(new Check16(this, kOrdinatesOnly)) {
    SetQuickSelectList(curves_, true);
}

void ZuordnDialog::SetupWindow() {
    DiagramDialog::SetupWindow();
    if (!title_.empty()) SetWindowText(title_);
    LoadValues();
}

// Both lists must be filled before ShowGroups, which reads the curve selection and marks rows in
// the group list.
void ZuordnDialog::LoadValues() {
    if (!diagram_) return;
    curves_->Refill(diagram_, 0);
    groups_->Refill(diagram_, kGroupsWithAxis, -1);
    ShowGroups();
}

// Marks the union of the groups of all selected curves: masks 1 and 4 give 5, so groups 0 and 2
// are marked. With no curve selected, nothing is marked.
void ZuordnDialog::ShowGroups() {
    uint32_t mask = 0;
    const int n = curves_->GetCount();
    for (int pos = 0; pos < n; ++pos)
        if (curves_->GetSel(pos))
            if (const Curve* c = curves_->CurveAtPos(pos)) mask |= c->axisGroupMask;
    const int groups = groups_->GetCount();
    for (int pos = 0; pos < groups; ++pos) {
        const int32_t g = groups_->ValueAt(pos);
        // The range test comes before the shift, as a negative or too large shift count would be
        // undefined. The qualified call goes straight to the base list box's SetSel.
        groups_->win::ListBox::SetSel(pos, g >= 0 && g < kMaskGroups && (mask & (1u << g)));
    }
}

// Gives every selected curve the same mask, built from the marked groups. It replaces the old
// masks rather than merging them, so curves that differed before end up equal, and with no group
// marked they get mask 0.
void ZuordnDialog::Assign() {
    if (!diagram_) return;
    Diagram& d = *diagram_;
    d.BackupIfNone();
    uint32_t mask = 0;
    const int groups = groups_->GetCount();
    for (int pos = 0; pos < groups; ++pos) {
        const int32_t g = groups_->ValueAt(pos);
        if (groups_->GetSel(pos) && g >= 0 && g < kMaskGroups) mask |= 1u << g;
    }
    int32_t colour = 0;
    const int n = curves_->GetCount();
    for (int pos = 0; pos < n; ++pos) {
        if (!curves_->GetSel(pos)) continue;
        Curve* c = curves_->CurveAtPos(pos);
        if (!c) continue;
        c->axisGroupMask = uint16_t(mask);
        // The first nonzero colour in list order wins: colours 0, 4, 7 give 4. It is carried to
        // the axes only if positive.
        if (colour == 0 && c->colorIndex != 0) colour = c->colorIndex;
    }
    if (colour > 0 && (titles_->IsChecked() || labels_->IsChecked())) {
        for (int pos = groups - 1; pos >= 0; --pos)
            if (groups_->GetSel(pos)) CarryColour(colour, groups_->ValueAt(pos));
    }
    d.layoutDirty = 1;
    ReportDiagramChange(d, kChangeAssignment);
}

// Recolours the axes of one group from the highest kind in use downwards. With 2 kinds in use, the
// ordinates-only box limits this to Y; otherwise Y and then X are done. Missing axes are skipped.
void ZuordnDialog::CarryColour(int32_t colour, int32_t group) {
    Diagram& d = *diagram_;
    const int32_t last = ordinatesOnly_->IsChecked() ? d.KindsInUse() - 1 : 0;
    for (int32_t kind = d.KindsInUse() - 1; kind >= last; --kind) {
        Axis* axis = d.AxisAt(kind, group);
        if (!axis) continue;
        if (titles_->IsChecked()) axis->SetTitle(ColourPrefixedText(colour, axis->title).c_str());
        if (labels_->IsChecked()) {
            const std::string old = axis->freeLabelFormat ? std::string(axis->labelFormat) : "%!";
            const std::string format = ColourPrefixedText(colour, old.c_str());
            // A format cut off by the field would no longer be the one checked.
            char message[200] = {};
            int32_t flags = 0;
            // The strict comparison leaves room for the terminator. If the format is too long or
            // the parser returns a negative value, the axis keeps its old format and the parser's
            // message is dropped.
            if (format.size() < sizeof axis->labelFormat &&
                ParseLabelFormat(&flags, message, int32_t(sizeof message), format.c_str(),
                                 nullptr) >= 0)
                axis->SetLabelFormat(format.c_str());
        }
    }
}

// Assign has already written the curves, so this only reports the change. Group marks not applied
// with the button are not stored.
bool ZuordnDialog::StoreValues() {
    if (diagram_) ReportDiagramChange(*diagram_, kChangeAssignment);
    return true;
}

// Selecting curves refreshes the group marks, discarding marks not yet assigned. Changes in the
// group list need no handling here, since Assign reads them when the button is pressed.
bool ZuordnDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    const int item = int(id);
    if (item == kAssignCurves && notifyCode == win::LBN_SELCHANGE) {
        ShowGroups();
        return true;
    }
    if (item == kAssignButton && notifyCode == win::BN_CLICKED) {
        Assign();
        return true;
    }
    return DiagramDialog::EvCommand(id, control, notifyCode);
}

// Launchers ------------------------------------------------------------------------------

int32_t ManageAxes(PlotWindow& window) {
    // The dialog lives only inside the callback, which returns the modal result to
    // RunDiagramDialog.
    return RunDiagramDialog(window, "Achsenverwaltung - ", [&](Diagram& d, const char* title) {
        NewAxisDialog dialog(&window, &d, title);
        return dialog.RunModal();
    });
}

int32_t AssignCurvesToAxes(PlotWindow& window) {
    return RunDiagramDialog(window, "Kurvenzuordnung - ", [&](Diagram& d, const char* title) {
        ZuordnDialog dialog(&window, &d, 0, title);
        return dialog.RunModal();
    });
}

// Diagrams built from the stored diagram styles, and the dialog that asks for the
// kind of a new diagram.
#include "plotdlg/diagram_styles.h"

#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plotwin/plot_diagrams.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/radio_group.h"
#include "uikit/settings/profile_key.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

// Builds new diagrams from a type, a form and an optional profile section, and runs the dialog
// that asks for them. CreateDiagramFromStyle applies the stored geometry, picks one of four axis
// builders by type and form, and links the higher axis groups last. The dialog and
// RunDiagStyleDialog share one Diagram pointer: loading a template fills it at once, otherwise
// CanClose builds the diagram on Ok. InstallDiagramStyles hands the builder, the dialog and the
// template choice to the plot windows.
void RegisterPlotdlgResources();

namespace {

// The data-area colour of a standard 3-D diagram.
constexpr int32_t kStyle3DDataArea = 0xE0F0E0;
// The tick length of the contour diagram's colour axis, outside the data area.
constexpr double kContourZTicksOutside = 0.5;
// 2-D styles store two axis groups, 3-D styles twelve axis ids.
constexpr int32_t kStyle2DGroups = 2;
// Four groups of X, Y and Z; AddStyledSimple3DAxes splits each id into group and kind.
constexpr int32_t kStyle3DAxisIds = 12;

// The settings of one stored axis that every style form reads alike: name and
// link, with the descriptor's values kept where the section has none.
void ReadAxisNameAndLink(const ProfileKey& s, int32_t slot, AxisDesc& desc) {
    char name[sizeof desc.axisName];
    if (s.ReadStringF("Axis%d.Name", slot, name, sizeof name, desc.axisName))
        std::memcpy(desc.axisName, name, sizeof name);
    // A name that fills the whole field still ends in a zero.
    desc.axisName[sizeof desc.axisName - 1] = 0;
    desc.link = s.ReadIntF("Axis%d.Link", slot, desc.link);
}

// Slots count from 1 with two per group, so Y of group 1 (g = 1, kind = 1) reads the Axis4
// entries. Without a section both groups are still made, with type 2 in group 0 and type 1 in
// group 1.
void AddStyled2DAxes(Diagram& d, int32_t form, const ProfileKey* s) {
    const int32_t groups = form == kStyleStandard ? kStyle2DGroups : 1;
    for (int32_t g = 0; g < groups; ++g) {
        for (int32_t kind = kAxisX; kind <= kAxisY; ++kind) {
            const int32_t slot = 2 * g + kind + 1;
            AxisDesc desc;
            desc.Init(kind, g);
            const int32_t fallbackType = g == 0 ? 2 : 1;
            desc.scaleType = s ? s->ReadIntF("Axis%d.Type", slot, fallbackType) : fallbackType;
            // The simple form gets no grid, and the stored position and grid are read for the
            // standard form alone.
            if (form != kStyleStandard) desc.gridSegment = 0;
            // A negative type skips the remaining settings, but the axis is added all the same.
            if (s && desc.scaleType >= 0) {
                ReadAxisNameAndLink(*s, slot, desc);
                if (form == kStyleStandard) {
                    s->ReadDoublesF("Axis%d.Pos", slot, &desc.position, 1);
                    s->ReadDoublesF("Axis%d.Grid", slot, &desc.gridSegment, 1);
                }
            }
            d.AddAxisFromDesc(desc);
        }
    }
}

// Takes no section: in this form the stored axis entries have no effect, and a section contributes
// just its geometry.
void AddStandard3DAxes(Diagram& d) {
    for (int32_t kind = kAxisX; kind <= kAxisZ; ++kind) {
        AxisDescEx desc;
        desc.Init(kind, 0);
        d.AddAxisFromDescEx(desc);
    }
    for (int32_t kind = kAxisX; kind <= kAxisZ; ++kind) {
        AxisDescEx desc;
        desc.Init(kind, 1);
        desc.SetDescGridSegments(-0.01, -0.01);
        // Links are one-based, so X stores 1 and Z stores 3. LinkGroupsToFirst covers X and Y of a
        // 3-D diagram but not Z, so the Z link has to be set here.
        desc.link = kind + 1;
        if (Axis* axis = d.AddAxisFromDescEx(desc)) axis->SetOptionBits(0, 0);
    }
    d.SetBackgroundColors(kDefaultColor, kStyle3DDataArea);
}

// The id gives kind and group by remainder and quotient: id 7 is kind 1 (Y) of group 2 and reads
// Axis8.
void AddStyledSimple3DAxes(Diagram& d, const ProfileKey* s) {
    for (int32_t id = 0; id < kStyle3DAxisIds; ++id) {
        const int32_t kind = id % 3, g = id / 3, slot = id + 1;
        AxisDescEx desc;
        desc.Init(kind, g);
        // Groups from 1 on default to -1, meaning absent, so without a section they are left out
        // and a section has to name a type to get them.
        const int32_t fallbackType = g == 0 ? desc.scaleType : -1;
        desc.scaleType = s ? s->ReadIntF("Axis%d.Type", slot, fallbackType) : fallbackType;
        if (desc.scaleType < 0) continue;
        if (s) {
            ReadAxisNameAndLink(*s, slot, desc);
            // The pairs start with the descriptor's values, so whatever the read leaves untouched
            // keeps its default.
            double pair[2] = {desc.position, desc.position2};
            s->ReadDoublesF("Axis%d.Pos", slot, pair, 2);
            desc.SetDescPositions(pair[0], pair[1]);
            double grid[2] = {desc.gridSegment, desc.gridSegment2};
            s->ReadDoublesF("Axis%d.Grid", slot, grid, 2);
            desc.SetDescGridSegments(grid[0], grid[1]);
        }
        d.AddAxisFromDescEx(desc);
    }
}

void AddContourAxes(Diagram& d, int32_t form) {
    // One descriptor serves all the axes. Init runs again before each, so that settings made for
    // the last axis are not relied on for the next.
    AxisDescEx desc;
    desc.Init(kAxisX, 0);
    d.AddAxisFromDescEx(desc);
    desc.Init(kAxisY, 0);
    desc.SetDescPositions(0, 0);
    d.AddAxisFromDescEx(desc);
    desc.Init(kAxisZ, 0);
    if (Axis* z = d.AddAxisFromDescEx(desc)) z->tickOutside = kContourZTicksOutside;
    if (form == kStyleStandard) {
        desc.Init(kAxisX, 1);
        desc.scaleType = 1;
        d.AddAxisFromDescEx(desc);
        desc.Init(kAxisY, 1);
        desc.scaleType = 1;
        desc.SetDescPositions(0, 1);
        d.AddAxisFromDescEx(desc);
    }
    // Contour curves are drawn as areas: no line and no colour coding.
    Curve* pattern = Curve::ConstructEmpty(kDiagramContour);
    // Without a pattern the diagram keeps its axes and simply has no curve template from here.
    if (!pattern) return;
    pattern->SetDrawMode(0, pattern->opaque != 0);
    pattern->SetColorCoding(0, 0, -2, -2, INT_MAX, 101);
    d.SetCurveTemplate(pattern);
}

// Position, size and view angle of the section.
void ApplyStyleGeometry(Diagram& d, const ProfileKey& s) {
    double position[2];
    // A position counts only when both numbers were read; a lone coordinate is ignored.
    if (s.ReadDoubles("Position", position, 2) == 2) d.SetOrigin(position[0], position[1]);
    const bool flat = d.diagramType == kDiagram2D;
    double size[3] = {0, 0, 0};
    // Contour diagrams count as spatial here and need three sizes like 3-D ones. An incomplete
    // size ends the function, so the angle is not read either.
    const int wanted = flat ? 2 : 3;
    if (s.ReadDoubles("Size", size, wanted) != wanted) return;
    d.SetSize(size[0], size[1], size[2]);
    if (flat) {
        d.relDepth = 0;
        return;
    }
    double angle;
    if (s.ReadDoubles("Angle", &angle, 1) == 1) d.SetViewAngle(angle);
}

// Groups from 1 on scale like group 0 in the kinds that span the data area.
void LinkGroupsToFirst(Diagram& d) {
    // In 2-D only X is linked, which leaves Y of the second group its own scale.
    const int32_t kinds = d.diagramType == kDiagram2D ? 1 : 2;
    // This overwrites any link read from the section, so it must run after the axes are made.
    // AxisAt gives null for an axis the style left out, and that one is passed over.
    for (int32_t g = 1; g < d.axisGroups.Count(); ++g)
        for (int32_t kind = 0; kind < kinds; ++kind)
            if (Axis* axis = d.AxisAt(kind, g)) axis->link = int16_t(1 + kind);
}

// The parameter is a non-const section, and a pointer to CreateDiagramFromStyle would have a
// different function type; this wrapper bridges the two.
Diagram* BuildFromStyle(int32_t type, int32_t form, ProfileKey* section) {
    return CreateDiagramFromStyle(type, form, section);
}

} // namespace

Diagram* CreateDiagramFromStyle(int32_t type, int32_t form, const ProfileKey* section) {
    std::unique_ptr<Diagram> d{new (std::nothrow) Diagram(type)};
    if (!d) return nullptr;
    if (section) ApplyStyleGeometry(*d, *section);
    // The branches test the type the diagram itself holds, not the argument. Contour and standard
    // 3-D builders are not given the section.
    if (d->diagramType == kDiagram2D)
        AddStyled2DAxes(*d, form, section);
    else if (d->diagramType == kDiagramContour)
        AddContourAxes(*d, form);
    else if (form == kStyleStandard)
        AddStandard3DAxes(*d);
    else
        AddStyledSimple3DAxes(*d, section);
    LinkGroupsToFirst(*d);
    return d.release();
}

// The dialog ---------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(DiagStyleDialog, HDialog,
                         win::OnCommand<&DiagStyleDialog::CmLoadTemplate>(IDC_STYLE_LOAD_TEMPLATE))

DiagStyleDialog::DiagStyleDialog(win::Window* parent, Diagram** result, int32_t type,
                                 int16_t* contour, bool freeChoice)
    : HDialog(parent, HDialogDef{kDiagStyleHelp, kDiagStyleTemplate, nullptr, nullptr}),
      result_(result), type_(type), contour_(contour), freeChoice_(freeChoice),
      types_(new RadioGroup(this, IDC_STYLE_TYPE, 3, 1)),
      forms_(new RadioGroup(this, IDC_STYLE_FORM, 2, 1)) {
    // Cleared first, because CanClose takes a non-null *result_ as a template already loaded.
    if (result_) *result_ = nullptr;
    // Without a flag from the caller contourCheck_ stays null, and SetupWindow hides the box of
    // the dialog template instead.
    if (contour_) contourCheck_ = new V16Check(this, IDC_STYLE_CONTOUR, contour_);
}

void DiagStyleDialog::SetupWindow() {
    HDialog::SetupWindow();
    if (contourCheck_)
        types_->AddDependent(contourCheck_, 2, 0);
    else if (win::Window* box = GetDlgItem(IDC_STYLE_CONTOUR))
        box->ShowWindow(win::SW_HIDE);
    forms_->Select(kStyleStandard, false);
    // One bit per button: 0x1 leaves 2-D, 0x6 is bits 1 and 2, 3-D and contour.
    if (!freeChoice_) types_->EnableMask(type_ == kDiagram2D ? 0x1 : 0x6);
    types_->Select(type_ == kDiagram3D ? 1 : type_ == kDiagramContour ? 2 : 0, true);
}

void DiagStyleDialog::CmLoadTemplate() {
    Diagram* loaded = ChooseDiagramTemplate(this, nullptr, -1);
    if (!loaded) return;
    if (result_) {
        // *result_ owns its diagram, so an earlier one is freed before being replaced; deleting
        // null does nothing.
        delete *result_;
        *result_ = loaded;
    } else {
        delete loaded;
    }
    // Ok is posted so that the dialog closes in the usual way, with CanClose finding the loaded
    // diagram.
    Post(win::WM_COMMAND, win::IDOK, 0);
}

bool DiagStyleDialog::CanClose() {
    if (!HDialog::CanClose() || !result_) return false;
    // A loaded template is accepted as it stands; the radio groups and the contour box are not
    // read here.
    if (*result_) return true;
    // Any selection other than 1 or 2, even none, means 2-D.
    const int selection = types_->GetSelection();
    const int32_t type = selection == 1   ? kDiagram3D
                         : selection == 2 ? kDiagramContour
                                          : kDiagram2D;
    const int32_t form = forms_->GetSelection() == 1 ? kStyleSimple : kStyleStandard;
    // Contour diagrams use the "Diag2D" section as well. A null section is passed on and gives the
    // built-in axes.
    std::unique_ptr<ProfileKey> section{
        GetProfileKey(Parent(), type == kDiagram3D ? "Diag3D" : "Diag2D", nullptr)};
    *result_ = CreateDiagramFromStyle(type, form, section.get());
    if (contourCheck_) contourCheck_->Store();
    // A failed build keeps the dialog open with *result_ still null, so Ok can be tried again.
    return *result_ != nullptr;
}

Diagram* RunDiagStyleDialog(win::Window* parent, int32_t type, int16_t* contour, bool freeChoice) {
    Diagram* made = nullptr;
    DiagStyleDialog dialog(parent, &made, type, contour, freeChoice);
    if (dialog.RunModal() != win::IDOK) {
        // A template may already have been stored when the dialog ends without Ok; it would leak
        // if not freed here.
        delete made;
        return nullptr;
    }
    return made;
}

void InstallDiagramStyles() {
    RegisterPlotdlgResources();
    InstallDiagramStyleServices(&BuildFromStyle, &RunDiagStyleDialog, &ChooseDiagramTemplate);
}

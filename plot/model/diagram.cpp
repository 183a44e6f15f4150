// The diagram record: defaults, whole-record operations, geometry, legend
// settings, the backup copy and the curve list.
#include "plot/model/diagram.h"

#include "core/containers/record_fields.h"
#include "core/datasets/color_table.h"
#include "core/strings/text_helpers.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_ptr.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Manages a diagram as a settings block that is copied as raw memory, plus runtime state and owned
// objects: axis groups, a linked list of curves, a curve template and a backup copy. Settings can
// be filled with defaults, copied or moved between diagrams, while ResetRuntime brings the derived
// state back to a known start. Changes to the geometry set layoutDirty to mark the layout as out
// of date. The backup field holds 0 for none, 1 as a marker that blocks new backups, or else the
// address of an owned copy.
constexpr double kPi = 3.14159265358979323846;

const Lamp kDefaultLamps[3] = {
    {-45, 40, 0xFFFFFF},
    {-45, 40, 0x0000FF},
    {-225, 40, 0xFF0000},
};

} // namespace

// Construction ----------------------------------------------------------------

Diagram::Diagram() {
    // The settings are the reader's to fill; zeros until then, never garbage.
    std::memset(static_cast<DiagramSettings*>(this), 0, sizeof(DiagramSettings));
    // Drops the backup, deletes curveTemplate and walks the curve list, so these members must
    // already have their empty initial values here.
    ResetRuntime();
}

Diagram::Diagram(int32_t type) : Diagram() {
    InitDefaults(type);
}

// The caller owns the result. Copied curves share their data with the originals, and the
// unique_ptr frees a half-built copy if a step throws.
Diagram* Diagram::ConstructCopy(const Diagram& other, bool withCurves) {
    auto copy = std::make_unique<Diagram>();
    copy->CopySettings(other);
    if (withCurves) copy->CopyCurvesFrom(other, true);
    return copy.release();
}

Diagram::~Diagram() {
    Clear();
    drawStatus.Clear();
    axisGroups.Clear();
}

Diagram* NewDiagram(int32_t type) {
    return new Diagram(type);
}

// Leaves the settings at zero instead of applying InitDefaults, so the reader must fill them.
Diagram* NewDiagramToRead() {
    return new Diagram();
}

void DeleteDiagram(Diagram* diagram) {
    delete diagram;
}

// Refers to the base part of the same object, so a write through it changes the diagram but does
// not set layoutDirty.
DiagramSettings& SettingsOf(Diagram& diagram) {
    return diagram;
}

const DiagramSettings& SettingsOf(const Diagram& diagram) {
    return diagram;
}

DiagramCurves& CurvesOf(Diagram& diagram) {
    return diagram;
}

const DiagramCurves& CurvesOf(const Diagram& diagram) {
    return diagram;
}

DiagramLayout& LayoutOf(Diagram& diagram) {
    return diagram;
}

const DiagramLayout& LayoutOf(const Diagram& diagram) {
    return diagram;
}

// The cast is unchecked: it is valid only while each DiagramLayout is the base part of a Diagram.
Diagram& DiagramLayout::Self() {
    return static_cast<Diagram&>(*this);
}

const Diagram& DiagramLayout::Self() const {
    return static_cast<const Diagram&>(*this);
}

// Whole-record operations -----------------------------------------------------

void Diagram::InitDefaults(int32_t type) {
    // Fields not assigned below stay 0. Curves already in the list are kept, since only settings
    // and runtime state are reset.
    std::memset(static_cast<DiagramSettings*>(this), 0, sizeof(DiagramSettings));
    ResetRuntime();
    diagramType = int16_t(type);
    originX = 0.15;
    originY = 0.15;
    if (type == kDiagram3D) {
        relWidth = relHeight = 0.6;
        relDepth = 0.3;
        originX = 0.13;
        originY = 0.11;
    } else if (type == kDiagramContour) {
        relWidth = relHeight = 0.6;
        relDepth = 0.35;
    } else {
        relWidth = relHeight = 0.75;
        relDepth = 0.3;
    }
    // Has to follow ResetRuntime, which sets refHeight to 0.
    refHeight = relHeight;
    viewAngle = 40;
    leadingZeros = 1;
    textColorAuto = 1;
    labelColor = 0;
    titleColor = 0;
    gridColor = 0xC0C0C0;
    axisColor = 0;
    relFontSize = 1.0;
    oldSymbolScale = 0;
    baseFontSize = 1;
    axisLineWidth = 100;
    tickSize = 0.8;
    captionGap = 1.5;
    titleGap = 0.5;
    lineSpacing = 1.0;
    subSupSize = 0.8;
    axisTitlesCentered = 1;
    titleCentered = 1;
    sampleDensity = 100;
    interpolationDensity = 297;
    frameGap = 100;
    shadowWidth = 100;
    subSupShift = 0.45;
    symbolScale = 100;
    oldBackgroundColorIndex = 0;
    frameShown = 0;
    curveOptionsAll = 0;
    minorTickSize = 70;
    gridLineWidth = 50;
    frameIncludes = 13;
    maxContoursPerLevel = 250;
    legendFontSize = 100;
    dataAreaColor = -5;
    backgroundColor = -5;
    textColor = 0;
    arrowSize = 0;
    arrowFilled = 1;
    pointLimit = 0;
    areaColorDensity = 2;
    StrCopyN(title, "", sizeof title);
    StrCopyN(caption, "", sizeof caption);
    StrCopyN(legendTitle, "", sizeof legendTitle);
    legendShown = 0;
    // Set before SetLegendPosition, which replaces only the kLegendPositionBits and keeps the
    // others.
    legendFlags = 1;
    SetLegendPosition(0.1, 0.9, 0);
    SetLegendLayout(6, true, false, false, -5);
    ResetLamps();
    recordVersion = kDiagramRecordVersion;
    std::memset(reserved, 0, sizeof reserved);
    reserved2 = 0;
    layoutDirty = 1;
}

void Diagram::ResetRuntime() {
    layoutDirty = 1;
    // A copy held here is destroyed rather than forgotten; the template is owned
    // and goes with it; the curves stay listed, so the count follows the list.
    DropBackup();
    // DropBackup returns early when there is no copy to delete, so the marker 1 would survive it;
    // here it is cleared as well.
    backup = 0;
    delete curveTemplate;
    curveTemplate = nullptr;
    int32_t n = 0;
    for (Curve* c = firstCurve; c; c = c->next)
        ++n;
    curveCount = n;
    refHeight = 0;
    lineHeight = 0;
    layoutScale = 0;
    emHeight = digitWidth = 0;
    exprContext = nullptr;
    titleRect.Clear();
    captionRect.Clear();
    legendHeight = legendWidth = 0;
    plotRect.Clear();
    frameRect.Clear();
    rectA.Clear();
    rectB.Clear();
    projAngle = projTan = projSin = depthDx = depthDy = verticalLength = depthLength = 0;
    // Cosine of the zero angle, in keeping with the zero sine and tangent above.
    projCos = 1;
    textAngle = 0;
    outputOff = 0;
}

// Releases everything the diagram owns but leaves the DiagramSettings as they are. ResetRuntime
// comes last so that curveCount is taken from the list after the deletion.
void Diagram::Clear() {
    DropBackup();
    axisGroups.Clear();
    DeleteCurve(-1);
    delete curveTemplate;
    curveTemplate = nullptr;
    ResetRuntime();
}

// Also copies the axes and the curve template, but not the curves; ConstructCopy adds those on
// request.
void Diagram::CopySettings(const Diagram& other) {
    if (&other == this) return;
    // A raw copy works only while DiagramSettings holds plain values; an owning pointer in it
    // would end up in two diagrams.
    std::memcpy(static_cast<DiagramSettings*>(this), static_cast<const DiagramSettings*>(&other),
                sizeof(DiagramSettings));
    ResetRuntime();
    // An id combines group and axis as group * 3 + axis: id 7 is axis 1 of group 2. The loop ends
    // at the first invalid group.
    for (int32_t id = 0; other.axisGroups.IsValidGroup(id / 3); ++id) {
        Axis** slot = other.AxisSlot(id);
        if (slot && *slot) InsertAxis(id % 3, id / 3, Axis::ConstructCopy(**slot));
    }
    if (other.curveTemplate)
        SetCurveTemplate(Curve::ConstructFromRecord(*other.curveTemplate, true));
}

// Takes the first group until none is left. Empty groups are deleted, so later ones may change
// their number: with group 1 empty, group 2 arrives right behind group 0. The target must be
// another diagram, or the loop would keep finding the groups it has just appended.
void Diagram::MoveAxisGroupsTo(Diagram& target) {
    while (AxisGroup* group = axisGroups.DetachGroup(0)) {
        if (IsEmptyGroup(group)) {
            delete group;
        } else {
            target.AppendGroup(group);
        }
    }
}

// Replaces the chosen parts of the target, whereas TransferTo adds to what the target already has.
void Diagram::MoveContents(Diagram& target, uint32_t flags) {
    if (&target == this) return;
    if (flags & kMoveAxes) {
        target.axisGroups.Clear();
        MoveAxisGroupsTo(target);
        target.layoutDirty = 1;
    }
    if (flags & kMoveCurves) {
        // The target's own curves must go before its list head is overwritten, or nothing would
        // point to them any more.
        target.DeleteCurve(-1);
        target.firstCurve = firstCurve;
        target.curveCount = curveCount;
        // Gives up the list, so that the curves have one owner and are not deleted twice.
        firstCurve = nullptr;
        curveCount = 0;
        target.layoutDirty = 1;
    }
    if (flags & kMoveSettings) {
        // Settings are copied, so this diagram keeps its own.
        std::memcpy(static_cast<DiagramSettings*>(&target),
                    static_cast<const DiagramSettings*>(this), sizeof(DiagramSettings));
        target.layoutDirty = 1;
    }
    if (flags & kMoveTemplate) {
        delete target.curveTemplate;
        target.curveTemplate = curveTemplate;
        curveTemplate = nullptr;
        target.layoutDirty = 1;
    }
}

// Returns null on success or a message for the user. The type check comes before any change, so a
// refused transfer leaves both diagrams untouched. It only separates 2D from the rest: 3D and
// contour diagrams may exchange contents.
const char* Diagram::TransferTo(Diagram& target, uint32_t flags, int32_t curveIndex) {
    if ((diagramType == kDiagram2D) != (target.diagramType == kDiagram2D)) {
        return "Die Plotdimensionen stimmen nicht überein!";
    }
    if (&target == this) return nullptr;
    if (flags & kMoveCurves) {
        // A negative index moves all curves by unlinking the first one until the list is empty.
        if (curveIndex < 0) {
            while (Curve* curve = UnlinkCurve(0))
                target.AddCurve(curve);
        } else if (Curve* curve = UnlinkCurve(curveIndex)) {
            target.AddCurve(curve);
        }
        target.layoutDirty = 1;
    }
    if (flags & kMoveAxes) {
        MoveAxisGroupsTo(target);
        target.layoutDirty = 1;
    }
    return nullptr;
}

// Geometry --------------------------------------------------------------------

void Diagram::SetOrigin(double x, double y) {
    originX = x;
    originY = y;
    layoutDirty = 1;
}

void Diagram::MoveOrigin(double dx, double dy) {
    originX += dx;
    originY += dy;
    layoutDirty = 1;
}

// A size of zero or less leaves that extent unchanged, so one extent can be set alone.
int32_t Diagram::SetSize(double w, double h, double d) {
    if (w > 0) relWidth = w;
    if (h > 0) {
        relHeight = h;
        refHeight = h;
    }
    if (d > 0) relDepth = d;
    layoutDirty = 1;
    return 0;
}

// Scales the three extents only; refHeight, which SetSize sets along with the height, keeps its
// value.
void Diagram::ScaleSize(double fx, double fy, double fz) {
    relWidth *= fx;
    relHeight *= fy;
    relDepth *= fz;
    layoutDirty = 1;
}

double Diagram::SetViewAngle(double degrees) {
    const double c = std::fabs(std::cos(degrees * kPi / 180.0));
    // Keeps the stored angle off the points where the cosine vanishes: 90 becomes 90.000000001,
    // whose cosine is about 1.7e-11 in size. The value returned is the cosine before this shift.
    viewAngle = c < 1e-11 ? degrees + 1e-9 : degrees;
    layoutDirty = 1;
    return c;
}

void Diagram::SetType(int32_t type, bool resize) {
    const int32_t old = diagramType;
    if (type == old) return;
    ChangeType(type);
    if (resize && ((old == kDiagram3D) != (type == kDiagram3D))) {
        // The factors are reciprocal and match the default sizes: 0.6 * 1.25 = 0.75 and 0.75 * 0.8
        // = 0.6. They apply only when exactly one of the two types is 3D, and the depth is not
        // scaled.
        const double f = old == kDiagram3D ? 1.25 : 0.8;
        relWidth *= f;
        relHeight *= f;
    }
    layoutDirty = 1;
}

// Other settings ----------------------------------------------------------------

void Diagram::SetBackgroundColors(int32_t background, int32_t dataArea) {
    backgroundColor = background;
    dataAreaColor = dataArea;
}

int32_t Diagram::SetAutoColor(int32_t color) {
    // The value -1 switches to automatic colour and leaves textColor as it was.
    textColorAuto = color == -1 ? 1 : 0;
    if (color != -1) textColor = color;
    return textColorAuto;
}

void Diagram::ResetLamps() {
    std::memcpy(lamps, kDefaultLamps, sizeof lamps);
    ignoreFaceOrientation = 0;
}

void Diagram::ResolvePaletteColors(const ColorTable& palette) {
    // Only records of the palette version hold indexes. The version is raised at the end, so a
    // second call does nothing.
    if (recordVersion != kDiagramPaletteVersion) return;
    // Stored indexes count from 1 like the output's palette colours; 0 and
    // below stand for the default colour.
    auto colour = [&](int16_t index) { return int32_t(palette.Get(index - 1)); };
    dataAreaColor = colour(oldDataAreaColorIndex);
    backgroundColor = colour(oldBackgroundColorIndex);
    legendBackground = colour(oldLegendColorIndex);
    textColor = colour(oldTextColorIndex);
    axisColor = colour(oldAxisColorIndex);
    gridColor = colour(oldGridColorIndex);
    labelColor = colour(oldLabelColorIndex);
    // The title takes the label colour, as no index of its own is read.
    titleColor = labelColor;
    recordVersion = kDiagramRecordVersion;
}

// Legend ------------------------------------------------------------------------

namespace {

// The legend's settings as the legend dialog edits them, field by field.
using LegendFields =
    RecordFields<Field<&Diagram::legendX, &LegendRecord::legendX>,
                 Field<&Diagram::legendY, &LegendRecord::legendY>,
                 Field<&Diagram::legendShown, &LegendRecord::legendShown>,
                 Field<&Diagram::legendSymbolWidth, &LegendRecord::legendSymbolWidth>,
                 Field<&Diagram::legendTextColorAsCurve, &LegendRecord::legendTextColorAsCurve>,
                 Field<&Diagram::legendFramed, &LegendRecord::legendFramed>,
                 Field<&Diagram::legendBackground, &LegendRecord::legendBackground>,
                 Field<&Diagram::legendTransparent, &LegendRecord::legendTransparent>,
                 ArrayField<&Diagram::legendTitle, &LegendRecord::legendTitle>,
                 Field<&Diagram::legendFlags, &LegendRecord::legendFlags>,
                 Field<&Diagram::legendFontSize, &LegendRecord::legendFontSize>>;

} // namespace

void Diagram::GetLegend(LegendRecord& out) const {
    LegendFields::ToRecord(*this, out);
}

void Diagram::SetLegend(const LegendRecord& in) {
    LegendFields::FromRecord(in, *this);
    // The title comes from outside as a plain array; ending it here keeps later string calls
    // inside the field, at the cost of its last character.
    legendTitle[sizeof legendTitle - 1] = 0;
}

// Returns the former state. Modes 0, 1 and 2 hide, show and toggle; any other value just queries.
bool Diagram::ShowLegend(int32_t mode) {
    const bool shown = legendShown != 0;
    if (mode == 0) legendShown = 0;
    if (mode == 1) legendShown = 1;
    if (mode == 2) legendShown = shown ? 0 : 1;
    return shown;
}

void Diagram::SetLegendPosition(double x, double y, uint32_t bits) {
    legendX = x;
    legendY = y;
    // Bits outside kLegendPositionBits are ignored in the argument and preserved in legendFlags.
    legendFlags = uint16_t((legendFlags & ~kLegendPositionBits) | (bits & kLegendPositionBits));
}

void Diagram::SetLegendLayout(int32_t symbolWidth, bool framed, bool textColorAsCurve,
                              bool transparent, int32_t background) {
    legendSymbolWidth = int16_t(symbolWidth);
    legendFramed = framed ? 1 : 0;
    legendTextColorAsCurve = textColorAsCurve ? 1 : 0;
    legendTransparent = transparent ? 1 : 0;
    legendBackground = background;
}

// Backup copy -------------------------------------------------------------------

bool Diagram::BackupIfNone() {
    // Also refuses while the marker 1 is set, not just when a copy exists.
    if (backup != 0) return false;
    backup = reinterpret_cast<uintptr_t>(ConstructCopy(*this, true));
    return true;
}

void Diagram::MakeBackup() {
    DropBackup();
    // Still nonzero after DropBackup when the marker 1 is set; then no copy is made.
    if (backup == 0) backup = reinterpret_cast<uintptr_t>(ConstructCopy(*this, true));
}

// Passes ownership to the caller. Without a copy it returns null and leaves the marker as it is.
Diagram* Diagram::TakeBackup() {
    Diagram* copy = BackupCopy();
    if (copy) backup = 0;
    return copy;
}

void Diagram::DropBackup() {
    Diagram* copy = BackupCopy();
    if (!copy) return;
    backup = 0;
    delete copy; // its own backup first, then its contents
}

// With keep, an existing copy stays and the marker 1 is lifted. Otherwise the copy is deleted and
// the marker set, so BackupIfNone and MakeBackup do nothing until CommitBackup(true) or
// ResetRuntime clears it.
void Diagram::CommitBackup(bool keep) {
    if (keep) {
        if (backup == 1) backup = 0;
        return;
    }
    // Must run before the marker is written, which would overwrite the only pointer to the copy.
    DropBackup();
    backup = 1;
}

// Curve list ----------------------------------------------------------------------

bool Diagram::AddCopyOfCurve(const Curve& curve, bool shareData) {
    AddCurve(Curve::ConstructFromRecord(curve, shareData));
    return true;
}

bool Diagram::CopyCurvesFrom(const Diagram& other, bool shareData) {
    // Copying from itself would add curves to the very list being walked.
    if (&other == this) return false;
    for (const Curve* c = other.firstCurve; c; c = c->next)
        AddCopyOfCurve(*c, shareData);
    return true;
}

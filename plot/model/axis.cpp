// The axis record, the descriptors new axes are built from, and axis groups.
#include "plot/model/axis.h"

#include "core/strings/text_helpers.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds axes from descriptors and keeps them in groups of up to three, one per kind, chained in a
// list. A descriptor's Init fills in name, position and identifier for a kind and group; the
// Construct functions start from the defaults of a new axis and copy the descriptor over them.
// Ownership runs downwards: the list deletes its groups and a group deletes its axes, whereas a
// detached group passes to the caller.
const char kKindLetters[] = "XYZ";

// Positions of the spatial arrangement by group mod 4 and kind: position, then
// position2.
const double kSpatialPositions[4][2][3] = {
    {{0, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, 1}},
    {{1, 1, 1}, {1, 0, 1}},
    {{0, 1, 1}, {1, 1, 0}},
};

// The result is used as an array index, so a kind out of range falls back to 0, the x axis.
int32_t ClampKind(int32_t kind) {
    return kind < 0 || kind > 2 ? 0 : kind;
}

} // namespace

void AxisDesc::Init(int32_t kind, int32_t group) {
    kind = ClampKind(kind);
    if (group < 0) group = 0;
    char name[32];
    std::snprintf(name, sizeof name, "%c%d-Achse", kKindLetters[kind], group + 1);
    StrCopyN(axisName, name, sizeof axisName);
    const int32_t half = group / 2;
    // Even groups move outwards from the start and odd ones from the far end: groups 0 to 4 get 0,
    // 1, -0.05, 1.05 and -0.1.
    position = (group % 2 == 1) ? 1 + 0.05 * half : -0.05 * half;
    gridSegment = group == 0 ? -0.01 : 0;
    scaleType = 2;
    link = 0;
    // The layout recovers both parts with % 3 and / 3: kind 1 of group 2 has id 7.
    axisId = uint32_t(kind + 3 * group);
}

void AxisDesc::InitDefaultName(int32_t kind, int32_t group) {
    Init(kind, group);
    kind = ClampKind(kind);
    if (group == 0) {
        StrCopyN(axisName, kind == 0 ? "X-Achse" : "Y-Achse", sizeof axisName);
    } else if (group == 1) {
        StrCopyN(axisName, kind == 0 ? "Obere Achse" : "Rechte Achse", sizeof axisName);
        scaleType = 1;
        link = kind + 1;
    }
}

void AxisDescEx::Init(int32_t kind, int32_t group) {
    AxisDesc::InitDefaultName(kind, group);
    kind = ClampKind(kind);
    // The arrangement repeats every four groups, so group 5 uses row 1.
    const int32_t row = (group < 0 ? 0 : group) % 4;
    position = kSpatialPositions[row][0][kind];
    position2 = kSpatialPositions[row][1][kind];
    gridSegment = 0;
    gridSegment2 = 0;
}

Axis::Axis() {
    InitDefaults();
}

void Axis::InitDefaults() {
    // Clears just the AxisRecord part; members outside it need their own assignments below.
    std::memset(static_cast<AxisRecord*>(this), 0, sizeof(AxisRecord));
    scaleType = 2;
    rangeMin = 0;
    rangeMax = 1.0;
    tickStep = 0.2;
    minorTicks = 1;
    minorPattern = -1;
    displayFactor = 1.0;
    minDigits = 4;
    tickLabelGap = 0.33;
    labelTitleGap = 1.0;
    // 0x33 switches on both bit pairs of SetOptionBits. 0x8000 marks the sides as not yet chosen,
    // which makes SetGeometry reset them to suit the axis's place.
    tickFlags = 0x8033;
    maxRoundingError = 4;
    recordVersion = kAxisRecordVersion;
    scaleData = 1;
    owner = nullptr;
    axisLength = 0;
    sideSign = 1;
    geometry = AxisGeometry{};
    axisId = 0;
    diagramType = 2;
}

Axis* Axis::ConstructFromDesc(Diagram* diagram, const AxisDesc& desc) {
    auto* axis = new Axis;
    axis->owner = diagram;
    // Runs on the default type 2, so a descriptor type of 0 ends as type 1 with the line hidden.
    // The -1 leaves scaleData alone.
    axis->SetScaleType(desc.scaleType == 0 ? 0 : desc.scaleType, -1);
    axis->position = desc.position;
    StrCopyN(axis->axisName, desc.axisName, sizeof axis->axisName);
    axis->link = int16_t(desc.link);
    axis->gridSegment = desc.gridSegment;
    axis->axisId = desc.axisId;
    return axis;
}

Axis* Axis::ConstructFromDescEx(Diagram* diagram, const AxisDescEx& desc) {
    Axis* axis = ConstructFromDesc(diagram, desc);
    axis->position2 = desc.position2;
    axis->gridSegment2 = desc.gridSegment2;
    return axis;
}

Axis* Axis::ConstructNamed(Diagram* diagram, double position, const char* name) {
    auto* axis = new Axis;
    axis->owner = diagram;
    axis->position = position;
    StrCopyN(axis->axisName, name, sizeof axis->axisName);
    return axis;
}

Axis* Axis::ConstructCopy(const Axis& other) {
    auto* axis = new Axis;
    std::memcpy(static_cast<AxisRecord*>(axis), static_cast<const AxisRecord*>(&other),
                sizeof(AxisRecord));
    axis->axisId = other.axisId;
    axis->diagramType = other.diagramType;
    axis->sideSign = other.sideSign;
    axis->axisLength = other.axisLength;
    axis->geometry = other.geometry;
    return axis;
}

void Axis::SetScaleType(int32_t type, int32_t subOption) {
    if (type == 0) {
        scaleType = 1;
        lineFlags |= kAxisNoLine;
        return;
    }
    // Must precede the assignment, as it compares the old type with the new one: the line
    // reappears only on a change from below 2 to 2 or above.
    if (scaleType < 2 && type >= 2) lineFlags &= uint16_t(~kAxisNoLine);
    scaleType = int16_t(type);
    if (type > 2 && subOption >= 0) scaleData = subOption > 0;
}

void Axis::SetScaleTypeByIndex(int32_t index) {
    // Index -2 to 4 maps to types 0, 1, 2, 3, 3, 4, 4; from 1 on, odd indices set scaleData and
    // even ones clear it.
    static const int16_t kTypes[7] = {0, 1, 2, 3, 3, 4, 4};
    if (index < -2 || index > 4) return;
    const int32_t type = kTypes[index + 2];
    int32_t sub = -1;
    if (index >= 1) sub = (index % 2 == 1) ? 1 : 0;
    SetScaleType(type, sub);
}

void Axis::SetOptionBits(int32_t a, int32_t b) {
    if (a == 0) tickFlags &= uint16_t(~0x11);
    if (a == 1) tickFlags |= 0x11;
    if (b == 0) tickFlags &= uint16_t(~0x22);
    if (b == 1) tickFlags |= 0x22;
    // Cleared even when neither pair changes, so a later SetGeometry no longer replaces the sides.
    tickFlags &= uint16_t(~0x8000);
}

void Axis::SetTitle(const char* text) {
    StrCopyN(title, text, sizeof title);
}

void Axis::SetLabelFormat(const char* text) {
    if (!text) {
        // The old format text stays in place; only its use is switched off.
        freeLabelFormat = 0;
        return;
    }
    StrCopyN(labelFormat, text, sizeof labelFormat);
    freeLabelFormat = 1;
}

AxisGroup::~AxisGroup() {
    for (int32_t kind = 0; kind < 3; ++kind)
        DeleteAxis(kind);
}

void AxisGroup::DeleteAxis(int32_t kind) {
    if (kind < 0 || kind > 2) return;
    delete axes[kind];
    axes[kind] = nullptr;
}

void SetGroupAxis(AxisGroup* group, int32_t kind, Axis* axis) {
    if (!group || kind < 0 || kind > 2) return;
    // The group takes over the axis. The comparison prevents deleting the very axis about to be
    // stored again.
    if (group->axes[kind] != axis) delete group->axes[kind];
    group->axes[kind] = axis;
}

bool IsEmptyGroup(const AxisGroup* group) {
    return !group || (!group->axes[0] && !group->axes[1] && !group->axes[2]);
}

AxisGroup* AxisGroupList::GroupAt(int32_t n) const {
    if (n < 0 || n >= count) return nullptr;
    AxisGroup* group = first;
    while (n-- > 0)
        group = group->next;
    return group;
}

int32_t AxisGroupList::InsertGroup(AxisGroup* group, int32_t n) {
    if (!group) return count;
    // Any position outside the list, including -1, means append.
    if (n < 0 || n >= count) n = count;
    // Walking the links rather than the groups lets an insertion at the head work like any other.
    // It relies on count matching the chain's length.
    AxisGroup** link = &first;
    while (n-- > 0)
        link = &(*link)->next;
    group->next = *link;
    *link = group;
    return ++count;
}

AxisGroup* AxisGroupList::DetachGroup(int32_t n) {
    if (n < 0 || n >= count) return nullptr;
    AxisGroup** link = &first;
    while (n-- > 0)
        link = &(*link)->next;
    AxisGroup* group = *link;
    *link = group->next;
    // Cut loose so that the detached group holds no pointer into the list; the caller must now
    // delete or reinsert it.
    group->next = nullptr;
    --count;
    return group;
}

void AxisGroupList::DeleteGroup(int32_t n) {
    // An index out of range detaches nothing, and deleting the resulting null pointer has no
    // effect.
    delete DetachGroup(n);
}

void AxisGroupList::Clear() {
    while (first) {
        AxisGroup* group = first;
        // The successor must be read before the group is deleted.
        first = group->next;
        delete group;
    }
    count = 0;
}

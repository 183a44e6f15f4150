// A diagram's axes: slots by id, insertion, lookup along link chains, link
// renumbering, deletion of axes and groups, and the exchanges when X and Y are
// swapped or the diagram changes between the flat and the spatial arrangement.
#include "plot/model/diagram_axes.h"

#include "plot/model/curve.h"
#include "plot/model/diagram.h"

#include <utility>

namespace {

// More groups than any diagram uses; ids from outside beyond it are refused.
constexpr int32_t kMaxAxisGroups = 1000;

// Exchanges the two bits of each tick bit pair (0x01/0x02, 0x04/0x08, 0x10/0x20).
uint16_t SwapTickPairs(uint16_t f) {
    // Bits 0x15 move up and bits 0x2A move down, so 0x09 becomes 0x06. Bits above 0x3F stay as
    // they are.
    return uint16_t((f & ~0x3Fu) | ((f & 0x15u) << 1) | ((f & 0x2Au) >> 1));
}

// Each pair becomes its lower bit when either bit was set.
uint16_t FoldTickPairs(uint16_t f) {
    // Shifting right brings an upper bit onto its lower partner, so 0x0A becomes 0x05, and so does
    // 0x0F. Which bit was set is lost, so folding cannot be undone.
    return uint16_t((f & ~0x3Fu) | ((f | (f >> 1)) & 0x15u));
}

const char kSlotLetters[] = "XYZ";

} // namespace

// The id passed to f comes from the place in the list, not from the axis's own axisId.
// DeleteAxisGroup depends on this to renumber axes after a group has gone.
template <typename F> void DiagramAxes::ForEachAxis(F f) const {
    int32_t g = 0;
    for (AxisGroup* group = axisGroups.First(); group; group = group->next, ++g) {
        for (int32_t kind = 0; kind < 3; ++kind) {
            if (group->axes[kind]) f(group->axes[kind], kind + 3 * g);
        }
    }
}

// The axis keeps its own copy of its id and of the diagram type, so this must run whenever an axis
// enters another slot or its group gets another number.
void Diagram::AdoptAxis(Axis* axis, int32_t kind, int32_t group) {
    axis->owner = this;
    axis->axisId = uint32_t(kind + 3 * group);
    axis->diagramType = diagramType;
}

int32_t DiagramAxes::KindsInUse() const {
    // Only a diagram holds axis groups (the constructor is protected).
    return static_cast<const Diagram&>(*this).diagramType == kDiagram2D ? 2 : 3;
}

// Unlike AxisAt, this also reaches the Z slot of a 2-D diagram, so an axis the type does not use
// can still be linked or deleted.
Axis** DiagramAxes::AxisSlotAt(int32_t kind, int32_t group) const {
    if (kind < 0 || kind > 2) return nullptr;
    AxisGroup* g = axisGroups.GroupAt(group);
    return g ? &g->axes[kind] : nullptr;
}

// Id 7 is kind 1 of group 2. Null means there is no such slot; an existing slot may still hold
// null.
Axis** DiagramAxes::AxisSlot(int32_t id) const {
    if (id < 0) return nullptr;
    return AxisSlotAt(id % 3, id / 3);
}

Axis* DiagramAxes::AxisAt(int32_t kind, int32_t group) const {
    if (kind < 0 || kind >= KindsInUse()) return nullptr;
    Axis** slot = AxisSlotAt(kind, group);
    return slot ? *slot : nullptr;
}

Axis* DiagramAxes::AxisById(int32_t id) const {
    if (id < 0) return nullptr;
    return AxisAt(id % 3, id / 3);
}

// Takes over the axis in every case: one with a kind or group out of range is deleted and null
// returned, so the caller must not use its pointer afterwards.
Axis* Diagram::InsertAxis(int32_t kind, int32_t group, Axis* axis) {
    if (!axis) return nullptr;
    if (kind < 0 || kind > 2 || group < 0 || group >= kMaxAxisGroups) {
        delete axis;
        return nullptr;
    }
    // Missing groups up to the wanted one are added empty, since ids count by position: an axis
    // for group 2 in an empty diagram creates groups 0, 1 and 2.
    while (axisGroups.Count() <= group)
        axisGroups.InsertGroup(new AxisGroup, -1);
    AdoptAxis(axis, kind, group);
    SetGroupAxis(axisGroups.GroupAt(group), kind, axis);
    layoutDirty = 1;
    return axis;
}

Axis* Diagram::AddAxisFromDesc(const AxisDesc& desc) {
    return InsertAxis(int32_t(desc.axisId % 3), int32_t(desc.axisId / 3),
                      Axis::ConstructFromDesc(this, desc));
}

Axis* Diagram::AddAxisFromDescEx(const AxisDescEx& desc) {
    return InsertAxis(int32_t(desc.axisId % 3), int32_t(desc.axisId / 3),
                      Axis::ConstructFromDescEx(this, desc));
}

Axis* Diagram::AddAxisNamed(int32_t kind, int32_t group, const char* name, double position) {
    return InsertAxis(kind, group, Axis::ConstructNamed(this, position, name));
}

const char* Diagram::PlaceAxis(Axis* axis, int32_t group) {
    if (!axis) return nullptr;
    // Read before the insertion, because InsertAxis deletes the axis when the group is out of
    // range.
    const int32_t kind = axis->Kind();
    InsertAxis(kind, group, axis);
    if (diagramType == kDiagram2D && kind == kAxisZ) {
        return "Die Achse kann in diesem Diagramm-Typ nicht angezeigt werden!";
    }
    return nullptr;
}

// A link holds the target id + 1, and 0 means none. The result is the axis at the end of the
// chain, the axis itself when it has no link, or null when a link leads to an empty or missing
// slot. A chain that returns to its start gives the start only with acceptLoop.
Axis* DiagramAxes::FollowAxisLink(int32_t id, bool requireSameKind, bool acceptLoop) const {
    Axis** slot = AxisSlot(id);
    Axis* start = slot ? *slot : nullptr;
    if (!start) return nullptr;
    Axis* current = start;
    int32_t currentId = id;
    bool followed = false;
    // A chain can visit every slot at most once before it repeats; a cycle that
    // does not pass the start again ends here too.
    for (int32_t steps = 3 * axisGroups.Count() + 1; current->link != 0; --steps) {
        const int32_t target = current->link - 1;
        // A link to the axis itself counts as the end of the chain, not as a loop.
        if (target == currentId) break;
        if (steps <= 0) return nullptr;
        Axis** next = AxisSlot(target);
        if (!next || !*next) return nullptr;
        followed = true;
        if (*next == start) return acceptLoop ? start : nullptr;
        current = *next;
        currentId = target;
    }
    // Only the two ends are compared; axes of other kinds may lie between them.
    if (requireSameKind && followed && currentId % 3 != id % 3) return nullptr;
    return current;
}

// Tries the wanted group first, then with kFindOtherGroups group 0 and the rest in rising order.
// With kFindFollowLink the result is the end of the link chain, which may be of another kind or
// group.
Axis* DiagramAxes::FindAxis(int32_t kind, int32_t group, uint32_t flags) const {
    if (kind < 0 || kind >= KindsInUse()) return nullptr;
    auto probe = [&](int32_t g) -> Axis* {
        if (!AxisAt(kind, g)) return nullptr;
        Axis* a =
            (flags & kFindFollowLink) ? FollowAxisLink(kind + 3 * g, false, true) : AxisAt(kind, g);
        // Tests the axis reached through the links, not the one in the probed slot.
        if (a && (flags & kFindScaled) && a->scaleType <= 1) return nullptr;
        return a;
    };
    if (Axis* a = probe(group)) return a;
    if (!(flags & kFindOtherGroups)) return nullptr;
    if (group > 0) {
        if (Axis* a = probe(0)) return a;
    }
    for (int32_t g = 1; axisGroups.IsValidGroup(g); ++g) {
        if (Axis* a = probe(g)) return a;
    }
    return nullptr;
}

// Searches the groups in the curve's mask first (mask 0x5 means groups 0 and 2), then all groups.
// Within a search an axis with a scale type above 1 wins, else the first one found. So an unscaled
// axis in the curve's own groups still comes before a scaled one elsewhere.
Axis* DiagramAxes::CurveAxis(int32_t kind, const Curve* curve) const {
    if (kind < 0 || kind >= KindsInUse()) return nullptr;
    auto search = [&](bool useMask) -> Axis* {
        Axis* anyType = nullptr;
        for (int32_t g = 0; axisGroups.IsValidGroup(g); ++g) {
            // The mask has 16 bits, so groups from 16 on are found only by the second search.
            // Without a curve nothing is filtered.
            if (useMask && curve && (g >= 16 || !(curve->axisGroupMask & (1u << g)))) continue;
            if (!AxisAt(kind, g)) continue;
            Axis* a = FollowAxisLink(kind + 3 * g, false, true);
            if (!a) continue;
            if (a->scaleType > 1) return a;
            if (!anyType) anyType = a;
        }
        return anyType;
    };
    if (Axis* a = search(true)) return a;
    return search(false);
}

Axis* DiagramScaling::CurveAxisOrFail(int32_t kind, const Curve* curve) {
    Axis* axis = Self().CurveAxis(kind, curve);
    // The failure goes into the draw status, but null is still returned, so callers must test the
    // result.
    if (!axis) Self().drawStatus.SetAt(330, 2, 1, 0, "Bezugsachse fehlt", 0);
    return axis;
}

int32_t DiagramAxes::CountAxes(bool anyKind) const {
    int32_t n = 0;
    const int32_t kinds = anyKind ? 3 : KindsInUse();
    ForEachAxis([&](Axis*, int32_t id) {
        // The walk visits all three slots, so a Z axis kept in a 2-D diagram is left out here
        // unless anyKind is set.
        if (id % 3 < kinds) ++n;
    });
    return n;
}

void Diagram::SetAxisLink(int32_t id, int32_t targetId) {
    // The target is not checked here; a link to an empty slot makes FollowAxisLink return null.
    Axis** slot = AxisSlot(id);
    if (!slot || !*slot) return;
    (*slot)->link = int16_t(targetId == id ? 0 : targetId + 1);
}

// A toId of -1 stores 0 and so removes the links.
void Diagram::RetargetLinks(int32_t fromId, int32_t toId) {
    ForEachAxis([&](Axis* a, int32_t) {
        if (a->link == fromId + 1) a->link = int16_t(toId + 1);
    });
}

void Diagram::DeleteAxisKeepLinks(int32_t id) {
    Axis** slot = AxisSlot(id);
    if (!slot || !*slot) return;
    // Axes linked to the deleted one take over its link, which joins the chain again: with 0 -> 3
    // -> 6, deleting axis 3 leaves 0 -> 6. The link must be read before the axis is deleted.
    const int16_t ownLink = (*slot)->link;
    ForEachAxis([&](Axis* a, int32_t) {
        if (a->link == id + 1) a->link = ownLink;
    });
    delete *slot;
    *slot = nullptr;
    layoutDirty = 1;
}

void Diagram::DeleteAxisGroup(int32_t group) {
    if (!axisGroups.IsValidGroup(group)) return;
    // The axes go first, while ids still follow the old numbering, so links to them are passed on
    // before later groups move down.
    for (int32_t kind = 0; kind < 3; ++kind)
        DeleteAxisKeepLinks(kind + 3 * group);
    if (group < 14) {
        // Closes the gap in the mask: deleting group 1 turns 0xD (groups 0, 2, 3) into 0x7 (groups
        // 0, 1, 2).
        const uint32_t below = (1u << group) - 1;
        for (Curve* c = firstCurve; c; c = c->next) {
            const uint32_t mask = c->axisGroupMask;
            c->axisGroupMask = uint16_t((mask & below) | ((mask >> (group + 1)) << group));
        }
    }
    axisGroups.DeleteGroup(group);
    ForEachAxis([&](Axis* a, int32_t id) {
        // Links into later groups move down by one group of three ids: with group 1 deleted, link
        // 8 (id 7) becomes 5 (id 4).
        if (a->link > 0 && (a->link - 1) / 3 > group) a->link = int16_t(a->link - 3);
        AdoptAxis(a, id % 3, id / 3);
    });
    layoutDirty = 1;
}

void Diagram::AppendGroup(AxisGroup* group) {
    if (!group) return;
    // The count before the insertion is the index the group will get, so the axis ids must be set
    // from it first.
    const int32_t g = axisGroups.Count();
    for (int32_t kind = 0; kind < 3; ++kind) {
        if (group->axes[kind]) AdoptAxis(group->axes[kind], kind, g);
    }
    axisGroups.InsertGroup(group, -1);
    layoutDirty = 1;
}

bool Diagram::SwapXYAxes() {
    for (Curve* c = firstCurve; c; c = c->next)
        c->SwapXY(-1);
    int32_t g = 0;
    for (AxisGroup* group = axisGroups.First(); group; group = group->next, ++g) {
        Axis* x = group->axes[kAxisX];
        Axis* y = group->axes[kAxisY];
        // In space the places stay with the kinds: the X axis keeps the front
        // edge and the Y axis its side of the floor. Taken along with the
        // axes, the Y axis would start at the foot of the Z axis and their
        // labels would lie on one another.
        if (diagramType != kDiagram2D && x && y) {
            std::swap(x->position, y->position);
            std::swap(x->position2, y->position2);
            std::swap(x->gridSegment, y->gridSegment);
            std::swap(x->gridSegment2, y->gridSegment2);
        }
        // The axes change slots, so their ids are set anew.
        std::swap(group->axes[kAxisX], group->axes[kAxisY]);
        for (int32_t kind = 0; kind < 2; ++kind)
            if (Axis* a = group->axes[kind]) AdoptAxis(a, kind, g);
    }
    // Links must follow the axes to their new slots: link 4 (id 3, an X axis) becomes 5 (id 4).
    // Links to Z axes stay.
    ForEachAxis([&](Axis* a, int32_t) {
        if (a->link <= 0) return;
        const int32_t target = a->link - 1;
        if (target % 3 == kAxisX)
            a->link = int16_t(a->link + 1);
        else if (target % 3 == kAxisY)
            a->link = int16_t(a->link - 1);
    });
    layoutDirty = 1;
    return true;
}

void Diagram::ChangeType(int32_t newType) {
    const int32_t old = diagramType;
    // Set before the rest, because KindsInUse and AdoptAxis below read the new type.
    diagramType = int16_t(newType);
    ForEachAxis([&](Axis* a, int32_t) { a->diagramType = newType; });
    layoutDirty = 1;
    // The slots are rearranged only when changing between flat and spatial; other changes end
    // here.
    if ((old == kDiagram2D) == (newType == kDiagram2D)) return;

    int32_t g = 0;
    for (AxisGroup* group = axisGroups.First(); group; group = group->next, ++g) {
        // The upright axis is Y in a flat diagram and Z in space. A depth axis is kept in the
        // unused Z slot of the 2-D diagram and returns to Y on the way back.
        std::swap(group->axes[kAxisY], group->axes[kAxisZ]);
        for (int32_t kind = 1; kind < 3; ++kind) {
            if (group->axes[kind]) AdoptAxis(group->axes[kind], kind, g);
        }
    }
    const int32_t kinds = KindsInUse();
    ForEachAxis([&](Axis* a, int32_t id) {
        const int32_t kind = id % 3;
        if (kind >= kinds) return;
        if (a->link > 0) {
            const int32_t target = a->link - 1;
            if (target % 3 == kAxisY)
                a->link = int16_t(a->link + 1);
            else if (target % 3 == kAxisZ)
                a->link = int16_t(a->link - 1);
        }
        if (kind == kAxisX) return;
        // Every capital Y or Z in the name takes the letter of the new slot, so "Y1" becomes "Z1".
        // The size bound ends the walk when no zero byte comes first.
        for (char* p = a->axisName; p < a->axisName + sizeof a->axisName && *p; ++p) {
            if (*p == 'Y' || *p == 'Z') *p = kSlotLetters[kind];
        }
    });
    if (newType != kDiagram2D) {
        // A flat diagram without a stored Z axis has no Y axis after the exchange, so one is added
        // to group 0. This happens before the last loop, which then treats the new axis like the
        // others.
        bool anyY = false;
        for (AxisGroup* group = axisGroups.First(); group; group = group->next)
            anyY |= group->axes[kAxisY] != nullptr;
        if (!anyY) {
            AxisDescEx desc;
            desc.Init(kAxisY, 0);
            AddAxisFromDescEx(desc);
            // The new depth axis is fitted to the data at once.
            AutoScaleAxis(kAxisY, true, true);
        }
    }
    for (AxisGroup* group = axisGroups.First(); group; group = group->next) {
        if (Axis* x = group->axes[kAxisX]) {
            if ((newType == kDiagram2D && (x->tickFlags & 0x2A)) || x->tickOutside < 0) {
                x->tickFlags = SwapTickPairs(x->tickFlags);
            }
            // Exchanged on each change between flat and spatial, so changing back restores both
            // values.
            std::swap(x->position, x->position2);
        }
        Axis* y = group->axes[kAxisY];
        Axis* z = group->axes[kAxisZ];
        if (y && newType == kDiagram2D) y->tickFlags = FoldTickPairs(y->tickFlags);
        // Crosswise, because the axes have already changed slots: Y positions 1, 2 and Z positions
        // 3, 4 become 4, 3 and 2, 1. A second change restores them.
        if (y && z) {
            std::swap(y->gridSegment2, z->gridSegment);
            std::swap(y->gridSegment, z->gridSegment2);
            std::swap(y->position2, z->position);
            std::swap(y->position, z->position2);
        }
    }
}

// The conversion needs the full Diagram class, which callers with only the forward declaration
// lack.
DiagramAxes& AxesOf(Diagram& diagram) {
    return diagram;
}

const DiagramAxes& AxesOf(const Diagram& diagram) {
    return diagram;
}

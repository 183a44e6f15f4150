// The axis-group, axis, curve and diagram lists of the settings dialogs.
#include "plotdlg/diagram_lists.h"

#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/plot_page.h"
#include "plotwin/plot_curves.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// A fixed capacity of at least one slot: 0 would keep the previous array.
int32_t Capacity(int32_t n) {
    return std::max<int32_t>(n, 1);
}

} // namespace

// An axis id packs both coordinates as group * 3 + kind. Id 4 gives kind 4 % 3 = 1 and group 4 / 3
// = 1, the second kind in the second group.
std::string StandardAxisName(int32_t id) {
    AxisDesc desc;
    desc.Init(id % 3, id / 3);
    return desc.axisName;
}

// A null name yields the bare prefix, "X1: ". With the standard name "X1-Achse" only "X1" is
// compared, so "X1 Druck" is returned as it is, while "Druck" becomes "X1: Druck".
std::string AxisListText(int32_t id, const char* name) {
    const std::string standard = StandardAxisName(id);
    // The letter and the digits after it: "X1" of "X1-Achse".
    size_t prefix = 1;
    while (prefix < standard.size() && std::isdigit(static_cast<unsigned char>(standard[prefix])))
        ++prefix;
    if (name && std::strncmp(name, standard.c_str(), prefix) == 0) return name;
    return standard.substr(0, prefix) + ": " + (name ? name : "");
}

// Counts the axes the group holds among the kinds in use and judges that count by the mode. A mode
// without its own case, kGroupsAll included, passes every group.
bool GroupPassesFilter(const Diagram& diagram, int32_t group, int32_t mode) {
    int32_t present = 0;
    // The kinds a group must hold to count: X and Y, and Z outside 2-D diagrams.
    const int32_t kinds = AxesOf(diagram).KindsInUse();
    for (int32_t kind = 0; kind < kinds; ++kind)
        if (AxesOf(diagram).AxisAt(kind, group)) ++present;
    switch (mode) {
    case kGroupsComplete:
        return present == kinds;
    case kGroupsWithAxis:
        return present > 0;
    case kGroupsEmptyOnly:
        return present == 0;
    default:
        return true;
    }
}

// AxGrpList -------------------------------------------------------------------------

AxGrpList::AxGrpList(win::Window* parent, int id, Diagram* diagram, int32_t preselect, int32_t mode)
    : IdxListBox(parent, id, 0, preselect), diagram_(diagram), mode_(mode) {}

int AxGrpList::AddEntry(int value) {
    // The range check has to come before the filter: kGroupsAll accepts any index, so only the -1
    // here marks the end of the groups. A filtered group returns 0 instead, because later groups
    // may still pass.
    if (!diagram_ || !AxesOf(*diagram_).axisGroups.IsValidGroup(value)) return -1;
    if (!GroupPassesFilter(*diagram_, value, mode_)) return 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d. Achsengruppe", value + 1);
    InsertString(text, -1);
    return 1;
}

// Unlike the other lists' Refill, a null diagram replaces the present one here; AddEntry then
// refuses every value. Both members are set before Fill because AddEntry reads them.
void AxGrpList::Refill(Diagram* diagram, int32_t mode, int32_t wanted) {
    diagram_ = diagram;
    mode_ = mode;
    Fill(diagram_ ? Capacity(AxesOf(*diagram_).axisGroups.Count()) : 1, wanted);
}

// Axes ------------------------------------------------------------------------------

int AxisEntryText(const Diagram* diagram, int value, bool standardPrefix, std::string& out) {
    if (!diagram || !AxesOf(*diagram).axisGroups.IsValidGroup(value / 3)) return -1;
    const int32_t kind = value % 3;
    // A kind not in use is a gap, not the end. With two kinds in use, value 2 is skipped so that
    // value 3, the first axis of group 1, is still reached.
    if (kind >= AxesOf(*diagram).KindsInUse()) return 0;
    const Axis* axis = AxesOf(*diagram).AxisById(value);
    if (!axis) return 0;
    out = standardPrefix ? AxisListText(value, axis->axisName) : std::string(axis->axisName);
    return 1;
}

AxisBox::AxisBox(win::Window* parent, int id, Diagram* diagram, int32_t preselect)
    : IdxComboBox(parent, id, 0, preselect), diagram_(diagram) {}

int AxisBox::AddEntry(int value) {
    std::string text;
    const int r = AxisEntryText(diagram_, value, false, text);
    if (r > 0) InsertString(text.c_str(), -1);
    return r;
}

void AxisBox::Refill(Diagram* diagram, int32_t edited) {
    if (diagram) diagram_ = diagram;
    // Stored before filling because AxisLinkBox::AddEntry compares each value with it.
    edited_ = edited;
    Fill(diagram_ ? Capacity(AxesOf(*diagram_).CountAxes(true)) : 1, 0);
}

// Follows the links from axis `id` until an axis without a link ends the chain. The case id ==
// edited is not tested here; AxisLinkBox::AddEntry handles it beforehand.
bool LinkChainAllowed(const Diagram& diagram, int32_t id, int32_t edited) {
    const Axis* axis = AxesOf(diagram).AxisById(id);
    // A chain longer than the diagram has axes is a loop that misses its start.
    for (int32_t steps = 0; axis && axis->link > 0; ++steps) {
        // Links are stored as axis id plus one, so that 0 can mean no link: link 4 points to axis
        // 3.
        const int32_t next = axis->link - 1;
        if (next == id || next == edited || steps > AxesOf(diagram).CountAxes(true)) return false;
        axis = AxesOf(diagram).AxisById(next);
        if (!axis) return false;
    }
    // Null here means that `id` itself names no axis; a missing axis further along has already
    // returned false.
    return axis != nullptr;
}

int AxisLinkBox::AddEntry(int value) {
    std::string text;
    const int r = AxisEntryText(diagram_, value, false, text);
    if (r <= 0) return r;
    // Tested before the chain, so the edited axis stays selectable as its own scale whatever its
    // present link is.
    if (value == edited_) {
        text = "(eigene Skalierung)";
    } else if (!LinkChainAllowed(*diagram_, value, edited_)) {
        return 0;
    }
    InsertString(text.c_str(), -1);
    return 1;
}

AxisList::AxisList(win::Window* parent, int id, Diagram* diagram, int32_t preselect)
    : IdxListBox(parent, id, 0, preselect), diagram_(diagram) {}

int AxisList::AddEntry(int value) {
    std::string text;
    // Asks for the standard prefix, unlike the combo box, so a renamed axis still shows its letter
    // and group number.
    const int r = AxisEntryText(diagram_, value, true, text);
    if (r > 0) InsertString(text.c_str(), -1);
    return r;
}

void AxisList::Refill(Diagram* diagram, int32_t wanted) {
    if (diagram) diagram_ = diagram;
    Fill(diagram_ ? Capacity(AxesOf(*diagram_).CountAxes(true)) : 1, wanted);
}

// Curves ----------------------------------------------------------------------------

CrvBox::CrvBox(win::Window* parent, int id, Diagram* diagram, int32_t preselect)
    : IdxComboBox(parent, id, 0, preselect), diagram_(diagram) {}

int CrvBox::AddEntry(int value) {
    std::string text;
    if (!diagram_ || !CurveDisplayName(text, *diagram_, value, kCdnNumberFirst)) return -1;
    InsertString(text.c_str(), -1);
    return 1;
}

void CrvBox::Refill(Diagram* diagram, int32_t wanted) {
    if (diagram) diagram_ = diagram;
    Fill(diagram_ ? Capacity(CurvesOf(*diagram_).curveCount) : 1, wanted);
}

CrvList::CrvList(win::Window* parent, int id, Diagram* diagram, int32_t preselect)
    : IdxListBox(parent, id, 0, preselect), diagram_(diagram) {}

CrvList::CrvList(win::Window* parent, int id) : IdxListBox(parent, id, 0, 0) {}

// AddEntry takes its naming flags from here, so a derived list changes which entries get a name
// without overriding AddEntry.
uint32_t CrvList::NameStyle() const {
    return kCdnNumberFirst;
}

int CrvList::AddEntry(int value) {
    std::string text;
    if (!diagram_ || !CurveDisplayName(text, *diagram_, value, NameStyle())) return -1;
    InsertString(text.c_str(), -1);
    return 1;
}

void CrvList::Refill(Diagram* diagram, int32_t wanted) {
    if (diagram) diagram_ = diagram;
    Fill(diagram_ ? Capacity(CurvesOf(*diagram_).curveCount) : 1, wanted);
}

Curve* CrvList::CurveOfValue(int32_t value) const {
    if (!diagram_ || value < 0) return nullptr;
    // The value just past the last curve stands for the template. With three curves, values 0 to 2
    // are curves and 3 is the template, so this test must precede CurveAt.
    if (value == CurvesOf(*diagram_).curveCount) return CurvesOf(*diagram_).curveTemplate;
    return CurvesOf(*diagram_).CurveAt(value);
}

Curve* CrvList::SelectedCurve() const {
    return CurveOfValue(GetCurValue());
}

// Positions count the list's rows, values are curve indices; ValueAt translates one into the other
// once the position is known to exist.
Curve* CrvList::CurveAtPos(int32_t position) const {
    if (position < 0 || position >= GetCount()) return nullptr;
    return CurveOfValue(ValueAt(position));
}

CrvXList::CrvXList(win::Window* parent, int id, Diagram* diagram, int32_t preselect)
    : CrvList(parent, id, diagram, preselect) {}

uint32_t CrvXList::NameStyle() const {
    return kCdnNumberFirst | kCdnTemplate;
}

void CrvXList::Refill(Diagram* diagram, int32_t wanted) {
    if (diagram) diagram_ = diagram;
    // The extra slot holds the template entry. It also keeps the capacity at one or more for a
    // diagram without curves, so Capacity is not needed.
    Fill(diagram_ ? CurvesOf(*diagram_).curveCount + 1 : 1, wanted);
}

// Numbered entries and diagrams ----------------------------------------------------

EnumComboBox::EnumComboBox(win::Window* parent, int id, const char* format)
    : IdxComboBox(parent, id, 0, 0), format_(format ? format : "%d") {}

int EnumComboBox::AddEntry(int value) {
    if (value >= count_) return -1;
    InsertString(EnumEntryText(format_.c_str(), value).c_str(), -1);
    return 1;
}

int EnumComboBox::FillCount(int32_t n, int32_t wanted) {
    // Set before Fill, since AddEntry ends the list at this count. For n = 0 the capacity is still
    // 1, but AddEntry(0) returns -1 and adds nothing.
    count_ = n;
    return Fill(Capacity(n), wanted);
}

DiagBox::DiagBox(win::Window* parent, int id, const PlotPage* page)
    : EnumComboBox(parent, id, "Diagramm %d"), page_(page) {}

int DiagBox::Refill(int32_t wanted) {
    return FillCount(page_ ? page_->Count() : 0, wanted);
}

Diagram* DiagBox::SelectedDiagram() const {
    const int32_t value = GetCurValue();
    // A negative value means nothing is selected and gives null, as does a box without a page.
    return page_ && value >= 0 ? page_->DiagramAt(value) : nullptr;
}

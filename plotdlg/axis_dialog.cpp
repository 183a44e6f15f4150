// The axis dialog and its launchers in the plot window.
#include "plotdlg/axis_dialog.h"

#include "plotdlg/axis_groups_dialog.h"
#include "plotdlg/curve_dialog.h"
#include "plotdlg/diagram_lists.h"
#include "plotdlg/page_tabs_p.h"

#include "core/strings/text_helpers.h"
#include "plot/draw/label_format.h"
#include "plot/model/axis.h"
#include "plot/model/diagram.h"
#include "plot/model/scale_type_change.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"
#include "uikit/controls/str_combo_box.h"
#include "uikit/controls/tab_control.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/message_boxes.h"

#include <QTabBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>

namespace {

// More intervals than an axis draws ticks for.
constexpr double kMaxAxisTicks = 1000;

// The page tables below repeat these ids as plain numbers, so an id changed here has to be changed
// there too. The option boxes (from 1627) and the drawing boxes (from 1771) are runs of
// consecutive ids, addressed by their first one.
enum : int {
    kAutoLimits = 1601,
    kAutoTicks = 1602,
    kReversed = 1604,
    kMinor = 1606,
    kUnlabelled = 1607,
    kFactor = 1608,
    kOffset = 1609,
    kExactLimits = 1610,
    kAxisListId = 1613,
    kLower = 1614,
    kEndGap = 1615,
    kOrigin = 1616,
    kStep = 1617,
    kUpper = 1618,
    kLimitsAndTicks = 1619,
    kLogPattern = 1620,
    kLink = 1622,
    kWithExtras = 1623,
    kScaleData = 1625,
    kLabelMinor = 1626,
    kFirstOption = 1627,
    kDeleteAxis = 1637,
    kNewAxes = 1638,
    kAssignCurves = 1639,
    kTypeGroup = 1640,
    kDigitsLabel = 1665,
    kLineWidth = 1741,
    kMinDigits = 1743,
    kTickLabelGap = 1744,
    kLabelTitleGap = 1745,
    kTickSize = 1746,
    kPosition1 = 1747,
    kPosition2 = 1748,
    kFreeFormat = 1749,
    kFormat = 1750,
    kFormatHelp = 1751,
    kTickOutside = 1752,
    kArrowSize = 1753,
    kArrowFilled = 1754,
    kLeadingZeros = 1757,
    kAxisColour = 1758,
    kGridColour = 1760,
    kLabelColour = 1761,
    kTitleColour = 1762,
    kCentredTitles = 1765,
    kTitle = 1767,
    kRounding = 1768,
    kMinorSize = 1769,
    kGridWidth = 1770,
    kFirstDrawBit = 1771,
    kSegment1 = 1777,
    kDotted1 = 1778,
    kSegment2 = 1779,
    kDotted2 = 1780,
    kHeaders = 1781, // 1781, 1782 on page 1; 1783, 1784 on page 2
    kTabs = 1799,
};

constexpr int32_t kPageCount = 3;
// About half the largest double: with both limits inside this range their difference, at most
// 1.797693e308, still does not overflow.
constexpr double kLimitRange = 8.988465e307;
// The lowest step the step field takes, and also the magnitude below which ReadSpacingFields
// treats a factor as 0.
constexpr double kSmallest = 1.1754943508222875e-38;
constexpr double kLargest = 1.797693e308;
constexpr int16_t kFlagMax = 32767;

// The controls of each page by id. A control has to be listed with its page to be shown and hidden
// with it.
const uint16_t kScalePage[] = {1640, 1641, 1642, 1643, 1644, 1650, 1614, 1651, 1618, 1601,
                               1610, 1602, 1619, 1623, 1657, 1608, 1658, 1609, 1652, 1617,
                               1653, 1616, 1628, 1654, 1615, 1629, 1655, 1606, 1620, 1656,
                               1607, 1626, 1604, 1625, 1627, 1630, 1659, 1622};
// The labelling page: the second column (header and boxes) last.
const uint16_t kLabelPage[] = {1660, 1767, 1665, 1743, 1661, 1768, 1662, 1752, 1663, 1744,
                               1664, 1745, 1749, 1750, 1751, 1666, 1746, 1667, 1769, 1757,
                               1668, 1765, 1781, 1771, 1773, 1775, 1782, 1772, 1774, 1776};
// As on the labelling page, the last four entries are the second column: its header, position,
// segment and dotted box.
const uint16_t kStylePage[] = {1670, 1783, 1747, 1671, 1777, 1778, 1672, 1753, 1754,
                               1673, 1741, 1674, 1770, 1675, 1758, 1676, 1760, 1677,
                               1761, 1678, 1762, 1784, 1748, 1779, 1780};
// The number of entries ShowPage cuts off the end of the labelling and style tables for a flat
// diagram, which is why the order of those two tables matters.
constexpr int32_t kSecondColumnControls = 4;

const TabPageDef kPages[kPageCount] = {
    {kScalePage, int32_t(std::size(kScalePage)), " &Skalierung  "},
    {kLabelPage, int32_t(std::size(kLabelPage)), " &Beschriftung  "},
    {kStylePage, int32_t(std::size(kStylePage)), " &Position und Stil  "},
};

// The scaling controls a link to another axis takes over.
const uint16_t kLinkedControls[] = {1614, 1618, 1602, 1619, 1601, 1610, 1623, 1617,
                                    1616, 1615, 1606, 1604, 1620, 1626, 1625};

// Position for position the texts of kLogPatternCodes; both arrays must keep the same length and
// order.
const char* const kLogPatterns[] = {"automatisch", "nur Dekaden",  "1-2-5-10",
                                    "1-2-4-7-10",  "1-2-3...9-10", "keine"};
// The minorPattern code stored for each list position: -1 automatic, 0 decades only, -2 none.
constexpr int16_t kLogPatternCodes[] = {-1, 0, 2, 3, 8, -2};

const char* const kFormatPresets[] = {"%!",          "%.3^g",     "%.2f", "%[tt.MM.jj]",
                                      "%[hh:mm:ss]", "%[ss.000]", nullptr};

// The order of colours_: LoadDiagramFields and StoreDiagramFields use the same indices for axis,
// grid, label and title colour.
const uint16_t kColourIds[4] = {kAxisColour, kGridColour, kLabelColour, kTitleColour};

template <class T> bool Valid(NumberEdit<T>* edit) {
    return edit->Commit();
}

DblEdit* RangedEdit(win::Window* parent, int id, double min, double max) {
    auto* edit = new DblEdit(parent, id);
    edit->SetRange(min, max);
    return edit;
}

} // namespace

// Helpers ------------------------------------------------------------------------------

void AxisScaleSnapshot::Take(const Axis& a) {
    // The snapshot holds the scaling that previews may overwrite on the live axis. Each field
    // copied here is written back by Apply, so a new field belongs in both, or a reset would leave
    // it behind.
    lower = a.rangeMin;
    upper = a.rangeMax;
    step = a.tickStep;
    origin = a.startGap;
    endGap = a.endGap;
    factor = a.displayFactor;
    offset = a.displayOffset;
    minorTicks = a.minorTicks;
    minorPattern = a.minorPattern;
    link = a.link;
    labelMinor = a.labelMinorTicks;
    reversed = a.reversed;
    scaleData = a.scaleData;
    scaleType = a.scaleType;
}

// Puts the fields back as plain values; nothing is refitted or recalculated, so limits, step and
// type return together as they were taken.
void AxisScaleSnapshot::Apply(Axis& a) const {
    a.rangeMin = lower;
    a.rangeMax = upper;
    a.tickStep = step;
    a.startGap = origin;
    a.endGap = endGap;
    a.displayFactor = factor;
    a.displayOffset = offset;
    a.minorTicks = minorTicks;
    a.minorPattern = minorPattern;
    a.link = link;
    a.labelMinorTicks = labelMinor;
    a.reversed = reversed;
    a.scaleData = scaleData;
    a.scaleType = scaleType;
}

// Several codes share a list position: 1 and 2 show as 1-2-5-10, 4 to 8 as the last series.
// Storing writes the code of the position, so an axis with code 6 shows position 4 and is stored
// as 8. Unknown codes show as automatic.
int32_t LogPatternPosition(int32_t code) {
    if (code == -2) return 5;
    if (code == 0) return 1;
    if (code == 1 || code == 2) return 2;
    if (code == 3) return 3;
    if (code >= 4 && code <= 8) return 4;
    return 0;
}

int32_t LogPatternCode(int32_t position) {
    // A combo box without a selection gives a negative position, which becomes the automatic
    // pattern.
    if (position < 0 || position >= int32_t(std::size(kLogPatternCodes))) return -1;
    return kLogPatternCodes[position];
}

// The digits needed to tell the two limits apart, from 8 to 17. Limits of 1e10 and 1e10 + 1 give a
// ratio of about 5e-11, whose logarithm -10.3 is cut to -10, so 10 digits result; 0 and 10 give a
// ratio of 1 and stay at 8.
int32_t LimitDigits(double lower, double upper) {
    const double sum = std::fabs(upper) + std::fabs(lower);
    const double span = std::fabs(upper - lower);
    // The negated comparisons also catch NaN, and equal limits or an overflowing sum would make
    // the logarithm useless; all of these fall back to 8.
    if (!(sum > 0) || !(span > 0) || !std::isfinite(sum) || !std::isfinite(span)) return 8;
    const double n = -std::trunc(std::log10(span / sum));
    // More digits than a double holds show nothing but noise.
    return n > 8 ? int32_t(std::min(n, 17.0)) : 8;
}

// AchsenDialog -------------------------------------------------------------------------

AchsenDialog::AchsenDialog(win::Window* parent, Diagram* diagram, int32_t axisId, int32_t page,
                           const char* title)
    : DiagramDialog(parent, HDialogDef{kAxisDialogHelp, kAxisDialogTemplate, nullptr, nullptr},
                    diagram),
      title_(title ? title : ""), id_(axisId), startPage_(page == 1 ? 1 : 0) {
    // A negative axis id means that the caller asks for no particular axis; the list then starts
    // at axis 0.
    list_ = new AxisList(this, kAxisListId, diagram, axisId < 0 ? 0 : axisId);
    auto* tabs = new PageTabs(this, kTabs, kPages, kPageCount);
    // The callback reads the member tabs_ and not the local pointer, so tabs_ has to be set before
    // a tab can change.
    tabs->onChange = [this] { SwitchPage(tabs_->GetSel()); };
    tabs_ = tabs;
    // The index of a button plus 1 is the scale type; indices 2 and 3 are the logarithmic types.
    type_ = new RadioGroup(this, kTypeGroup, 4, 1);
    lower_ = RangedEdit(this, kLower, -kLimitRange, kLimitRange);
    upper_ = RangedEdit(this, kUpper, -kLimitRange, kLimitRange);
    factor_ = new DblEdit(this, kFactor);
    offset_ = new DblEdit(this, kOffset);
    step_ = RangedEdit(this, kStep, kSmallest, kLargest);
    origin_ = new DblEdit(this, kOrigin);
    endGap_ = new DblEdit(this, kEndGap);
    unlabelled_ = new S16Edit(this, kUnlabelled, nullptr, 0, kFlagMax);
    minor_ = new S16Edit(this, kMinor, nullptr, 0, kFlagMax);
    logPattern_ = new win::ComboBox(this, kLogPattern);
    reversed_ = new Check16(this, kReversed);
    scaleData_ = new Check16(this, kScaleData);
    labelMinor_ = new Check16(this, kLabelMinor);
    withExtras_ = new Check16(this, kWithExtras);
    // The mask covers the low four bits of Axis::lineFlags; the other bits are not shown and
    // StoreAxis keeps them.
    options_ = new BitCheck(this, kFirstOption, 0xF);
    link_ = new AxisLinkBox(this, kLink, diagram, 0);
    axisTitle_ = new TxtEdit(this, kTitle, 256);
    minDigits_ = new S16Edit(this, kMinDigits, nullptr, 2, 12);
    rounding_ = new S16Edit(this, kRounding, nullptr, 0, kFlagMax);
    tickOutside_ = new DblEdit(this, kTickOutside);
    tickLabelGap_ = new DblEdit(this, kTickLabelGap);
    labelTitleGap_ = new DblEdit(this, kLabelTitleGap);
    freeFormat_ = new Check16(this, kFreeFormat);
    format_ = new VComboBox(this, kFormat, kFormatPresets);
    drawBits_ = new BitCheck(this, kFirstDrawBit, 0x3F);
    position_[0] = new DblEdit(this, kPosition1);
    position_[1] = new DblEdit(this, kPosition2);
    segment_[0] = RangedEdit(this, kSegment1, 0, 1);
    segment_[1] = RangedEdit(this, kSegment2, 0, 1);
    dotted_[0] = new Check16(this, kDotted1);
    dotted_[1] = new Check16(this, kDotted2);
    tickSize_ = new S16Edit(this, kTickSize, nullptr, 1, kFlagMax);
    minorSize_ = new S16Edit(this, kMinorSize, nullptr, 1, kFlagMax);
    leadingZeros_ = new Check16(this, kLeadingZeros);
    centredTitles_ = new Check16(this, kCentredTitles);
    arrowSize_ = new S16Edit(this, kArrowSize, nullptr, 0, kFlagMax);
    arrowFilled_ = new Check16(this, kArrowFilled);
    lineWidth_ = new U16Edit(this, kLineWidth, nullptr, 1, kFlagMax);
    gridWidth_ = new S16Edit(this, kGridWidth, nullptr, 1, kFlagMax);
    for (int i = 0; i < 4; ++i)
        colours_[i] = new ColorPickControl(this, kColourIds[i], 0, 0);
    SetQuickSelectList(list_, true);
}

bool AchsenDialog::Flat() const {
    // A missing diagram counts as flat, so the fields of the second column are neither filled nor
    // validated then.
    return !diagram_ || diagram_->diagramType == kDiagram2D;
}

// A bit mask of the columns that apply to the axis: 1 the first, 2 the second, 3 both. In a
// contour diagram the Y axis has only the second and the other kinds only the first.
int32_t AchsenDialog::Columns() const {
    if (Flat()) return 1;
    if (diagram_->diagramType == kDiagramContour) return id_ % 3 == kAxisY ? 2 : 1;
    return 3;
}

int32_t AchsenDialog::CurrentPage() const {
    return tabs_->GetSel();
}

void AchsenDialog::SetupWindow() {
    DiagramDialog::SetupWindow();
    if (!title_.empty()) SetWindowText(title_);
    for (const char* text : kLogPatterns)
        logPattern_->InsertString(text, -1);
    withExtras_->SetCheck(1);
    tabs_->SetSel(startPage_);
    // The diagram-wide fields do not depend on an axis and are filled even when the list offers
    // none.
    LoadDiagramFields();
    // The list has to be filled before SelectAxis, which takes the axis id from the list's current
    // value.
    list_->Refill(diagram_, id_ < 0 ? 0 : id_);
    SelectAxis(true);
    ShowPage();
    static const int kFocus[kPageCount] = {kLower, kTitle, kPosition1};
    // The focus is requested by a posted message, so it is handled only after the setup has
    // returned. Each page has its own first field.
    Post(WM_FOCUSREQUEST, win::WPARAM(kFocus[CurrentPage()]), 0);
}

// Makes the list's current entry the edited axis. A slot without an axis leaves axis_ null, and
// the other methods test for that.
void AchsenDialog::SelectAxis(bool reselect) {
    id_ = list_->GetCurValue();
    Axis** slot = diagram_ ? diagram_->AxisSlot(id_) : nullptr;
    axis_ = slot ? *slot : nullptr;
    if (axis_) {
        // Links are resolved before the snapshot is taken, so whatever this changes in the scaling
        // belongs to the state that ResetScaling returns to.
        diagram_->ResolveAxisLinks();
        snapshot_.Take(*axis_);
        link_->Refill(diagram_, id_);
        const int32_t n = LimitDigits(axis_->rangeMin, axis_->rangeMax);
        // The digit count only grows while the dialog is open; an axis with close limits widens
        // the fields for the axes chosen after it too.
        if (n > limitDigits_) limitDigits_ = n;
    }
    ShowAxis(reselect);
}

// Fills the fields from the axis. Without reselect only the scaling fields are refreshed, so a
// preview or a link choice does not discard unsaved input on the labelling and style pages.
void AchsenDialog::ShowAxis(bool reselect) {
    if (!axis_) {
        UpdatePage();
        return;
    }
    Axis& a = *axis_;
    for (DblEdit* e : {lower_, upper_, factor_, offset_})
        e->SetDigits(int16_t(limitDigits_ - 1));
    origin_->SetDigits(7);
    endGap_->SetDigits(7);
    step_->SetDigits(8);
    // Runs before the fields are filled, so they show the values it leaves in the axis.
    a.SetScaleType(a.scaleType, a.scaleData);
    // Scale type 0 has no button of its own and shows as the first one, like type 1;
    // ApplyChosenType allows for this.
    type_->Select(std::max(a.scaleType - 1, 0), false);
    lower_->SetValue(a.rangeMin);
    upper_->SetValue(a.rangeMax);
    factor_->SetValue(a.displayFactor);
    offset_->SetValue(a.displayOffset);
    step_->SetValue(a.tickStep);
    origin_->SetValue(a.startGap);
    endGap_->SetValue(a.endGap);
    unlabelled_->SetValue(a.unlabelledTicks);
    minor_->SetValue(a.minorTicks);
    logPattern_->SetSelIndex(LogPatternPosition(a.minorPattern));
    reversed_->SetCheck(a.reversed);
    scaleData_->SetCheck(a.scaleData);
    labelMinor_->SetCheck(a.labelMinorTicks);
    options_->SetBits(a.lineFlags & 0xF);
    // Axis::link is the target's id plus 1, and 0 or less means no link: link 4 selects axis 3.
    // The box shows the axis's own id when there is no link or when following it leads nowhere or
    // back to the axis.
    const Axis* target = a.link > 0 ? diagram_->FollowAxisLink(id_, false, false) : nullptr;
    link_->SelectValue(target && target != &a ? a.link - 1 : id_);
    if (reselect) {
        axisTitle_->Bind(a.title, sizeof a.title);
        minDigits_->SetValue(a.minDigits);
        rounding_->SetValue(a.maxRoundingError);
        tickOutside_->SetValue(a.tickOutside);
        tickLabelGap_->SetValue(a.tickLabelGap);
        labelTitleGap_->SetValue(a.labelTitleGap);
        freeFormat_->SetCheck(a.freeLabelFormat);
        format_->SetWindowText(a.labelFormat);
        drawBits_->SetBits(a.tickFlags & 0x3F);
        position_[0]->SetValue(a.position);
        // The sign of the segment is the dotted state and its magnitude the length: -0.5 shows as
        // 0.5 with the box checked. StoreAxis puts the two together again.
        segment_[0]->SetValue(std::fabs(a.gridSegment));
        dotted_[0]->SetCheck(a.gridSegment < 0);
        if (!Flat()) {
            position_[1]->SetValue(a.position2);
            segment_[1]->SetValue(std::fabs(a.gridSegment2));
            dotted_[1]->SetCheck(a.gridSegment2 < 0);
        }
        // Ids count three kinds per group, and the second header takes the next kind in the same
        // group, wrapping round. For id 5 the names are those of axes 5 and 3. Only the first
        // letter of each is shown.
        const std::string first = StandardAxisName(id_ / 3 * 3 + (id_ + 0) % 3);
        const std::string second = StandardAxisName(id_ / 3 * 3 + (id_ + 1) % 3);
        for (int page = 0; page < 2; ++page) {
            SetDlgItemText(kHeaders + 2 * page, first.substr(0, 1).c_str());
            SetDlgItemText(kHeaders + 2 * page + 1, second.substr(0, 1).c_str());
        }
    }
    UpdatePage();
}

// The axis chosen in the link box, or -1 when there is none: the axis's own id stands for no link,
// and an id without an axis is ignored. It goes by the box, not by the axis, because a chosen link
// is stored only later.
int32_t AchsenDialog::LinkedTarget() const {
    if (!axis_) return -1;
    const int32_t chosen = link_->GetCurValue();
    if (chosen < 0 || chosen == id_ || !diagram_->AxisById(chosen)) return -1;
    return chosen;
}

// Brings the enabled and visible state of the controls in line with the axis, the type buttons,
// the link box and the page. It changes no values, so it can be called after any of them has
// changed.
void AchsenDialog::UpdatePage() {
    const int32_t page = CurrentPage();
    const bool has = axis_ != nullptr;
    EnableDlgItem(this, kDeleteAxis, false);
    EnableDlgItem(this, kAssignCurves, has && diagram_->axisGroups.Count() >= 2);
    if (has) {
        const int32_t kind = id_ % 3;
        // The last axis of a kind the diagram uses cannot be deleted: another group must hold one
        // of the same kind. Kinds beyond those in use may be deleted without that.
        bool other = kind >= diagram_->KindsInUse();
        for (int32_t g = 0; !other && diagram_->axisGroups.IsValidGroup(g); ++g)
            if (g != id_ / 3 && diagram_->AxisAt(kind, g)) other = true;
        EnableDlgItem(this, kDeleteAxis, other);
    }
    const int32_t typeIndex = type_->GetSelection();
    const bool log = typeIndex >= 2;
    // The pattern of a logarithmic axis and the minor count of a linear one
    // share a place: one shows, with or without an axis chosen.
    if (page == kAxisPageScale) {
        ShowDlgItem(this, kLogPattern, log);
        ShowDlgItem(this, kMinor, !log);
    }
    if (page == kAxisPageScale && has) {
        const int32_t target = LinkedTarget();
        // The scale comes from the end of a chain of links, not from the next axis in it. When no
        // end is found the chosen axis itself is used, and a chain that leads back here counts as
        // unlinked.
        const Axis* root = target >= 0 ? diagram_->FollowAxisLink(target, false, true) : nullptr;
        if (!root && target >= 0) root = diagram_->AxisById(target);
        const bool linked = root != nullptr && root != axis_;
        for (uint16_t id : kLinkedControls)
            EnableDlgItem(this, id, !linked);
        // A linked axis can choose only types that suit the root's scale: with a root of type 2
        // the second button stays enabled, with type 3 or 4 the last two. The first button is open
        // in every case.
        type_->EnableButton(0, true);
        type_->EnableButton(1, !linked || root->scaleType == 2);
        type_->EnableButton(2, !linked || root->scaleType > 2);
        type_->EnableButton(3, !linked || root->scaleType > 2);
        EnableDlgItem(this, kLogPattern, !linked);
        EnableDlgItem(this, kMinor, !linked);
        // Set again after the loop over the linked controls, because labelled minor ticks also
        // need a logarithmic type.
        EnableDlgItem(this, kLabelMinor, !linked && log);
    }
    if (page == kAxisPageLabels) {
        EnableDlgItem(this, kFormat, has && freeFormat_->IsChecked());
        // The minimum digits field changes its meaning with the fourth type: there it is the
        // number of places from which labels turn exponential.
        SetDlgItemText(kDigitsLabel, typeIndex == 3 ? "Labels exponent&iell ab Stellenz. >"
                                                    : "M&indeststellenzahl der Labels");
    }
    if (has && diagram_->diagramType == kDiagramContour) {
        const int32_t columns = Columns();
        for (int c = 0; c < 2; ++c) {
            // The drawing boxes lie in pairs, first column then second, so box 2 * bit + c belongs
            // to column c; bit 2 in the second column is id 1771 + 5 = 1776.
            const bool on = columns & (1 << c);
            if (page == kAxisPageLabels)
                for (int bit = 0; bit < 3; ++bit)
                    EnableDlgItem(this, kFirstDrawBit + 2 * bit + c, on);
            if (page == kAxisPageStyle) {
                EnableDlgItem(this, c ? kPosition2 : kPosition1, on);
                EnableDlgItem(this, c ? kSegment2 : kSegment1, on);
                EnableDlgItem(this, c ? kDotted2 : kDotted1, on);
            }
        }
    }
}

void AchsenDialog::ShowPage() {
    const int32_t page = CurrentPage();
    // A count of -1 shows the whole page. For a flat diagram the labelling page shows the first 26
    // of its 30 controls.
    int32_t n = -1;
    if (Flat() && page != kAxisPageScale) n = kPages[page].count - kSecondColumnControls;
    tabs_->ShowPage(n);
    // Has to come after the page is shown: the scale page lists both the log pattern and the minor
    // count, and UpdatePage hides the one that does not fit the type.
    UpdatePage();
}

// Goes to another page only if the one being left is valid; otherwise the tab is set back, since a
// click has already moved the selection.
bool AchsenDialog::SwitchPage(int32_t page) {
    const int32_t left = tabs_->LastPage();
    // Without an axis there is nothing to validate; the diagram-wide fields of
    // the other pages stay reachable.
    if (left >= 0 && left != page && axis_ && !ValidatePage()) {
        tabs_->SetSel(left);
        return false;
    }
    tabs_->SetSel(page);
    ShowPage();
    return true;
}

// Checks only the page whose controls were last shown. The others were checked when they were
// left, as SwitchPage does not let go of an invalid page. It returns false without an axis, so
// callers test for that first.
bool AchsenDialog::ValidatePage() {
    if (!axis_) return false;
    switch (tabs_->LastPage() >= 0 ? tabs_->LastPage() : CurrentPage()) {
    case kAxisPageScale: {
        if (!ReadSpacingFields()) return false;
        if (!Valid(lower_) || !Valid(upper_)) return false;
        // Written as a negation so that equal limits and NaN are refused along with reversed ones.
        if (!(upper_->Current() > lower_->Current())) {
            ShowEditError(upper_, "(Die Obergrenze muß größer als die Untergrenze sein!)");
            return false;
        }
        return Valid(step_) && Valid(origin_) && Valid(endGap_) && Valid(unlabelled_);
    }
    case kAxisPageLabels: {
        if (!Valid(tickOutside_) || !Valid(labelTitleGap_) || !Valid(tickLabelGap_) ||
            !Valid(minDigits_) || !Valid(rounding_) || !Valid(tickSize_) || !Valid(minorSize_))
            return false;
        const std::string text = format_->GetWindowText();
        if (text.size() > 79) {
            format_->ShowError("Die Eingabe ist zu lang!");
            return false;
        }
        char message[200] = {};
        int32_t flags = 0;
        // Parsed only for the check: a negative result means that the message holds the error
        // text, and the flags are not used.
        if (ParseLabelFormat(&flags, message, int32_t(sizeof message), text.c_str(), nullptr) < 0) {
            format_->ShowError(message);
            return false;
        }
        return true;
    }
    default:
        if (!Valid(position_[0]) || !Valid(segment_[0])) return false;
        // A flat diagram hides the second column, where an error could not be shown to the user.
        if (!Flat() && (!Valid(position_[1]) || !Valid(segment_[1]))) return false;
        return Valid(arrowSize_) && Valid(lineWidth_) && Valid(gridWidth_);
    }
}

// The fields that both the page check and the automatic scaling need: minor count, factor and
// offset. The factor may be negative, as only its magnitude is compared.
bool AchsenDialog::ReadSpacingFields() {
    if (!Valid(minor_) || !Valid(factor_) || !Valid(offset_)) return false;
    if (std::fabs(factor_->Current()) < kSmallest) {
        ShowEditError(factor_, "(Der Faktor darf nicht 0 sein!)");
        return false;
    }
    return true;
}

// Writes all fields of the axis, whichever page is shown. No axis counts as success, so closing
// the dialog or opening a nested one is not blocked; a failed check leaves the axis unchanged.
bool AchsenDialog::StoreAxis() {
    if (!axis_) return true;
    if (!ValidatePage()) return false;
    Diagram& d = *diagram_;
    Axis& a = *axis_;
    // Taken after the checks and before the first change, so the backup holds the state before the
    // edits.
    d.BackupIfNone();
    // The type group acts on the axis at once; a preview reset afterwards must not
    // take the chosen type back.
    ApplyChosenType();
    a.minorTicks = minor_->Current();
    a.displayFactor = factor_->Current();
    a.displayOffset = offset_->Current();
    a.minorPattern = int16_t(LogPatternCode(logPattern_->GetSelIndex()));
    a.rangeMin = lower_->Current();
    a.rangeMax = upper_->Current();
    a.tickStep = step_->Current();
    a.startGap = origin_->Current();
    a.endGap = endGap_->Current();
    a.unlabelledTicks = unlabelled_->Current();
    // A link box without a selection is stored as the axis's own id, which means no link.
    d.SetAxisLink(id_, link_->GetCurValue() < 0 ? id_ : link_->GetCurValue());
    a.reversed = int16_t(reversed_->GetState());
    a.labelMinorTicks = int16_t(labelMinor_->GetState());
    // Only the four option bits are replaced: flags 0x35 with boxes 0x2 become 0x32.
    a.lineFlags = uint16_t((a.lineFlags & ~0xFu) | (uint32_t(options_->GetBits()) & 0xFu));
    // Has to follow the scaling fields: from here on a reset, also on cancel, returns to the
    // stored values instead of the earlier ones.
    snapshot_.Take(a);
    const std::string format = format_->GetWindowText();
    StrCopyN(a.labelFormat, format.c_str(), int32_t(sizeof a.labelFormat));
    a.freeLabelFormat = int16_t(freeFormat_->GetState());
    a.tickOutside = tickOutside_->Current();
    a.tickLabelGap = tickLabelGap_->Current();
    a.labelTitleGap = labelTitleGap_->Current();
    a.minDigits = minDigits_->Current();
    a.maxRoundingError = rounding_->Current();
    a.position = position_[0]->Current();
    a.gridSegment = dotted_[0]->IsChecked() ? -segment_[0]->Current() : segment_[0]->Current();
    a.tickFlags = uint16_t((a.tickFlags & ~0x3Fu) | (uint32_t(drawBits_->GetBits()) & 0x3Fu));
    if (!Flat()) {
        a.position2 = position_[1]->Current();
        a.gridSegment2 = dotted_[1]->IsChecked() ? -segment_[1]->Current() : segment_[1]->Current();
    }
    axisTitle_->Store();
    d.layoutDirty = 1;
    ReportDiagramChange(d, 0);
    return true;
}

void AchsenDialog::LoadDiagramFields() {
    if (!diagram_) return;
    const Diagram& d = *diagram_;
    // The field counts in units of 0.008 and drops the fraction, so a size of 0.02 shows as 2. The
    // clamp comes before the cast because converting a double outside the 16-bit range is
    // undefined.
    tickSize_->SetValue(int16_t(std::clamp(std::trunc(d.tickSize / 0.008), -32768.0, 32767.0)));
    minorSize_->SetValue(d.minorTickSize);
    leadingZeros_->SetCheck(d.leadingZeros);
    centredTitles_->SetCheck(d.axisTitlesCentered);
    arrowSize_->SetValue(d.arrowSize);
    arrowFilled_->SetCheck(d.arrowFilled);
    lineWidth_->SetValue(d.axisLineWidth);
    gridWidth_->SetValue(d.gridLineWidth);
    const int32_t colours[4] = {d.axisColor, d.gridColor, d.labelColor, d.titleColor};
    for (int i = 0; i < 4; ++i)
        colours_[i]->SetColour(uint32_t(colours[i]));
}

// Writes the settings that the axes of the diagram share. The diagram must exist and the fields
// must have been checked; StoreValues sees to both.
void AchsenDialog::StoreDiagramFields() {
    Diagram& d = *diagram_;
    // Needed here as well, because StoreAxis returns before its own backup when no axis is chosen.
    d.BackupIfNone();
    // The reverse of LoadDiagramFields: an entry of 5 is stored as 0.04.
    d.tickSize = tickSize_->Current() * 0.008;
    d.minorTickSize = minorSize_->Current();
    d.axisColor = int32_t(colours_[0]->Colour());
    d.gridColor = int32_t(colours_[1]->Colour());
    d.labelColor = int32_t(colours_[2]->Colour());
    d.titleColor = int32_t(colours_[3]->Colour());
    d.arrowFilled = int16_t(arrowFilled_->GetState());
    d.arrowSize = arrowSize_->Current();
    d.axisLineWidth = lineWidth_->Current();
    d.gridLineWidth = gridWidth_->Current();
    d.leadingZeros = int16_t(leadingZeros_->GetState());
    d.axisTitlesCentered = int16_t(centredTitles_->GetState());
    d.layoutDirty = 1;
}

bool AchsenDialog::StoreValues() {
    if (!diagram_) return true;
    // The axis comes first: if its page is invalid, the diagram-wide settings stay untouched too.
    if (!StoreAxis()) return false;
    // Without an axis the pages were not validated: the diagram-wide fields are.
    if (!axis_ && (!Valid(tickSize_) || !Valid(minorSize_) || !Valid(arrowSize_) ||
                   !Valid(lineWidth_) || !Valid(gridWidth_)))
        return false;
    StoreDiagramFields();
    ReportDiagramChange(*diagram_, kChangeAxisLayout);
    return true;
}

void AchsenDialog::ResetScaling() {
    if (axis_) snapshot_.Apply(*axis_);
}

void AchsenDialog::LoadValues() {
    // Previews are undone first, so that ShowAxis fills the fields from the snapshot's scaling.
    ResetScaling();
    LoadDiagramFields();
    ShowAxis(false);
}

void AchsenDialog::CmCancel() {
    // The type buttons change the live axis at once, so the snapshot has to be put back before the
    // dialog closes.
    ResetScaling();
    DiagramDialog::CmCancel();
}

void AchsenDialog::Reload(int32_t axisId) {
    if (!diagram_) return;
    LoadDiagramFields();
    // A negative id asks for the axis edited so far; SelectAxis then takes whatever the list has
    // settled on.
    list_->Refill(diagram_, axisId >= 0 ? axisId : id_);
    SelectAxis(true);
    ShowPage();
}

void AchsenDialog::AxisChosen() {
    const int32_t chosen = list_->GetCurValue();
    if (chosen == id_) return;
    // The list goes back to the old axis while that is being stored. If a field is invalid the
    // method ends here, and list and fields still belong to the same axis.
    list_->SelectValue(id_);
    if (!StoreAxis()) return;
    list_->SelectValue(chosen);
    SelectAxis(true);
    ShowPage();
}

void AchsenDialog::TypeChanged() {
    if (!axis_) return;
    const int32_t index = type_->GetSelection();
    if (index < 0) return;
    // A linear axis made logarithmic passes its data through log10 (a person
    // who wants the data taken as exponents clears "Daten mitskalieren"); the
    // axis is then fitted to the data with a step of whole decades, and back to
    // linear likewise.
    const char* message = ChangeScaleType(*diagram_, id_, index + 1, -1, withExtras_->IsChecked());
    if (message && *message) ErrorBox(this, message);
    scaleData_->SetCheck(axis_->scaleData);
    options_->SetBits(axis_->lineFlags & 0xF);
    ShowScaleFields(true);
    if (axis_->IsLogarithmic()) labelMinor_->SetCheck(axis_->labelMinorTicks);
    UpdatePage();
}

void AchsenDialog::ShowScaleFields(bool withStep) {
    const Axis& a = *axis_;
    const int32_t n = LimitDigits(a.rangeMin, a.rangeMax);
    if (n > limitDigits_) limitDigits_ = n;
    // The digits are set before the values, so the new limits appear with enough places to be told
    // apart.
    lower_->SetDigits(int16_t(limitDigits_ - 1));
    upper_->SetDigits(int16_t(limitDigits_ - 1));
    lower_->SetValue(a.rangeMin);
    upper_->SetValue(a.rangeMax);
    // Without this flag the step and gaps typed by the user stay in their fields.
    if (!withStep) return;
    step_->SetValue(a.tickStep);
    origin_->SetValue(a.startGap);
    endGap_->SetValue(a.endGap);
}

void AchsenDialog::ApplyChosenType() {
    const int32_t type = type_->GetSelection() + 1;
    // Type 0 and type 1 share the first button, so an axis of type 0 gives 1 against max(0, 1) = 1
    // and keeps its type. No selection gives 0 and is skipped.
    if (type > 0 && type != std::max<int32_t>(axis_->scaleType, 1)) axis_->SetScaleType(type, -1);
    // Comes after SetScaleType, so that the check box decides the mapping whatever the type change
    // has set.
    axis_->scaleData = int16_t(scaleData_->GetState());
}

// Shows the scaling a link would bring without keeping it: the link and the root's scale are put
// on the axis, copied into the fields and taken back. StoreAxis writes them for good from the
// fields.
void AchsenDialog::LinkChosen() {
    if (!axis_) return;
    const int32_t chosen = link_->GetCurValue();
    if (chosen < 0) return;
    diagram_->SetAxisLink(id_, chosen);
    if (chosen != id_) {
        const Axis* other = diagram_->FollowAxisLink(chosen, false, true);
        if (!other) other = diagram_->AxisById(chosen);
        if (other && other != axis_) axis_->CopyScaleFrom(*other);
    }
    ShowAxis(false);
    // ShowAxis may have put the axis's own id in the box; the choice is restored because
    // UpdatePage and StoreAxis go by it.
    link_->SelectValue(chosen);
    ResetScaling();
    UpdatePage();
}

// Fits the limits to the data, rounded or exact, as a preview: the inputs are put on the axis, the
// result goes into the fields, and the reset at the end takes the axis back, also after an error.
void AchsenDialog::AutoLimits(bool rounded) {
    if (!axis_ || !ReadSpacingFields()) return;
    Axis& a = *axis_;
    // The limits are those of the type and mapping shown, not of the one the
    // dialog found.
    ApplyChosenType();
    a.minorTicks = minor_->Current();
    a.displayFactor = factor_->Current();
    a.displayOffset = offset_->Current();
    const double step = step_->Current();
    const char* message = diagram_->AutoScaleAxis(id_, rounded, withExtras_->IsChecked());
    if (message && *message) {
        ErrorBox(this, message);
    } else {
        // A step that leaves the new range without a tick between its limits, or
        // with more ticks than an axis draws, is replaced by one that fits.
        const double span = a.rangeMax - a.rangeMin;
        // For a range from 0 to 10 a step of 20 is too long and one of 0.001 gives 10000
        // intervals, over the limit of 1000; a step of 2 is kept. The first comparison also rules
        // out 0 and NaN.
        const bool stepFits = step > 0 && step <= span && span / step <= kMaxAxisTicks;
        if (!stepFits && !rounded) a.RefreshTicks();
        // A step that fits is left in its field as typed, together with the gaps.
        ShowScaleFields(!stepFits);
        if (rounded && a.IsLogarithmic()) labelMinor_->SetCheck(a.labelMinorTicks);
    }
    ResetScaling();
}

// Finds step and start for the limits in the fields, again only as a preview. Returns false, with
// the axis untouched, when an input is invalid.
bool AchsenDialog::AutoTicks() {
    if (!axis_ || !Valid(lower_) || !Valid(upper_)) return false;
    if (!(upper_->Current() > lower_->Current())) {
        ShowEditError(upper_, "(Die Obergrenze muß größer als die Untergrenze sein!)");
        return false;
    }
    if (!ReadSpacingFields()) return false;
    Axis& a = *axis_;
    ApplyChosenType();
    a.rangeMin = lower_->Current();
    a.rangeMax = upper_->Current();
    a.minorTicks = minor_->Current();
    a.displayFactor = factor_->Current();
    a.displayOffset = offset_->Current();
    a.RefreshTicks();
    step_->SetValue(a.tickStep);
    origin_->SetValue(a.startGap);
    endGap_->SetWindowText("0.0");
    if (a.IsLogarithmic()) labelMinor_->SetCheck(a.labelMinorTicks);
    ResetScaling();
    return true;
}

void AchsenDialog::DeleteAxis() {
    if (!axis_) return;
    // Id 4 is kind 1 of group 1, which the question calls the Y axis of group 2.
    const int32_t kind = id_ % 3, group = id_ / 3;
    char question[64];
    std::snprintf(question, sizeof question, "%c-Achse der %d. Gruppe löschen?", "XYZ"[kind],
                  group + 1);
    if (HelpMessageBox(this, 5523, question, GetWindowText().c_str(),
                       win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
        return;
    Diagram& d = *diagram_;
    // Only after the question has been answered with yes, so a refusal leaves no backup behind.
    d.BackupIfNone();
    if (AxisGroup* g = d.axisGroups.GroupAt(group)) g->DeleteAxis(kind);
    // The pointer is cleared as soon as the axis is deleted: the change report and the reload that
    // follow must not reach it through axis_, as ResetScaling would.
    axis_ = nullptr;
    d.RetargetLinks(id_, -1);
    d.layoutDirty = 1;
    ReportDiagramChange(d, kChangeAxes);
    Reload(-1);
}

void AchsenDialog::RunNested(bool assign) {
    // The nested dialogs work on the same diagram, so the open edits are stored first; invalid
    // input keeps them from opening.
    if (!StoreAxis()) return;
    const uint32_t mode = NestedModeWord(*this);
    if (assign) {
        ZuordnDialog dialog(this, diagram_, id_ / 3, "Kurvenzuordnung");
        dialog.RunModalEx(int(mode));
    } else {
        NewAxisDialog dialog(this, diagram_, "Achsenverwaltung");
        dialog.RunModalEx(int(mode));
    }
    // Done whatever the nested dialog returned, since axes may have been added, removed or
    // regrouped and axis_ has to be looked up anew.
    Reload(-1);
}

bool AchsenDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    // Alt and a tab's letter: the page changes as by a click on the tab.
    if (control == win::HWND::Null && tabs_->MnemonicCommand(id)) return true;
    const bool clicked = notifyCode == win::BN_CLICKED;
    switch (int(id)) {
    case kAxisListId:
        // Notifications not handled here leave the switch and go on to the base class.
        if (notifyCode != win::LBN_SELCHANGE) break;
        AxisChosen();
        return true;
    case kLink:
        if (notifyCode != win::CBN_SELCHANGE && notifyCode != win::CBN_SELENDOK) break;
        LinkChosen();
        return true;
    case kTypeGroup:
        TypeChanged();
        return true;
    case kAutoTicks:
        if (clicked) AutoTicks();
        return true;
    case kAutoLimits:
    case kExactLimits:
        if (clicked) AutoLimits(int(id) == kAutoLimits);
        return true;
    case kLimitsAndTicks:
        if (clicked) {
            // The order matters: AutoLimits leaves its result only in the fields, and AutoTicks
            // reads the limits from there.
            AutoLimits(true);
            AutoTicks();
        }
        return true;
    case kDeleteAxis:
        if (clicked) DeleteAxis();
        return true;
    case kNewAxes:
    case kAssignCurves:
        if (clicked) RunNested(int(id) == kAssignCurves);
        return true;
    case kFreeFormat:
        if (!clicked) break;
        EnableDlgItem(this, kFormat, axis_ && freeFormat_->IsChecked());
        if (axis_ && freeFormat_->IsChecked()) format_->SetFocus();
        return true;
    case kFormatHelp:
        if (clicked) ShowHelpOnId(this, kLabelFormatHelp);
        return true;
    default:
        break;
    }
    return DiagramDialog::EvCommand(id, control, notifyCode);
}

// Launchers ----------------------------------------------------------------------------

namespace {

// The dialog runs inside the callback because RunDiagramDialog supplies the diagram and the title;
// its result is passed on to the launchers.
int32_t RunAxisDialog(PlotWindow& window, int32_t axisId, int32_t page) {
    return RunDiagramDialog(window, "Achsenlayout - ", [&](Diagram& d, const char* title) {
        AchsenDialog dialog(&window, &d, axisId, page, title);
        return dialog.RunModal();
    });
}

} // namespace

int32_t EditAxisLayout(PlotWindow& window, int32_t axisId) {
    return RunAxisDialog(window, axisId, kAxisPageScale);
}

int32_t EditAxisTitle(PlotWindow& window, int32_t axisId) {
    // Opens the labelling page, where SetupWindow puts the focus on the title field.
    return RunAxisDialog(window, axisId, kAxisPageLabels);
}

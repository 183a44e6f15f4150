// The plot window's small commands (view options, paper orientation, file-name
// corner, palette, template rules), the enabling rules of its menu items and the
// keys of its menu.
#include "plotwin/plot_window.h"

#include "platform/qt/accel.h"
#include "plotwin/plotwin_resources.h"

#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_settings.h"
#include "uikit/dialogs/message_boxes.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The enabling rules of the menu items, each with the commands it governs.
enum class Rule {
    AnyDiagram,      // the page has a diagram
    SeveralDiagrams, // the page has more than one
    Curves,          // the current diagram has a curve
    CurveOrTemplate, // ... a curve or a curve template
    ReferencedCurve, // ... a curve that refers to a data set
    SeveralCurves,   // ... more than one curve
    CurvesTemplate,  // ... curves and a curve template
    Template,        // ... a curve template
    Indexes,         // 2-D with curves; checked by showIndexes
    Marked,          // an element is marked
    Landscape,       // checked when the paper is wider than high
    Portrait,        // checked when the paper is higher than wide
    FileNamePos,     // checked at the position of the item
    TemplateRuleBit, // checked by the rule's bit
    Draft,           // checked in draft mode 1
    DraftAll,        // checked in draft mode -1
    AspectMode,      // checked at the size mode of the item
    Zoom,            // checked by zoom
    Printable,       // checked by showPrintable
};

// Pairs a command with its rule. FileNamePos, TemplateRuleBit and AspectMode also compute a
// position, bit or array index from the id, so a row with one of these must keep to the command
// block the rule subtracts from: AspectMode with an id outside 6884 .. 6887 would read past
// kAspectModes.
struct RuleRow {
    uint32_t id;
    Rule rule;
};

// Searched from the front by id, so the order of rows is free, but a second row for the same id
// would have no effect. A command without a row is left to DiagWindow.
constexpr RuleRow kRules[] = {
    {6819, Rule::AnyDiagram},      {6824, Rule::AnyDiagram},      {6825, Rule::AnyDiagram},
    {6826, Rule::AnyDiagram},      {6827, Rule::AnyDiagram},      {6846, Rule::AnyDiagram},
    {6836, Rule::AnyDiagram},      {6897, Rule::AnyDiagram},      {6900, Rule::AnyDiagram},
    {6901, Rule::AnyDiagram},      {6902, Rule::AnyDiagram},      {6903, Rule::AnyDiagram},
    {6904, Rule::AnyDiagram},      {11712, Rule::AnyDiagram},     {6941, Rule::AnyDiagram},
    {6944, Rule::AnyDiagram},      {6945, Rule::AnyDiagram},      {6946, Rule::AnyDiagram},
    {6949, Rule::AnyDiagram},      {6950, Rule::AnyDiagram},      {6951, Rule::AnyDiagram},
    {6952, Rule::AnyDiagram},      {6954, Rule::AnyDiagram},      {6955, Rule::AnyDiagram},
    {6956, Rule::AnyDiagram},      {6957, Rule::AnyDiagram},      {6958, Rule::AnyDiagram},
    {6959, Rule::AnyDiagram},      {6960, Rule::AnyDiagram},      {6747, Rule::AnyDiagram},
    {6771, Rule::AnyDiagram},      {6891, Rule::SeveralDiagrams}, {6898, Rule::SeveralDiagrams},
    {6942, Rule::Curves},          {6713, Rule::Curves},          {6714, Rule::Curves},
    {6715, Rule::Curves},          {6716, Rule::Curves},          {6718, Rule::Curves},
    {6719, Rule::Curves},          {6720, Rule::Curves},          {6721, Rule::Curves},
    {6722, Rule::Curves},          {6723, Rule::Curves},          {6742, Rule::Curves},
    {6743, Rule::Curves},          {6744, Rule::Curves},          {6746, Rule::Curves},
    {6748, Rule::Curves},          {6770, Rule::Curves},          {6785, Rule::Curves},
    {6786, Rule::Curves},          {6788, Rule::Curves},          {6789, Rule::Curves},
    {6790, Rule::Curves},          {6791, Rule::Curves},          {6792, Rule::Curves},
    {6793, Rule::Curves},          {6711, Rule::CurveOrTemplate}, {6717, Rule::ReferencedCurve},
    {6749, Rule::SeveralCurves},   {6772, Rule::CurvesTemplate},  {6773, Rule::Template},
    {6780, Rule::Template},        {6782, Rule::Indexes},         {6671, Rule::Marked},
    {6672, Rule::Marked},          {6673, Rule::Marked},          {6674, Rule::Marked},
    {6914, Rule::Landscape},       {6913, Rule::Portrait},        {6917, Rule::FileNamePos},
    {6918, Rule::FileNamePos},     {6919, Rule::FileNamePos},     {6920, Rule::FileNamePos},
    {6775, Rule::TemplateRuleBit}, {6776, Rule::TemplateRuleBit}, {6777, Rule::TemplateRuleBit},
    {6778, Rule::TemplateRuleBit}, {6779, Rule::TemplateRuleBit}, {6881, Rule::Draft},
    {6882, Rule::DraftAll},        {6884, Rule::AspectMode},      {6885, Rule::AspectMode},
    {6886, Rule::AspectMode},      {6887, Rule::AspectMode},      {6888, Rule::Zoom},
    {6889, Rule::Printable},
};

// The size mode each aspect command stands for (6884 .. 6887).
constexpr int16_t kAspectModes[4] = {0, 2, 3, 1};

// Walks the linked list of curves and stops at the first hit. Data set number 0 counts as a
// reference, a negative number does not, and a curve without data is passed over.
bool RefersToDataSet(const Diagram& d) {
    for (const Curve* c = CurvesOf(d).firstCurve; c; c = c->next)
        if (c->data && c->data->dataSetNumber >= 0) return true;
    return false;
}

} // namespace

// Looks the command up in kRules and sets the item's state from the current diagram, the page or
// the view fields. The rules that only set a check mark leave the enabled state untouched.
bool PlotWindow::EvCommandEnable(win::CommandEnabler& ce) {
    const auto* row = std::find_if(std::begin(kRules), std::end(kRules),
                                   [&](const RuleRow& r) { return r.id == ce.id; });
    if (row == std::end(kRules)) return DiagWindow::EvCommandEnable(ce);
    const Diagram* d = Current();
    // On an empty page d is null, which gives 0 curves and no template. The rules built on these
    // two values therefore need no null test; those that look into the diagram itself must test d
    // first.
    const int32_t curves = d ? CurvesOf(*d).curveCount : 0;
    const bool withTemplate = d && CurvesOf(*d).curveTemplate;
    switch (row->rule) {
    case Rule::AnyDiagram:
        ce.Enable(page.Count() > 0);
        break;
    case Rule::SeveralDiagrams:
        ce.Enable(page.Count() > 1);
        break;
    case Rule::Curves:
        ce.Enable(curves > 0);
        break;
    case Rule::CurveOrTemplate:
        ce.Enable(curves > 0 || withTemplate);
        break;
    case Rule::ReferencedCurve:
        ce.Enable(d && RefersToDataSet(*d));
        break;
    case Rule::SeveralCurves:
        ce.Enable(curves > 1);
        break;
    case Rule::CurvesTemplate:
        ce.Enable(curves > 0 && withTemplate);
        break;
    case Rule::Template:
        ce.Enable(withTemplate);
        break;
    // The check mark follows showIndexes even while the item is disabled, because the flag belongs
    // to the window and outlasts a change to a diagram that is not 2-D or has no curves.
    case Rule::Indexes:
        ce.Enable(d && SettingsOf(*d).diagramType == kDiagram2D && curves > 0);
        ce.SetCheck(showIndexes ? 1 : 0);
        break;
    case Rule::Marked:
        ce.Enable(MarkedObject() != nullptr);
        break;
    // The comparison is strict here and for Portrait, so square paper checks neither item.
    case Rule::Landscape:
        ce.SetCheck(paperWidth > paperHeight ? 1 : 0);
        break;
    case Rule::Portrait:
        ce.SetCheck(paperHeight > paperWidth ? 1 : 0);
        break;
    // Positions count from 1: command 6919 gives 6919 - 6917 + 1 = 3. With fNamePrnPos at 0 none
    // of the four items is checked.
    case Rule::FileNamePos:
        ce.Enable(true);
        ce.SetCheck(fNamePrnPos == int16_t(ce.id - CM_FILENAME_BOTTOMLEFT + 1) ? 1 : 0);
        break;
    // The distance from the first command is the bit number: 6777 tests 1 << 2 = 4. The initial
    // value 15 checks 6775 to 6778 and leaves 6779, bit value 16, unchecked.
    case Rule::TemplateRuleBit:
        ce.SetCheck(templateRules & (1 << (ce.id - CM_RULE_COLOURS)) ? 1 : 0);
        break;
    case Rule::Draft:
        ce.SetCheck(draftMode == 1 ? 1 : 0);
        break;
    case Rule::DraftAll:
        ce.SetCheck(draftMode == -1 ? 1 : 0);
        break;
    // The modes do not follow the command order, hence the table: 6885 is index 1 and mode 2, 6887
    // is index 3 and mode 1.
    case Rule::AspectMode:
        ce.SetCheck(sizeMode == kAspectModes[ce.id - CM_ASPECT_WINDOW] ? 1 : 0);
        break;
    case Rule::Zoom:
        ce.SetCheck(zoom ? 1 : 0);
        break;
    case Rule::Printable:
        ce.SetCheck(showPrintable ? 1 : 0);
        break;
    }
    // A command found in the table counts as handled, so the base class is not asked about it.
    return true;
}

// Switches between 0 and 1; from -1 it goes straight to 1. Both draft commands share the one
// field, so choosing one ends the other.
void PlotWindow::CmDraft() {
    draftMode = draftMode == 1 ? 0 : 1;
    Redraw(true);
}

void PlotWindow::CmDraftAll() {
    draftMode = draftMode == -1 ? 0 : -1;
    Redraw(true);
}

// The id indexes kAspectModes unchecked and must lie in 6884 .. 6887. Choosing the mode already
// set does nothing, not even a redraw.
void PlotWindow::CmAspect(win::UINT id) {
    const int16_t mode = kAspectModes[id - CM_ASPECT_WINDOW];
    if (sizeMode == mode) return;
    sizeMode = mode;
    // Only mode 0 hands the client area's size to KeepFrameAspect. This comes after sizeMode is
    // set and before the redraw, so that drawing sees both.
    if (mode == 0) {
        const win::RECT r = GetClientRect();
        KeepFrameAspect(r.Width(), r.Height());
    }
    Redraw(true);
}

void PlotWindow::CmZoom() {
    zoom = zoom ? 0 : 1;
    Redraw(true);
}

void PlotWindow::CmShowPrintable() {
    showPrintable = showPrintable ? 0 : 1;
    Redraw(true);
}

void PlotWindow::CmShowIndexes() {
    showIndexes = showIndexes ? 0 : 1;
    Redraw(true);
}

// Swaps the sides only when the paper is wider than high, so a repeated command cannot turn it
// back: 297 by 210 becomes 210 by 297, and a second call returns at once. Square paper is left
// alone.
void PlotWindow::CmPortrait() {
    if (paperWidth <= paperHeight) return;
    std::swap(paperWidth, paperHeight);
    OnDiagramChanged(nullptr);
}

void PlotWindow::CmLandscape() {
    if (paperHeight <= paperWidth) return;
    std::swap(paperWidth, paperHeight);
    OnDiagramChanged(nullptr);
}

// Choosing the position already set clears it: 6918 sets 2, and 6918 again sets 0, which matches
// no menu item.
void PlotWindow::CmFileNamePos(win::UINT id) {
    const auto position = int16_t(id - CM_FILENAME_BOTTOMLEFT + 1);
    fNamePrnPos = fNamePrnPos == position ? 0 : position;
    OnDiagramChanged(nullptr);
}

void PlotWindow::CmStandardPalette() {
    const int answer = TitledMessageBox(
        this, "Einträge in der Palette der Linienfarben durch Vorgabewerte ersetzen?",
        "Standard-Palette", win::MB_YESNO | win::MB_ICONQUESTION);
    // Any answer but Yes, including a closed box, leaves the palette as it is.
    if (answer != win::IDYES) return;
    ColorTable defaults;
    defaults.InitDefault();
    SetPalette(&defaults);
    OnDiagramChanged(nullptr);
}

// Flips one bit and leaves the others: from 15, command 6775 gives 14 and 6779 gives 31. Nothing
// is redrawn; the menu reads the same bit when it next sets its check marks.
void PlotWindow::CmTemplateRule(win::UINT id) {
    templateRules = int16_t(templateRules ^ (1 << (id - CM_RULE_COLOURS)));
}

// The plot's own keys come first. A message they translate is used up and does not reach
// DiagWindow; without a table, or without a match, the base class gets it.
bool PlotWindow::PreProcessMsg(win::MSG& msg) {
    if (const win::AccelTable* keys = win::FindAccelTable(kPlotAccelerators);
        keys && keys->Translate(*this, msg))
        return true;
    return DiagWindow::PreProcessMsg(msg);
}

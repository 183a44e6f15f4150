// The plot window's commands on the marked element (edit, copy, cut, delete),
// the double click and keys that reach them, data sets dropped on the page that
// become curves, and the client's notices that keep curves referring to data
// sets up to date.
#include "plotwin/plot_elements.h"

#include "core/arrays/arry.h"
#include "core/datasets/color_table.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "platform/base/win_constants.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_clipboard.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/dset_drop.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/client_messages.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Stays null until SetElementDialogHandler is called; OpenElementDialog tests it before each use
// and shows a message box in its place.
ElementDialogHandler g_elementDialogs = nullptr;

// The window-id message, and the client's answer to a request.

inline constexpr int32_t kDropHelpId = 0;
// The kinds of mark that EvDataSetNotice withdraws before it deletes a curve, since both name
// their element by the curve's index.
inline constexpr int32_t kMarkTypesOfCurves = kElemCurve | kElemPolynomial;

// A data set as the client hands it out: its arrays (the client's own), their
// classification bits and the set's curve style.
struct HandedSet {
    // The pointers are borrowed: nothing here deletes them, and a curve that is to outlive the set
    // needs the copies DoubleCopy makes.
    Arry* x = nullptr;
    Arry* y = nullptr;
    Arry* z = nullptr;
    int32_t bits = 0;
    std::string name;
    CurveLayout layout;
};

// Asks the client for data set n. False when the client does not answer, which
// ends a drop; a set that does not exist comes back without usable bits.
bool FetchDataSet(PlotWindow& window, int32_t n, HandedSet& out) {
    // Number carries two meanings: it goes out as the number of the wanted set and comes back as
    // the set's classification bits or as a negative code. ArgA holds the address of out.layout so
    // that the client can write the style there during the call.
    ClientRequest request;
    request.Number = n;
    request.ArgA = reinterpret_cast<intptr_t>(&out.layout);
    const int64_t answer = SendToClient(&window, kCrTransferOutStyled, &request);
    // Only a missing answer or the code -1 counts as no answer. Another negative number returns
    // true with bits still 0, so the drop counts that one set as failed and goes on with the next.
    if (answer != kRequestDone || request.Number == -1) return false;
    if (request.Number < 0) return true;
    out.bits = request.Number;
    if (request.Text) out.name = request.Text;
    out.x = request.PtrA<Arry>();
    out.y = request.PtrB<Arry>();
    out.z = request.PtrC<Arry>();
    return true;
}

Arry* DoubleCopy(const Arry* a) {
    // Null passes through, so that a set without Z gives a curve without Z.
    if (!a) return nullptr;
    auto* out = new Arry;
    out->CopyConstruct(*a, kArryDouble, 0);
    return out;
}

// A curve of the diagram's kind over the set's arrays, adopted with the
// template style: referring to the set's arrays, or owning copies of them.
Curve* CurveOfHandedSet(Diagram& d, const HandedSet& set, int32_t number, bool refer) {
    // Z is used only when both sides allow it: the diagram is not 2D and the set is classified as
    // a grid or a point list. Otherwise the curve is made from X and Y alone, even if the set has
    // a Z array.
    Arry* z =
        d.diagramType != kDiagram2D && (set.bits & (kXyzGrid | kXyzPointList)) ? set.z : nullptr;
    if (refer) {
        // The set number is recorded only on this path, where the curve shares the client's
        // arrays. EvDataSetNotice later changes it when the sets are renumbered.
        Curve* c = d.AddCurveFromArrays(set.x, set.y, z, 1, false, true);
        if (c && c->data) c->data->dataSetNumber = number;
        return c;
    }
    // The copies are converted to double and belong to the curve, so later changes to the set do
    // not reach it.
    return d.AddCurveFromArrays(DoubleCopy(set.x), DoubleCopy(set.y), DoubleCopy(z), 1, true, true);
}

// The data set's style on a dropped curve: line, colour index, the under-side
// line colour from the palette, data labels, and symbol or contour parameters.
void ApplyHandedLayout(const PlotWindow& window, const Diagram& d, Curve& c,
                       const CurveLayout& layout) {
    const CurveLayoutRecord& r = layout.record;
    c.SetLineStyle(r.line);
    c.SetColor(r.colors.colorIndex);
    const int32_t colour = window.PaletteColor(r.colors.colorIndex);
    // A negative palette result means there is no colour to derive from, and the under-side colour
    // then keeps its value.
    if (colour >= 0) c.SetRGBColor(2, int32_t(ScaleColor(uint32_t(colour), 0.625)));
    if (layout.HasDataLabels()) c.SetDataLabels(*layout.dataLabels);
    if (d.diagramType == kDiagramContour)
        c.InitContourParams(0);
    else
        c.SetSymbol(r.symbolType, r.symbolSize);
}

// Whether the curve refers to the data set: its X array is the set's.
bool RefersTo(const Curve& c, const d2DSet& set) {
    // The address is compared, not the values. A curve that owns copies therefore never matches,
    // and the notices about changed or vanishing sets leave it alone.
    return c.DataArray(0) == &set.X;
}

} // namespace

void SetElementDialogHandler(ElementDialogHandler handler) {
    g_elementDialogs = handler;
}

bool ElementDialogFor(int32_t type, int32_t index, int32_t subIndex, ElementDialogRequest& out) {
    // The bits are tested in this order: an element may carry more than one.
    auto is = [&](ElementDialog dialog, int32_t a, int32_t b) {
        // The request is written only when a bit matches; on a false result the caller's request
        // is unchanged.
        out = ElementDialogRequest{dialog, a, b};
        return true;
    };
    if (type & kElemLegend) return is(ElementDialog::Legend, index, 0);
    if (type & kElemTitle) return is(ElementDialog::Labels, 0, 0);
    if (type & kElemCaption) return is(ElementDialog::Labels, 1, 0);
    if (type & kElemAxisTitle) return is(ElementDialog::Axis, index, 0);
    if (type & kElemAxis) return is(ElementDialog::AxisLayout, index, 0);
    if (type & kElemCurveText) return is(ElementDialog::Texts, index, subIndex);
    // Tested before kElemCurve, so an element that carries both bits opens the curve dialog at
    // part 32 and not at its sub-index.
    if (type & kElemColorRef) return is(ElementDialog::Curves, index, 32);
    if (type & kElemCurve) return is(ElementDialog::Curves, index, subIndex);
    if (type & kElemPolynomial) return is(ElementDialog::Polynomials, index, 0);
    if (type & (kElemDiagram | kElemDataArea)) return is(ElementDialog::SizeLayout, 0, 0);
    return false;
}

bool PlotWindow::OpenElementDialog(const ElementDialogRequest& request) {
    // The handler's own result is passed on, so false can also mean that the installed dialogs
    // declined the request.
    if (g_elementDialogs) return g_elementDialogs(*this, request);
    // Without the settings dialogs the user learns why nothing opens; the
    // element itself does have a dialog, so the caller reports nothing more.
    TitledMessageBox(this, "Der Einstellungsdialog für dieses Element ist nicht verfügbar.",
                     "Bearbeiten", win::MB_OK | win::MB_ICONINFORMATION);
    return true;
}

bool MenuDialogFor(uint32_t id, ElementDialogRequest& out) {
    struct Entry {
        uint32_t id;
        ElementDialogRequest request;
    };
    // One dialog can have several commands: 6711 and 6944 both open the curve dialog, the second
    // at part 32, the colour reference. An id that is not in the table leaves the request
    // unchanged.
    static const Entry kEntries[] = {
        {6711, {ElementDialog::Curves, 0, 0}},      {6944, {ElementDialog::Curves, 0, 32}},
        {6742, {ElementDialog::Texts, 0, 0}},       {6743, {ElementDialog::Polynomials, 0, 0}},
        {6744, {ElementDialog::ErrorBars, 0, 0}},   {6723, {ElementDialog::ExtraData, 0, 0}},
        {6748, {ElementDialog::AxisAssign, 0, 0}},  {6900, {ElementDialog::SizeLayout, 0, 0}},
        {6902, {ElementDialog::Labels, 0, 0}},      {6903, {ElementDialog::Legend, -1, 0}},
        {6941, {ElementDialog::AxisLayout, -1, 0}}, {6946, {ElementDialog::ManageAxes, 0, 0}},
        {6912, {ElementDialog::Font, 0, 0}},        {6915, {ElementDialog::PlotLayout, 0, 0}},
    };
    for (const Entry& e : kEntries)
        if (e.id == id) {
            out = e.request;
            return true;
        }
    return false;
}

void PlotWindow::CmSettingsDialog(win::UINT id) {
    ElementDialogRequest request;
    if (MenuDialogFor(id, request)) OpenElementDialog(request);
}

bool PlotWindow::MarkFromList(int32_t kind) {
    if (!Current()) return false;
    DiagElement element;
    if (kind == 0) {
        const int32_t index =
            ChooseDiagram("Diagramm, das markiert werden soll, aus&wählen:", nullptr);
        if (index < 0) return false;
        // The chosen diagram has to become the current one first, because SetElement below takes
        // its diagram from Current().
        SelectDiagram(index, 0);
        element.SetElement(*Current(), kElemDiagram, 0, 0);
    } else if (kind == 1) {
        int32_t id = -1;
        // Cancelling the choice returns before MarkElement, so the existing mark is left as it
        // was.
        if (!ChooseAxis(&id, "Achse, die markiert werden soll, aus&wählen:", nullptr)) return false;
        element.SetElement(*Current(), kElemAxis, id, 0);
    } else {
        int32_t index = 0;
        if (!ChooseCurve(index, "Kurve, die markiert werden soll, aus&wählen:", nullptr))
            return false;
        element.SetElement(*Current(), kElemCurve, index, 0);
    }
    return MarkElement(element, true);
}

void PlotWindow::CmMarkFromList(win::UINT id) {
    MarkFromList(id == CM_MARK_DIAGRAM ? 0 : id == CM_MARK_AXIS ? 1 : 2);
}

bool PlotWindow::EditElement(const DiagElement& element) {
    ElementDialogRequest request;
    // Two cases end here with false: there is no current diagram, or the element's type has no
    // dialog. CmEditMarked turns a false result into its error message, while a double click
    // ignores it.
    if (!Current() || !ElementDialogFor(element.type, element.index, element.subIndex, request))
        return false;
    return OpenElementDialog(request);
}

void PlotWindow::CmEditMarked() {
    const DiagElement* marked = MarkedObject();
    if (!marked) return;
    if (!EditElement(*marked))
        ErrorBox(this, "Das ausgewählte Element kann nicht als Ganzes bearbeitet werden!");
}

void PlotWindow::CmEditMarkedText() {
    const DiagElement* marked = MarkedObject();
    const Diagram* d = Current();
    if (!marked || !d) return;
    // The type is compared as a whole here, not bit by bit as in ElementDialogFor, so an element
    // carrying further bits is passed over. A diagram opens its title, or its caption when the
    // title is empty. A curve opens its legend entry, coded as -index - 10: curve 3 becomes -13.
    const DiagElement e = *marked;
    if (e.type == kElemDiagram || e.type == kElemDataArea)
        OpenElementDialog({ElementDialog::Labels, d->title[0] ? 0 : 1, 0});
    else if (e.type == kElemAxis || e.type == kElemAxisTitle)
        OpenElementDialog({ElementDialog::Axis, e.index, 0});
    else if (e.type == kElemCurve || e.type == kElemPolynomial)
        OpenElementDialog({ElementDialog::Legend, -e.index - 10, 0});
}

void PlotWindow::CmEditMarkedCurveData() {
    const DiagElement* marked = MarkedObject();
    Diagram* d = Current();
    // The index in the mark is checked against the diagram before use, since only an existing
    // curve has data to edit.
    if (marked && d && marked->type == kElemCurve && d->ValidCurveAt(marked->index))
        EditCurveData(d, marked->index);
}

bool PlotWindow::CopyMarked() {
    const DiagElement* marked = MarkedObject();
    if (!marked) return false;
    // The result is an error text, or null when the element has been copied.
    if (const char* error = CopyDiagramElement(GetHandle(), Current(), marked)) {
        ErrorBox(this, error);
        return false;
    }
    return true;
}

void PlotWindow::CmCutMarked() {
    // The element is deleted only after the copy succeeded, so a failed copy loses nothing. No
    // question is asked, as the clipboard now holds the element.
    if (CopyMarked()) DeleteMarkedElement(false);
}

void PlotWindow::EvLButtonDblClk(win::UINT keys, const win::POINT& at) {
    (void)keys;
    DiagElement element;
    if (Current() && MouseToObject(at, &element, 0) && element.type != kElemNone)
        EditElement(element);
}

bool PlotWindow::DeleteMarkedElement(bool ask) {
    const DiagElement* marked = MarkedObject();
    if (!marked) return false;
    // Copied by value because the element is still needed after RemoveDiagram, for the change
    // record, when the mark itself may no longer exist.
    const DiagElement element = *marked;
    const bool wholeDiagram = element.type == kElemDiagram || element.type == kElemDataArea;
    // Only diagrams and curves are worth a question; axes, texts and other elements are deleted at
    // once even when ask is set.
    if (ask && (wholeDiagram || element.type == kElemCurve) && !ConfirmDeleteMarked()) return false;
    if (wholeDiagram) {
        // A whole diagram leaves the page here and returns early, since the backup below is made
        // inside a diagram that stays.
        RemoveDiagram(page.CurrentIndex(), true);
        UpdateCaption(nullptr);
        OnDiagramChanged(DiagramChangeRecord(DiagElement::EditCode(element)));
        selection.CloseContext();
        return true;
    }
    Diagram* d = Current();
    // The backup has to be made before the deletion. CommitMouseEdit then learns through its
    // second argument whether anything was really deleted.
    d->MakeBackup();
    const bool deleted = DeleteMarked();
    CommitMouseEdit(*d, deleted);
    return deleted;
}

bool PlotWindow::EditKey(uint32_t key) {
    if (key == win::VK_DELETE) {
        // The key counts as handled even when nothing was marked or the user declined. Return, by
        // contrast, is handled only if EditElement succeeds.
        DeleteMarkedElement(true);
        return true;
    }
    if (key == win::VK_RETURN) {
        const DiagElement* marked = MarkedObject();
        return marked && EditElement(*marked);
    }
    return false;
}

win::LRESULT PlotWindow::EvDropDataSets(win::WPARAM code, win::LPARAM lParam) {
    auto* record = reinterpret_cast<const DropRecord*>(lParam);
    // The query changes nothing on the page; it only answers 3 with Ctrl held and 2 without. The
    // same key decides at the drop whether the curves refer to the sets or copy them.
    if (code == win::WPARAM(kDropQuery)) return record && (record->keys & kDropKeyCtrl) ? 3 : 2;
    if (code != win::WPARAM(kDropTake) || !record) return kDropRefused;
    const bool refer = (record->keys & kDropKeyCtrl) != 0;
    // The drop record holds screen coordinates, while DiagramAtPoint is asked with client
    // coordinates.
    const int32_t under = DiagramAtPoint(ScreenToClient({record->x, record->y}), -1);
    // A drop outside every diagram goes to the current one. With no current diagram the target
    // stays null, and the first usable set creates one.
    Diagram* target = under >= 0 ? page.DiagramAt(under) : Current();
    Diagram* made = nullptr;
    // The diagram whose axes are fitted to the drop: a new one, or one that
    // had no curves.
    Diagram* scaled = nullptr;
    const int32_t count = record->sets.Count();
    int32_t failed = 0;
    bool ended = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t number = record->sets.At(i);
        HandedSet set;
        // Curves made from earlier sets stay on the page and are still scaled below; only then is
        // the drop reported as refused.
        if (!FetchDataSet(*this, number, set)) {
            ended = true;
            break;
        }
        // Tested before a diagram is created, so a drop of nothing but unusable sets leaves an
        // empty page empty.
        if (!(set.bits & kUsableDataBits)) {
            ++failed;
            continue;
        }
        if (!target) {
            // The first usable set decides the type for the whole drop: kind 3 gives a 3D diagram,
            // anything else a 2D one. Later sets go into the same diagram.
            const int32_t type = SetKindFromFlags(set.bits) == 3 ? kDiagram3D : kDiagram2D;
            made = NewDefaultDiagram(type);
            const int32_t index = made ? AddDiagram(made, 1, nullptr, -1) : -1;
            if (index < 0) {
                delete made;
                made = nullptr;
                ErrorBox(this, "Es konnte kein Diagramm erzeugt werden!");
                // This set and all those after it count as failed: with 5 sets and i = 2, that
                // adds 3.
                failed += count - i;
                break;
            }
            SelectDiagram(index, 1);
            target = made;
        }
        // Has to be tested before the curve is added, while the count can still be 0. A diagram
        // that already has curves keeps its axes.
        if (!scaled && target->curveCount == 0) scaled = target;
        Curve* c = CurveOfHandedSet(*target, set, number, refer);
        if (!c) {
            ++failed;
            continue;
        }
        if (!set.name.empty()) {
            c->SetName(set.name.c_str(), 3);
            // A text that slot 0 already holds is kept; the set's name only fills an empty one.
            if (!c->texts[0].text[0]) c->SetText(0, ("\\{" + set.name).c_str());
        }
        ApplyHandedLayout(*this, *target, *c, set.layout);
        OnDiagramChanged(nullptr);
    }
    // Scaled once after the loop, so that the axes cover all the dropped curves and not just the
    // first.
    if (scaled) {
        if (const char* error = scaled->AutoScaleAll(true)) ErrorBox(this, error);
        OnDiagramChanged(nullptr);
    }
    if (ended) return kDropRefused;
    if (failed > 0) {
        // The wording follows the numbers: one set that failed, all of several, or only some, as
        // with 1 of 3.
        const char* text =
            count == 1        ? "Der übergebene Datensatz ist nicht in Diagrammen darstellbar!"
            : failed == count ? "Die übergebenen Datensätze sind nicht in Diagrammen darstellbar!"
                              : "Nicht alle übergebenen Datensätze sind in Diagrammen darstellbar!";
        ErrorBoxHelp(this, text, kDropHelpId);
    }
    return 1;
}

int32_t RenumberedSet(const DataSetMove& m, int32_t n) {
    // A negative number names no set, so no move can change it.
    if (n < 0) return n;
    // An insertion pushes up the sets from first on: with first 2 and count 3, set 2 becomes 5 and
    // set 1 stays.
    if (m.target == -1) return n >= m.first ? n + m.count : n;
    const int32_t last = m.first + m.count;
    // Has to come before the test for removal, so that swapping a set with itself is not taken for
    // one.
    if (m.count == 0) return n == m.first ? m.target : n == m.target ? m.first : n;
    // With first 2 and count 3, sets 2 to 4 become -1 and set 5 becomes 2.
    if (m.target == m.first) return n < m.first ? n : n < last ? -1 : n - m.count;
    // The block is thought of as taken out and put back at position at, counted without it. With
    // first 1, count 2 and target 5, at is 3: sets 1 and 2 become 3 and 4, sets 3 and 4 close up
    // to 1 and 2, and set 5 stays 5.
    const int32_t at = m.target < m.first ? m.target : m.target - m.count;
    if (n >= m.first && n < last) return at + (n - m.first);
    const int32_t rest = n < m.first ? n : n - m.count;
    return rest >= at ? rest + m.count : rest;
}

win::LRESULT PlotWindow::EvDataSetNotice(win::WPARAM notice, win::LPARAM lParam) {
    if (notice == win::WPARAM(kNoticeRenumbered)) {
        const auto* move = reinterpret_cast<const DataSetMove*>(lParam);
        if (!move) return 0;
        bool changed = false;
        // Visits the curves of all diagrams, and marks the plot as modified only if a stored
        // number really changed. A curve whose set was removed gets -1 here but is not deleted.
        for (int32_t i = 0; i < page.Count(); ++i)
            for (Curve* c = page.DiagramAt(i)->firstCurve; c; c = c->next) {
                if (!c->data) continue;
                const int32_t renumbered = RenumberedSet(*move, c->data->dataSetNumber);
                if (renumbered == c->data->dataSetNumber) continue;
                c->data->dataSetNumber = renumbered;
                changed = true;
            }
        if (changed) SetModified(true);
        return 0;
    }
    // Only these notices carry a data set (the sender's, whose base is the plain
    // data set); the others' records are not the plot's to read.
    if (notice != win::WPARAM(kNoticeSetChanged) && notice != win::WPARAM(kNoticeSetGoing) &&
        notice != win::WPARAM(kNoticeSetShown))
        return 0;
    const auto* set = reinterpret_cast<const d2DSet*>(lParam);
    if (!set) return 0;
    // Classified once for all curves, from the set's present arrays; 0 means that the data can no
    // longer be drawn.
    const int32_t kind =
        SetKindFromFlags(ClassifyXYZ(&set->X, &set->Y, set->HasZ() ? &set->Z : nullptr));
    for (int32_t i = 0; i < page.Count(); ++i) {
        Diagram* d = page.DiagramAt(i);
        // Runs from the last curve to the first, because DeleteCurve moves the later ones down and
        // the indexes still to be visited must stay valid.
        for (int32_t n = d->curveCount - 1; n >= 0; --n) {
            Curve* c = d->CurveAt(n);
            if (!c || !RefersTo(*c, *set)) continue;
            switch (int32_t(notice)) {
            // A pure question: the first curve that refers to the set answers 1 and nothing is
            // changed. Without such a curve the function ends with 0.
            case kNoticeSetShown:
                return 1;
            case kNoticeSetGoing:
                // The mark is withdrawn while index n still names this curve; after the deletion
                // it would point at another one or at none.
                CancelMarkIn(d, kMarkTypesOfCurves, n);
                d->DeleteCurve(n);
                break;
            case kNoticeSetChanged:
                if (kind == 0) {
                    CancelMarkIn(d, kMarkTypesOfCurves, n);
                    d->DeleteCurve(n);
                } else if (kind != c->dataKind) {
                    // New data keep naming the set they refer to.
                    const int32_t number = c->data ? c->data->dataSetNumber : -1;
                    // The notice hands the set over as const, but the curve takes pointers to
                    // changeable arrays. Z is passed only for kind 3. When the kind is unchanged,
                    // this step is skipped and the curve, which already points at the set's
                    // arrays, only needs the change notice below.
                    auto* own = const_cast<d2DSet*>(set);
                    c->SetArraysEx(&own->X, &own->Y, kind == 3 ? &own->Z : nullptr, true, true);
                    if (c->data) c->data->dataSetNumber = number;
                }
                break;
            default:
                return 0;
            }
            OnDiagramChanged(nullptr);
        }
    }
    return 0;
}

// The plot window's commands on its diagrams as a whole: arranging them on the
// page, their stacking order, choosing, adding and deleting them, their comments,
// saving single diagrams to files and reading diagram records back, the commands
// on all axes of the current diagram and writing the plot and diagram defaults.
#include "plotwin/plot_diagrams.h"

#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_window.h"
#include "plotwin/plotwin_resources.h"

#include "core/strings/text_helpers.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/xdf_container.h"
#include "platform/files/native_path.h"
#include "platform/qt/file_dialog.h"
#include "plot/model/axis.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_records.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/drag_list_dialog.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

// The text a diagram is known by in lists: its title, else its caption, else
// the title of its legend when the legend shows; null without any.
const char* DiagramText(const Diagram& d) {
    // The result points into the diagram's own text fields, so it is good only while the diagram
    // lives and its texts stay unchanged. Callers must allow for null and then show the bare
    // number.
    if (d.title[0]) return d.title;
    if (d.caption[0]) return d.caption;
    if (d.legendShown && d.legendTitle[0]) return d.legendTitle;
    return nullptr;
}

// The decoration of a diagram around its data area and the share of the frame
// that the 3-D depth adds, as the arrangement needs them.
struct Decoration {
    double left = 0, bottom = 0; // from the plot rectangle to the frame
    // Sums over both sides: left plus right, and bottom plus top. A cell of the grid less these
    // sums is what remains for the frame.
    double width = 0, height = 0;
    double ex = 0, ey = 0; // depth extension left of and below the origin
    // A share of 1 means that the frame does not reach beyond the data area in that direction.
    double bx = 1, by = 1; // share of the frame taken by the data area
};

// Compares three nested areas: the plot rectangle outside, the frame inside it, and the data area
// given by origin and relative size. The first two give the decoration, the last two the depth
// extension.
Decoration MeasureDecoration(Diagram& d) {
    Decoration out;
    DblRect outer, inner;
    d.PlotRect(outer);
    d.FrameRect(inner);
    // A diagram laid out but never drawn has no plot rectangle yet.
    if (outer.x1 <= outer.x0 || outer.y1 <= outer.y0) outer = inner;
    out.left = inner.x0 - outer.x0;
    out.bottom = inner.y0 - outer.y0;
    // With a plot rectangle from 0.1 to 0.9 and a frame from 0.2 to 0.85, left is 0.1 and width is
    // 0.05 + 0.1 = 0.15.
    out.width = (outer.x1 - inner.x1) + out.left;
    out.height = (outer.y1 - inner.y1) + out.bottom;
    const double w = d.relWidth, h = d.relHeight;
    // A frame that starts left of the origin must push the origin right by the same amount when
    // the diagram is placed. With w = 0.4 and ex = 0.1 the data area takes 0.4 / 0.5 = 0.8 of the
    // frame.
    if (inner.x0 < d.originX) {
        out.ex = d.originX - inner.x0;
        if (w + out.ex > 0) out.bx = w / (w + out.ex);
    }
    // An extension beyond the right end leaves the origin where it is, so it gives only a share
    // and no shift. The same holds for the top below.
    if (const double p = inner.x1 - (d.originX + w); p > 0 && w + p > 0) out.bx = w / (w + p);
    if (inner.y0 < d.originY) {
        out.ey = d.originY - inner.y0;
        if (h + out.ey > 0) out.by = h / (h + out.ey);
    }
    if (const double q = inner.y1 - (d.originY + h); q > 0 && h + q > 0) out.by = h / (h + q);
    return out;
}

// The list generator of the "Diagramm %d" lists.
EnumListGenerator DiagramItems(int32_t count, int32_t initial) {
    return EnumListGenerator(count, initial, "Diagramm %d");
}

// The comment dialog of a diagram: its skip button ("&Alle ok") keeps the edited
// text as Ok does.
class DiagramCommentDialog : public CmntDialog {
public:
    // The line must point at a buffer of at least kPlotNameSize characters, because the skip
    // button copies up to that size into it.
    DiagramCommentDialog(win::Window* parent, char* line, const char* caption)
        : CmntDialog(parent, line, nullptr, caption), line_(line) {}
    VQ_DECLARE_RESPONSE_TABLE(DiagramCommentDialog);

    // The text has to be copied before Destroy, while the edit control still exists. The result
    // code lets EditComment tell this button from Ok and from cancelling.
    void CmSkipKeeping() {
        if (win::Edit* edit = LineEdit(0))
            StrCopyN(line_, edit->GetWindowText().c_str(), kPlotNameSize);
        Destroy(kCommentSkipResult);
    }

private:
    // Not owned: the caller's buffer, which must outlive the dialog.
    char* line_;
};

VQ_DEFINE_RESPONSE_TABLE(DiagramCommentDialog, CmntDialog,
                         win::OnCommand<&DiagramCommentDialog::CmSkipKeeping>(IDC_COMMENT_SKIP));

// The template option of the diagram save dialog, kept while the program runs.
bool saveAsTemplate = false;

// The file the user names for a diagram file; empty when cancelled.
std::string AskDiagramFile(win::Window* owner) {
    win::FileDialogRequest request;
    request.owner = owner;
    request.save = true;
    request.overwritePrompt = true;
    request.title = "Diagramm speichern (*.dgm)";
    request.filter = "Diagrammdateien (*.dgm)|*.dgm|Alle Dateien (*.*)|*.*|";
    request.defaultExt = "dgm";
    const win::FileDialogResult answer = win::RunFileDialog(request);
    if (!answer.accepted || answer.names.empty()) return {};
    return answer.names.front();
}

// Whether the settings file behind a key refuses writing: read-only by its
// permission bits, as a read-only attribute refuses it to every user.
bool SettingsFileReadOnly(const ProfileKey& key) {
    // A key without a file name and a file that does not exist yet both count as writable; only an
    // existing file can refuse.
    const std::string name = key.FileName();
    if (name.empty()) return false;
    const win::FileStat st = win::StatFile(name);
    return st.exists && st.readOnly;
}

// The partner of an axis for the tick command "an allen Achsen": the axis its link
// names, else the same kind in group 1 for a group-0 axis and in the group below
// otherwise.
Axis* PartnerAxis(const Diagram& d, const Axis& axis, int32_t kind, int32_t group) {
    // Links are stored as axis id + 1, so that 0 can mean "no link": a link of 4 names the axis
    // with id 3. The result may be null, for instance for a group-0 axis when there is no group 1.
    if (axis.link > 0) return d.AxisById(axis.link - 1);
    return d.AxisAt(kind, group == 0 ? 1 : group - 1);
}

// Tick bits 0x01 (first side) or 0x02 (second side) of an axis after "an allen
// Achsen".
uint16_t TickSideBits(const Diagram& d, const Axis& axis, int32_t kind) {
    // The side depends on the diagram type first. Only for the remaining types does the present
    // tick position count, and there X and Z axes choose opposite sides for the same tickOutside.
    if (d.diagramType == kDiagram2D) return 0x01;
    if (d.diagramType == kDiagramContour) return kind == kAxisY ? 0x02 : 0x01;
    if (kind == kAxisX && axis.tickOutside <= 0) return 0x01;
    if (kind == kAxisZ && axis.tickOutside > 0) return 0x01;
    return 0x02;
}

// A grid value under the line commands: dotted (-|v|), dashed (+|v|) or solid (1);
// 0 stays off, absurd segment lengths take the default.
double GridStyle(double v, uint32_t id) {
    // The magnitude is the segment length and the sign the pattern. Going from dotted to dashed
    // turns -0.02 into 0.02. A solid grid has the value 1, which lies above 0.5, so dotting it
    // gives the default -0.01.
    if (v == 0) return 0;
    const double a = std::fabs(v);
    const bool odd = a < 0.001 || a > 0.5;
    if (id == 6956) return odd ? -0.01 : -a;
    if (id == 6957) return odd ? 0.01 : a;
    return 1;
}

} // namespace

namespace {
// These pointers are null until InstallDiagramStyleServices is called, and each hook below then
// uses its own fallback.
DiagramStyleBuilder styleBuilder = nullptr;
DiagramStyleDialog styleDialog = nullptr;
DiagramTemplateChooser templateChooser = nullptr;
} // namespace

// Replaces all three services at once; a null argument brings back the fallback of that hook.
void InstallDiagramStyleServices(DiagramStyleBuilder builder, DiagramStyleDialog dialog,
                                 DiagramTemplateChooser chooser) {
    styleBuilder = builder;
    styleDialog = dialog;
    templateChooser = chooser;
}

// The fallback makes a plain default diagram from the type alone and ignores form and section.
Diagram* CreateDiagramFromStyleHook(int32_t type, int32_t form, ProfileKey* section) {
    if (styleBuilder) return styleBuilder(type, form, section);
    return NewDefaultDiagram(type);
}

// Without an installed dialog no question is asked: the diagram is built from the stored section,
// "Diag3D" for kDiagram3D and "Diag2D" for every other type. The section is closed on return, so a
// builder must not keep the pointer.
Diagram* RunDiagramStyleDialogHook(win::Window* parent, int32_t type, int16_t* contour,
                                   bool freeChoice) {
    if (styleDialog) return styleDialog(parent, type, contour, freeChoice);
    if (contour) *contour = 0;
    std::unique_ptr<ProfileKey> section{
        GetProfileKey(parent, type == kDiagram3D ? "Diag3D" : "Diag2D", nullptr)};
    return CreateDiagramFromStyleHook(type, 0, section.get());
}

Diagram* ChooseDiagramTemplateHook(win::Window* parent, const char* name, int32_t index) {
    if (templateChooser) return templateChooser(parent, name, index);
    ErrorBox(parent, "Diagrammvorlagen sind in dieser Version nicht verfügbar!");
    return nullptr;
}

// One set of values shared by all plot windows for as long as the program runs. The reference is
// to the live object, so changes made through it are seen by the next arrangement.
ArrangeValues& CurrentArrangeValues() {
    static ArrangeValues values;
    return values;
}

// Arrangement -------------------------------------------------------------------

bool PlotWindow::ArrangeInGrid(int32_t count, double margin, double spacing, int32_t reference,
                               uint32_t flags) {
    const int32_t n = page.Count();
    if (n < 1) return false;
    PageSizeRecord size;
    GetPageSize(size);
    // A missing paper size is replaced by 1 to keep the divisions below defined. From fx on, all
    // lengths are fractions of the page, the unit in which diagrams are placed.
    const double W = size.paperWidth > 0 ? size.paperWidth : 1;
    const double H = size.paperHeight > 0 ? size.paperHeight : 1;
    const double mw = (flags & kArrangePrintable) ? size.marginWidth : 0;
    const double mh = (flags & kArrangePrintable) ? size.marginHeight : 0;
    const double fx = (mw + margin) / W, fy = (mh + margin) / H;
    const double gx = spacing / W, gy = spacing / H;
    const int32_t a = std::max(count, 1);
    // Rounds up, so that every diagram gets a cell. Five diagrams with a count of 2 give k = (5 +
    // 1) / 2 = 3: two columns and three rows if the count means columns, else three columns and
    // two rows.
    const int32_t k = (n + a - 1) / a;
    const int32_t columns = (flags & kArrangeColumnCount) ? a : k;
    const int32_t rows = (flags & kArrangeColumnCount) ? k : a;
    // What margins and gaps leave is split evenly. Two columns with fx = 0.05 and gx = 0.1 give w
    // = (1 - 0.1 - 0.1) / 2 = 0.4.
    const double w = (1 - 2 * fx - (columns - 1) * gx) / columns;
    const double h = (1 - 2 * fy - (rows - 1) * gy) / rows;
    const bool resize = (flags & kArrangeResize) != 0;
    // A common decoration matters only when sizes change: equal cells less the same decoration
    // give equal data areas.
    const bool shared = resize && (flags & kArrangeEqualData);

    bool haveShared = false;
    Decoration common;
    // The reference is measured before the loop, since the loop moves and resizes the diagrams,
    // possibly the reference too. An index outside the page leaves haveShared false, and the first
    // diagram placed serves instead.
    if (shared && reference >= 0 && reference < n) {
        common = MeasureDecoration(*page.DiagramAt(reference));
        haveShared = true;
    }
    for (int32_t j = 0; j < rows; ++j) {
        // Page heights count from the bottom while row 0 is the top row, so y is the lower edge of
        // the cell. With h = 0.4, fy = 0.05 and gy = 0.1, row 0 starts at 0.55 and row 1 at 0.05.
        const double y = 1 - fy - h - j * (h + gy);
        for (int32_t i = 0; i < columns; ++i) {
            // With three rows and two columns, the cell in row 1, column 1 holds diagram 1 + 1 * 3
            // = 4 by columns and 1 * 2 + 1 = 3 by rows.
            const int32_t index = (flags & kArrangeByColumns) ? j + i * rows : j * columns + i;
            // The index grows along the row, so the rest of this row is empty too. Only the inner
            // loop ends: when filling by columns, later rows can still have diagrams in their
            // first columns.
            if (index >= n) break;
            Diagram& d = *page.DiagramAt(index);
            if (shared && !haveShared) {
                common = MeasureDecoration(d);
                haveShared = true;
            }
            const Decoration dec = shared ? common : MeasureDecoration(d);
            // Keeps the size positive in cells smaller than the decoration. A cell of 0.2 with a
            // decoration of 0.18 would leave 0.02, so a quarter of the decoration, 0.045, is used,
            // and the diagram then reaches beyond its cell.
            const double dw = std::max(w - dec.width, dec.width * 0.25);
            const double dh = std::max(h - dec.height, dec.height * 0.25);
            d.originX = dec.left + fx + i * (w + gx);
            d.originY = dec.bottom + y;
            // Without resizing the depth extension keeps its measured size, so the origin moves by
            // it unscaled.
            if (!resize) {
                d.originX += dec.ex;
                d.originY += dec.ey;
            } else {
                // The factor must be taken before relWidth is overwritten. Depth and depth
                // extensions scale with it, as they were measured at the old width.
                const double f = d.relWidth > 0 ? dw * dec.bx / d.relWidth : 1;
                const double oldHeight = d.relHeight;
                d.relWidth = dw * dec.bx;
                d.relDepth *= f;
                d.originX += dec.ex * f;
                d.originY += dec.ey * f;
                const double by = dec.by > 0 ? dec.by : 1;
                // (1 - by) / by * oldHeight recovers the vertical depth extension from its share:
                // 0.8 and an old height of 0.4 give 0.1. At f = 0.5 it shrinks to 0.05, which is
                // taken from the available height. The lower bound keeps the height above zero.
                d.relHeight = std::max(0.001, dh - (1 - by) / by * oldHeight * f);
            }
            d.layoutDirty = 1;
        }
    }
    SetModified(true);
    return true;
}

void PlotWindow::CmArrangeDiagrams() {
    const int32_t n = page.Count();
    if (n < 1) return;
    ArrangeValues& v = CurrentArrangeValues();
    PageSizeRecord size;
    GetPageSize(size);
    // Just under half the shorter paper side, so that two margins alone cannot use up the page:
    // 210 by 297 gives 104. The outer max keeps the range valid for tiny or missing sizes.
    const double limit = std::max(0.0, std::min(size.paperWidth, size.paperHeight) / 2 - 1);
    // The dialog counts diagrams from 1, ArrangeInGrid from 0; the 1 added here is taken off again
    // in the call.
    int32_t reference = page.CurrentIndex() + 1;
    AutoItem rows, basis, spacing, margin;
    AutoItem::InitInt(rows, &v.count, 1, 100, IDC_ARRANGE_COUNT);
    AutoItem::InitInt(basis, &reference, 1, n, IDC_ARRANGE_REFERENCE);
    AutoItem::InitDouble(spacing, &v.spacing, 0, limit, IDC_ARRANGE_SPACING);
    AutoItem::InitDouble(margin, &v.margin, 0, limit, IDC_ARRANGE_MARGIN);
    AutoItem* items[] = {&rows, &basis, &spacing, &margin, nullptr};
    AutoDlgSpec spec{};
    spec.firstChoiceId = IDC_ARRANGE_OK;
    spec.checkId = IDC_ARRANGE_FLAGS;
    spec.checkMask = 0x1F;
    spec.checkEnableMask = 0x1F;
    // The check boxes work on this copy of the flags, which goes back into the kept values only
    // after Ok.
    spec.flagWord = v.flags;
    RegisterPlotwinResources();
    AutoInputDialog dialog(this, HDialogDef{kArrangeHelpId, kArrangeTemplate, nullptr, nullptr},
                           &spec, items, nullptr);
    dialog.RunModal();
    if (spec.result != 1) return;
    v.flags = spec.flagWord;
    // The arrangement changes every diagram, so each entry is recorded for undo first.
    for (int32_t i = 0; i < n; ++i)
        undoList.PushSnapshot(page.EntryAt(i));
    ArrangeInGrid(v.count, v.margin, v.spacing, reference - 1, v.flags);
    OnDiagramChanged(nullptr);
}

// Stacking order ----------------------------------------------------------------

void DiagSort::Fill(HDragList* list) {
    // Shows each diagram under its present place, counted from 1, with " *" behind the current
    // one. Long texts are cut to 80 characters to fit the buffer.
    const PlotPage& page = window->page;
    for (int32_t i = 0; i < page.Count(); ++i) {
        char item[kPlotNameSize + 40];
        const char* text = DiagramText(*page.DiagramAt(i));
        if (text)
            std::snprintf(item, sizeof item, "%d: %.80s", int(i + 1), text);
        else
            std::snprintf(item, sizeof item, "%d. Diagramm", int(i + 1));
        std::string entry = item;
        if (i == page.CurrentIndex()) entry += " *";
        list->AddWithData(entry.c_str(), 0);
    }
}

bool DiagSort::Apply(HDragList*) {
    // An empty log means that nothing was moved; the page then stays unmodified.
    if (Log().empty()) return false;
    // The steps are replayed in the order they were made, because the positions in a step refer to
    // the list as the earlier steps left it. Steps without a target position are passed over.
    for (const dragresult& step : Log())
        if (step.to >= 0) window->page.MoveEntry(step.from, step.to);
    ClearLog();
    // The log is cleared by now, so another call cannot repeat the moves. The selection is renewed
    // because the indices may name other diagrams than before.
    window->SelectDiagram(-1, 1);
    window->SetModified(true);
    return true;
}

void PlotWindow::CmOrderDiagrams() {
    if (page.Count() < 2) return;
    DiagSort sort(this);
    DragListDialog dialog(
        this, &sort, "Reihenfolge, in der die Diagramme übereinander liegen, ordnen:", 0, nullptr);
    if (dialog.RunModal() == win::IDOK) sort.Apply(nullptr);
}

// Choosing ----------------------------------------------------------------------

int32_t PlotWindow::ChooseDiagram(const char* prompt, const char* caption) {
    // Returns an index counted from 0, or -1 for an empty page, a cancelled dialog or an empty
    // choice, so callers need only test the sign.
    if (page.Count() < 1) return -1;
    IndexList result;
    EnumListGenerator items = DiagramItems(page.Count(), page.CurrentIndex());
    ListSelDialog dialog(this, &result, &items, caption, prompt, 0, kSelSingle);
    if (dialog.RunModal() != win::IDOK || result.Count() < 1) return -1;
    const int32_t chosen = result.At(0);
    return chosen >= 0 && chosen < page.Count() ? chosen : -1;
}

void PlotWindow::CmChooseDiagram() {
    const std::string caption = MakeCaption("Diagrammauswahl : ", true);
    const int32_t chosen = ChooseDiagram(
        "Bearbeite Diagramm:\n(Schnellauswahl mit Alt-1,2,.. Alt +, Alt -)", caption.c_str());
    if (chosen >= 0) SelectDiagram(chosen, 0);
}

win::LRESULT PlotWindow::QuickSelect(win::WPARAM key, win::LPARAM) {
    const auto k = int32_t(key);
    const int32_t current = page.CurrentIndex();
    int32_t index;
    // Keys 0 to 8 name a diagram directly, 9 the last, 10 the previous and anything else the next.
    // With three diagrams, key 9 gives index 2 and key 5 is ignored below.
    if (k >= 0 && k <= 8)
        index = k;
    else if (k == 9)
        index = page.Count() - 1;
    else if (k == 10)
        index = current - 1;
    else
        index = current + 1;
    // There is no wrapping round: "next" on the last diagram and "previous" on the first do
    // nothing.
    if (index >= 0 && index < page.Count()) SelectDiagram(index, 0);
    return 1;
}

// New diagrams ------------------------------------------------------------------

Diagram* PlotWindow::AddNewDiagram(Diagram* diagram) {
    // Takes over the diagram in every case: it ends up on the page or is deleted here. After a
    // null result the caller must not touch its pointer again.
    if (!diagram) return nullptr;
    const char* error = diagram->AutoScaleAll(true);
    // A diagram that cannot be scaled is never added; the message then shows the scaling error
    // rather than the general text.
    if (!error && AddDiagram(diagram, 1, nullptr, -1) >= 0) {
        OnDiagramChanged(nullptr);
        return diagram;
    }
    ErrorBoxHelp(this, error ? error : "Das Diagramm konnte nicht eingefügt werden!", 0);
    delete diagram;
    return nullptr;
}

void PlotWindow::CmNewDiagram() {
    Diagram* made = RunDiagramStyleDialogHook(this, kDiagram2D);
    if (!made) return;
    if (!AddNewDiagram(made)) return;
    // Relies on the new diagram being the last entry of the page.
    SelectDiagram(page.Count() - 1, 1);
}

// Deleting ----------------------------------------------------------------------

void PlotWindow::CmDeleteDiagrams() {
    const int32_t n = page.Count();
    if (n < 1) return;
    IndexList chosen;
    // With a single diagram there is nothing to choose, so a yes/no question takes the place of
    // the list.
    if (n == 1) {
        const int answer = TitledMessageBox(this, "Diagramm löschen ?", CaptionText(),
                                            win::MB_YESNO | win::MB_ICONQUESTION);
        if (answer != win::IDYES) return;
        chosen.Append(0);
    } else {
        EnumListGenerator items = DiagramItems(n, -1);
        ListSelDialog dialog(this, &chosen, &items, "Diagramm(e) löschen:",
                             "Diagramme, die gelöscht werden sollen, aus&wählen:", 0, 0);
        if (dialog.RunModal() != win::IDOK) return;
    }
    // From the highest index down, so that the lower ones keep their places.
    chosen.Sort(true);
    for (int32_t k = 0; k < chosen.Count(); ++k) {
        const int32_t index = chosen.At(k);
        if (index < 0 || index >= page.Count()) continue;
        RemoveDiagram(index, true);
        OnDiagramChanged(nullptr);
    }
    // Selected once after all removals, since the old current index may be gone or name another
    // diagram.
    SelectDiagram(-1, 1);
}

// Comments ----------------------------------------------------------------------

int32_t PlotWindow::EditComment(int32_t index, const char** out, bool several) {
    // Returns 1 for Ok, 0 for the skip button, -1 when cancelled and -2 without an entry. Callers
    // treat negative values as "stop" and 0 as "ask no more".
    PlotPageEntry* entry = page.EntryAt(index);
    if (!entry) return -2;
    char text[kPlotNameSize];
    StrCopyN(text, entry->name, sizeof text);
    char caption[48];
    std::snprintf(caption, sizeof caption, "Kommentar zu Diagramm %d", int(index + 1));
    DiagramCommentDialog dialog(this, text, caption);
    if (several) dialog.SetSkipButton(true, "&Alle ok");
    const int result = dialog.RunModal();
    const int32_t answer = result == win::IDOK ? 1 : result == kCommentSkipResult ? 0 : -1;
    // An unchanged text leaves the document unmodified. The undo snapshot is taken before the name
    // is overwritten, and only when there was a comment to bring back.
    if (answer >= 0 && std::strcmp(text, entry->name) != 0) {
        if (entry->name[0]) undoList.PushSnapshot(entry);
        StrCopyN(entry->name, text, sizeof entry->name);
        SetModified(true);
    }
    // Points into the page entry, not into the local buffer, and is set after cancelling too.
    // Without an entry it is left untouched.
    if (out) *out = entry->name;
    return answer;
}

void PlotWindow::CmComment() {
    if (page.CurrentIndex() >= 0) EditComment(page.CurrentIndex(), nullptr, false);
}

// Diagram files -----------------------------------------------------------------

void PlotWindow::CmSaveDiagrams() {
    const int32_t n = page.Count();
    if (n < 1) return;
    IndexList chosen;
    EnumListGenerator items = DiagramItems(n, page.CurrentIndex());
    InputDlgSpec spec{};
    spec.Init("Diagrammauswahl",
              "Diagramme, die in einer Datei gespeichert werden sollen, aus&wählen:", 0,
              "Als &Vorlage speichern (ohne Daten, nur mit Kurvenvorlage)", saveAsTemplate);
    ListSelDialog dialog(this, &chosen, &items, &spec);
    if (dialog.RunModal() != win::IDOK) return;
    // The option is remembered only after Ok; a cancelled dialog leaves the earlier choice.
    saveAsTemplate = (spec.flags & kInputOptionChecked) != 0;
    SaveDiagrams(chosen, saveAsTemplate);
}

void PlotWindow::SaveDiagrams(const IndexList& indices, bool asTemplate) {
    const int32_t count = indices.Count();
    if (count < 1) return;
    const std::string name = AskDiagramFile(this);
    if (name.empty()) return;
    const bool several = count > 1;
    const char* comment = nullptr;
    // The first comment is asked for before the file is created, so cancelling here leaves an
    // existing file alone.
    int32_t answer = EditComment(indices.At(0), &comment, several);
    if (answer < 0) return;
    // The comment is kept: a later dialog may change the entry it points into.
    std::string objectName = comment ? comment : "";

    xdfile file;
    // The old file is replaced only when the new one is complete.
    const char* error = file.CreateFile(name.c_str(), 0, "", true);
    const uint16_t id = asTemplate ? kDiagramTemplateId : kDiagramFullId;
    for (int32_t k = 0; !error && k < count; ++k) {
        // Asks on only while the answers are Ok. After "&Alle ok" the remaining diagrams are
        // written under the last name entered: skipping at the second of three gives the third the
        // second's name.
        if (k > 0 && answer == 1) {
            answer = EditComment(indices.At(k), &comment, several);
            if (answer < 0) break;
            objectName = comment ? comment : "";
        }
        const Diagram* d = page.DiagramAt(indices.At(k));
        if (!d) continue;
        error = WriteDiagram(file, *d, id, objectName.c_str());
    }
    // Closing can fail as well, so its error is reported like one from writing. It is skipped
    // after an earlier error.
    if (!error) error = file.Close(true);
    if (error) ErrorBoxTitled(this, error, "Fehler:");
}

const char* PlotWindow::ReadDiagrams(xdfile& file, int32_t first, int32_t count,
                                     bool referencesOnly) {
    // An empty or invalid range is no error: null means success here, as at the end.
    if (first < 0 || count <= 0) return nullptr;
    for (int32_t n = first; n < first + count; ++n) {
        auto* diagram = new Diagram();
        char name[kPlotNameSize] = {};
        // On failure only the diagram being read is discarded; those read before it stay on the
        // page.
        if (const char* error = ReadDiagram(file, n, *diagram, kReadAll, name, referencesOnly)) {
            delete diagram;
            return error;
        }
        AddDiagram(diagram, 1, name, -1);
    }
    return nullptr;
}

int32_t PlotWindow::ListDiagramNames(IdxSel& list, int32_t first) {
    int32_t added = 0;
    for (int32_t i = 0; i < page.Count(); ++i) {
        std::string item = "Diagramm " + std::to_string(i + 1);
        if (const char* text = DiagramText(*page.DiagramAt(i)))
            item += std::string(" (") + text + ")";
        if (item.size() > 99) item.resize(99);
        // Each item carries first + i as its value, so the caller can map a choice back: with
        // first = 100 the third diagram has 102. Only items the list accepts are counted.
        if (list.AddItem(item.c_str(), first + i)) ++added;
    }
    return added;
}

void PlotWindow::CmSelectedToParent() {
    // Must be set before the message goes out, so that the parent finds the selection in the page
    // while handling it.
    page.selected = page.CurrentIndex();
    if (Parent())
        Parent()->Send(win::WM_COMMAND,
                       win::MAKEWPARAM(CM_DOCUMENT_SELECTION, CM_SELECTED_TO_PARENT),
                       win::HandleToLParam(GetHandle()));
}

// Axis commands -----------------------------------------------------------------

void PlotWindow::CmFitAllAxes() {
    Diagram* d = SnapshotCurrent();
    if (!d) return;
    if (const char* error = d->AutoScaleAll(true)) ErrorBoxHelp(this, error, 0);
    // Runs after a scaling error too, so the window follows whatever state the axes are in.
    OnDiagramChanged(nullptr);
}

void PlotWindow::CmSwapXY() {
    Diagram* d = SnapshotCurrent();
    if (!d) return;
    d->SwapXYAxes();
    OnDiagramChanged(nullptr);
}

void PlotWindow::CmAxisStyle(win::UINT id) {
    // Left before the snapshot, so this command puts nothing on the undo list.
    if (id == 6953) return;
    Diagram* d = SnapshotCurrent();
    if (!d) return;
    const int32_t groups = d->axisGroups.Count();
    // First pass of "an allen Achsen": axes take over the scale type of their partner and are
    // linked to it. Axes with a scaleType of 2 or more are left out here, but still get their tick
    // bits in the second pass.
    if (id == 6952) {
        for (int32_t g = 0; g < groups; ++g)
            for (int32_t kind = 0; kind < kAxisKinds; ++kind) {
                Axis* axis = d->AxisAt(kind, g);
                if (!axis || axis->scaleType >= 2) continue;
                Axis* partner = PartnerAxis(*d, *axis, kind, g);
                if (!partner) continue;
                axis->SetScaleType(partner->scaleType, 0);
                axis->tickFlags = uint16_t(axis->tickFlags & ~0x30);
                // An existing link is kept. The 1 added matches PartnerAxis, which takes it off
                // again.
                if (axis->link <= 0) axis->link = int16_t(1 + partner->axisId);
            }
    }
    for (int32_t g = 0; g < groups; ++g)
        for (int32_t kind = 0; kind < kAxisKinds; ++kind) {
            Axis* axis = d->AxisAt(kind, g);
            if (!axis) continue;
            switch (id) {
            case 6949:
                axis->tickOutside = 0;
                break;
            case 6950:
                axis->tickOutside = 0.5;
                break;
            case 6951:
                axis->tickOutside = 1.0;
                break;
            case 6952:
                // Both side bits are cleared first, so that exactly one side is set afterwards.
                axis->tickFlags =
                    uint16_t((axis->tickFlags & ~0x03) | TickSideBits(*d, *axis, kind));
                break;
            case 6954:
            case 6955:
                // Switches the grid of the first axis group only; the other groups keep theirs.
                if (g == 0) axis->gridSegment = axis->gridSegment2 = id == 6954 ? 0 : -0.01;
                break;
            case 6956:
            case 6957:
            case 6958:
                // Changes the pattern of grids that are already on, in all groups; GridStyle
                // leaves a 0 at 0.
                axis->gridSegment = GridStyle(axis->gridSegment, id);
                axis->gridSegment2 = GridStyle(axis->gridSegment2, id);
                break;
            case 6959:
                axis->tickFlags = uint16_t(axis->tickFlags | 0x0C);
                break;
            case 6960:
                axis->tickFlags = uint16_t(axis->tickFlags & ~0x0C);
                break;
            default:
                break;
            }
        }
    d->layoutDirty = 1;
    OnDiagramChanged(nullptr);
}

// Axis chooser ------------------------------------------------------------------

AxisIList::AxisIList(win::Window* parent, int id, const Diagram& diagram, int32_t initial)
    : IdxListBox(parent, id, -3 * std::max(diagram.axisGroups.Count(), 1), initial),
      diagram_(diagram) {}

// The value is an axis id, and ids run through the groups in blocks of kAxisKinds, so the division
// gives the group. The result is -1 for an invalid group, 0 for an axis that does not exist and 1
// for an inserted line.
int AxisIList::AddEntry(int value) {
    if (!diagram_.axisGroups.IsValidGroup(value / kAxisKinds)) return -1;
    const Axis* axis = diagram_.AxisById(value);
    if (!axis) return 0;
    // The buffer is one character longer than the field and zeroed, so the text ends properly even
    // when the name fills its field.
    char name[sizeof axis->axisName + 1] = {};
    std::memcpy(name, axis->axisName, sizeof axis->axisName);
    std::string item = name;
    if (axis->title[0]) {
        char title[sizeof axis->title + 1] = {};
        std::memcpy(title, axis->title, sizeof axis->title);
        item += std::string(":  ") + title;
    }
    InsertString(item.c_str(), -1);
    return 1;
}

IdxListBox* AxisListGenerator::Create(win::Window* dialog, int id) {
    return new AxisIList(dialog, id, diagram, initial);
}

Axis* PlotWindow::ChooseAxis(int32_t* id, const char* prompt, const char* caption) {
    const Diagram* d = Current();
    if (!d || d->axisGroups.Count() < 1) return nullptr;
    // The preselected axis is the caller's if *id is 0 or more, else the marked one, else axis 0.
    // *id is overwritten only when an axis was really chosen.
    int32_t wanted = id ? *id : -1;
    if (wanted < 0) {
        const DiagElement* marked = MarkedObject();
        wanted = marked && marked->type == kElemAxis ? marked->index : 0;
    }
    std::string title;
    if (caption) {
        title = caption;
    } else {
        title = "Achsenauswahl";
        if (page.Count() > 1) title += " aus Diagramm " + std::to_string(page.CurrentIndex() + 1);
    }
    IndexList result;
    AxisListGenerator axes(*d, wanted);
    ListSelDialog dialog(this, &result, &axes, title.c_str(), prompt, 0, kSelSingle);
    if (dialog.RunModal() != win::IDOK || result.Count() < 1) return nullptr;
    Axis* chosen = d->AxisById(result.At(0));
    if (chosen && id) *id = result.At(0);
    return chosen;
}

// Defaults ----------------------------------------------------------------------

namespace {

constexpr const char* kIniDenied = "Zugriff auf INI-Datei verweigert!";
// F1 in the question which settings become the defaults: the plot window's page.
constexpr int32_t kPlotWindowHelp = 4300;

// The section, or null after the message when it cannot be opened or written.
std::unique_ptr<ProfileKey> WritableSection(PlotWindow& window, ProfileKey* key) {
    // Takes ownership of the raw key at once, so it is released on the refusing path too.
    std::unique_ptr<ProfileKey> section{key};
    if (section && !SettingsFileReadOnly(*section)) return section;
    ErrorBoxHelp(&window, kIniDenied, 0);
    return nullptr;
}

bool WritePlotSection(PlotWindow& w, ProfileKey& key) {
    const win::LOGFONTA& f = w.baseFont;
    const std::pair<const char*, int32_t> values[] = {
        {"PaperColorVal", w.backgroundColor},
        {"DecimalChar", w.decimalChar},
        {"MultiplChar", w.multiplChar},
        {"FNamePrnPos", w.fNamePrnPos},
        {"fWidth", f.lfWidth},
        {"fEscapement", f.lfEscapement},
        {"fOrientation", f.lfOrientation},
        {"fWeight", f.lfWeight},
        {"fItalic", f.lfItalic},
        {"fUnderline", f.lfUnderline},
        {"fStrikeOut", f.lfStrikeOut},
        {"fCharSet", f.lfCharSet},
        {"fOutPrecision", f.lfOutPrecision},
        {"fClipPrecision", f.lfClipPrecision},
        {"fQuality", f.lfQuality},
        {"fPitchAndFamily", f.lfPitchAndFamily},
    };
    // In the lines below the write stands before "&& ok", so every value is still attempted after
    // one has failed, and ok stays false from then on.
    bool ok = true;
    for (const auto& [name, value] : values)
        ok = key.WriteInt(name, value) && ok;
    ok = key.WriteDouble("PaperWidth", w.paperWidth) && ok;
    ok = key.WriteDouble("PaperHeight", w.paperHeight) && ok;
    // The base font's height in points (it is kept in tenths of a point).
    ok = key.WriteDouble("FontHeight", f.lfHeight / 10.0) && ok;
    // As with the axis names, the extra zero ends a face name that fills its whole field.
    char face[sizeof f.lfFaceName + 1] = {};
    std::memcpy(face, f.lfFaceName, sizeof f.lfFaceName);
    ok = key.WriteString("fFaceName", face) && ok;
    for (int32_t i = 0; i < ColorTable::kCount; ++i)
        ok = key.WriteIntF("RGB%d", i, int32_t(w.palette.entries[i])) && ok;
    return ok;
}

bool WriteDiagramSection(const Diagram& d, ProfileKey& key) {
    const bool flat = d.diagramType == kDiagram2D;
    const double position[2] = {d.originX, d.originY};
    const double size[3] = {d.relWidth, d.relHeight, d.relDepth};
    bool ok = key.WriteDoubles("Position", position, 2);
    ok = key.WriteDoubles("Size", size, flat ? 2 : 3) && ok;
    if (!flat) ok = key.WriteDouble("Angle", d.viewAngle) && ok;
    const int32_t groups = d.axisGroups.Count();
    for (int32_t g = 0; g < groups; ++g)
        for (int32_t kind = 0; kind < (flat ? 2 : kAxisKinds); ++kind) {
            // Slots count from 1, with two axes per group in flat diagrams and three otherwise.
            // Kind 1 of group 1 is slot 4 in a flat diagram and slot 5 in the others.
            const int32_t slot = flat ? 2 * g + kind + 1 : kind + 3 * g + 1;
            const Axis* axis = d.AxisAt(kind, g);
            // A missing axis is recorded as type -1, and its other keys are not written.
            ok = key.WriteIntF("Axis%d.Type", slot, axis ? axis->scaleType : -1) && ok;
            if (!axis) continue;
            ok = key.WriteStringF("Axis%d.Name", slot, axis->axisName) && ok;
            ok = key.WriteIntF("Axis%d.Link", slot, axis->link) && ok;
            const double pos[2] = {axis->position, axis->position2};
            const double grid[2] = {axis->gridSegment, axis->gridSegment2};
            ok = key.WriteDoublesF("Axis%d.Pos", slot, pos, flat ? 1 : 2) && ok;
            ok = key.WriteDoublesF("Axis%d.Grid", slot, grid, flat ? 1 : 2) && ok;
        }
    return ok;
}

} // namespace

void PlotWindow::CmSaveDefaults() {
    // Without diagrams there are no diagram settings to offer, so the plot settings are saved
    // without a question.
    int32_t choice = 1;
    if (page.Count() > 0) {
        ButtonDlgSpec spec{};
        spec.caption = "Ploteinstellungen speichern";
        spec.prompt = "\nWelche Einstellungen sollen gespeichert werden?";
        spec.buttonText[0] = "Grundeinstellungen";
        spec.buttonText[1] = "Diagrammvorgaben";
        spec.buttonText[2] = "Alle speichern";
        spec.helpId = kPlotWindowHelp;
        ButtonDialog dialog(this, &spec);
        dialog.RunModal();
        choice = spec.result;
    }
    if (choice < 1 || choice > 3) return;
    // Choice 1 saves the plot settings, 2 those of the current diagram, 3 both. If the first part
    // of 3 fails, the second is not tried.
    if (choice != 2) {
        std::unique_ptr<ProfileKey> key = WritableSection(*this, SettingsSection("Plot", nullptr));
        if (!key) return;
        if (!WritePlotSection(*this, *key)) {
            ErrorBoxHelp(this, kIniDenied, 0);
            return;
        }
    }
    const Diagram* d = Current();
    if (choice == 1 || !d) return;
    std::unique_ptr<ProfileKey> key =
        WritableSection(*this, DiagSettingsSection(this, d->diagramType != kDiagram2D));
    if (!key) return;
    if (!WriteDiagramSection(*d, *key)) ErrorBoxHelp(this, kIniDenied, 0);
}

// Diagram management in the plot window: the grid arrangement and its dialog, the
// stacking order by dragging, choosing by quick selection, deleting, comments,
// diagram files (comment per diagram, "&Alle ok", templates, the old file kept on
// cancel), the axis style commands and the defaults written to the settings file,
// refused when that file is read-only.
#include "plotwin/plot_diagrams.h"

#include "notice_frame.h"

#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/xdf_container.h"
#include "platform/qt/app.h"
#include "platform/qt/dc.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_axes.h"
#include "support/plot/diagram_builder.h"
#include "support/uikit/cleared_settings.h"
#include "plot/model/plot_records.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/controls/index_list.h"
#include "uikit/dialogs/drag_list_dialog.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/settings/profile_key.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "support/core/test_arrays.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using win::TestDriver;
using win::Window;

// A main frame that hands out settings sections and counts change notices.
class SettingsFrame : public NoticeFrame {
public:
    using NoticeFrame::NoticeFrame;
    VQ_DECLARE_RESPONSE_TABLE(SettingsFrame);
    // The section name arrives as a pointer in `l`, and `w` equal to 3 passes false as the key's
    // last argument while other values pass true. The key is made on the heap and handed back as
    // the message result; the frame keeps no pointer to it.
    win::LRESULT EvGetKey(win::WPARAM w, win::LPARAM l) {
        return reinterpret_cast<win::LRESULT>(
            new ProfileKey(kProfileRoot, reinterpret_cast<const char*>(l), w != 3));
    }
    // Records the command and reports it as handled without calling the base class, so a test can
    // inspect which id, code and sender reached the parent.
    bool EvCommand(win::UINT id, win::HWND control, win::UINT code) override {
        commands.push_back({id, code, control});
        return true;
    }
    struct Command {
        win::UINT id, code;
        win::HWND control;
    };
    std::vector<Command> commands;
};
VQ_DEFINE_RESPONSE_TABLE(SettingsFrame, NoticeFrame,
                         win::OnMessage<&SettingsFrame::EvGetKey>(WM_PROFILEKEY))

// A 2-D diagram with axes, one curve and a title.
Diagram* TitledDiagram(const char* title) {
    // The two axes, kinds 0 and 1 of group 0, go in before the curve with the points (0,1), (1,3)
    // and (2,2). Tests for axis commands rely on both axes being there.
    Diagram* d = NewDiagram(kDiagram2D);
    SetDiagramOrigin(*d, 0.1, 0.2);
    SetDiagramSize(*d, 0.3, 0.3, 0);
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.Init(kind, 0);
        AddAxisFromDesc(*d, desc);
    }
    AddCurveFromArrays(*d, Values({0, 1, 2}), Values({1, 3, 2}), nullptr, 1, true, false);
    std::snprintf(SettingsOf(*d).title, sizeof SettingsOf(*d).title, "%s", title);
    return d;
}

// Frame and plot window with n diagrams titled D1 to Dn. The frame becomes the main window before
// the plot window is made. The destructor body runs before the member `frame` is destroyed, so the
// application never keeps a pointer to a dead frame. The fixture does not delete `w` itself.
struct PlotPlotDiagrams {
    SettingsFrame frame;
    PlotWindow* w = nullptr;
    explicit PlotPlotDiagrams(int n) {
        frame.Create();
        win::App::Instance().SetMainWindow(&frame);
        w = new PlotWindow(&frame, "Plot");
        w->Create();
        for (int i = 0; i < n; ++i) {
            const std::string title = "D" + std::to_string(i + 1);
            w->AddDiagram(TitledDiagram(title.c_str()), 1, nullptr, -1);
        }
    }
    ~PlotPlotDiagrams() { win::App::Instance().SetMainWindow(nullptr); }
    Diagram* At(int i) const { return w->page.DiagramAt(i); }
    // Titles in page order, index 0 first, so a single comparison shows restacking, removal and
    // undo.
    std::vector<std::string> Titles() const {
        std::vector<std::string> out;
        for (int i = 0; i < w->page.Count(); ++i)
            out.push_back(SettingsOf(*At(i)).title);
        return out;
    }
    // Sends the menu command through the window's message handling. Dialogs open while this call
    // is running, so a test must queue its answers in the TestDriver beforehand.
    void Run(uint32_t id) { w->Send(win::WM_COMMAND, id, 0); }
};

// Gives null both for a missing control and for one whose widget is not a QListWidget; callers
// have to check or accept a crash-free empty result through Texts.
QListWidget* ListOf(Window& w, int id) {
    Window* c = w.ChildWithId(id);
    return c ? qobject_cast<QListWidget*>(c->Widget()) : nullptr;
}

std::vector<std::string> Texts(Window& w, int id) {
    std::vector<std::string> out;
    if (QListWidget* l = ListOf(w, id))
        for (int i = 0; i < l->count(); ++i)
            out.push_back(l->item(i)->text().toStdString());
    return out;
}

// Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
// list widget. The ASSERT leaves only this helper; the calling test continues after a missing
// list.
void ClickRow(Window& w, int id, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QListWidget* l = ListOf(w, id);
    ASSERT_NE(l, nullptr);
    QTest::mouseClick(l->viewport(), Qt::LeftButton, mods,
                      l->visualItemRect(l->item(row)).center());
}

// Qt reports no causing button for a move, so the button is derived from the event type. `held` is
// the state after the event: LeftButton for press and drag, NoButton for release. sendEvent
// delivers at once, which is why the event may live on the stack.
void Mouse(QWidget* vp, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

// Answers the next file dialogs with the name.
struct FileAnswer {
    // The name is captured by value, so the hook does not depend on the caller's string. It
    // accepts each file dialog while this object lives and also checks that a save dialog with the
    // diagram title was requested.
    explicit FileAnswer(std::string name) {
        win::SetFileDialogHookForTesting([name](const win::FileDialogRequest& r) {
            EXPECT_TRUE(r.save);
            EXPECT_EQ(r.title, "Diagramm speichern (*.dgm)");
            win::FileDialogResult out;
            out.accepted = true;
            out.names.push_back(name);
            return std::optional<win::FileDialogResult>(out);
        });
    }
    // An empty hook is installed so that the canned name cannot answer a dialog of a later test.
    ~FileAnswer() { win::SetFileDialogHookForTesting({}); }
};

// --- Arrangement -----------------------------------------------------------------

TEST(PlotDiagramsArrange, FiveDiagramsInTwoRowsByRowsAndByColumns) {
    struct Case {
        uint32_t flags;
        // The cell (column, row from the top) of each diagram.
        int cell[5][2];
    };
    // Five diagrams in two rows need three columns, as 5 / 2 rounds up to 3. With
    // kArrangeColumnCount the same 2 counts columns, and the rounding gives three rows instead.
    const Case cases[] = {
        {0, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}},
        {kArrangeByColumns, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}},
        // Two given columns: three rows.
        {kArrangeColumnCount, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        PlotPlotDiagrams p(5);
        ASSERT_TRUE(p.w->ArrangeInGrid(2, 0, 0, 0, c.flags));
        const bool columns = c.flags & kArrangeColumnCount;
        const double w = columns ? 0.5 : 1.0 / 3, h = columns ? 1.0 / 3 : 0.5;
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(SettingsOf(*p.At(i)).originX, c.cell[i][0] * w, 1e-9) << i;
            // Origins are measured from the lower edge while the table counts rows from the top.
            // With h = 0.5 row 0 lands at 1 - 0.5 - 0 = 0.5 and row 1 at 0; with h = 1/3 row 2
            // lands at 0.
            EXPECT_NEAR(SettingsOf(*p.At(i)).originY, 1 - h - c.cell[i][1] * h, 1e-9) << i;
        }
    }
}

TEST(PlotDiagramsArrange, MarginAndSpacingInMillimetresOfThePaper) {
    PlotPlotDiagrams p(2);
    // 297 mm x 210 mm, one row of two: cells of (297 - 20 - 10) / 2 mm.
    ASSERT_TRUE(p.w->ArrangeInGrid(1, 10, 10, 0, 0));
    // The first cell begins right after the left margin. The second follows margin, one cell and
    // one gap: 10 + 133.5 + 10 = 153.5 mm, about 0.517 of the width.
    EXPECT_NEAR(SettingsOf(*p.At(0)).originX, 10.0 / 297, 1e-9);
    EXPECT_NEAR(SettingsOf(*p.At(1)).originX, (10.0 + 133.5 + 10) / 297, 1e-9);
    EXPECT_NEAR(SettingsOf(*p.At(0)).originY, 10.0 / 210, 1e-9);
}

TEST(PlotDiagramsArrange, ResizingKeepsHeightsPositiveEvenForAHugeMargin) {
    PlotPlotDiagrams p(3);
    // A margin of 400 mm on each side leaves less than nothing of a 297 mm page, and reference 7
    // does not exist among three diagrams. Heights must still stay at 0.001 or above, and widths
    // and origins must be finite.
    ASSERT_TRUE(p.w->ArrangeInGrid(1, 400, 2, 7, kArrangeResize | kArrangeEqualData));
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(SettingsOf(*p.At(i)).relHeight, 0.001) << i;
        EXPECT_TRUE(std::isfinite(SettingsOf(*p.At(i)).relWidth)) << i;
        EXPECT_TRUE(std::isfinite(SettingsOf(*p.At(i)).originX)) << i;
    }
    PlotPlotDiagrams empty(0);
    // A page without diagrams has nothing to arrange, which is reported as false.
    EXPECT_FALSE(empty.w->ArrangeInGrid(2, 0, 0, 0, 0));
}

TEST(PlotDiagramsArrange, DialogArrangesAndTheChangeCanBeUndone) {
    PlotPlotDiagrams p(2);
    // The current diagram is offered as the reference in the dialog. Index 1 appears there as "2",
    // since the dialog counts from 1.
    p.w->SelectDiagram(1, -1);
    const double before = SettingsOf(*p.w->Current()).originX;
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        auto& d = static_cast<win::Dialog&>(w);
        EXPECT_EQ(d.GetWindowText(), "Diagramme anordnen:");
        EXPECT_EQ(d.GetDlgItemText(IDC_ARRANGE_COUNT), "2");
        EXPECT_EQ(d.GetDlgItemText(IDC_ARRANGE_REFERENCE), "2");
        TestDriver::TypeText(w, IDC_ARRANGE_COUNT, "1");
        TestDriver::Click(w, IDC_ARRANGE_FLAGS + 2); // no resizing
        TestDriver::Click(w, IDC_ARRANGE_FLAGS + 4); // the whole paper
        TestDriver::Click(w, IDC_ARRANGE_OK);
    });
    p.Run(CM_ARRANGE_DIAGRAMS);
    // One row: the second diagram in the right half, after 2 mm of spacing.
    EXPECT_NEAR(SettingsOf(*p.At(1)).originX, (297.0 - 2) / 2 / 297 + 2.0 / 297, 1e-9);
    EXPECT_EQ(CurrentArrangeValues().count, 1);
    // Only the equal-data flag is left after the two clicks, which shows that they switched off
    // options that were on by default.
    EXPECT_EQ(CurrentArrangeValues().flags, uint32_t(kArrangeEqualData));
    p.w->CmUndo();
    EXPECT_DOUBLE_EQ(SettingsOf(*p.w->Current()).originX, before);
    // The dialog values outlive the window, so they are reset here; otherwise the next arrange
    // dialog in this process would start with count 1.
    CurrentArrangeValues() = ArrangeValues{};
}

// Draws the page once, so that every diagram knows its plot rectangle.
void DrawOnce(PlotWindow& w) {
    // 900 x 636 has nearly the proportions of the 297 x 210 mm page (1.415 against 1.414). The
    // image is declared before the DC that paints on it, so it is destroyed after it.
    QImage img(900, 636, QImage::Format_RGB32);
    win::BitmapDC dc(img);
    const win::RECT r{0, 0, 900, 636};
    w.DrawPage(dc, true, r, r);
}

TEST(PlotDiagramsArrange, EqualDataAreasFromAMissingReferenceTakeTheFirstDiagram) {
    // Every call builds its own page, so results of different references can be compared without
    // one arrangement affecting the next. The reference is an index from 0 here, unlike in the
    // dialog.
    auto arranged = [](int32_t reference, bool bigTitle) {
        PlotPlotDiagrams p(3);
        if (bigTitle) SettingsOf(*p.At(1)).relFontSize *= 3; // a wider decoration on diagram 2
        DrawOnce(*p.w);
        EXPECT_TRUE(p.w->ArrangeInGrid(1, 5, 5, reference, kArrangeResize | kArrangeEqualData));
        // Three values per diagram: origin X, width, height. Diagram 1 fills 0 to 2, diagram 2
        // fills 3 to 5 and diagram 3 fills 6 to 8, so [1] against [4] compares widths and [2]
        // against [8] heights.
        std::vector<double> out;
        for (int i = 0; i < 3; ++i)
            out.insert(out.end(), {SettingsOf(*p.At(i)).originX, SettingsOf(*p.At(i)).relWidth,
                                   SettingsOf(*p.At(i)).relHeight});
        return out;
    };
    const std::vector<double> fromFirst = arranged(0, true);
    // 99 is beyond the three diagrams and must give exactly the result of reference 0, not merely
    // a similar one.
    EXPECT_EQ(arranged(99, true), fromFirst);
    // All three data areas are equal, and they fit their cells beside the
    // decoration.
    EXPECT_DOUBLE_EQ(fromFirst[1], fromFirst[4]);
    EXPECT_DOUBLE_EQ(fromFirst[2], fromFirst[8]);
    // Two margins and two gaps of 5 mm each leave 277 mm, so a cell is about 92.3 mm or 0.311 of
    // the page width.
    const double cell = (297.0 - 10 - 10) / 3 / 297;
    EXPECT_GT(fromFirst[1], 0.5 * cell);
    EXPECT_LT(fromFirst[1], cell);
    // The second data area starts more than one cell after the first, because the 5 mm gap and the
    // wider decoration of diagram 2 both push it to the right.
    EXPECT_GT(fromFirst[3], fromFirst[0] + cell);
    // Based on the diagram with the larger decoration the data areas shrink.
    EXPECT_LT(arranged(1, true)[1], fromFirst[1]);
}

// --- Order, choice and quick selection ----------------------------------------------

TEST(PlotDiagramsOrder, DraggingTheFirstBelowTheThirdRestacksThePage) {
    PlotPlotDiagrams p(3);
    // The pointer is kept because the index changes: after the drag the same diagram sits at index
    // 2 and must still be current.
    Diagram* first = p.At(0);
    p.w->SelectDiagram(0, -1);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(w.GetWindowText(),
                  "Reihenfolge, in der die Diagramme übereinander liegen, ordnen:");
        // The labels count from 1, and the star marks the current diagram.
        EXPECT_EQ(Texts(w, kDragListCtrl), (std::vector<std::string>{"1: D1 *", "2: D2", "3: D3"}));
        QListWidget* l = ListOf(w, kDragListCtrl);
        QWidget* vp = l->viewport();
        // Looked up at each call, so the position comes from the list's layout at that moment and
        // not from before the drag.
        auto centre = [&](int row) { return l->visualItemRect(l->item(row)).center(); };
        Mouse(vp, QEvent::MouseButtonPress, centre(0), Qt::LeftButton);
        Mouse(vp, QEvent::MouseMove, centre(1), Qt::LeftButton);
        Mouse(vp, QEvent::MouseMove, centre(2), Qt::LeftButton);
        Mouse(vp, QEvent::MouseButtonRelease, centre(2), Qt::NoButton);
        TestDriver::Click(w, win::IDOK);
    });
    p.Run(CM_ORDER_DIAGRAMS);
    EXPECT_EQ(p.Titles(), (std::vector<std::string>{"D2", "D3", "D1"}));
    // The current diagram follows its diagram.
    EXPECT_EQ(p.w->Current(), first);
}

TEST(PlotDiagramsChoose, QuickSelectionKeys) {
    struct Case {
        int start;
        int key;
        int expect;
    };
    // Keys up to 8 are taken as an index: 2 selects index 2, while 8 does not exist among four
    // diagrams and leaves index 1 current. 9 goes to the last diagram, 10 one back and 11 one
    // forward. The last two stop at the ends, so 10 at index 0 stays 0 and 11 at index 3 stays 3.
    const Case cases[] = {
        {0, 2, 2}, {0, 9, 3}, {0, 10, 0}, {2, 10, 1}, {2, 11, 3}, {3, 11, 3}, {1, 8, 1},
    };
    PlotPlotDiagrams p(4);
    for (const Case& c : cases) {
        p.w->SelectDiagram(c.start, -1);
        // The message answers 1 even where the selection does not move.
        EXPECT_EQ(p.w->Send(WM_QUICKSELECT, win::WPARAM(c.key), 0), 1);
        EXPECT_EQ(p.w->page.CurrentIndex(), c.expect) << c.start << " " << c.key;
    }
}

TEST(PlotDiagramsChoose, DialogMakesTheChosenDiagramCurrent) {
    PlotPlotDiagrams p(3);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(Texts(w, IDC_SEL_LIST),
                  (std::vector<std::string>{"Diagramm 1", "Diagramm 2", "Diagramm 3"}));
        EXPECT_EQ(static_cast<win::Dialog&>(w).GetDlgItemText(IDC_SEL_PROMPT),
                  "Bearbeite Diagramm:\n(Schnellauswahl mit Alt-1,2,.. Alt +, Alt -)");
        // rfind with position 0 is a prefix test; the rest of the window title is left open.
        EXPECT_EQ(w.GetWindowText().rfind("Diagrammauswahl : ", 0), 0u);
        ClickRow(w, IDC_SEL_LIST, 2);
        TestDriver::Click(w, win::IDOK);
    });
    p.Run(CM_CHOOSE_DIAGRAM);
    EXPECT_EQ(p.w->page.CurrentIndex(), 2);
}

TEST(PlotDiagramsChoose, NamesForListsAndTheSelectionForTheParent) {
    PlotPlotDiagrams p(2);
    // An empty title makes the list name fall back to the caption, so the second entry reads
    // "Diagramm 2 (Spektrum)".
    std::snprintf(SettingsOf(*p.At(1)).title, sizeof SettingsOf(*p.At(1)).title, "%s", "");
    std::snprintf(SettingsOf(*p.At(1)).caption, sizeof SettingsOf(*p.At(1)).caption, "%s",
                  "Spektrum");
    struct Names : IdxSel {
        Names() : IdxSel(0, -1) {}
        // A negative position appends, otherwise the text is inserted there; the return value is
        // the index where the text ended up.
        int InsertString(const char* text, int position) override {
            texts.insert(texts.begin() + (position < 0 ? texts.size() : size_t(position)), text);
            return position < 0 ? int(texts.size()) - 1 : position;
        }
        int GetCount() const override { return int(texts.size()); }
        std::vector<std::string> texts;
    } names;
    EXPECT_EQ(p.w->ListDiagramNames(names, 100), 2);
    EXPECT_EQ(names.texts, (std::vector<std::string>{"Diagramm 1 (D1)", "Diagramm 2 (Spektrum)"}));
    // The base 100 is added to the diagram index, so the second entry carries 101.
    EXPECT_EQ(names.ValueAt(1), 101);

    p.w->SelectDiagram(1, -1);
    p.Run(CM_SELECTED_TO_PARENT);
    EXPECT_EQ(p.w->page.selected, 1);
    // A fatal check, because the lines below index the first command and would read past an empty
    // vector.
    ASSERT_EQ(p.frame.commands.size(), 1u);
    EXPECT_EQ(p.frame.commands[0].id, 11711u);
    EXPECT_EQ(p.frame.commands[0].code, 11712u);
    EXPECT_EQ(p.frame.commands[0].control, p.w->GetHandle());
}

// --- New and deleted diagrams ----------------------------------------------------------

TEST(PlotDiagramsNew, NewDiagramsAreScaledAddedAndMadeCurrent) {
    PlotPlotDiagrams p(1);
    p.Run(CM_NEW_DIAGRAM);
    ASSERT_EQ(p.w->page.Count(), 2);
    EXPECT_EQ(p.w->page.CurrentIndex(), 1);
    EXPECT_EQ(SettingsOf(*p.w->Current()).diagramType, kDiagram2D);
    // Adding without a diagram is refused with null.
    EXPECT_EQ(p.w->AddNewDiagram(nullptr), nullptr);
    TestDriver driver;
    p.w->SelectDiagram(1, -1);
    // Restricts painting to the new current diagram. The driver created above collects message
    // boxes, so an error raised while drawing it is reported with its text instead of blocking the
    // test.
    p.w->paintCurrentOnly = 1;
    DrawOnce(*p.w);
    for (const auto& b : driver.Boxes())
        ADD_FAILURE() << b.caption << " " << b.text;
}

TEST(PlotDiagramsDelete, TwoAndFourGoFromTheHighestDown) {
    PlotPlotDiagrams p(5);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Diagramm(e) löschen:");
        EXPECT_EQ(static_cast<win::Dialog&>(w).GetDlgItemText(IDC_SEL_PROMPT),
                  "Diagramme, die gelöscht werden sollen, aus&wählen:");
        ClickRow(w, IDC_SEL_LIST, 1);
        // Ctrl adds to the selection; a plain click would drop row 1 again. The modifiers are
        // released afterwards so that the click on OK is an ordinary one.
        ClickRow(w, IDC_SEL_LIST, 3, Qt::ControlModifier);
        TestDriver::ReleaseModifiers();
        TestDriver::Click(w, win::IDOK);
    });
    p.Run(CM_DELETE_DIAGRAMS);
    // Indices 1 and 3 are removed from the top down. Taking index 1 first would move D4 to index
    // 2, and index 3 would then hit D5.
    EXPECT_EQ(p.Titles(), (std::vector<std::string>{"D1", "D3", "D5"}));
    // Both removals are kept for undo; the first undo brings back diagram 2 at its place.
    EXPECT_EQ(p.w->undoList.Count(), 2);
    // Undo works backwards: diagram 2 was removed last, so it returns first, while D4 stays
    // deleted.
    p.w->CmUndo();
    EXPECT_EQ(p.Titles(), (std::vector<std::string>{"D1", "D2", "D3", "D5"}));
}

TEST(PlotDiagramsDelete, ASingleDiagramIsDeletedOnlyAfterYes) {
    // Each answer gets a fresh page, since Yes empties it. With one diagram there is nothing to
    // choose, so only the question box appears and no list dialog has to be queued.
    for (int answer : {win::IDNO, win::IDYES}) {
        PlotPlotDiagrams p(1);
        TestDriver driver;
        driver.AnswerNextBox(answer);
        p.Run(CM_DELETE_DIAGRAMS);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(driver.Boxes()[0].text.find("Diagramm löschen ?"), std::string::npos);
        EXPECT_EQ(p.w->page.Count(), answer == win::IDYES ? 0 : 1);
    }
}

// --- Comments and diagram files -------------------------------------------------------

TEST(PlotDiagramsComment, OkStoresCancelKeepsAndAChangedNameIsUndoable) {
    PlotPlotDiagrams p(1);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Kommentar zu Diagramm 1");
        // With a single diagram there are no further comments to skip.
        EXPECT_FALSE(w.ChildWithId(IDC_COMMENT_SKIP)->IsWindowEnabled());
        TestDriver::TypeText(w, IDC_COMMENT_LINE1, "Messung A");
        TestDriver::Click(w, win::IDOK);
    });
    p.Run(CM_DIAGRAM_COMMENT);
    EXPECT_STREQ(p.w->page.EntryAt(0)->name, "Messung A");
    EXPECT_EQ(p.w->undoList.Count(), 0); // the old name was empty

    driver.OnNextModal([](Window& w) {
        TestDriver::TypeText(w, IDC_COMMENT_LINE1, "verworfen");
        TestDriver::Click(w, win::IDCANCEL);
    });
    // EditComment returns 1 for a stored change, -1 for cancel and -2 for an index not on the
    // page. After a cancel `out` still delivers the name stored before.
    const char* out = nullptr;
    EXPECT_EQ(p.w->EditComment(0, &out, false), -1);
    EXPECT_STREQ(out, "Messung A");

    driver.OnNextModal([](Window& w) {
        TestDriver::TypeText(w, IDC_COMMENT_LINE1, "Messung B");
        TestDriver::Click(w, win::IDOK);
    });
    EXPECT_EQ(p.w->EditComment(0, &out, false), 1);
    EXPECT_STREQ(out, "Messung B");
    // This time a non-empty name was replaced, so the change is recorded for undo.
    EXPECT_EQ(p.w->undoList.Count(), 1);
    EXPECT_EQ(p.w->EditComment(4, &out, false), -2);
}

// The descriptions and entry ids of the diagram records of a file.
std::vector<std::pair<std::string, uint16_t>> DiagramRecords(const std::string& name) {
    std::vector<std::pair<std::string, uint16_t>> out;
    xdfile file;
    // OpenFile and ReadDiagram return null on success. An unreadable file therefore gives an empty
    // list, and a record that fails ends the loop with those read so far.
    if (file.OpenFile(name.c_str(), false)) return out;
    for (int32_t n = 0; n < file.CountEntries(15); ++n) {
        // A new diagram for each record, freed at the end of the pass, so nothing carries over
        // from one record to the next.
        DiagramPtr owned(NewDiagramToRead());
        Diagram& d = *owned;
        char description[kPlotNameSize] = {};
        if (ReadDiagram(file, n, d, kReadAll, description, false)) break;
        out.push_back({description, file.FindEntryId(n, 15)});
    }
    file.Close(false);
    return out;
}

TEST(PlotDiagramsSave, AllOkAtTheFirstCommentWritesAllThreeWithIt) {
    TempFolder folder;
    const std::string name = folder.File("drei.dgm");
    PlotPlotDiagrams p(4);
    TestDriver driver;
    FileAnswer answer(name);
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Diagrammauswahl");
        EXPECT_EQ(static_cast<win::Dialog&>(w).GetDlgItemText(IDC_SEL_OPTION),
                  "Als &Vorlage speichern (ohne Daten, nur mit Kurvenvorlage)");
        // Rows 0, 2 and 3 are selected, so the file receives D1, D3 and D4 as records 0, 1 and 2.
        ClickRow(w, IDC_SEL_LIST, 0);
        ClickRow(w, IDC_SEL_LIST, 2, Qt::ControlModifier);
        ClickRow(w, IDC_SEL_LIST, 3, Qt::ControlModifier);
        TestDriver::ReleaseModifiers();
        TestDriver::Click(w, win::IDOK);
    });
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Kommentar zu Diagramm 1");
        EXPECT_EQ(static_cast<win::Dialog&>(w).GetDlgItemText(IDC_COMMENT_SKIP), "&Alle ok");
        TestDriver::TypeText(w, IDC_COMMENT_LINE1, "Serie");
        // This button applies the typed comment to the remaining diagrams as well. Hence only two
        // modal dialogs run, the selection and one comment, though three diagrams are written.
        TestDriver::Click(w, IDC_COMMENT_SKIP);
    });
    p.Run(CM_SAVE_DIAGRAMS);
    EXPECT_EQ(driver.ModalRuns(), 2);
    EXPECT_TRUE(driver.Boxes().empty());
    using Records = std::vector<std::pair<std::string, uint16_t>>;
    EXPECT_EQ(
        DiagramRecords(name),
        (Records{{"Serie", kDiagramFullId}, {"Serie", kDiagramFullId}, {"Serie", kDiagramFullId}}));
    EXPECT_STREQ(p.w->page.EntryAt(0)->name, "Serie");

    // Read back into a new plot: the names travel with the diagrams.
    PlotPlotDiagrams q(0);
    xdfile file;
    ASSERT_EQ(file.OpenFile(name.c_str(), false), nullptr);
    // The arguments are first record and count. Record 2 is D4 and record 0 is D1, and each is
    // appended in the order of reading.
    EXPECT_EQ(q.w->ReadDiagrams(file, 2, 1, false), nullptr);
    EXPECT_EQ(q.w->ReadDiagrams(file, 0, 1, false), nullptr);
    EXPECT_EQ(q.Titles(), (std::vector<std::string>{"D4", "D1"}));
    EXPECT_STREQ(q.w->page.EntryAt(0)->name, "Serie");
    // Three records from index 2 would need records 2 to 4. Record 2 is read and added, then the
    // read fails, so the page grows from two to three diagrams despite the error.
    EXPECT_NE(q.w->ReadDiagrams(file, 2, 3, false), nullptr); // only three records
    EXPECT_EQ(q.w->page.Count(), 3);                          // the one read stays
    file.Close(false);
}

TEST(PlotDiagramsSave, OkAsksForEachCommentAndTemplatesCarryTheirId) {
    TempFolder folder;
    const std::string name = folder.File("vorlagen.dgm");
    PlotPlotDiagrams p(2);
    TestDriver driver;
    FileAnswer answer(name);
    // Queued answers are used in order, one dialog per diagram. The text is captured by value
    // because the loop variable is gone when the dialog runs.
    for (const char* text : {"erste", "zweite"})
        driver.OnNextModal([text](Window& w) {
            TestDriver::TypeText(w, IDC_COMMENT_LINE1, text);
            TestDriver::Click(w, win::IDOK);
        });
    IndexList both;
    both.Append(0);
    both.Append(1);
    // The true asks for templates, which shows in the file as kDiagramTemplateId in place of
    // kDiagramFullId.
    p.w->SaveDiagrams(both, true);
    using Records = std::vector<std::pair<std::string, uint16_t>>;
    EXPECT_EQ(DiagramRecords(name),
              (Records{{"erste", kDiagramTemplateId}, {"zweite", kDiagramTemplateId}}));
}

TEST(PlotDiagramsSave, CancellingTheCommentLeavesTheOldFileAlone) {
    TempFolder folder;
    const std::string name = folder.File("alt.dgm");
    {
        // The inner block closes the stream, so the old content is on disk before saving starts.
        std::ofstream old(name, std::ios::binary);
        old << "alter Inhalt";
    }
    PlotPlotDiagrams p(2);
    TestDriver driver;
    FileAnswer answer(name);
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, win::IDCANCEL); });
    IndexList one;
    one.Append(1);
    p.w->SaveDiagrams(one, false);
    EXPECT_EQ(ReadWholeFile<std::string>(name), "alter Inhalt");
    // The old file is the only one in the folder, so the cancelled save left no partial or
    // temporary file behind.
    EXPECT_EQ(folder.Count(), 1u);
}

// --- Axis commands ------------------------------------------------------------------

TEST(PlotDiagramsAxes, StyleCommandsOnEveryAxis) {
    struct Case {
        uint32_t id;
        double tickOutside;
        double grid; // group 0 after the command, grid starting at 0.2
        uint16_t minorBits;
    };
    // Each axis starts with tickOutside 0.7, grid 0.2 and flag 0x04. 6949 to 6951 change only the
    // ticks, 6954 to 6958 only the grid: 6956 turns 0.2 into -0.2 and 6957 keeps it positive. 6959
    // raises the minor bits from 0x04 to 0x0C and 6960 clears them.
    const Case cases[] = {
        {6949, 0, 0.2, 0},      {6950, 0.5, 0.2, 0},  {6951, 1.0, 0.2, 0}, {6954, 0.7, 0, 0},
        {6955, 0.7, -0.01, 0},  {6956, 0.7, -0.2, 0}, {6957, 0.7, 0.2, 0}, {6958, 0.7, 1, 0},
        {6959, 0.7, 0.2, 0x0C}, {6960, 0.7, 0.2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PlotPlotDiagrams p(1);
        Diagram* d = p.w->Current();
        for (int kind = 0; kind < 2; ++kind) {
            Axis* a = AxesOf(*d).AxisAt(kind, 0);
            a->tickOutside = 0.7;
            a->gridSegment = 0.2;
            a->tickFlags = 0x04;
        }
        p.Run(c.id);
        for (int kind = 0; kind < 2; ++kind) {
            const Axis* a = AxesOf(*d).AxisAt(kind, 0);
            EXPECT_DOUBLE_EQ(a->tickOutside, c.tickOutside);
            EXPECT_DOUBLE_EQ(a->gridSegment, c.grid);
            // The minor bits are compared only for the two commands that set them; the 0 in the
            // other rows is a filler.
            if (c.id >= 6959) {
                EXPECT_EQ(a->tickFlags & 0x0C, c.minorBits);
            }
        }
        // Both axes change, yet one command makes one undo step.
        EXPECT_EQ(p.w->undoList.Count(), 1);
    }
}

TEST(PlotDiagramsAxes, OddGridSegmentsTakeTheDefaultAndZeroStaysOff) {
    PlotPlotDiagrams p(1);
    Axis* x = AxesOf(*p.w->Current()).AxisAt(kAxisX, 0);
    Axis* y = AxesOf(*p.w->Current()).AxisAt(kAxisY, 0);
    x->gridSegment = 0.9;
    y->gridSegment = 0;
    // Only the sign is meant to change, but 0.9 is replaced by the default size and becomes -0.01.
    // A segment of 0 means no grid and must not be switched on by this command.
    p.Run(6956);
    EXPECT_DOUBLE_EQ(x->gridSegment, -0.01);
    EXPECT_DOUBLE_EQ(y->gridSegment, 0);
    // Too small a size takes the default as well: -0.0001 becomes 0.01 and not 0.0001.
    x->gridSegment = -0.0001;
    p.Run(6957);
    EXPECT_DOUBLE_EQ(x->gridSegment, 0.01);
}

TEST(PlotDiagramsAxes, TicksAtAllAxesLinkAnUndividedAxisToItsPartner) {
    PlotPlotDiagrams p(1);
    Diagram* d = p.w->Current();
    AxisDesc desc;
    desc.Init(kAxisX, 1);
    Axis* second = AddAxisFromDesc(*d, desc);
    ASSERT_NE(second, nullptr);
    second->scaleType = 1;
    second->link = 0;
    // 0x32 has the bits 0x20, 0x10 and 0x02 set. The command must clear these three and set 0x01,
    // so the masked value goes from 0x32 to 0x01.
    second->tickFlags = 0x32;
    p.Run(6952);
    EXPECT_EQ(second->scaleType, AxesOf(*d).AxisAt(kAxisX, 0)->scaleType);
    EXPECT_EQ(second->link, 1); // 1 + the id of the group-0 X axis
    EXPECT_EQ(second->tickFlags & 0x33, 0x01);
}

TEST(PlotDiagramsAxes, AxisChooserListsTheAxesOfTheCurrentDiagram) {
    PlotPlotDiagrams p(2);
    p.w->SelectDiagram(1, -1);
    Diagram* d = p.w->Current();
    AxisDesc desc;
    desc.Init(kAxisX, 1);
    ASSERT_NE(AddAxisFromDesc(*d, desc), nullptr);
    std::snprintf(AxesOf(*d).AxisAt(kAxisY, 0)->title, sizeof AxesOf(*d).AxisAt(kAxisY, 0)->title,
                  "%s", "Spannung");
    auto name = [&](int kind, int group) {
        return std::string(AxesOf(*d).AxisAt(kind, group)->axisName);
    };
    TestDriver driver;
    driver.OnNextModal([&](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Achsenauswahl aus Diagramm 2");
        // Y of group 1 and the Z ids have no axis; the list ends after group 1.
        EXPECT_EQ(Texts(w, IDC_SEL_LIST),
                  (std::vector<std::string>{name(0, 0), name(1, 0) + ":  Spannung", name(0, 1)}));
        // The incoming id 1 is the Y axis of group 0, which is preselected.
        EXPECT_EQ(ListOf(w, IDC_SEL_LIST)->currentRow(), 1);
        ClickRow(w, IDC_SEL_LIST, 2);
        TestDriver::Click(w, win::IDOK);
    });
    // Ids count three kinds per group, including those without an axis, so X of group 1 has id 3
    // although it stands in row 2. The id goes in as the preselection and comes back as the
    // choice; a cancel returns null and leaves it at 3.
    int32_t id = 1;
    EXPECT_EQ(p.w->ChooseAxis(&id, "Achse:", nullptr), AxesOf(*d).AxisAt(kAxisX, 1));
    EXPECT_EQ(id, 3);
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, win::IDCANCEL); });
    EXPECT_EQ(p.w->ChooseAxis(&id, "Achse:", "Eigene"), nullptr);
    EXPECT_EQ(id, 3);
}

// --- Defaults ---------------------------------------------------------------------

// Empties a settings section, so that the defaults a test writes reach no other
// test's plot window.
struct ClearedSections {
    // Clearing at both ends protects this test from earlier values and later tests from its own.
    // Declared before the fixture in each test, the object is destroyed after it and so clears
    // last.
    ClearedSections() { Clear(); }
    ~ClearedSections() { Clear(); }
    static void Clear() {
        for (const char* name : {"Plot", "Diag2D"})
            ClearSettingsSection(name);
    }
};

TEST(PlotDiagramsDefaults, AllSettingsGoIntoThePlotAndDiagramSections) {
    ClearedSections cleared;
    PlotPlotDiagrams p(1);
    p.w->paperWidth = 250;
    SetDiagramOrigin(*p.w->Current(), 0.15, 0.25);
    TestDriver driver;
    driver.OnNextModal([](Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Ploteinstellungen speichern");
        TestDriver::Click(w, IDC_CHOICE3);
    });
    p.Run(CM_SAVE_DEFAULTS);
    EXPECT_TRUE(driver.Boxes().empty());
    ProfileKey plot(kProfileRoot, "Plot", true);
    EXPECT_DOUBLE_EQ(plot.ReadDouble("PaperWidth", 0), 250);
    EXPECT_EQ(plot.ReadIntF("RGB%d", 2, -1), int32_t(p.w->palette.entries[2]));
    ProfileKey diag(kProfileRoot, "Diag2D", true);
    double position[2] = {};
    EXPECT_EQ(diag.ReadDoubles("Position", position, 2), 2);
    EXPECT_DOUBLE_EQ(position[0], 0.15);
    EXPECT_DOUBLE_EQ(position[1], 0.25);
    // The fallback -5 makes a missing entry differ from the axis type that is expected.
    EXPECT_EQ(diag.ReadInt("Axis1.Type", -5), AxesOf(*p.w->Current()).AxisAt(kAxisX, 0)->scaleType);
    EXPECT_EQ(diag.ReadInt("Axis2.Type", -5), AxesOf(*p.w->Current()).AxisAt(kAxisY, 0)->scaleType);
}

TEST(PlotDiagramsDefaults, AReadOnlySettingsFileIsReportedAndLeftAlone) {
    ClearedSections cleared;
    PlotPlotDiagrams p(0); // without diagrams only the plot settings are saved, without asking
    ProfileKey plot(kProfileRoot, "Plot", true);
    ASSERT_TRUE(plot.WriteInt("FNamePrnPos", 3));
    const std::string file = plot.FileName();
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // The window holds 2 while the file holds 3, so a write that got through would be visible at
    // the end.
    p.w->fNamePrnPos = 2;
    TestDriver driver;
    p.Run(CM_SAVE_DEFAULTS);
    ::chmod(file.c_str(), 0644);
    // The file was made writable again before this check, so a failure that ends the test here
    // still lets ClearedSections empty the section.
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Zugriff auf INI-Datei verweigert!"), std::string::npos);
    ProfileKey again(kProfileRoot, "Plot", true);
    EXPECT_EQ(again.ReadInt("FNamePrnPos", 0), 3);
}

} // namespace

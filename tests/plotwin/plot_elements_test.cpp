// The plot window's element commands and data hand-over in a real plot window:
// the settings dialog an element opens (Enter, double click, the menu), copy,
// cut and delete of the marked element, the marked element's submenu of the
// right-button menu, ranges dragged with Shift and Ctrl,
// data sets dropped on the page, and the client's data-set notices.
#include "uikit/dialogs/window_messages.h"
#include "plotwin/plot_clipboard.h"
#include "plotwin/plot_elements.h"

#include "mouse_setup.h"

#include "core/datasets/dset.h"
#include "core/strings/new_str.h"
#include "datafiles/xdf_clipboard.h"
#include "core/datasets/dset_classify.h"
#include "platform/qt/app.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/diagram_settings.h"
#include "support/plot/diagram_builder.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/dset_drop.h"
#include "uikit/dialogs/message_boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The MDI client: hands out its data sets with their curve styles (request
// kind 2) as the program's client does.
class FakeClient : public win::Window {
public:
    using win::Window::Window;
    VQ_DECLARE_RESPONSE_TABLE(FakeClient);
    std::vector<std::unique_ptr<d3DSet>> sets;
    std::vector<CurveLayout> layouts;
    std::vector<std::string> names;
    bool answers = true;
    int requests = 0;

    win::LRESULT EvRequest(win::WPARAM kind, win::LPARAM record) {
        auto* r = reinterpret_cast<ClientRequest*>(record);
        if (kind != 2 || !r || !answers) return 0;
        ++requests;
        if (r->Number < 0 || r->Number >= int32_t(sets.size())) {
            r->Number = -2;
            return 1000;
        }
        d3DSet& set = *sets[size_t(r->Number)];
        if (auto* layout = r->PtrA<CurveLayout>()) *layout = layouts[size_t(r->Number)];
        r->Value = r->Number;
        r->Text = names[size_t(r->Number)].c_str();
        r->Number = ClassifyXYZ(&set.X, &set.Y, &set.Z);
        r->ArgA = reinterpret_cast<intptr_t>(&set.X);
        r->ArgB = reinterpret_cast<intptr_t>(&set.Y);
        r->ArgC = reinterpret_cast<intptr_t>(&set.Z);
        return 1000;
    }

    // A set of n points on a sine (n 0: an empty set), drawn in the colour index.
    void AddSet(int32_t n, int16_t colour) {
        auto set = std::make_unique<d3DSet>();
        if (n > 0) {
            std::unique_ptr<Arry> x(Ramp(n)), y(Ramp(n));
            for (int32_t i = 0; i < n; ++i)
                y->At1D<double>(i) = std::sin(0.5 * i);
            set->X.Copy(*x, 0);
            set->Y.Copy(*y, 0);
        }
        sets.push_back(std::move(set));
        names.push_back("S" + std::to_string(names.size()));
        CurveLayout layout;
        layout.record.colors.colorIndex = colour;
        layout.record.symbolType = 7;
        layout.record.symbolSize = 150;
        layouts.push_back(layout);
    }
};
VQ_DEFINE_RESPONSE_TABLE(FakeClient, win::Window,
                         win::OnMessage<&FakeClient::EvRequest>(WM_CLIENTREQUEST));

class MainFrame : public win::Window {
public:
    using win::Window::Window;
    FakeClient* client = nullptr;
    win::Window* GetClientWindow() override { return client; }
};

// The requests the settings dialogs were asked to open.
std::vector<ElementDialogRequest> g_opened;
bool g_dialogOpens = true;
bool RecordDialog(PlotWindow&, const ElementDialogRequest& request) {
    g_opened.push_back(request);
    return g_dialogOpens;
}

// The mouse tests' plot window with a main frame whose client hands out data
// sets, and the settings dialogs recorded.
struct PlotSetup : MouseSetup {
    MainFrame main;
    FakeClient* client = new FakeClient(&main);

    explicit PlotSetup(bool diagrams = true) : MouseSetup(diagrams) {
        main.client = client;
        main.Create();
        win::App::Instance().SetMainWindow(&main);
        g_opened.clear();
        g_dialogOpens = true;
        SetElementDialogHandler(RecordDialog);
    }
    ~PlotSetup() {
        SetElementDialogHandler(nullptr);
        win::App::Instance().SetMainWindow(nullptr);
    }
    QPoint AxisPoint(int32_t kind) const {
        const DblRect r = AxesOf(*w->Current()).AxisAt(kind, 0)->axisRect;
        return At((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    }
    // Drops the data sets at a client pixel, Ctrl held when refer is set.
    win::LRESULT Drop(const std::vector<int32_t>& sets, QPoint at, bool refer = false) {
        DropRecord r;
        for (int32_t n : sets)
            r.sets.Append(n);
        const QPoint global = widget->mapToGlobal(at);
        r.x = global.x();
        r.y = global.y();
        r.keys = refer ? kDropKeyCtrl : 0;
        return w->Send(WM_DROPDATASETS, kDropTake, reinterpret_cast<win::LPARAM>(&r));
    }
    int32_t Send(uint32_t command) { return int32_t(w->Send(win::WM_COMMAND, command, 0)); }
};

TEST(ElementDialogs, EachElementTypeOpensItsDialog) {
    struct Case {
        int32_t type;
        ElementDialog dialog;
        int32_t a, b;
    };
    // Index 3 and sub-index 5 everywhere; the bits are tested in a fixed order.
    const Case cases[] = {
        {kElemLegend, ElementDialog::Legend, 3, 0},
        {kElemTitle, ElementDialog::Labels, 0, 0},
        {kElemCaption, ElementDialog::Labels, 1, 0},
        {kElemAxisTitle | kElemAxis, ElementDialog::Axis, 3, 0},
        {kElemAxis, ElementDialog::AxisLayout, 3, 0},
        {kElemCurveText, ElementDialog::Texts, 3, 5},
        {kElemColorRef | kElemCurve, ElementDialog::Curves, 3, 32},
        {kElemCurve, ElementDialog::Curves, 3, 5},
        {kElemPolynomial, ElementDialog::Polynomials, 3, 0},
        {kElemDiagram, ElementDialog::SizeLayout, 0, 0},
        {kElemDataArea, ElementDialog::SizeLayout, 0, 0},
    };
    for (const Case& c : cases) {
        ElementDialogRequest r;
        ASSERT_TRUE(ElementDialogFor(c.type, 3, 5, r)) << c.type;
        EXPECT_EQ(r.dialog, c.dialog) << c.type;
        EXPECT_EQ(r.a, c.a) << c.type;
        EXPECT_EQ(r.b, c.b) << c.type;
    }
    ElementDialogRequest r;
    EXPECT_FALSE(ElementDialogFor(kElemNone, 3, 5, r));
}

TEST(ElementDialogs, EnterAndDoubleClickEditTheElement) {
    PlotSetup s;
    const uint32_t xAxisId = AxesOf(*s.w->Current()).AxisAt(kAxisX, 0)->axisId;
    s.Click(s.AxisPoint(kAxisX));
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    ASSERT_EQ(s.w->MarkedObject()->type, kElemAxis);
    QTest::keyClick(s.widget, Qt::Key_Return);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].dialog, ElementDialog::AxisLayout);
    EXPECT_EQ(g_opened[0].a, int32_t(xAxisId));
    // The page's frame: the size and position.
    const QPoint frame = s.FramePoint();
    QTest::mouseDClick(s.widget, Qt::LeftButton, {}, frame);
    ASSERT_EQ(g_opened.size(), 2u);
    EXPECT_EQ(g_opened[1].dialog, ElementDialog::SizeLayout);
}

TEST(ElementDialogs, EditCommandReportsAnElementWithoutDialog) {
    win::TestDriver driver;
    PlotSetup s;
    s.Click(s.AxisPoint(kAxisY));
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    g_dialogOpens = false;
    s.Send(CM_EDIT_MARKED);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Das ausgewählte Element kann nicht als Ganzes bearbeitet werden!");
    // The element entries of the right-button menu: an axis opens its dialog.
    g_dialogOpens = true;
    s.Send(CM_EDIT_MARKED_TEXT);
    ASSERT_EQ(g_opened.size(), 2u);
    EXPECT_EQ(g_opened[1].dialog, ElementDialog::Axis);
}

TEST(ElementDialogs, WithoutTheDialogsTheUserIsToldOnce) {
    win::TestDriver driver;
    PlotSetup s;
    SetElementDialogHandler(nullptr);
    s.Click(s.AxisPoint(kAxisX));
    s.Send(CM_EDIT_MARKED);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("nicht verfügbar"), std::string::npos);
}

TEST(MarkedElement, CutDiagramAndPasteRestoresItRecordForRecord) {
    win::TestDriver driver;
    PlotSetup s;
    const RecordBytes before = Records(*s.w->Current());
    s.Click(s.FramePoint());
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    ASSERT_EQ(s.w->MarkedObject()->type, kElemDiagram);
    s.Send(CM_CUT_MARKED);
    EXPECT_TRUE(driver.Boxes().empty()); // the menu's cut asks nothing
    ASSERT_EQ(s.w->page.Count(), 1);
    s.w->CmPaste();
    ASSERT_EQ(s.w->page.Count(), 2);
    EXPECT_EQ(Records(*s.w->Current()), before);
    EXPECT_EQ(s.w->Current(), s.w->page.DiagramAt(1));
}

TEST(MarkedElement, CopyLeavesTheAxisAndCutRemovesIt) {
    win::TestDriver driver;
    PlotSetup s;
    Diagram* d = s.w->Current();
    s.Click(s.AxisPoint(kAxisX));
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    const RecordBytes before = Records(*d);
    s.Send(CM_COPY_MARKED);
    EXPECT_EQ(Records(*d), before);
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    s.Send(CM_CUT_MARKED);
    // An axis is deleted by hiding it.
    EXPECT_EQ(AxesOf(*d).AxisAt(kAxisX, 0)->scaleType, 1);
    EXPECT_TRUE(AxesOf(*d).AxisAt(kAxisX, 0)->lineFlags & kAxisNoLine);
    EXPECT_TRUE(driver.Boxes().empty());
    s.w->CmUndo();
    EXPECT_EQ(Records(*s.w->Current()), before);
}

TEST(MarkedElement, DeleteKeyAsksForACurveAndTheMenuDoesNot) {
    win::TestDriver driver;
    PlotSetup s;
    Diagram* d = s.w->Current();
    AddCurveFromArrays(*d, Values({0, 10}), Values({10, 0}), nullptr, 1, true, false);
    s.Repaint();
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    s.Click(s.BoxPoint(0.5, 0.5)); // where the two lines cross
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    ASSERT_EQ(s.w->MarkedObject()->type, kElemCurve);
    driver.AnswerNextBox(win::IDNO);
    QTest::keyClick(s.widget, Qt::Key_Delete);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(CurvesOf(*d).curveCount, 2);
    s.Send(CM_DELETE_MARKED);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(CurvesOf(*d).curveCount, 1);
}

// The right button on the plot: the marked element's submenu under its name
// with the lines of its text and, for a curve, the coordinates of the data
// point under the pointer; each entry reaches the plot window.
struct RightButton {
    PlotSetup& s;
    win::TestDriver& driver;
    // Clicks the right button at the point with the choice made; the menu shown.
    const win::RecordedMenu& At(QPoint at, int choice) {
        driver.ChooseNextMenuItem(choice);
        const size_t before = driver.Menus().size();
        QTest::mouseMove(s.widget, at);
        QTest::mouseClick(s.widget, Qt::RightButton, {}, at);
        QCoreApplication::processEvents();
        EXPECT_EQ(driver.Menus().size(), before + 1);
        return driver.Menus().back();
    }
};

std::vector<int> Ids(const std::vector<win::MenuItem>& items) {
    std::vector<int> ids;
    for (const win::MenuItem& item : items)
        ids.push_back(item.id);
    return ids;
}

TEST(RightButtonMenu, AMarkedCurvesSubmenuEditsItsNameAndCopiesThePoint) {
    win::TestDriver driver;
    PlotSetup s;
    RightButton right{s, driver};
    Diagram* d = s.w->Current();
    s.Click(s.BoxPoint(0.5, 0.5));
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    ASSERT_EQ(s.w->MarkedObject()->type, kElemCurve);
    CopyTextToClipboard(win::HWND::Null, "leer", true);

    // The line's end (10, 10) under the pointer.
    const win::RecordedMenu& menu = right.At(s.BoxPoint(1, 1), kCmCopyCoordinates);
    ASSERT_FALSE(menu.items.empty());
    const win::MenuItem& sub = menu.items.front();
    ASSERT_TRUE(sub.IsPopup());
    EXPECT_EQ(sub.text, "Kurve 1");
    EXPECT_EQ(Ids(sub.items), (std::vector<int>{0, 6676, 6676, 0, 6680, 6680, 6681}));
    ASSERT_EQ(sub.items.size(), 7u);
    EXPECT_EQ(sub.items[1].text, "Kurve A");
    EXPECT_EQ(sub.items[2].text, "... bearbeiten");
    EXPECT_EQ(sub.items[4].text, "[1]: x=10, y=10");
    EXPECT_EQ(sub.items[6].text, "... Koordinaten kopieren");
    for (const win::MenuItem& item : sub.items)
        EXPECT_TRUE(item.IsEnabled()) << item.text;
    // The window's own entries follow.
    EXPECT_EQ(menu.items[1].id, 6675);
    NewStr text;
    ASSERT_EQ(GetClipboardText(win::HWND::Null, text), nullptr);
    EXPECT_STREQ(text.Text(), "10\t10");

    // The name's entry opens the legend dialog on the curve's entry.
    right.At(s.BoxPoint(1, 1), CM_EDIT_MARKED_TEXT);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].dialog, ElementDialog::Legend);
    EXPECT_EQ(g_opened[0].a, -10);
    // The coordinates' entry opens the curve's data editor.
    const Curve* c = CurvesOf(*d).CurveAt(0);
    ASSERT_EQ(c->editor, nullptr);
    right.At(s.BoxPoint(1, 1), CM_EDIT_MARKED_CURVE_DATA);
    EXPECT_NE(c->editor, nullptr);
    // Away from the line's points the curve's submenu has no coordinates.
    const win::RecordedMenu& away = right.At(s.BoxPoint(0.5, 0.5), 0);
    EXPECT_EQ(Ids(away.items.front().items), (std::vector<int>{0, 6676, 6676}));
}

// A thinned curve names the drawn point under the pointer by its place in the
// data.
TEST(RightButtonMenu, APointOfAThinnedCurveIsNamedByItsDataIndex) {
    win::TestDriver driver;
    PlotSetup s;
    RightButton right{s, driver};
    ThinnedCurve(s, {2, 8, 2, 8, 2, 8, 2, 8, 2, 8, 2});
    s.Click(s.BoxPoint(0.45, 0.2));
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    ASSERT_EQ(s.w->MarkedObject()->type, kElemCurve);
    // The third point drawn after the first is data point 6.
    const win::RecordedMenu& menu = right.At(s.BoxPoint(0.6, 0.2), kCmCopyCoordinates);
    ASSERT_FALSE(menu.items.empty());
    const win::MenuItem& sub = menu.items.front();
    ASSERT_TRUE(sub.IsPopup());
    std::vector<std::string> points;
    for (const win::MenuItem& item : sub.items)
        if (item.id == 6680 && item.text.rfind("[", 0) == 0) points.push_back(item.text);
    EXPECT_EQ(points, (std::vector<std::string>{"[6]: x=6, y=2"}));
}

TEST(RightButtonMenu, TheSubmenuNamesTheMarkedDiagramAndIsMissingWithoutMark) {
    win::TestDriver driver;
    PlotSetup s;
    RightButton right{s, driver};
    ASSERT_TRUE(s.w->SelectDiagram(1, -1));
    s.Repaint();
    std::strcpy(SettingsOf(*s.w->Current()).title, "Messung\\nLauf \\b2");
    // Nothing marked: the window's entries alone.
    const win::RecordedMenu& plain = right.At(s.BoxPoint(0.5, 0.5), 0);
    ASSERT_FALSE(plain.items.empty());
    EXPECT_EQ(plain.items.front().id, 6675);
    // The second of two diagrams: its number in the name, its title's lines.
    s.Click(s.FramePoint());
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    ASSERT_EQ(s.w->MarkedObject()->type, kElemDiagram);
    const win::RecordedMenu& menu = right.At(s.FramePoint(), CM_EDIT_MARKED_TEXT);
    const win::MenuItem& sub = menu.items.front();
    ASSERT_TRUE(sub.IsPopup());
    EXPECT_EQ(sub.text, "Diagramm 2");
    ASSERT_EQ(sub.items.size(), 4u);
    EXPECT_EQ(sub.items[1].text, "Messung");
    EXPECT_EQ(sub.items[2].text, "Lauf 2");
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].dialog, ElementDialog::Labels);
    EXPECT_EQ(g_opened[0].a, 0);
    // An axis without a title: its name, with nothing to choose under it.
    AxesOf(*s.w->Current()).AxisAt(kAxisX, 0)->title[0] = 0;
    s.Click(s.AxisPoint(kAxisX));
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    ASSERT_EQ(s.w->MarkedObject()->type, kElemAxis);
    const win::MenuItem& axis = right.At(s.AxisPoint(kAxisX), 0).items.front();
    ASSERT_TRUE(axis.IsPopup());
    EXPECT_FALSE(axis.text.empty());
    EXPECT_TRUE(axis.items.empty());
    EXPECT_FALSE(axis.IsEnabled());
}

TEST(RangeDrag, ShiftAndCtrlChooseTheAxisGroup) {
    struct Case {
        Qt::KeyboardModifiers keys;
        int32_t group; // 0-based group whose X axis takes the range
    };
    const Case cases[] = {{Qt::ShiftModifier, 2}, {Qt::ShiftModifier | Qt::ControlModifier, 2}};
    for (const Case& c : cases) {
        PlotSetup s;
        Diagram* d = s.w->Current();
        for (int32_t g = 1; g < 3; ++g)
            for (int32_t kind = 0; kind < 2; ++kind) {
                AxisDesc desc;
                desc.InitDefaultName(kind, g);
                AddAxisFromDesc(*d, desc);
                AxesOf(*d).AxisAt(kind, g)->SetRange(0, 100, 0);
                AxesOf(*d).AxisAt(kind, g)->link = 0;
            }
        s.Repaint();
        ASSERT_EQ(AxesOf(*d).axisGroups.Count(), 3);
        s.Drag(s.BoxPoint(0.2, 0.3), s.BoxPoint(0.6, 0.7), c.keys);
        for (int32_t g = 0; g < 3; ++g) {
            const double full = g == 0 ? 10 : 100;
            const Axis* x = AxesOf(*d).AxisAt(kAxisX, g);
            if (g == c.group)
                EXPECT_NEAR(x->rangeMax, 0.6 * full, 0.02 * full) << g;
            else
                EXPECT_EQ(x->rangeMax, full) << g;
        }
    }
}

TEST(DataSetDrop, QueryAnswersCopyOrReference) {
    PlotSetup s;
    DropRecord r;
    EXPECT_EQ(s.w->Send(WM_DROPDATASETS, kDropQuery, reinterpret_cast<win::LPARAM>(&r)), 2);
    r.keys = kDropKeyCtrl;
    EXPECT_EQ(s.w->Send(WM_DROPDATASETS, kDropQuery, reinterpret_cast<win::LPARAM>(&r)), 3);
    EXPECT_EQ(s.w->Send(WM_DROPDATASETS, kDropCopy, reinterpret_cast<win::LPARAM>(&r)), 8);
}

TEST(DataSetDrop, ThreeSetsOneUnusableMakeOneDiagramWithTwoCurves) {
    win::TestDriver driver;
    PlotSetup s(false);
    s.client->AddSet(20, 3);
    s.client->AddSet(0, 4);
    s.client->AddSet(10, 5);
    EXPECT_EQ(s.Drop({0, 1, 2}, QPoint(450, 300)), 1);
    ASSERT_EQ(s.w->page.Count(), 1);
    const Diagram* d = s.w->Current();
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    const Curve* first = CurvesOf(*d).CurveAt(0);
    EXPECT_EQ(first->colorIndex, 3);
    EXPECT_EQ(first->symbolType, 7);
    EXPECT_EQ(CurvesOf(*d).CurveAt(1)->colorIndex, 5);
    // The curves are named after their sets; the legend text shows the name.
    EXPECT_STREQ(first->name, "S0");
    EXPECT_STREQ(CurvesOf(*d).CurveAt(1)->name, "S2");
    EXPECT_STREQ(first->texts[0].text, "\\{S0");
    // Copies: the curves own their data.
    EXPECT_NE(first->DataArray(0), &s.client->sets[0]->X);
    EXPECT_EQ(first->DataArray(0)->DimSize(0), 20);
    // The new diagram is scaled to its data.
    EXPECT_LE(AxesOf(*d).AxisAt(kAxisX, 0)->rangeMin, 0);
    EXPECT_GE(AxesOf(*d).AxisAt(kAxisX, 0)->rangeMax, 19);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Nicht alle übergebenen Datensätze sind in Diagrammen darstellbar!");
}

TEST(DataSetDrop, UnusableSetsAreReported) {
    struct Case {
        std::vector<int32_t> sets;
        const char* text;
    };
    const Case cases[] = {
        {{1}, "Der übergebene Datensatz ist nicht in Diagrammen darstellbar!"},
        {{1, 7}, "Die übergebenen Datensätze sind nicht in Diagrammen darstellbar!"},
    };
    for (const Case& c : cases) {
        win::TestDriver driver;
        PlotSetup s(false);
        s.client->AddSet(20, 3);
        s.client->AddSet(0, 4);
        EXPECT_EQ(s.Drop(c.sets, QPoint(450, 300)), 1);
        EXPECT_EQ(s.w->page.Count(), 0);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text, c.text);
    }
}

TEST(DataSetDrop, GoesToTheDiagramUnderThePointAndEndsWithoutClient) {
    win::TestDriver driver;
    PlotSetup s;
    s.client->AddSet(20, 3);
    Diagram* second = s.w->page.DiagramAt(1);
    const DblRect f = LayoutOf(*second).frameRect;
    EXPECT_EQ(s.Drop({0}, s.At((f.x0 + f.x1) / 2, (f.y0 + f.y1) / 2)), 1);
    EXPECT_EQ(CurvesOf(*second).curveCount, 2);
    EXPECT_EQ(CurvesOf(*s.w->page.DiagramAt(0)).curveCount, 1);
    // A client that does not answer ends the drop.
    s.client->answers = false;
    EXPECT_EQ(s.Drop({0}, QPoint(450, 300)), 8);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST(DataSetNotices, ReferencedCurvesFollowTheirDataSet) {
    win::TestDriver driver;
    PlotSetup s;
    s.client->AddSet(20, 3);
    s.client->AddSet(10, 4);
    Diagram* second = s.w->page.DiagramAt(1);
    const DblRect f = LayoutOf(*second).frameRect;
    const QPoint inSecond = s.At((f.x0 + f.x1) / 2, (f.y0 + f.y1) / 2);
    ASSERT_EQ(s.Drop({0, 1}, QPoint(5, 5), true), 1); // the current diagram
    ASSERT_EQ(s.Drop({0}, inSecond, true), 1);        // and the second one
    Diagram* first = s.w->page.DiagramAt(0);
    ASSERT_EQ(CurvesOf(*first).curveCount, 3);
    ASSERT_EQ(CurvesOf(*second).curveCount, 2);
    d3DSet& set0 = *s.client->sets[0];
    const Curve* referring = CurvesOf(*first).CurveAt(1);
    EXPECT_EQ(referring->DataArray(0), &set0.X);
    EXPECT_EQ(referring->data->dataSetNumber, 0);
    const auto notice = [&](int32_t what, const void* arg) {
        return s.w->Send(WM_DATASETNOTICE, what, reinterpret_cast<win::LPARAM>(arg));
    };
    EXPECT_EQ(notice(kNoticeSetShown, &set0), 1);
    d3DSet other;
    EXPECT_EQ(notice(kNoticeSetShown, &other), 0);
    // The sets 0 and 1 swap places: the curves' numbers follow.
    const DataSetMove swap{0, 1, 0};
    notice(kNoticeRenumbered, &swap);
    EXPECT_EQ(CurvesOf(*first).CurveAt(1)->data->dataSetNumber, 1);
    EXPECT_EQ(CurvesOf(*first).CurveAt(2)->data->dataSetNumber, 0);
    // Set 0 goes: its curves leave every diagram.
    notice(kNoticeSetGoing, &set0);
    EXPECT_EQ(CurvesOf(*first).curveCount, 2);
    EXPECT_EQ(CurvesOf(*second).curveCount, 1);
    EXPECT_EQ(CurvesOf(*first).CurveAt(1)->DataArray(0), &s.client->sets[1]->X);
    // Set 1 loses its data: its curve goes too.
    s.client->sets[1]->Clear();
    notice(kNoticeSetChanged, s.client->sets[1].get());
    EXPECT_EQ(CurvesOf(*first).curveCount, 1);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST(DataSetNotices, RenumberingFollowsEveryKindOfMove) {
    struct Case {
        DataSetMove move;
        std::vector<int32_t> after; // new numbers of the sets 0 .. 5
    };
    const Case cases[] = {
        {{2, -1, 2}, {0, 1, 4, 5, 6, 7}},  // two new sets at 2
        {{1, 1, 2}, {0, -1, -1, 1, 2, 3}}, // sets 1 and 2 removed
        {{1, 4, 0}, {0, 4, 2, 3, 1, 5}},   // 1 and 4 swapped
        {{1, 5, 2}, {0, 3, 4, 1, 2, 5}},   // 1, 2 before 5
        {{3, 0, 2}, {2, 3, 4, 0, 1, 5}},   // 3, 4 to the front
    };
    for (const Case& c : cases)
        for (int32_t n = 0; n < 6; ++n)
            EXPECT_EQ(RenumberedSet(c.move, n), c.after[size_t(n)])
                << c.move.first << " " << c.move.target << " " << c.move.count << " set " << n;
    EXPECT_EQ(RenumberedSet({0, 1, 0}, -1), -1);
}

TEST(PastedPlot, TitleKeepsTheWindowsNumber) {
    struct Case {
        const char* previous;
        const char* pasted;
        const char* result;
    };
    const Case cases[] = {
        {"Plot 2: Messung", "Plot 7: Spektrum", "Plot 2: Spektrum"},
        {"Plot 12", "Plot 7", "Plot 12"},
        {"Spektrum", "Plot 7:: Kalibrierung", "Kalibrierung"},
        {"Spektrum", "Plot 7", ""},
        {"Plot 2", "Plotter 7", "Plotter 7"},
        {"Plot 2", "Plot X", "Plot X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PastedPlotTitle(c.previous, c.pasted), c.result)
            << c.previous << " | " << c.pasted;
}

// The plot menu's settings commands open their dialogs on the current diagram.
TEST(ElementDialogs, MenuCommandsOpenTheirDialogs) {
    PlotSetup s;
    s.Send(6903);
    s.Send(6944);
    s.Send(6900);
    ASSERT_EQ(g_opened.size(), 3u);
    EXPECT_EQ(g_opened[0].dialog, ElementDialog::Legend);
    EXPECT_EQ(g_opened[0].a, -1);
    EXPECT_EQ(g_opened[1].dialog, ElementDialog::Curves);
    EXPECT_EQ(g_opened[1].b, 32);
    EXPECT_EQ(g_opened[2].dialog, ElementDialog::SizeLayout);
}

// "Markieren" lets the user pick the element from a list and marks it.
TEST(ElementDialogs, MarkingFromAListMarksTheChoice) {
    win::TestDriver driver;
    PlotSetup s;
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDOK); });
    s.Send(CM_MARK_CURVE);
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    EXPECT_EQ(s.w->MarkedObject()->type, kElemCurve);
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDOK); });
    s.Send(CM_MARK_AXIS);
    ASSERT_NE(s.w->MarkedObject(), nullptr);
    EXPECT_EQ(s.w->MarkedObject()->type, kElemAxis);
}

// "Alles kopieren" puts the whole plot on the clipboard; pasted into another
// plot it brings every diagram.
TEST(PastedPlot, CopiedPlotPastesWhole) {
    PlotSetup source;
    ASSERT_TRUE(source.w->CopyPlot());
    PlotSetup target(false);
    ASSERT_TRUE(PasteIntoPlot(*target.w, nullptr, false));
    EXPECT_EQ(target.w->page.Count(), source.w->page.Count());
}

} // namespace

// The data view's commands as a person reaches them: the keys of its accelerator
// table, its context menu, the menu commands of the limits, logarithmic axes,
// legend and title, the conversion into a plot window, the Delete key on a
// marked curve, the clipboard, and files dropped from the desktop.
#include "docwin/data_view.h"

#include "data_view_fixture.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_settings.h"
#include "shell/client/client_windows.h"
#include "shell/client/dset_files.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "core/strings/new_str.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/element_address.h"
#include "platform/base/drop_handle.h"
#include "platform/qt/menu.h"
#include "plotwin/plot_clipboard.h"
#include "plotwin/plot_window.h"
#include "shell/plotframe/plot_frame.h"
#include "support/plot/diagram_builder.h"
#include "uikit/controls/dset_drop.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using win::TestDriver;

class DataViewCommandsTest : public DataViewTest {
protected:
    void Command(DataWindow* v, int id) {
        v->Send(win::WM_COMMAND, win::WPARAM(id), 0);
        QApplication::processEvents();
    }
    static bool Checked(DataWindow* v, int id) {
        win::CommandEnabler ce;
        ce.id = win::UINT(id);
        v->EvCommandEnable(ce);
        return ce.checked == 1;
    }
    static void Key(DataWindow* v, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                    const QString& text = {}) {
        v->Widget()->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(v->Widget(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(v->Widget(), &release);
        TestDriver::ReleaseModifiers();
        QApplication::processEvents();
    }
    // Marks curve k of the drawn view as a click on it does.
    static bool MarkCurve(DataWindow* v, int32_t k) {
        v->Widget()->resize(400, 300);
        Grab(v);
        DiagElement curve;
        curve.type = kElemCurve;
        curve.index = k;
        if (!v->EnsureSelectionContext()) return false;
        v->MarkElement(curve, false);
        return true;
    }
    TestDriver driver;
};

TEST_F(DataViewCommandsTest, LogAxesLimitsLegendAndLayoutToggleAndShowTheirTicks) {
    MakeCurves(2);
    DataWindow* v = View({0, 1});
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(Checked(v, CM_LOGX + 1));
    Command(v, CM_LOGX + 1);
    EXPECT_TRUE(Checked(v, CM_LOGX + 1));
    EXPECT_GT(AxesOf(v->Diag()).AxisAt(kAxisY, 0)->scaleType, 2);
    Command(v, CM_LOGX + 1);
    EXPECT_FALSE(Checked(v, CM_LOGX + 1));

    EXPECT_FALSE(Checked(v, CM_FIXLIMITS));
    Command(v, CM_FIXLIMITS);
    EXPECT_TRUE(Checked(v, CM_FIXLIMITS));
    Command(v, CM_EXACTLIMITS);
    EXPECT_TRUE(Checked(v, CM_EXACTLIMITS));
    // Exact limits end at the data: y runs from 0 to 10.
    EXPECT_DOUBLE_EQ(AxesOf(v->Diag()).AxisAt(kAxisY, 0)->rangeMax, 10);

    EXPECT_TRUE(Checked(v, CM_AUTOLAYOUT));
    Command(v, CM_AUTOLAYOUT);
    EXPECT_FALSE(Checked(v, CM_AUTOLAYOUT));

    const bool legend = Checked(v, CM_VIEWLEGEND);
    Key(v, Qt::Key_N, Qt::ControlModifier); // Ctrl+N
    EXPECT_NE(Checked(v, CM_VIEWLEGEND), legend);
    // The key 3 makes the diagram three-dimensional.
    Key(v, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
    EXPECT_EQ(v->DisplayCommand(), CM_DISPLAY3D);
    EXPECT_TRUE(Checked(v, CM_DISPLAY3D));
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(DataViewCommandsTest, TheTitleDialogSetsAndClearsTheTitle) {
    MakeNamedCurves(1);
    DataWindow* v = View({0});
    ASSERT_NE(v, nullptr);
    driver.OnNextModal([](win::Window& w) {
        auto& d = static_cast<win::Dialog&>(w);
        EXPECT_EQ(d.GetWindowText(),
                  "Titel für Datenansicht vorgeben (leer für automatische Titelerzeugung)");
        TestDriver::TypeText(d, 15438, "Spektren");
        TestDriver::Click(d, win::IDOK);
    });
    Command(v, CM_VIEWTITLE);
    EXPECT_EQ(Caption(v), "Spektren");
    EXPECT_TRUE(Checked(v, CM_VIEWTITLE));
    driver.OnNextModal([](win::Window& w) { TestDriver::Click(w, 15436); });
    Command(v, CM_VIEWTITLE);
    EXPECT_FALSE(Checked(v, CM_VIEWTITLE));
    EXPECT_NE(Caption(v), "Spektren");
}

TEST_F(DataViewCommandsTest, ConversionMakesAPlotOfNamedCurvesAndClosesTheView) {
    MakeNamedCurves(2);
    DataWindow* v = View({0, 1});
    ASSERT_NE(v, nullptr);
    const std::string caption = Caption(v);
    const auto* frame = v->Parent();
    Command(v, CM_CONVERTTOPLOT);
    QApplication::processEvents();
    PlotWindow* plot = FindPlotWindow(client, 1);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->Parent()->GetWindowText(), "Plot von " + caption);
    Diagram* d = plot->Current();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(CurvesOf(*d).curveCount, 2);
    EXPECT_STREQ(CurvesOf(*d).CurveAt(0)->name, "S0");
    EXPECT_STREQ(CurvesOf(*d).CurveAt(1)->name, "S1");
    EXPECT_TRUE(SettingsOf(*d).legendShown);
    // The view's frame was closed.
    bool open = false;
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (w == frame && w->IsCreated()) open = true;
    EXPECT_FALSE(open);
}

TEST_F(DataViewCommandsTest, TheDeleteKeyRemovesTheMarkedCurvesSet) {
    MakeNamedCurves(2);
    DataWindow* v = View({0, 1});
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(MarkCurve(v, 1));
    Key(v, Qt::Key_Delete);
    EXPECT_FALSE(v->IsShown(1));
    EXPECT_TRUE(v->IsShown(0));
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 1);
}

TEST_F(DataViewCommandsTest, ADataSetObjectIsPastedAndDiagramsAreRefused) {
    MakeNamedCurves(3);
    DataWindow* v = View({0});
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(client->Files().CopyDataSetsToClipboard(2));
    ASSERT_EQ(FindClipboardFormat(), kClipDataSetObject);
    Command(v, CM_VIEWPASTE);
    EXPECT_TRUE(v->IsShown(2));
    EXPECT_EQ(CurvesOf(v->Diag()).curveCount, 2);
    EXPECT_TRUE(driver.Boxes().empty());
    // A diagram on the clipboard is refused with the view's text.
    DiagramPtr d(NewDiagram(kDiagram2D));
    DiagElement all;
    all.type = kElemDiagram;
    ASSERT_EQ(CopyDiagramElement(win::HWND::Null, d.get(), &all), nullptr);
    Command(v, CM_VIEWPASTE);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Diagramme und Kurven können nicht in Datenansichten eingefügt werden!");
}

TEST_F(DataViewCommandsTest, TheContextMenuOffersTheViewsCommands) {
    MakeCurves(1);
    DataWindow* v = View({0});
    ASSERT_NE(v, nullptr);
    driver.ChooseNextMenuItem(CM_FIXLIMITS);
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20),
                        v->Widget()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(v->Widget(), &e);
    QApplication::processEvents();
    ASSERT_EQ(driver.Menus().size(), 1u);
    bool hasConvert = false;
    for (const win::MenuItem& item : driver.Menus()[0].items)
        if (item.id == CM_CONVERTTOPLOT) hasConvert = true;
    EXPECT_TRUE(hasConvert);
    EXPECT_TRUE(Checked(v, CM_FIXLIMITS));
}

// The kind chosen from the context menu sets the diagram up afresh with the
// default axes of the kind, keeps the legend where the user put it and carries a
// logarithmic value axis over to the value axis of the new kind.
TEST_F(DataViewCommandsTest, TheKindChosenFromTheMenuLaysTheDiagramOutAfresh) {
    MakeCurves(2);
    DataWindow* v = View({0, 1});
    ASSERT_NE(v, nullptr);
    Command(v, CM_LOGX + 1); // a logarithmic Y axis
    v->Diag().SetLegendPosition(0.25, 0.75, 0);
    auto choose = [&](int id) {
        driver.ChooseNextMenuItem(id);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20),
                            v->Widget()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(v->Widget(), &e);
        QApplication::processEvents();
    };
    auto legendAt = [&](double x, double y) {
        LegendRecord legend;
        v->Diag().GetLegend(legend);
        EXPECT_DOUBLE_EQ(legend.legendX, x);
        EXPECT_DOUBLE_EQ(legend.legendY, y);
    };
    choose(CM_DISPLAY3D);
    const Diagram& d = v->Diag();
    ASSERT_EQ(SettingsOf(d).diagramType, kDiagram3D);
    EXPECT_EQ(CurvesOf(d).curveCount, 2);
    ASSERT_NE(AxesOf(d).AxisAt(kAxisZ, 0), nullptr);
    EXPECT_GT(AxesOf(d).AxisAt(kAxisZ, 0)->scaleType, 2);
    EXPECT_EQ(AxesOf(d).AxisAt(kAxisY, 0)->scaleType, 2);
    EXPECT_DOUBLE_EQ(AxesOf(d).AxisAt(kAxisZ, 0)->labelTitleGap, 0.3);
    EXPECT_EQ(SettingsOf(d).axisTitlesCentered, 1);
    legendAt(0.25, 0.75);

    choose(CM_DISPLAY2D);
    ASSERT_EQ(SettingsOf(d).diagramType, kDiagram2D);
    EXPECT_EQ(CurvesOf(d).curveCount, 2);
    EXPECT_GT(AxesOf(d).AxisAt(kAxisY, 0)->scaleType, 2);
    EXPECT_TRUE(Checked(v, CM_LOGX + 1));
    EXPECT_DOUBLE_EQ(AxesOf(d).AxisAt(kAxisY, 0)->labelTitleGap, 0.3);
    EXPECT_DOUBLE_EQ(SettingsOf(d).titleGap, 0.1);
    legendAt(0.25, 0.75);
    EXPECT_TRUE(driver.Boxes().empty());
}

// The context menu on a data point of the marked curve names the point, and
// "... Koordinaten kopieren" copies its values. Z data shown flat are the cut
// through them: its index, its position as y and its value as z (between two
// sections the nearer index and the value between them; each cut of "alle
// Schnitte" by the one clicked). A curve coloured from an extra data field
// names the point's palette index, RGB value or none.
TEST_F(DataViewCommandsTest, TheContextMenuNamesTheDataPointClicked) {
    ASSERT_TRUE(client->EnsureDataSet(0));
    VelquoData* set = client->At(0);
    Store(set->X, {0, 1, 2, 3, 4});
    Store(set->Y, {0, 1, 2, 6});
    const int32_t sizes[2] = {5, 4};
    set->Z.ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t k = 0; k < 4; ++k)
            *static_cast<double*>(set->Z.Array2DElementPtr(i, k)) = i + 10 * k;
    set->noZ = 0;
    DataWindow* v = View({0});
    ASSERT_NE(v, nullptr);
    Command(v, CM_DISPLAY2D);
    ASSERT_EQ(v->Diag().diagramType, kDiagram2D);
    ASSERT_TRUE(MarkCurve(v, 0));
    Curve* c = CurvesOf(v->Diag()).CurveAt(0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->dataKind, 3);
    c->symbolType = 1;
    // Colours from extra data field 5: a palette index, an RGB value, none.
    auto* colours = new Arry;
    colours->ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t k = 0; k < 4; ++k)
            *static_cast<double*>(colours->Array2DElementPtr(i, k)) = 0;
    *static_cast<double*>(colours->Array2DElementPtr(2, 1)) = 3;
    *static_cast<double*>(colours->Array2DElementPtr(4, 3)) = -double(0x12AB34);
    c->SetExtraArrayRaw(5, colours);
    c->colorSource = 7 + 5;

    const struct {
        int32_t mode;
        double position;
        double x, y; // the point clicked
        const char* shown;
        const char* copied;
    } cases[] = {
        {kSectionAbsolute, 3, 3, 25.5, "[3, 2]: x=3, y=3, z=25.5, Farbe=(keine)", "3\t3\t25.5"},
        {1, 0, 2, 12, "[2, 1]: x=2, y=1, z=12, Farbe=3", "2\t1\t12"},
        {kSectionAll, 0, 4, 34, "[4, 3]: x=4, y=6, z=34, Farbe=12AB34", "4\t6\t34"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.shown);
        c->SetSection(k.mode, k.position);
        Grab(v);
        const Diagram& d = v->Diag();
        const double height = d.refHeight > 0 ? d.refHeight : d.relHeight;
        const win::POINT at =
            v->PagePixel(d.originX + ScalingOf(d).ValueToFraction(kAxisX, c, k.x, -1) * d.relWidth,
                         d.originY + ScalingOf(d).ValueToFraction(kAxisY, c, k.y, -1) * height);
        CopyTextToClipboard(win::HWND::Null, "leer", true);
        driver.ChooseNextMenuItem(kCmCopyCoordinates);
        const size_t menus = driver.Menus().size();
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(at.x, at.y),
                            v->Widget()->mapToGlobal(QPoint(at.x, at.y)));
        QApplication::sendEvent(v->Widget(), &e);
        QApplication::processEvents();
        ASSERT_EQ(driver.Menus().size(), menus + 1);
        const win::MenuItem& top = driver.Menus().back().items.front();
        ASSERT_TRUE(top.IsPopup()) << top.text;
        std::string shown;
        for (const win::MenuItem& item : top.items)
            if (item.id == kCmPointCoordinates && shown.empty()) shown = item.text;
        EXPECT_EQ(shown, k.shown);
        NewStr text;
        ASSERT_EQ(GetClipboardText(win::HWND::Null, text), nullptr);
        EXPECT_STREQ(text.Text(), k.copied);
    }
}

// The curve toggles of the context menu: without own settings they change the
// set's style (and so every window showing it); with own settings only this
// view's curve, until switching them off again takes the sets' styles back.
TEST_F(DataViewCommandsTest, TheCurveMenuTogglesTheSetsStyleOrTheViewsOwn) {
    MakeNamedCurves(2);
    client->At(1)->layout.ShowLineOfLayout(true);
    client->At(1)->layout.ShowSymbol(false);
    DataWindow* v = View({0, 1});
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(MarkCurve(v, 1));
    auto menu = [&](int id) {
        driver.ChooseNextMenuItem(id);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20),
                            v->Widget()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(v->Widget(), &e);
        QApplication::processEvents();
    };
    const auto line = [&] { return client->At(1)->layout.record.line.patternDensity > 0; };
    const auto symbols = [&] { return client->At(1)->layout.record.symbolType > 0; };

    EXPECT_TRUE(Checked(v, CM_CURVELINE));
    menu(CM_CURVELINE);
    ASSERT_EQ(driver.Menus().size(), 1u);
    const win::MenuItem& top = driver.Menus()[0].items.front();
    ASSERT_TRUE(top.IsPopup()) << top.text;
    EXPECT_EQ(top.text, "Kurve 2 (DS 2)");
    // The diagram window's entries with "Kopieren als Kurve" before its copy, the
    // style toggles, then the set's name and its manager entry.
    std::vector<int> ids;
    for (const win::MenuItem& item : top.items)
        ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<int>{6671, 7234, 6672, 6673, 6674, 0, 7238, 7239, 7240, 7241, 0,
                                     6676, 6676}));
    EXPECT_EQ(top.items[11].text, "S1");
    EXPECT_EQ(top.items[12].text, "... bearbeiten");
    EXPECT_FALSE(line()); // the set's own line is off now
    EXPECT_FALSE(Checked(v, CM_CURVELINE));

    menu(CM_OWNSETTINGS);
    EXPECT_TRUE(Checked(v, CM_OWNSETTINGS));
    menu(CM_CURVELINE + 1);
    EXPECT_TRUE(Checked(v, CM_CURVELINE + 1)); // the view's curve has symbols
    EXPECT_FALSE(symbols());                   // the set has none

    // Own settings off: asked, then the view follows the set again.
    driver.AnswerNextBox(win::IDYES);
    menu(CM_OWNSETTINGS);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text.find("Alle lokalen Einstellungen zur Kurvendarstellung "
                                          "überschreiben?") != std::string::npos,
              true);
    EXPECT_FALSE(Checked(v, CM_OWNSETTINGS));
    EXPECT_FALSE(Checked(v, CM_CURVELINE + 1));

    // Without a marked curve the toggles are off and change nothing.
    v->selection.CloseContext();
    win::CommandEnabler ce;
    ce.id = CM_CURVELINE;
    v->EvCommandEnable(ce);
    EXPECT_FALSE(ce.enabled);
}

TEST_F(DataViewCommandsTest, DroppedDataSetsThatCannotBeShownAreNamed) {
    MakeCurves(2);
    DataWindow* v = View({0});
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(client->EnsureDataSet(2));
    Store(client->At(2)->Y, {1, 2, 3}); // one array: not displayable
    DropRecord r;
    r.sets.Append(2);
    EXPECT_EQ(v->Send(WM_DROPDATASETS, kDropQuery, reinterpret_cast<win::LPARAM>(&r)), 2);
    EXPECT_EQ(v->Send(WM_DROPDATASETS, kDropTake, reinterpret_cast<win::LPARAM>(&r)), 1);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Der oder die übergebenen Datensätze sind nicht in Datenansichten darstellbar!");
    r.sets.Append(1);
    v->Send(WM_DROPDATASETS, kDropTake, reinterpret_cast<win::LPARAM>(&r));
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[1].text,
              "Nicht alle übergebenen Datensätze sind in Datenansichten darstellbar!");
    EXPECT_TRUE(v->IsShown(1));
    EXPECT_EQ(v->Send(WM_DROPDATASETS, 5, 0), kDropRefused);
}

} // namespace

// Layer dialogs driven as a user drives them, and the finders and walks of the
// client over its document windows.
#include "support/uikit/list_dialog_helpers.h"
#include "support/shell/shell_fixture.h"
#include "shell/client/client_windows.h"
#include "shell/client/client_layers.h"
#include "shell/client/user_tools.h"
#include "shell/client/velquo_data.h"

#include "platform/qt/controls.h"
#include "platform/testing/test_driver.h"
#include "shell/app/app_services.h"
#include "shell/client/client_windows_p.h"
#include "shell/shell_messages.h"
#include "datafiles/compression_settings.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace shell;

namespace {

// A window that records the data-set notices it gets.
class NoticeWindow : public DMDIChild {
public:
    using DMDIChild::DMDIChild;
    // Records the code of each notice in order and then hands the message on, so the base class
    // still handles it as usual. What the second message parameter holds depends on the code: for
    // 8 and 14 it is read as the set itself, for 17 and 5 as the address of a number. That number
    // is copied during the call, so nothing here relies on the sender's memory afterwards.
    win::LRESULT WindowProc(win::UINT msg, win::WPARAM w, win::LPARAM l) override {
        if (msg == WM_DATASETNOTICE) {
            notices.push_back(int32_t(w));
            if (w == 8) sets.push_back(reinterpret_cast<VelquoData*>(l));
            if (w == 14) goneSet = reinterpret_cast<VelquoData*>(l);
            if (w == 17 || w == 5) moved = *reinterpret_cast<const int32_t*>(l);
        }
        return DMDIChild::WindowProc(msg, w, l);
    }
    std::vector<int32_t> notices;
    std::vector<VelquoData*> sets;
    // Starts at -1 so that a notice carrying 0, which the move test expects, can be told from no
    // notice at all.
    int32_t moved = -1;
    // Kept for comparing addresses; the test never reads through it, since the set it names is
    // being deleted.
    VelquoData* goneSet = nullptr;
};

} // namespace

// Layer n is bit n-1 of a window's layer word: 1 is layer 1, 2 is layer 2, 4 is layer 3. A and B
// therefore start on layer 1 and C on layer 2, and switching to layer 2 hides A.
TEST_F(ShellTest, WindowsAreChosenForTheCurrentLayerAndRemovedFromIt) {
    DMDIChild* a = NewWindow(client->Windows().Counter(kCntPlot), "Plot A");
    DMDIChild* b = NewWindow(client->Windows().Counter(kCntPlot), "Plot B");
    DMDIChild* c = NewWindow(client->Windows().Counter(kCntPlot), "Plot C");
    a->SetLayerWord(1);
    b->SetLayerWord(1);
    c->SetLayerWord(2);
    client->Layers().SwitchLayer(2);
    ASSERT_FALSE(a->IsWindowVisible());
    win::TestDriver driver;
    // The handler is set up before the command is sent, because the dialog is modal and has to be
    // answered while Send is still running.
    driver.OnNextModal([](win::Window& dialog) {
        EXPECT_EQ(dialog.GetWindowText(), "Ein oder mehrere Fenster für Ebene 2 auswählen");
        // Only windows not yet on layer 2 are offered, so Plot C is missing from the list.
        EXPECT_EQ(ListTexts(dialog), (std::vector<std::string>{"Plot A", "Plot B"}));
        ClickEntry(dialog, 1);
        win::TestDriver::Click(dialog, win::IDOK);
    });
    frame->Send(win::WM_COMMAND, CM_SELECTFORLAYER, 0);
    EXPECT_TRUE(b->IsWindowVisible());
    // Joining a layer adds its bit and keeps the others: 1 | 2 = 3, so B stays on layer 1 as well.
    EXPECT_EQ(b->LayerMask(), 3);
    EXPECT_FALSE(a->IsWindowVisible());

    driver.OnNextModal([](win::Window& dialog) {
        EXPECT_EQ(dialog.GetWindowText(), "Ein oder mehrere Fenster aus Ebene 2 entfernen");
        EXPECT_EQ(ListTexts(dialog), (std::vector<std::string>{"Plot B", "Plot C"}));
        ClickEntry(dialog, 0);
        // The Control click adds the second row to the selection instead of replacing the first.
        // The modifier is released before OK is clicked.
        ClickEntry(dialog, 1, Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        win::TestDriver::Click(dialog, win::IDOK);
    });
    frame->Send(win::WM_COMMAND, CM_DESELECTFROMLAYER, 0);
    EXPECT_FALSE(b->IsWindowVisible());
    EXPECT_FALSE(c->IsWindowVisible());
    // Removal clears the bit of layer 2 alone: B goes from 3 to 1, and C from 2 to 0. C is then on
    // no layer but still exists as a window.
    EXPECT_EQ(b->LayerMask(), 1);
    EXPECT_EQ(c->LayerMask(), 0);
}

TEST_F(ShellTest, DuplicatingAndReducingTheCurrentLayer) {
    DMDIChild* single = NewWindow(client->Windows().Counter(kCntPlot), "Nur Ebene 1");
    DMDIChild* shared = NewWindow(client->Windows().Counter(kCntPlot), "Ebenen 1 und 3");
    DMDIChild* other = NewWindow(client->Windows().Counter(kCntPlot), "Ebene 4");
    single->SetLayerWord(1);
    shared->SetLayerWord(1 | 4);
    other->SetLayerWord(8);
    client->Layers().SwitchLayer(1);
    win::TestDriver driver;
    // Runs the dialog once: it queues the handler and then sends the command, which returns after
    // the dialog is answered. The handler captures by value, so it holds its own copies of the
    // pointer and the option.
    auto answer = [&](const char* layer, bool option) {
        driver.OnNextModal([=](win::Window& dialog) {
            EXPECT_EQ(dialog.GetWindowText(), "Aktuelle Ebene duplizieren oder reduzieren");
            auto& d = static_cast<win::Dialog&>(dialog);
            EXPECT_EQ(d.GetDlgItemText(IDC_INPUT_OPTION),
                      "Nur Fenster duplizieren, die in keiner weiteren Ebene erscheinen");
            // A click toggles the box, so it is made only when the present state differs from the
            // wanted one. The rounds thus do not depend on how the dialog presets the option.
            if ((d.IsDlgButtonChecked(IDC_INPUT_OPTION) == win::BST_CHECKED) != option)
                win::TestDriver::Click(dialog, IDC_INPUT_OPTION);
            win::TestDriver::TypeText(dialog, IDC_INPUT_EDIT, layer);
            win::TestDriver::Click(dialog, win::IDOK);
        });
        frame->Send(win::WM_COMMAND, CM_DUPLAYER, 0);
    };
    // Only the windows that are on no other layer join layer 2.
    answer("2", true);
    EXPECT_EQ(single->LayerMask(), 1 | 2);
    EXPECT_EQ(shared->LayerMask(), 1 | 4);
    EXPECT_EQ(other->LayerMask(), 8);
    // Without the option every window of the layer joins.
    answer("5", false);
    // Bits pile up over the rounds: 1 | 2 from the first answer, then 16 for layer 5.
    EXPECT_EQ(single->LayerMask(), 1 | 2 | 16);
    EXPECT_EQ(shared->LayerMask(), 1 | 4 | 16);
    EXPECT_EQ(other->LayerMask(), 8);
    // The current layer as target takes the windows that are elsewhere too out of it.
    single->SetLayerWord(1);
    // The single window was put back to layer 1 first; with its mask of 19 it would count as being
    // elsewhere too and leave the layer. The shared window has 1 | 4 | 16 = 21 and loses bit 1,
    // which leaves 20.
    answer("1", true);
    EXPECT_EQ(single->LayerMask(), 1);
    EXPECT_EQ(shared->LayerMask(), 4 | 16);
    EXPECT_TRUE(single->IsWindowVisible());
    EXPECT_FALSE(shared->IsWindowVisible());
}

TEST_F(ShellTest, FindersOverTheDocumentWindows) {
    DMDIChild* view = NewWindow(client->Windows().Counter(kCntDataView), "Datenansicht 1");
    DMDIChild* p1 = NewWindow(client->Windows().Counter(kCntPlot), "Plot: Spektrum");
    // Asked before the second plot exists, since id 0 gives a plot window here only while the
    // choice is clear.
    EXPECT_EQ(client->Windows().FindPlotWindow(0), p1); // the only plot window
    DMDIChild* p2 = NewWindow(client->Windows().Counter(kCntPlot), "Plot: Übersicht");
    auto* cmd = new DMDIChild(client, "Befehlszeile", 5099);
    cmd->CreateWithSize(100, 100, -1);
    // Kinds are a bit mask: 1 selects data views, 2 plots, and -1, with all bits set, every kind.
    // The second argument of FindWindowOfKinds counts through the matches from 0 and gives null
    // past the last one; -999 and -1000 are special requests.
    const uint32_t plots = 2;
    EXPECT_EQ(client->Windows().FindWindowOfKinds(plots, 0), p1);
    EXPECT_EQ(client->Windows().FindWindowOfKinds(plots, 1), p2);
    EXPECT_EQ(client->Windows().FindWindowOfKinds(plots, 2), nullptr);
    EXPECT_EQ(client->Windows().FindWindowOfKinds(1, 0), view);
    client->Windows().ActivateWindow(p1);
    EXPECT_EQ(client->Windows().FindWindowOfKinds(uint32_t(-1), -999), p1); // topmost
    EXPECT_EQ(client->Windows().FindWindowOfKinds(1, -1000), nullptr);      // the view has no focus
    EXPECT_EQ(client->Windows().FindPlotWindow(0), nullptr); // two plots, none current
    EXPECT_EQ(client->Windows().FindPlotWindow(p2->WindowId()), p2);
    EXPECT_EQ(client->Windows().FindCommandWindow(), cmd);
    // The last argument names a window to leave out: of two plots, one remains without p1. With id
    // 0 nothing is left out, and the count covers the view, both plots and the command window. No
    // list is passed, just the count is wanted.
    EXPECT_EQ(client->Windows().FillWindowList(nullptr, int32_t(plots), p1->WindowId()), 1);
    EXPECT_EQ(client->Windows().FillWindowList(nullptr, -1, 0), 4);

    // Even modes ignore case and odd ones respect it. Modes 0 and 1 compare the whole title, 2 and
    // 3 its beginning; 4 and 5 find a word at its end, and 6 finds one in the middle. "ÜBERSICHT"
    // shows that ignoring case covers umlauts too, while "Ansicht" fails in mode 7 because
    // "Datenansicht 1" has a small a. An unknown mode such as 9 matches nothing.
    const struct {
        const char* text;
        int32_t mode;
        DMDIChild* found;
    } cases[] = {
        {"plot: spektrum", 0, p1}, {"plot: spektrum", 1, nullptr}, {"PLOT:", 2, p1},
        {"Plot:", 3, p1},          {"ÜBERSICHT", 4, p2},           {"Übersicht", 5, p2},
        {"ansicht", 6, view},      {"Ansicht", 7, nullptr},        {"x", 9, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client->Windows().FindChildByTitle(uint32_t(-1), c.text, c.mode), c.found)
            << c.text << " " << c.mode;
    EXPECT_EQ(client->Windows().FindChildByTitle(1, "Plot", 2), nullptr); // data views only
    EXPECT_FALSE(TitleMatches("ab", "abc", 4));
}

TEST_F(ShellTest, WindowStatesAreRecordedAndAllCanGo) {
    DMDIChild* a = NewWindow(client->Windows().Counter(kCntPlot));
    DMDIChild* b = NewWindow(client->Windows().Counter(kCntDataView));
    a->ModifiedState(1);
    // The second argument is the kind mask again, so recording plots clears the changed bit of A
    // and leaves that of the data view B set.
    EXPECT_FALSE(client->Windows().WindowsQuery(2, 2)); // plots recorded
    EXPECT_EQ(a->State() & (kWinChanged | kWinRecorded | kWinEverRecorded),
              kWinRecorded | kWinEverRecorded);
    EXPECT_TRUE(b->State() & kWinChanged);
    EXPECT_FALSE(client->Windows().WindowsQuery(3, -1)); // all saved and unmodified
    EXPECT_FALSE(a->State() & kWinModified);
    EXPECT_FALSE(client->Windows().WindowsQuery(1, -1));
    // Marks B as modified so that query 1 has something to report; query 4 then clears the mark,
    // and the same query answers false again.
    b->Send(WM_CHANGESTATE, 1, 1);
    EXPECT_TRUE(client->Windows().WindowsQuery(1, -1));
    EXPECT_FALSE(client->Windows().WindowsQuery(4, -1));
    EXPECT_FALSE(client->Windows().WindowsQuery(1, -1));
    // A hidden window goes along with the others.
    b->Send(WM_LAYERFILTER, 1, 0);
    // Query 5 closes the windows, but their objects are destroyed later, by DeleteCondemned. The
    // list is therefore checked after that call.
    EXPECT_FALSE(client->Windows().WindowsQuery(5, -1));
    win::App::Instance().DeleteCondemned();
    EXPECT_TRUE(client->Windows().DocumentWindows().empty());
}

TEST_F(ShellTest, DataSetNoticesReachFitPlotAndImageWindows) {
    auto* fit = new NoticeWindow(client, "Fit", client->Windows().Counter(kCntFit));
    auto* plot = new NoticeWindow(client, "Plot", client->Windows().Counter(kCntPlot));
    auto* image = new NoticeWindow(client, "Bild", client->Windows().Counter(kCntImage));
    for (DMDIChild* w : {static_cast<DMDIChild*>(fit), static_cast<DMDIChild*>(plot),
                         static_cast<DMDIChild*>(image)})
        w->CreateWithSize(100, 100, -1);
    ASSERT_TRUE(client->EnsureDataSet(3));
    // Creating the windows and the sets may already have sent notices. Clearing the records lets
    // the following checks compare whole lists.
    fit->notices.clear();
    plot->notices.clear();
    image->notices.clear();
    // One change reaches each kind of window under a code of its own: 3 for fits, 22 for images
    // and 8 for plots, where the changed set comes along.
    client->DataSetChanged(1, false);
    EXPECT_EQ(fit->notices, std::vector<int32_t>{3});
    EXPECT_EQ(image->notices, std::vector<int32_t>{22});
    EXPECT_EQ(plot->notices, std::vector<int32_t>{8});
    EXPECT_EQ(plot->sets, std::vector<VelquoData*>{client->At(1)});

    fit->notices.clear();
    client->RenameDataSet(2, "Neu");
    EXPECT_EQ(fit->notices, std::vector<int32_t>{6});

    fit->notices.clear();
    client->Windows().PropagateDataSet(1, 2);
    EXPECT_EQ(fit->notices, std::vector<int32_t>{1});

    // A deleted set: plot windows let go of it.
    plot->notices.clear();
    plot->sets.clear();
    // Fetched before the deletion, because afterwards index 3 no longer leads to this set. From
    // then on the pointer serves for comparison only.
    VelquoData* last = client->At(3);
    client->DeleteDataSets(3, 1);
    // Counts code 14 instead of comparing the whole list, so other notices sent during the
    // deletion do not matter, but a second 14 would.
    EXPECT_EQ(std::count(plot->notices.begin(), plot->notices.end(), 14), 1);
    EXPECT_EQ(plot->goneSet, last);
    ASSERT_TRUE(client->EnsureDataSet(3));

    // Moved sets: plot and image windows renumber with code 17, fit windows with 5.
    client->MoveDataSets(0, 3, 1);
    EXPECT_EQ(plot->moved, 0);
    EXPECT_EQ(image->moved, 0);
    EXPECT_EQ(fit->moved, 0);
}

TEST_F(ShellTest, AClosedWindowLeavesTheScriptsThatWatchedIt) {
    DMDIChild* w = NewWindow(client->Windows().Counter(kCntPlot));
    // The first script watches nothing but the window and disappears with it. The second also
    // watches a data set, so it stays and loses just the window's trigger.
    client->Tools().Define(-1, nullptr, {w->WindowId()}, "zeige()", 1);
    client->Tools().Define(-2, nullptr, {w->WindowId(), kSetTrigger + 1}, "x()", 1);
    w->CloseWindow(0);
    ASSERT_EQ(client->Tools().Tools().size(), 1u);
    EXPECT_EQ(client->Tools().Tools()[0].triggers, std::vector<int32_t>{kSetTrigger + 1});
    client->ToolQueueForTesting().QueueSetChange(2, 2, false);
    frame->Send(WM_SAVESETTINGS, 0, 0);
    EXPECT_EQ(client->ToolQueueForTesting().Count(), 0u);
}

// The digit with its "&" stays in front as the menu key, and the text after the tab is kept. From
// the name, a single "&" and a leading layer digit are dropped, while "&&" stays, being a literal
// ampersand in a menu. "2 Proben && Co" keeps the blank behind its digit, hence the two blanks in
// the result. If nothing remains of the name, as with "&2" or an empty one, the entry is
// unchanged.
TEST(LayerEntries, NamesOfTheirOwnReplaceTheDigit) {
    const struct {
        const char* base;
        int k;
        const char* name;
        const char* shown;
    } cases[] = {
        {"&2\tStrg+Shift+2", 2, "&Messung", "&2 Messung\tStrg+Shift+2"},
        {"&2\tStrg+Shift+2", 2, "&2", "&2\tStrg+Shift+2"},               // the default name
        {"&2\tStrg+2", 2, "2 Proben && Co", "&2  Proben && Co\tStrg+2"}, // leading digit dropped
        {"&3", 3, "&3Fit", "&3 Fit"},
        {"&4", 4, "", "&4"},
        {"Alle (1..9)", 4, "Name", "Alle (1..9)"}, // neither digit nor "&" first
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClientLayers::LayerEntryText(c.base, c.k, c.name), c.shown) << c.name;
}

// The data-set manager posts WM_LAYERFOCUS to the client when it closes (2) and
// when it becomes active (1); a window it hid behind it must not stay active.
TEST_F(ShellTest, TheManagersFocusMessageLeavesNoHiddenWindowActive) {
    DMDIChild* a = NewWindow(client->Windows().Counter(kCntPlot), "Plot A");
    DMDIChild* b = NewWindow(client->Windows().Counter(kCntPlot), "Plot B");
    client->Windows().ActivateWindow(b);
    ASSERT_EQ(client->Windows().ActiveChild(), b);
    EXPECT_EQ(client->Send(WM_LAYERFOCUS, 2, 0), 1);
    EXPECT_EQ(client->Windows().ActiveChild(), b); // nothing to move on from

    // wParam 0: the focus goes to the window named.
    EXPECT_EQ(client->Send(WM_LAYERFOCUS, 0, reinterpret_cast<win::LPARAM>(a)), 1);
    // The focus may rest on the window's own widget or on a child inside it; either counts.
    EXPECT_TRUE(a->Widget()->hasFocus() || a->Widget()->isAncestorOf(QApplication::focusWidget()));

    // wParam 1: the active window, hidden meanwhile, stops being the active one.
    client->Windows().ActivateWindow(b);
    b->ShowWindow(win::SW_HIDE);
    // Hiding alone leaves B active. This has to hold first, or the last check would pass without
    // the message having done anything.
    ASSERT_EQ(client->Windows().ActiveChild(), b);
    EXPECT_EQ(client->Send(WM_LAYERFOCUS, 1, 0), 1);
    EXPECT_NE(client->Windows().ActiveChild(), b);
}

TEST_F(ShellTest, TheLayerMenusShowTheNamesAndTickTheCurrentLayer) {
    DMDIChild* w = NewWindow(client->Windows().Counter(kCntPlot));
    w->SetLayerWord(2);
    client->Layers().SwitchLayer(2);
    client->Layers().SetLayerName(2, "&Messung");
    QMenu* layers = nullptr;
    for (QAction* a : frame->MainWindow()->menuBar()->actions())
        if (a->text() == QStringLiteral("&Ebene")) layers = a->menu();
    ASSERT_NE(layers, nullptr);
    // The menu is never opened here, so the signal is emitted by hand to have the entries brought
    // up to date before they are read.
    Q_EMIT layers->aboutToShow();
    QAction* two = nullptr;
    QMenu* move = nullptr;
    for (QAction* a : layers->actions()) {
        // Entries are found by their command id, since their text is what the test checks.
        if (a->data().toInt() == CM_LAYER0 + 2) two = a;
        if (a->menu() && a->text().startsWith(QStringLiteral("Aktuelles Fenster &verschieben")))
            move = a->menu();
    }
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->isChecked());
    EXPECT_EQ(two->text(), QStringLiteral("&2 Messung\tStrg+2"));
    ASSERT_NE(move, nullptr);
    Q_EMIT move->aboutToShow();
    for (QAction* a : move->actions()) {
        if (a->data().toInt() == CM_MOVELAYER0 + 2) {
            // The key name is shown after the tab; the key is the accelerator's.
            EXPECT_EQ(a->text(), QStringLiteral("&2 Messung\tStrg+Shift+2"));
        }
    }
}

TEST_F(ShellTest, MarkingSeveralSetsNotifiesOnce) {
    auto* fit = new NoticeWindow(client, "Fit", client->Windows().Counter(kCntFit));
    fit->CreateWithSize(100, 100, -1);
    ASSERT_TRUE(client->EnsureDataSet(4));
    IndexList sets;
    sets.Append(1);
    sets.Append(3);
    // Making the sets may have marked the data as changed already; the flag is reset so that the
    // check below shows the effect of MarkDataSets.
    client->SetDataChanged(false);
    EXPECT_EQ(client->MarkDataSets(sets, true), 1);
    EXPECT_TRUE(client->At(1)->flags & kSetUnsaved);
    EXPECT_TRUE(client->At(3)->flags & kSetUnsaved);
    // Set 2 lies between the marked ones and stays untouched: the list names single sets, not a
    // range.
    EXPECT_FALSE(client->At(2)->flags & kSetUnsaved);
    EXPECT_TRUE(client->DataChanged());
    EXPECT_EQ(client->MarkDataSets(sets, true), 0); // nothing changed
}

TEST(ClientServices, ADataSetThatCannotBeMadeIsReported) {
    win::TestDriver driver;
    // Without a text of its own the report falls back to the message about lack of memory; a given
    // text replaces that message.
    DataSetCreationError(nullptr, nullptr);
    DataSetCreationError(nullptr, "Datensatz 3 ist zu groß");
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler bei der Erzeugung eines Datensatzes:");
    EXPECT_EQ(driver.Boxes()[0].text, "Nicht ausreichend Speicher verfügbar!");
    EXPECT_EQ(driver.Boxes()[1].text, "Datensatz 3 ist zu groß");
}

namespace {
// Puts compression values into the profile for one test. The base class brings up the client, so
// the order around its SetUp and TearDown matters.
class CompressionSettingsTest : public ShellTest {
protected:
    // The values must be in the profile before the base SetUp runs, as the test expects the client
    // to have taken them over by then. The inner block closes the key before that.
    void SetUp() override {
        {
            ProfileKey key(SettingsRoot(), "Client", true);
            key.WriteInt("CompressionLimit", 4096);
            key.WriteInt("CompressionLevel", 7);
        }
        ShellTest::SetUp();
    }
    // The base goes down first, and the profile is overwritten after that. The limit and level are
    // not members of the fixture and outlive it, so they are set back to their defaults for the
    // tests that follow.
    void TearDown() override {
        ShellTest::TearDown();
        ProfileKey key(SettingsRoot(), "Client", true);
        key.WriteInt("CompressionLimit", -1);
        key.WriteInt("CompressionLevel", -1);
        SetCompressionLimit(kDefaultCompressionLimit);
        SetCompressionLevel(kDefaultCompressionLevel);
    }
};
} // namespace

TEST_F(CompressionSettingsTest, TheClientSettingsSetTheContainerCompression) {
    // The test calls no setter itself: both values can only have come from the profile by way of
    // the start in SetUp.
    EXPECT_EQ(CompressionLimit(), 4096u);
    EXPECT_EQ(CompressionLevel(), 7);
}

// The comment dialog (line, four lines, growing text, caller's template; check
// box, skip button, font keys, layout) and the save query, run modally over a
// main window with the test driver acting as the user; the comment-line helpers.
#include "datafiles/dialogs/save_query_dialogs.h"

#include "core/strings/new_str.h"
#include "platform/qt/app.h"
#include "platform/qt/keys.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace win;

// One text into each of the four lines (a null text empties its line).
void FillLines(CommentLines& lines, const char* a, const char* b, const char* c, const char* d) {
    const char* texts[] = {a, b, c, d};
    for (int i = 0; i < kCommentLineCount; ++i)
        SetCommentLine(lines, i, texts[i]);
}

// Exact control state as the user sees it.
bool VisibleSaveQueryDialogs(Dialog& d, int id) {
    Window* w = d.GetDlgItem(id);
    return w && w->Widget() && w->Widget()->isVisible();
}
bool Enabled(Dialog& d, int id) {
    Window* w = d.GetDlgItem(id);
    return w && w->IsWindowEnabled();
}
uint32_t Checked(Dialog& d, int id) {
    return d.IsDlgButtonChecked(id);
}

class SaveQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDatafilesResources();
        frame.Attr().style = 0;
        ASSERT_TRUE(frame.Create());
        frame.SetWindowPos(100, 80, 600, 400, SWP_NOZORDER);
        frame.ShowWindow(SW_SHOW);
        App::Instance().SetMainWindow(&frame);
    }
    void TearDown() override {
        App::Instance().SetMainWindow(nullptr);
        SetSimulatedModifiersForTesting(std::nullopt);
    }
    Window frame;
    TestDriver driver;
};

// ---------------------------------------------------------------------------
// The one-line dialog of the data-set save.

// One data set shows the skip button disabled, three show "&Alle Ok" enabled;
// the label, the caption and the line's text come from the caller.
TEST_F(SaveQueryTest, DataSetSaveDialogOffersSkipOnlyForSeveral) {
    struct Case {
        int dataSets;
        bool skipEnabled;
    };
    for (const Case c : {Case{1, false}, Case{3, true}}) {
        SCOPED_TRACE(c.dataSets);
        char line[kCommentLineWidth] = "Spektrum 1";
        CmntCheck check{0, "&Nur den aktuellen Ausschnitt speichern"};
        CmntDialog dlg(&frame, line, &check, "Kommentar zu Datensatz 1");
        dlg.SetSkipButton(c.dataSets > 1, "&Alle Ok");
        EXPECT_TRUE(dlg.CaptionSet());
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            EXPECT_EQ(d.GetWindowText(), "Kommentar zu Datensatz 1");
            EXPECT_EQ(d.GetDlgItemText(IDC_COMMENT_LINE1), "Spektrum 1");
            EXPECT_TRUE(VisibleSaveQueryDialogs(d, IDC_COMMENT_LINE1));
            for (int id = IDC_COMMENT_LINE1 + 1; id <= IDC_COMMENT_LINE1 + 3; ++id)
                EXPECT_FALSE(VisibleSaveQueryDialogs(d, id));
            EXPECT_TRUE(VisibleSaveQueryDialogs(d, IDC_COMMENT_CHECK));
            EXPECT_TRUE(Enabled(d, IDC_COMMENT_CHECK));
            EXPECT_EQ(d.GetDlgItemText(IDC_COMMENT_CHECK),
                      "&Nur den aktuellen Ausschnitt speichern");
            EXPECT_EQ(Checked(d, IDC_COMMENT_CHECK), BST_UNCHECKED);
            EXPECT_EQ(d.GetDlgItemText(IDC_COMMENT_SKIP), "&Alle Ok");
            EXPECT_EQ(Enabled(d, IDC_COMMENT_SKIP), c.skipEnabled);
            TestDriver::TypeText(w, IDC_COMMENT_LINE1, "Spektrum bei 20 °C");
            TestDriver::Click(w, IDC_COMMENT_CHECK);
            TestDriver::Click(w, IDOK);
        });
        EXPECT_EQ(dlg.RunModal(), IDOK);
        EXPECT_STREQ(line, "Spektrum bei 20 °C");
        EXPECT_EQ(check.state, 1);
    }
}

// Cancel and the skip button store nothing: neither the line nor the check box.
TEST_F(SaveQueryTest, CancelAndSkipStoreNothing) {
    struct Case {
        int button;
        int result;
    };
    for (const Case c : {Case{IDCANCEL, IDCANCEL}, Case{IDC_COMMENT_SKIP, kCommentSkipResult}}) {
        SCOPED_TRACE(c.button);
        char line[kCommentLineWidth] = "alt";
        CmntCheck check{1, "&Option"};
        CmntDialog dlg(&frame, line, &check, nullptr);
        dlg.SetSkipButton(true, nullptr);
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            EXPECT_EQ(d.GetDlgItemText(IDC_COMMENT_SKIP),
                      "&Übergehen"); // no text given: the template's
            EXPECT_EQ(Checked(d, IDC_COMMENT_CHECK), BST_CHECKED);
            TestDriver::TypeText(w, IDC_COMMENT_LINE1, "neu");
            TestDriver::Click(w, IDC_COMMENT_CHECK);
            TestDriver::Click(w, c.button);
        });
        EXPECT_EQ(dlg.RunModal(), c.result);
        EXPECT_STREQ(line, "alt");
        EXPECT_EQ(check.state, 1);
    }
}

// A comment longer than the buffer is cut to what the buffer holds (its width
// less the terminating zero), for the 80-character line and a caller's width.
TEST_F(SaveQueryTest, LongCommentIsCutToTheBufferWidth) {
    const std::string typed(120, 'x');
    char line[kCommentLineWidth];
    std::memset(line, 'a', sizeof line); // not terminated: shows the first 79 characters
    char small[12];
    std::memset(small, '#', sizeof small);
    small[0] = 0;
    {
        CmntDialog dlg(&frame, line, nullptr, nullptr);
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            EXPECT_EQ(d.GetDlgItemText(IDC_COMMENT_LINE1), std::string(79, 'a'));
            TestDriver::TypeText(w, IDC_COMMENT_LINE1, typed);
            TestDriver::Click(w, IDOK);
        });
        EXPECT_EQ(dlg.RunModal(), IDOK);
        EXPECT_EQ(std::string(line), std::string(79, 'x'));
    }
    {
        CmntDialog dlg(&frame, small, 10, nullptr, nullptr);
        EXPECT_EQ(dlg.LineWidth(), 10);
        driver.OnNextModal([&](Window& w) {
            TestDriver::TypeText(w, IDC_COMMENT_LINE1, typed);
            TestDriver::Click(w, IDOK);
        });
        EXPECT_EQ(dlg.RunModal(), IDOK);
        EXPECT_EQ(std::string(small), std::string(9, 'x'));
        EXPECT_EQ(small[10], '#'); // nothing written past the width
        EXPECT_EQ(small[11], '#');
    }
}

// A note (state -1) is shown greyed with its label and keeps -1 after OK; an
// unchecked box that the user checks becomes 1, a checked one unchecked 0.
TEST_F(SaveQueryTest, CheckBoxStatesAfterOk) {
    struct Case {
        int32_t start;
        bool click;
        bool enabled;
        uint32_t shown;
        int32_t after;
    };
    const Case cases[] = {{-1, false, false, BST_UNCHECKED, -1},
                          {0, false, true, BST_UNCHECKED, 0},
                          {0, true, true, BST_UNCHECKED, 1},
                          {5, false, true, BST_CHECKED, 1},
                          {1, true, true, BST_CHECKED, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        NewStr text = NewStr::NewStrCopy("Beschreibung");
        CmntCheck check{c.start, "Hinweis: Nur der aktuelle Datenausschnitt wird gespeichert!"};
        CmntDialog dlg(&frame, &text, &check, "Titel");
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            EXPECT_TRUE(VisibleSaveQueryDialogs(d, IDC_COMMENT_CHECK));
            EXPECT_EQ(Enabled(d, IDC_COMMENT_CHECK), c.enabled);
            EXPECT_EQ(d.GetDlgItemText(IDC_COMMENT_CHECK), check.label);
            EXPECT_EQ(Checked(d, IDC_COMMENT_CHECK), c.shown);
            if (c.click) TestDriver::Click(w, IDC_COMMENT_CHECK);
            TestDriver::Click(w, IDOK);
        });
        EXPECT_EQ(dlg.RunModal(), IDOK);
        EXPECT_EQ(check.state, c.after);
    }
}

// ---------------------------------------------------------------------------
// Four lines, growing strings and the caller's template.

// n lines of the caller's array are shown (at most four) and stored back; the
// unused edits and a missing check box stay hidden.
TEST_F(SaveQueryTest, FourLineFormShowsAndStoresItsLines) {
    struct Case {
        int32_t n;
        int shown;
    };
    for (const Case c : {Case{2, 2}, Case{4, 4}, Case{9, 4}}) {
        SCOPED_TRACE(c.n);
        CommentLines lines;
        FillLines(lines, "Eins", "Zwei", "Drei", "Vier");
        CmntDialog dlg(&frame, c.n, lines, nullptr, "Kommentar(e) zu Datensatz 2:");
        EXPECT_EQ(dlg.LineCount(), c.shown);
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            EXPECT_FALSE(VisibleSaveQueryDialogs(d, IDC_COMMENT_CHECK));
            EXPECT_FALSE(Enabled(d, IDC_COMMENT_SKIP));
            for (int i = 0; i < kCommentLineCount; ++i) {
                EXPECT_EQ(VisibleSaveQueryDialogs(d, IDC_COMMENT_LINE1 + i), i < c.shown) << i;
                if (i < c.shown) {
                    EXPECT_EQ(d.GetDlgItemText(IDC_COMMENT_LINE1 + i), lines[i]);
                }
            }
            TestDriver::TypeText(w, IDC_COMMENT_LINE1 + 1, "zweite Zeile");
            TestDriver::Click(w, IDOK);
        });
        EXPECT_EQ(dlg.RunModal(), IDOK);
        EXPECT_STREQ(lines[0], "Eins");
        EXPECT_STREQ(lines[1], "zweite Zeile");
        EXPECT_STREQ(lines[2], "Drei");
        EXPECT_STREQ(lines[3], "Vier");
    }
}

// The multi-line text form: line breaks come back as "\r\n" and the string grows
// beyond its old capacity; the template's caption stays without one given.
TEST_F(SaveQueryTest, TextFormGrowsTheString) {
    NewStr text = NewStr::NewStrCopy("kurz");
    CmntDialog dlg(&frame, &text, nullptr, nullptr);
    EXPECT_FALSE(dlg.CaptionSet());
    const std::string longer = "Erste Zeile eines längeren Kommentars\r\nzweite Zeile";
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        EXPECT_EQ(d.GetWindowText(), "Datei-Kommentare");
        EXPECT_EQ(d.GetDlgItemText(IDC_COMMENT_LINE1), "kurz");
        EXPECT_FALSE(VisibleSaveQueryDialogs(d, IDC_COMMENT_CHECK));
        d.SetDlgItemText(IDC_COMMENT_LINE1, longer);
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_EQ(std::string(text.Text()), longer);
}

// The long-text form has the Help button, which reaches the help of the context
// given; the caller's template form binds its item 15438.
TEST_F(SaveQueryTest, LongTextAndCallerTemplateForms) {
    NewStr text = NewStr::NewStrCopy("Beschreibung");
    {
        CmntDialog dlg(&frame, &text, "Beschreibung von Bild 1", 7668);
        EXPECT_EQ(dlg.HelpId(), 7668);
        EXPECT_EQ(dlg.TemplateId(), kCommentLongTextTemplate);
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            EXPECT_EQ(d.GetWindowText(), "Beschreibung von Bild 1");
            EXPECT_TRUE(VisibleSaveQueryDialogs(d, CM_DLGHELP));
            EXPECT_EQ(d.GetDlgItem(IDC_COMMENT_CHECK), nullptr);
            EXPECT_EQ(d.GetDlgItem(IDC_COMMENT_SKIP), nullptr);
            TestDriver::TypeText(w, IDC_COMMENT_LINE1, "neue Beschreibung");
            TestDriver::Click(w, IDOK);
        });
        EXPECT_EQ(dlg.RunModal(), IDOK);
        EXPECT_STREQ(text.Text(), "neue Beschreibung");
    }
    {
        DialogTemplate t;
        t.id = 9481;
        t.caption = "Eigener";
        t.cx = 200;
        t.cy = 60;
        t.controls = {{IDC_COMMENT_LINE1, ControlKind::Edit, "", 5, 5, 190, 12, WS_TABSTOP, {}},
                      {IDOK, ControlKind::Button, "OK", 5, 40, 50, 14, BS_DEFPUSHBUTTON, {}},
                      {IDCANCEL, ControlKind::Button, "Abbrechen", 60, 40, 50, 14, 0, {}}};
        RegisterDialogTemplate(t);
        const HDialogDef def{0, 9481, "Kein Hilfetext", nullptr};
        CmntDialog dlg(&frame, &text, def, "Ausrichtungs-Ergebnis");
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            EXPECT_EQ(d.GetWindowText(), "Ausrichtungs-Ergebnis");
            EXPECT_EQ(d.GetDlgItemText(IDC_COMMENT_LINE1), "neue Beschreibung");
            TestDriver::TypeText(w, IDC_COMMENT_LINE1, "dritte");
            TestDriver::Click(w, IDOK);
        });
        EXPECT_EQ(dlg.RunModal(), IDOK);
        EXPECT_STREQ(text.Text(), "dritte");
    }
}

// Return in the text: a log to read (an alignment's result) takes it as its OK,
// the text as it was; a comment to write breaks its line, as Ctrl+Return does in
// the log.
TEST_F(SaveQueryTest, ReturnEndsTheResultFormAndBreaksTheLineOfTheCommentForm) {
    const char* const log = "Bild 1: 12 Sterne\r\nBild 2: 11 Sterne";
    NewStr text = NewStr::NewStrCopy(log);
    {
        CmntDialog dlg(&frame, &text, HDialogDef{7769, kCommentResultTemplate, nullptr, nullptr},
                       "Ausrichtungs-Ergebnis");
        int shownAfterReturn = -1;
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            EXPECT_EQ(d.GetWindowText(), "Ausrichtungs-Ergebnis");
            TestDriver::Focus(w, IDC_COMMENT_LINE1);
            TestDriver::PressKey(w, Qt::Key_Return, Qt::ControlModifier);
            TestDriver::PressKey(w, Qt::Key_Return);
            QApplication::processEvents();
            shownAfterReturn = d.IsWindowVisible() ? 1 : 0;
            if (shownAfterReturn) TestDriver::Click(w, IDCANCEL);
        });
        EXPECT_EQ(dlg.RunModal(), IDOK);
        EXPECT_EQ(shownAfterReturn, 0);
        // The line that Ctrl+Return broke is the only change.
        EXPECT_EQ(std::string(text.Text()), std::string("\r\n") + log);
    }
    text.Assign(log);
    {
        CmntDialog dlg(&frame, &text, nullptr, nullptr);
        driver.OnNextModal([&](Window& w) {
            TestDriver::Focus(w, IDC_COMMENT_LINE1);
            TestDriver::PressKey(w, Qt::Key_Return);
            EXPECT_TRUE(w.IsWindowVisible());
            TestDriver::Click(w, IDOK);
        });
        EXPECT_EQ(dlg.RunModal(), IDOK);
        EXPECT_EQ(std::string(text.Text()), std::string("\r\n") + log);
    }
}

// ---------------------------------------------------------------------------
// Skip button, font keys and layout on the shown dialog.

// SetSkipButton takes effect at once on a shown dialog.
TEST_F(SaveQueryTest, SkipButtonChangesAtOnceWhenShown) {
    char line[kCommentLineWidth] = "";
    CmntDialog dlg(&frame, line, nullptr, nullptr);
    ASSERT_TRUE(dlg.Create());
    EXPECT_FALSE(Enabled(dlg, IDC_COMMENT_SKIP));
    dlg.SetSkipButton(true, "&Alle ok");
    EXPECT_TRUE(Enabled(dlg, IDC_COMMENT_SKIP));
    EXPECT_EQ(dlg.GetDlgItemText(IDC_COMMENT_SKIP), "&Alle ok");
    dlg.SetSkipButton(false, nullptr);
    EXPECT_FALSE(Enabled(dlg, IDC_COMMENT_SKIP));
    EXPECT_EQ(dlg.GetDlgItemText(IDC_COMMENT_SKIP), "&Alle ok");
    dlg.Destroy(IDCANCEL);
}

// Ctrl with "+" (main keyboard or keypad) makes the text of every line larger,
// Ctrl with "-" smaller; the lines always share one font.
TEST_F(SaveQueryTest, CtrlPlusAndMinusScaleAllLines) {
    CommentLines lines;
    FillLines(lines, "a", "b", "c", "d");
    CmntDialog dlg(&frame, 4, lines, nullptr, nullptr);
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<CmntDialog&>(w);
        auto size = [&](int i) {
            return d.ChildWithId(IDC_COMMENT_LINE1 + i)->Widget()->font().pointSize();
        };
        auto press = [&](int key, Qt::KeyboardModifiers mods) {
            SetSimulatedModifiersForTesting(mods);
            TestDriver::PressKey(w, key, mods);
            SetSimulatedModifiersForTesting(std::nullopt);
        };
        const int start = size(0);
        ASSERT_GT(start, 0);
        press(Qt::Key_Plus, Qt::ControlModifier);
        const int larger = size(0);
        EXPECT_GT(larger, start);
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(size(i), larger) << i;
        press(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_GT(size(3), larger);
        press(Qt::Key_Minus, Qt::ControlModifier);
        press(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_LT(size(0), larger);
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(size(i), size(0)) << i;
        // "+" without Ctrl is typed text, not a font change.
        const int now = size(0);
        TestDriver::TypeText(w, IDC_COMMENT_LINE1, "+");
        EXPECT_EQ(size(0), now);
        TestDriver::Click(w, IDCANCEL);
    });
    EXPECT_EQ(dlg.RunModal(), IDCANCEL);
    EXPECT_STREQ(lines[0], "a");
}

// Larger dialog: the first line grows both ways, the others and the check box
// keep their distance to the bottom and grow in width, the buttons move down.
TEST_F(SaveQueryTest, LayoutFollowsTheDialogSize) {
    CommentLines lines;
    ClearCommentLines(lines, "x");
    CmntCheck check{0, "&Tabulator als Trennzeichen verwenden"};
    CmntDialog dlg(&frame, 2, lines, &check, nullptr);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    auto geometry = [&](int id) { return dlg.GetDlgItem(id)->Widget()->geometry(); };
    const QRect first = geometry(IDC_COMMENT_LINE1), second = geometry(IDC_COMMENT_LINE1 + 1);
    const QRect box = geometry(IDC_COMMENT_CHECK), ok = geometry(IDOK), cancel = geometry(IDCANCEL);
    const RECT outer = dlg.GetWindowRect();
    const int w = dlg.GetClientRect().Width();
    dlg.SetWindowPos(0, 0, outer.Width() + 100, outer.Height() + 40, SWP_NOMOVE);
    ASSERT_EQ(dlg.GetClientRect().Width(), w + 100);
    EXPECT_EQ(geometry(IDC_COMMENT_LINE1), first.adjusted(0, 0, 100, 40));
    EXPECT_EQ(geometry(IDC_COMMENT_LINE1 + 1), second.adjusted(0, 40, 100, 40));
    EXPECT_EQ(geometry(IDC_COMMENT_CHECK), box.adjusted(0, 40, 100, 40));
    EXPECT_EQ(geometry(IDOK).top(), ok.top() + 40);
    EXPECT_EQ(geometry(IDOK).height(), ok.height());
    EXPECT_GT(geometry(IDCANCEL).left(), cancel.left()); // same share of a wider dialog
    dlg.Destroy(IDCANCEL);
}

// ---------------------------------------------------------------------------
// The save query.

TEST_F(SaveQueryTest, SaveQueryWritesTheChosenMode) {
    struct Case {
        int32_t mode;
        int button;
        const char* firstText;
        int32_t after;
    };
    const Case cases[] = {{6, IDC_SAVE_FIRST, "&Durchnummerieren", 5},
                          {6, IDC_SAVE_OVERWRITE, "&Durchnummerieren", 1},
                          {6, IDCANCEL, "&Durchnummerieren", 0},
                          {3, IDC_SAVE_FIRST, "&Anhängen", 2},
                          {3, IDC_SAVE_OVERWRITE, "&Anhängen", 1},
                          {3, IDCANCEL, "&Anhängen", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.button));
        int32_t mode = c.mode;
        SaveAppDialog dlg(&frame, &mode, "/daten/messung.xdf");
        EXPECT_EQ(mode, 0); // until a button answers
        driver.OnNextModal([&](Window& w) {
            auto& d = dynamic_cast<Dialog&>(w);
            EXPECT_EQ(d.GetWindowText(), "/daten/messung.xdf");
            EXPECT_EQ(d.GetDlgItemText(IDC_SAVE_FIRST), c.firstText);
            EXPECT_EQ(d.GetDlgItemText(IDC_SAVE_OVERWRITE), "&Überschreiben");
            TestDriver::Click(w, c.button);
        });
        dlg.RunModal();
        EXPECT_EQ(mode, c.after);
    }
}

// Both forms of the query open centred over the main window and active, keep
// their size and show their whole texts.
TEST_F(SaveQueryTest, SaveQueryOpensActiveAndCentredOverTheMainWindow) {
    for (int32_t start : {6, 3}) {
        int32_t mode = start;
        SaveAppDialog dlg(&frame, &mode, "/daten/messung.xdf");
        driver.OnNextModal([&](Window& w) {
            App::Instance().PumpWaitingMessages(); // the window system's answers to the show
            for (const std::string& p : LayoutProblems(*w.Widget()))
                ADD_FAILURE() << start << ": " << p;
            EXPECT_FALSE(SaveScreenshot(*w.Widget(), ScreenshotFolder(),
                                        "save_query_" + std::to_string(start))
                             .empty());
            EXPECT_EQ(QApplication::activeWindow(), w.Widget());
            EXPECT_TRUE(IsCentredOver(*w.Widget(), *frame.Widget()));
            EXPECT_FALSE(FollowsAPullAtItsFrame(*w.Widget()));
            TestDriver::PressKey(w, Qt::Key_Escape);
        });
        dlg.RunModal();
        EXPECT_EQ(mode, 0);
    }
}

// The comment dialogs of each template show their whole texts with no control
// covering another.
TEST_F(SaveQueryTest, CommentDialogsShowTheirWholeTexts) {
    char line[kCommentLineWidth] = "Spektrum 1";
    CmntCheck check{0, "Hinweis: Nur der aktuelle Datenausschnitt wird gespeichert!"};
    CommentLines lines;
    FillLines(lines, "Eins", "Zwei", "Drei", "Vier");
    NewStr text = NewStr::NewStrCopy("Beschreibung");
    const auto expectWhole = [&](const char* shot) {
        driver.OnNextModal([&, shot](Window& w) {
            for (const std::string& p : LayoutProblems(*w.Widget()))
                ADD_FAILURE() << shot << ": " << p;
            EXPECT_FALSE(SaveScreenshot(*w.Widget(), ScreenshotFolder(), shot).empty());
            TestDriver::PressKey(w, Qt::Key_Escape);
        });
    };
    {
        CmntDialog dlg(&frame, line, &check, "Kommentar zu Datensatz 1");
        dlg.SetSkipButton(true, "&Alle Ok");
        expectWhole("comment_15430_one");
        dlg.RunModal();
    }
    {
        CmntDialog dlg(&frame, 4, lines, &check, "Kommentar(e) zu Datensatz 2:");
        expectWhole("comment_15430_four");
        dlg.RunModal();
    }
    {
        CmntDialog dlg(&frame, &text, &check, "Titel");
        expectWhole("comment_15432");
        dlg.RunModal();
    }
    {
        CmntDialog dlg(&frame, &text, "Beschreibung von Bild 1", 7668);
        expectWhole("comment_15433");
        dlg.RunModal();
    }
}

// A log in the long-text form (the alignment's result) widens the dialog until
// its longest line shows without scrolling sideways.
TEST_F(SaveQueryTest, ALogShowsItsLinesWhole) {
    NewStr text = NewStr::NewStrCopy(
        "1: f0.fits: < MASTER (27) >, Stern-Mittel: FWHM=3.8, Exz.=0.243 (67\xB0), Deform.: "
        "0.000654, Drehung 0.01\r\n"
        "2: f1.fits: ***** (26 / 27 matches, sigma=2.23e-06) [+] Stern-Mittel: FWHM=3.8, "
        "Exz.=0.25 (76\xB0)\r\n");
    CmntDialog dlg(&frame, &text, "Ausrichtungs-Ergebnis", 0);
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        auto* edit = qobject_cast<QAbstractScrollArea*>(d.GetDlgItem(IDC_COMMENT_LINE1)->Widget());
        ASSERT_NE(edit, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0) << d.Widget()->width();
        for (const std::string& p : LayoutProblems(*w.Widget()))
            ADD_FAILURE() << p;
        TestDriver::PressKey(w, Qt::Key_Escape);
    });
    dlg.RunModal();
}

// The texts of both forms, the caption without a file name, Escape as Cancel,
// and a query without a mode word.
TEST_F(SaveQueryTest, SaveQueryTextsAndEscape) {
    int32_t mode = 6;
    SaveAppDialog number(&frame, &mode, nullptr);
    EXPECT_EQ(number.TemplateId(), kSaveNumberTemplate);
    EXPECT_EQ(number.FirstAnswer(), 5);
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        EXPECT_EQ(d.GetWindowText(), "Speichern");
        std::vector<std::string> texts;
        for (Window* c : d.Children())
            if (dynamic_cast<Static*>(c)) texts.push_back(c->GetWindowText());
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], "Die ausgewählte Datei existiert bereits!");
        EXPECT_EQ(texts[1], "Soll der Dateiname mit einer Nummer versehen oder soll die Datei "
                            "überschrieben werden?\n"
                            "(Wenn mehrere Dateien gespeichert werden, wird ggf. auch nach "
                            "Überschreiben nummeriert.)");
        EXPECT_EQ(d.GetDlgItemText(IDCANCEL), "&Abbrechen");
        TestDriver::PressKey(w, Qt::Key_Escape);
    });
    number.RunModal();
    EXPECT_EQ(mode, 0);

    mode = 3;
    SaveAppDialog append(&frame, &mode, nullptr);
    EXPECT_EQ(append.TemplateId(), kSaveAppendTemplate);
    driver.OnNextModal([&](Window& w) {
        auto& d = dynamic_cast<Dialog&>(w);
        std::vector<std::string> texts;
        for (Window* c : d.Children())
            if (dynamic_cast<Static*>(c)) texts.push_back(c->GetWindowText());
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1],
                  "Soll an das Dateiende angehängt oder soll die Datei überschrieben werden?");
        EXPECT_EQ(d.GetDlgItemText(IDCANCEL), "A&bbrechen");
        TestDriver::Click(w, IDC_SAVE_FIRST);
    });
    append.RunModal();
    EXPECT_EQ(mode, 2);

    SaveAppDialog noMode(&frame, nullptr, "x.dat");
    EXPECT_EQ(noMode.TemplateId(), kSaveAppendTemplate);
    driver.OnNextModal([](Window& w) { TestDriver::Click(w, IDC_SAVE_OVERWRITE); });
    noMode.RunModal(); // nothing to write into, nothing breaks
}

// ---------------------------------------------------------------------------
// Comment-line helpers.

TEST(CommentLines, CopiesAreBoundedAndTerminated) {
    CommentLines lines;
    std::memset(lines, 'z', sizeof lines);
    const std::string longText(200, 'q');
    ClearCommentLines(lines, longText.c_str());
    EXPECT_EQ(std::string(lines[0]), std::string(79, 'q'));
    for (int i = 1; i < 4; ++i)
        EXPECT_STREQ(lines[i], "");

    SetCommentLine(lines, 2, "dritte");
    SetCommentLine(lines, 4, "daneben"); // no line 5: nothing changes
    SetCommentLine(lines, -1, "daneben");
    EXPECT_STREQ(lines[2], "dritte");
    EXPECT_STREQ(lines[1], "");
    EXPECT_STREQ(lines[3], "");

    FillLines(lines, "a", nullptr, longText.c_str(), "d");
    EXPECT_STREQ(lines[0], "a");
    EXPECT_STREQ(lines[1], "");
    EXPECT_EQ(std::string(lines[2]), std::string(79, 'q'));
    EXPECT_STREQ(lines[3], "d");

    ClearCommentLines(lines, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(lines[i], "");
}

} // namespace

// Dialogs as a person meets them: combo boxes that leave the controls below them
// free, long message texts that wrap, labels whose text arrives after creation,
// one font everywhere, Qt's file dialog in German, and dialogs that are active,
// centred over their owner and as large as the program makes them. Each test
// drives the real widgets with key and mouse events.
#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qtext.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace win;

constexpr int kComboTemplate = 9151, kLabelTemplate = 9152, kSizableTemplate = 9153;
constexpr int kCountedListTemplate = 9154, kCountedList = 403, kCountedListAfter = 404;
constexpr int kOuterTemplate = 9155, kOuterEdit = 501, kOuterMore = 502;
constexpr int kInnerTemplate = 9156, kInnerEdit = 601, kInnerCheck = 602;
constexpr int kCheckBelow = 201, kTemplateCombo = 202, kEditBelow = 203;
constexpr int kLateLabel = 301, kLabelledEdit = 302, kOtherEdit = 303, kAmpersandLabel = 304;

void RegisterTemplates() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string error;
    // The combo box's height is that of its dropped list, which reaches over the
    // check box and the edit below it; the check box comes first in the list, so
    // a combo box as tall as its list would lie on top of it.
    const int n = RegisterDialogTemplates(R"(
DIALOG 9151 0 0 160 80 "Kombifeld"
  CHECKBOX 201 7 26 100 12 "&Unter der Liste" BS_AUTOCHECKBOX|WS_TABSTOP
  COMBOBOX 202 7 7 100 70 "" CBS_DROPDOWNLIST|WS_TABSTOP
  EDIT 203 7 44 100 12 "" WS_TABSTOP
  BUTTON 1 7 60 50 14 "OK" BS_DEFPUSHBUTTON|WS_TABSTOP
END
DIALOG 9152 0 0 220 70 "Achsen"
  STATIC 301 7 9 120 10 ""
  EDIT 302 130 7 80 12 "" WS_TABSTOP
  EDIT 303 130 24 80 12 "" WS_TABSTOP
  STATIC 304 7 42 120 10 ""
  BUTTON 1 7 52 50 14 "OK" BS_DEFPUSHBUTTON|WS_TABSTOP
END
DIALOG 9153 0 0 160 60 "Veränderlich" WS_THICKFRAME
  BUTTON 1 7 40 50 14 "OK" BS_DEFPUSHBUTTON|WS_TABSTOP
END
DIALOG 9154 0 0 160 100 "Liste"
  STATIC -1 7 6 60 10 "&Datensätze:"
  STATIC 402 70 6 80 10 "3 gewählt"
  GROUPBOX -1 7 18 146 50 ""
  LISTBOX 403 12 24 136 40 "" LBS_NOTIFY|WS_TABSTOP|WS_BORDER
  EDIT 404 7 72 60 12 "" WS_TABSTOP
  BUTTON 1 7 84 50 14 "OK" BS_DEFPUSHBUTTON|WS_TABSTOP
END
DIALOG 9155 0 0 160 50 "Auswahl"
  EDIT 501 7 7 100 12 "" WS_TABSTOP
  BUTTON 502 7 28 50 14 "&Mehr..." WS_TABSTOP
  BUTTON 1 60 28 50 14 "OK" BS_DEFPUSHBUTTON|WS_TABSTOP
END
DIALOG 9156 0 0 140 50 "Einzelheiten"
  EDIT 601 7 7 100 12 "" WS_TABSTOP
  CHECKBOX 602 7 22 100 10 "&Zusatz" BS_AUTOCHECKBOX|WS_TABSTOP
  BUTTON 1 7 34 50 14 "OK" BS_DEFPUSHBUTTON|WS_TABSTOP
END
)",
                                          &error);
    ASSERT_EQ(n, 6) << error;
}

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
             const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
    if (mods != Qt::NoModifier) TestDriver::ReleaseModifiers();
}

void TypeInto(QWidget* target, const QString& text) {
    for (QChar ch : text)
        SendKey(target, 0, Qt::NoModifier, QString(ch));
}

// A left click at a point of a window, delivered to the control the window
// system finds there (the topmost one).
QWidget* ClickAt(QWidget* window, QPoint at) {
    QWidget* target = window->childAt(at);
    if (!target) target = window;
    const QPointF local = target->mapFrom(window, at);
    const QPointF global = window->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    return target;
}

class DialogInUseTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTemplates(); }
};

// ---------------------------------------------------------------------------
// Combo boxes.

TEST_F(DialogInUseTest, ClosedComboBoxIsOneLineAndLeavesTheControlsBelowFree) {
    Dialog dlg(nullptr, kComboTemplate);
    ASSERT_TRUE(dlg.Create());
    auto* combo = dlg.DlgItem<ComboBox>(kTemplateCombo);
    ASSERT_TRUE(combo);
    for (const char* s : {"linear", "logarithmisch", "reziprok"})
        combo->AddString(s);
    dlg.ShowWindow(SW_SHOW);
    QWidget* box = combo->Widget();
    EXPECT_LT(box->height(), 2 * box->fontMetrics().height()) << "the closed box is one line high";
    // The template height still sizes the list when it drops down.
    EXPECT_GE(combo->Combo()->maxVisibleItems(), 3);
    const std::vector<std::string> problems = LayoutProblems(*dlg.Widget());
    EXPECT_TRUE(problems.empty()) << problems.front();

    QWidget* check = dlg.GetDlgItem(kCheckBelow)->Widget();
    const QPoint checkCentre = check->geometry().center();
    EXPECT_EQ(ClickAt(dlg.Widget(), checkCentre), check);
    EXPECT_EQ(dlg.IsDlgButtonChecked(kCheckBelow), BST_CHECKED);
    EXPECT_FALSE(combo->GetDroppedState());
    QWidget* edit = dlg.GetDlgItem(kEditBelow)->Widget();
    EXPECT_EQ(ClickAt(dlg.Widget(), edit->geometry().center()), edit);
    dlg.Destroy(IDCANCEL);
}

// A letter with Alt while the box's list is open closes the list and goes on to
// the dialog's control of that letter; the selection stays as it was.
TEST_F(DialogInUseTest, AnAltLetterLeavesAnOpenListForItsControl) {
    Dialog dlg(nullptr, kComboTemplate);
    ASSERT_TRUE(dlg.Create());
    auto* combo = dlg.DlgItem<ComboBox>(kTemplateCombo);
    ASSERT_TRUE(combo);
    for (const char* s : {"linear", "logarithmisch", "unterteilt"})
        combo->AddString(s);
    combo->SetSelIndex(1);
    dlg.ShowWindow(SW_SHOW);
    App::Instance().PumpWaitingMessages();
    TestDriver::Focus(dlg, kTemplateCombo);
    combo->ShowDropDown(true);
    ASSERT_TRUE(combo->GetDroppedState());
    // "u" is also the first letter of an entry, which the list alone would pick.
    QTest::keyClick(combo->Combo()->view(), Qt::Key_U, Qt::AltModifier);
    TestDriver::ReleaseModifiers();
    QCoreApplication::processEvents();
    EXPECT_FALSE(combo->GetDroppedState());
    // (Where the focus goes is seen in the real-session test: without a window
    // system the focus does not come back from a closed list.)
    EXPECT_EQ(dlg.IsDlgButtonChecked(kCheckBelow), BST_CHECKED);
    EXPECT_EQ(combo->GetSelIndex(), 1);
    dlg.Destroy(IDCANCEL);
}

// ---------------------------------------------------------------------------
// Message boxes.

TEST_F(DialogInUseTest, LongMessageWrapsAndTheBoxStaysOnTheScreen) {
    const std::string text =
        "Beim Lesen der Datei "
        "/home/messung/2026/Probe-17/spektren/reflexion_winkelserie_45grad.xdf ist ein Fehler "
        "aufgetreten: Der Datensatz 7 enthält mehr Punkte, als im Verzeichnis der Datei angegeben "
        "sind. Die Datei ist "
        "vermutlich beschädigt oder wurde von einem anderen Programm verändert. Bitte prüfen Sie "
        "die Datei und laden "
        "Sie sie neu.";
    ASSERT_EQ(text.size(), 335u);
    bool seen = false;
    TestDriver::OnQtModal([&](QWidget& box) {
        seen = true;
        const QRect screen = box.screen()->availableGeometry();
        EXPECT_LE(box.frameGeometry().width(), screen.width() * 2 / 3);
        EXPECT_TRUE(screen.contains(box.frameGeometry())) << "box at " << box.x() << "," << box.y();
        QLabel* label = nullptr;
        for (QLabel* l : box.findChildren<QLabel*>())
            if (!l->text().isEmpty()) label = l;
        ASSERT_TRUE(label);
        // Every word is there, in order; only blanks became line breaks.
        EXPECT_EQ(label->text().split(QRegularExpression("\\s+")),
                  ToQString(text).split(QLatin1Char(' ')));
        EXPECT_GT(label->text().count(QLatin1Char('\n')), 0);
        EXPECT_EQ(label->font().family(), QStringLiteral("Liberation Sans"));
        EXPECT_EQ(label->font().pointSize(), 8);
        const std::vector<std::string> problems = LayoutProblems(box);
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_FALSE(SaveScreenshot(box, ScreenshotFolder(), "message_box_335").empty());
        SendKey(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_Return);
    });
    EXPECT_EQ(ShowMessageBox(nullptr, text, "Fehler beim Laden", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_TRUE(seen);
}

// The buttons of a box as it shows them, their letters included.
QStringList ButtonLabels(QWidget& box) {
    QStringList labels;
    for (QPushButton* b : box.findChildren<QPushButton*>())
        labels << b->text();
    return labels;
}

// Yes, No and the abort/retry/ignore buttons answer their letter, alone or with
// Alt, from the first key on; OK and Cancel have none and a letter that no
// button carries does nothing.
TEST_F(DialogInUseTest, MessageBoxButtonsAnswerTheirLetters) {
    const struct {
        uint32_t type;
        QStringList labels;
        int key;
        Qt::KeyboardModifiers mods;
        int result; // 0: the key leaves the box open, Escape ends it
    } cases[] = {
        {MB_YESNO, {"&Ja", "&Nein"}, Qt::Key_J, Qt::AltModifier, IDYES},
        {MB_YESNO, {"&Ja", "&Nein"}, Qt::Key_N, Qt::NoModifier, IDNO},
        {MB_YESNOCANCEL, {"&Ja", "&Nein", "Abbrechen"}, Qt::Key_N, Qt::AltModifier, IDNO},
        {MB_YESNOCANCEL, {"&Ja", "&Nein", "Abbrechen"}, Qt::Key_A, Qt::AltModifier, 0},
        {MB_ABORTRETRYIGNORE,
         {"&Abbrechen", "&Wiederholen", "&Ignorieren"},
         Qt::Key_A,
         Qt::NoModifier,
         IDABORT},
        {MB_ABORTRETRYIGNORE,
         {"&Abbrechen", "&Wiederholen", "&Ignorieren"},
         Qt::Key_W,
         Qt::AltModifier,
         IDRETRY},
        {MB_ABORTRETRYIGNORE,
         {"&Abbrechen", "&Wiederholen", "&Ignorieren"},
         Qt::Key_I,
         Qt::NoModifier,
         IDIGNORE},
        {MB_RETRYCANCEL, {"&Wiederholen", "Abbrechen"}, Qt::Key_W, Qt::NoModifier, IDRETRY},
        {MB_OKCANCEL, {"OK", "Abbrechen"}, Qt::Key_A, Qt::NoModifier, 0},
        {MB_OKCANCEL, {"OK", "Abbrechen"}, Qt::Key_O, Qt::AltModifier, 0},
    };
    for (const auto& c : cases) {
        const std::string name =
            c.labels.join(QLatin1Char('|')).toStdString() + " " +
            QKeySequence(QKeyCombination(c.mods, Qt::Key(c.key))).toString().toStdString();
        bool seen = false;
        TestDriver::OnQtModal([&](QWidget& box) {
            seen = true;
            // The box takes the keys as it shows, without waiting for the window
            // system (waiting for a box that does not activate itself never ends).
            ASSERT_EQ(QApplication::activeWindow(), &box) << name;
            ASSERT_TRUE(QTest::qWaitForWindowActive(&box, 30000)) << name;
            EXPECT_EQ(ButtonLabels(box), c.labels) << name;
            QWidget* focus = box.focusWidget() ? box.focusWidget() : &box;
            QTest::keyClick(focus, Qt::Key(c.key), c.mods);
            TestDriver::ReleaseModifiers();
            if (c.result != 0) {
                // Qt's own mnemonics press their button after a short flash,
                // which a busy machine may hold up.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 30000)) << name;
            } else {
                // A letter that reached a button holds it down for its flash,
                // then clicks it.
                EXPECT_TRUE(TestDriver::WaitForButtonsUp(box)) << name;
                EXPECT_TRUE(box.isVisible()) << name;
                QTest::keyClick(&box, Qt::Key_Escape);
            }
        });
        const int answer = ShowMessageBox(nullptr, "Weiter?", "Frage", c.type | MB_ICONQUESTION);
        EXPECT_TRUE(seen) << name;
        EXPECT_EQ(answer, c.result != 0 ? c.result : IDCANCEL) << name;
    }
}

// The default button a box names starts with the keys: Return, pressed where
// the keys are, answers it, whichever of the buttons it is.
TEST_F(DialogInUseTest, ReturnAnswersTheDefaultButtonOfABox) {
    const struct {
        uint32_t type;
        int result;
    } cases[] = {
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.type);
        bool seen = false;
        TestDriver::OnQtModal([&](QWidget& box) {
            seen = true;
            ASSERT_TRUE(QTest::qWaitForWindowActive(&box, 30000)) << name;
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << name;
            ASSERT_EQ(focus->window(), &box) << name;
            const auto* button = qobject_cast<QPushButton*>(focus);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->text(), ToQString(MessageBoxButtonLabel(c.result))) << name;
            QTest::keyClick(focus, Qt::Key_Return);
            (void)QTest::qWaitFor([&] { return !box.isVisible(); }, 30000);
            // A box that Return left open is ended without an answer.
            if (auto* dialog = qobject_cast<QDialog*>(&box); dialog && dialog->isVisible())
                dialog->done(0);
        });
        const int answer = ShowMessageBox(nullptr, "Weiter?", "Frage", c.type | MB_ICONQUESTION);
        EXPECT_TRUE(seen) << name;
        EXPECT_EQ(answer, c.result) << name;
    }
}

TEST(WrapMessageText, BreaksAtBlanksAndInsideOverlongWords) {
    const QFontMetrics fm(DefaultDialogFont());
    const int w = fm.horizontalAdvance(QStringLiteral("abcdefghij"));
    const struct {
        const char* text;
        const char* wrapped;
    } cases[] = {
        {"kurz", "kurz"},
        {"abc defgh ijk", "abc defgh\nijk"},
        {"zwei\n\nAbsätze", "zwei\n\nAbsätze"},
        {"ab    cdefghij", "ab\ncdefghij"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapMessageText(ToQString(c.text), fm, w), ToQString(c.wrapped)) << c.text;
    // A word wider than the box breaks where the width ends: every line fits,
    // one more letter would not, and nothing is lost.
    const QString word = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ");
    const QStringList lines = WrapMessageText(word, fm, w).split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 2);
    EXPECT_EQ(lines.join(QString()), word);
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_LE(fm.horizontalAdvance(lines[i]), w) << lines[i].toStdString();
        if (i + 1 < lines.size()) {
            EXPECT_GT(fm.horizontalAdvance(lines[i] + lines[i + 1][0]), w);
        }
    }
}

// ---------------------------------------------------------------------------
// Labels.

// A caption longer than the dialog is wide (a question that names how to end
// the pass) widens the dialog, so the title bar does not cut it.
TEST_F(DialogInUseTest, LongCaptionWidensTheDialog) {
    const std::string caption = "Sigma-Export und Interpolation - Abschlie\xdf"
                                "en durch <Abbrechen>";
    Dialog dlg(nullptr, kComboTemplate);
    ASSERT_TRUE(dlg.Create());
    const int before = dlg.Widget()->width();
    dlg.SetWindowText(caption);
    dlg.ShowWindow(SW_SHOW);
    QApplication::processEvents();
    QFont bold = dlg.Widget()->font();
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance(dlg.Widget()->windowTitle());
    EXPECT_GT(title, before) << "the caption is wider than the template";
    EXPECT_GT(dlg.Widget()->width(), title);
    // Wide enough for the title as a window manager draws it, beside its buttons.
    EXPECT_GE(dlg.Widget()->width(), WidthForCaption(*dlg.Widget()));
    EXPECT_EQ(LayoutProblems(*dlg.Widget()), std::vector<std::string>{});
    // A longer caption given while the dialog shows widens it again.
    const int shown = dlg.Widget()->width();
    dlg.SetWindowText(caption + " - und ein Zusatz, der erst sp\xe4ter kommt");
    QApplication::processEvents();
    EXPECT_GT(dlg.Widget()->width(), shown);
    EXPECT_EQ(LayoutProblems(*dlg.Widget()), std::vector<std::string>{});
    dlg.Destroy(IDCANCEL);
}

TEST_F(DialogInUseTest, LabelTextSetAfterCreationGetsItsMnemonic) {
    Dialog dlg(nullptr, kLabelTemplate);
    ASSERT_TRUE(dlg.Create());
    dlg.SetDlgItemText(kLateLabel, "Beschriftung der &x-Achse:");
    dlg.SetDlgItemText(kAmpersandLabel, "Müller && Söhne");
    dlg.ShowWindow(SW_SHOW);
    App::Instance().PumpWaitingMessages(); // the window system activates the shown dialog
    EXPECT_EQ(dlg.GetDlgItemText(kLateLabel), "Beschriftung der &x-Achse:");

    // The label shows the text without its "&"s.
    auto* label = qobject_cast<QLabel*>(dlg.GetDlgItem(kLateLabel)->Widget());
    auto* amp = qobject_cast<QLabel*>(dlg.GetDlgItem(kAmpersandLabel)->Widget());
    ASSERT_TRUE(label && amp);
    const QFontMetrics fm(label->font());
    const auto oneLineWidth = [](QLabel* l) {
        const bool wrap = l->wordWrap();
        l->setWordWrap(false);
        const int w = l->sizeHint().width();
        l->setWordWrap(wrap);
        return w;
    };
    EXPECT_NEAR(oneLineWidth(label),
                fm.horizontalAdvance(QStringLiteral("Beschriftung der x-Achse:")), 3);
    EXPECT_NEAR(oneLineWidth(amp), fm.horizontalAdvance(ToQString("Müller & Söhne")), 3);

    // Alt+X takes the focus to the field after the label.
    TestDriver::Focus(dlg, kOtherEdit);
    SendKey(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier, QStringLiteral("x"));
    EXPECT_EQ(Window::GetFocusWindow(), dlg.GetDlgItem(kLabelledEdit));
    dlg.Destroy(IDCANCEL);
}

// A label's letter passes the texts and group frames after it (which cannot take
// the focus) and reaches the next control that can.
// Alt with a check box's letter followed at once by Return: the box is ticked
// before the dialog closes, as a person typing both keys expects.
TEST_F(DialogInUseTest, ACheckBoxLetterTicksTheBoxBeforeTheNextKey) {
    Dialog dlg(nullptr, kComboTemplate);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    App::Instance().PumpWaitingMessages();
    TestDriver::Focus(dlg, kEditBelow);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
    TestDriver::ReleaseModifiers();
    // No time passes between the keys: the tick is there already.
    EXPECT_EQ(dlg.IsDlgButtonChecked(kCheckBelow), 1u);
    EXPECT_EQ(Window::GetFocusWindow(), dlg.GetDlgItem(kCheckBelow));
    dlg.Destroy(IDCANCEL);
}

TEST_F(DialogInUseTest, LabelKeyPassesTextsAndFramesToTheNextControl) {
    Dialog dlg(nullptr, kCountedListTemplate);
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    App::Instance().PumpWaitingMessages();
    TestDriver::Focus(dlg, kCountedListAfter);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    TestDriver::ReleaseModifiers();
    EXPECT_EQ(Window::GetFocusWindow(), dlg.GetDlgItem(kCountedList));
    dlg.Destroy(IDCANCEL);
}

// A one-line edit reached from the keyboard has its whole text selected, so that
// typing replaces the value: by its label's mnemonic (also when it has the focus
// already) and by Tab and Shift+Tab.
TEST_F(DialogInUseTest, KeyboardNavigationSelectsAllOfAnEdit) {
    struct Case {
        const char* name;
        int focusFirst; // the edit that has the focus before the key
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int reached;
    };
    const Case cases[] = {
        {"mnemonic from the other edit", kOtherEdit, Qt::Key_M, Qt::AltModifier, kLabelledEdit},
        {"mnemonic on the focused edit", kLabelledEdit, Qt::Key_M, Qt::AltModifier, kLabelledEdit},
        {"Tab", kLabelledEdit, Qt::Key_Tab, Qt::NoModifier, kOtherEdit},
        {"Shift+Tab", kOtherEdit, Qt::Key_Backtab, Qt::ShiftModifier, kLabelledEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dlg(nullptr, kLabelTemplate);
        ASSERT_TRUE(dlg.Create());
        dlg.SetDlgItemText(kLateLabel, "&Minimum:");
        dlg.SetDlgItemText(kLabelledEdit, "-1");
        dlg.SetDlgItemText(kOtherEdit, "20");
        dlg.ShowWindow(SW_SHOW);
        App::Instance().PumpWaitingMessages();
        TestDriver::Focus(dlg, c.focusFirst);
        // The caret stands at the end of the text, as after typing into it.
        auto* first = qobject_cast<QLineEdit*>(dlg.GetDlgItem(c.focusFirst)->Widget());
        ASSERT_TRUE(first);
        first->deselect();
        first->end(false);
        QTest::keyClick(QApplication::focusWidget(), c.key, c.mods);
        TestDriver::ReleaseModifiers();
        ASSERT_EQ(Window::GetFocusWindow(), dlg.GetDlgItem(c.reached));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5.5"));
        EXPECT_EQ(dlg.GetDlgItemText(c.reached), "5.5");
        dlg.Destroy(IDCANCEL);
    }
}

// ---------------------------------------------------------------------------
// One font.

TEST_F(DialogInUseTest, MenusAndQtDialogsUseTheDialogFont) {
    const QFont dialogFont = DefaultDialogFont();
    QMenu menu;
    menu.addAction(QStringLiteral("Öffnen"));
    for (const QFont& f : {QApplication::font(), menu.font(), QApplication::font("QMessageBox")}) {
        EXPECT_EQ(f.family(), dialogFont.family());
        EXPECT_EQ(f.pointSize(), dialogFont.pointSize());
    }
    Dialog dlg(nullptr, kLabelTemplate);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.Widget()->font().family(), dialogFont.family());
    EXPECT_EQ(dlg.Widget()->font().pointSize(), dialogFont.pointSize());
    dlg.Destroy(IDCANCEL);
}

// ---------------------------------------------------------------------------
// The file dialog.

TEST_F(DialogInUseTest, FileDialogSpeaksGermanAndShowsEachPatternOnce) {
    QTemporaryDir folder;
    FileDialogRequest request;
    request.title = "Daten laden";
    request.filter = "Daten-Files (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|";
    request.filterIndex = 1;
    request.initialName = FromQString(folder.path()) + "/messung.xdf";
    bool seen = false;
    TestDriver::OnQtModal([&](QWidget& w) {
        auto* fd = qobject_cast<QFileDialog*>(&w);
        ASSERT_TRUE(fd) << w.metaObject()->className();
        seen = true;
        QStringList labels, buttons, types;
        for (QLabel* l : fd->findChildren<QLabel*>())
            if (l->isVisible()) labels << ShownText(l->text());
        for (QPushButton* b : fd->findChildren<QPushButton*>())
            if (b->isVisible()) buttons << ShownText(b->text());
        EXPECT_TRUE(labels.contains(QStringLiteral("Suchen in:")))
            << labels.join('|').toStdString();
        EXPECT_TRUE(labels.contains(QStringLiteral("Dateiname:")))
            << labels.join('|').toStdString();
        EXPECT_TRUE(labels.contains(QStringLiteral("Dateien des Typs:")))
            << labels.join('|').toStdString();
        EXPECT_TRUE(buttons.contains(QStringLiteral("Öffnen"))) << buttons.join('|').toStdString();
        EXPECT_TRUE(buttons.contains(QStringLiteral("Abbrechen")))
            << buttons.join('|').toStdString();
        auto* typeCombo = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_TRUE(typeCombo);
        for (int i = 0; i < typeCombo->count(); ++i)
            types << typeCombo->itemText(i);
        EXPECT_EQ(types, (QStringList{QStringLiteral("Daten-Files (*.xdf)"),
                                      QStringLiteral("Alle Dateien (*.*)")}));
        EXPECT_EQ(fd->font().family(), DefaultDialogFont().family());
        const std::vector<std::string> problems = LayoutProblems(*fd);
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_FALSE(SaveScreenshot(*fd, ScreenshotFolder(), "open_file_dialog").empty());
        // A name typed by hand that does not exist goes back to the program,
        // which checks it with its own message: Qt asks nothing.
        auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setFocus();
        TypeInto(name, QStringLiteral("fehlt.xdf"));
        SendKey(name, Qt::Key_Return);
        if (QWidget* box = QApplication::activeModalWidget(); box && box != fd) {
            ADD_FAILURE() << "Qt asked: " << box->metaObject()->className();
            if (auto* mb = qobject_cast<QMessageBox*>(box)) mb->reject();
        }
    });
    const FileDialogResult result = RunFileDialog(request);
    EXPECT_TRUE(seen);
    ASSERT_TRUE(result.accepted);
    ASSERT_EQ(result.names.size(), 1u);
    EXPECT_EQ(result.names[0], FromQString(folder.path()) + "/fehlt.xdf");
    EXPECT_EQ(result.filterIndex, 1);
}

// Where the dialog opens for the name it is given: a folder, remembered with or
// without its closing separator, opens itself with an empty name field; a file
// (existing or new) opens its folder with its name in the field.
TEST_F(DialogInUseTest, FileDialogOpensInTheFolderItIsGiven) {
    QTemporaryDir top;
    ASSERT_TRUE(QDir(top.path()).mkdir(QStringLiteral("data")));
    const std::string data = FromQString(top.path()) + "/data";
    QFile existing(top.path() + "/data/bayer01.fits");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    struct Case {
        std::string given, folder, name;
    };
    const Case cases[] = {
        {data, data, ""},
        {data + "/", data, ""},
        {data + "/bayer01.fits", data, "bayer01.fits"},
        {data + "/neu.dim", data, "neu.dim"},
    };
    for (const Case& c : cases) {
        for (const bool save : {false, true}) {
            FileDialogRequest request;
            request.save = save;
            request.title = "Start";
            request.filter = "Alle Dateien (*.*)|*.*|";
            request.initialName = c.given;
            QString folder, name;
            TestDriver::OnQtModal([&](QWidget& w) {
                auto* fd = qobject_cast<QFileDialog*>(&w);
                ASSERT_TRUE(fd) << w.metaObject()->className();
                folder = fd->directory().absolutePath();
                if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name = edit->text();
                fd->reject();
            });
            EXPECT_FALSE(RunFileDialog(request).accepted);
            EXPECT_EQ(FromQString(folder), c.folder) << c.given << " save " << save;
            EXPECT_EQ(FromQString(name), c.name) << c.given << " save " << save;
        }
    }
}

// ---------------------------------------------------------------------------
// Showing: activation, place and size.

class Frame : public Window {
public:
    Frame() { Attr().style = 0; }
};

TEST_F(DialogInUseTest, ModalDialogIsActiveCentredOverItsOwnerAndKeepsItsSize) {
    Frame frame;
    frame.Attr().x = 60;
    frame.Attr().y = 40;
    frame.Attr().w = 520;
    frame.Attr().h = 360;
    ASSERT_TRUE(frame.Create());
    frame.ShowWindow(SW_SHOW);
    QApplication::setActiveWindow(frame.Widget());

    struct Case {
        int templateId;
        bool sizable;
    } const cases[] = {{kComboTemplate, false}, {kSizableTemplate, true}};
    TestDriver driver;
    for (const Case& c : cases) {
        Dialog dlg(&frame, c.templateId);
        driver.OnNextModal([&](Window& w) {
            App::Instance().PumpWaitingMessages(); // the window system's answers to the show
            QWidget* d = w.Widget();
            EXPECT_EQ(QApplication::activeWindow(), d) << c.templateId;
            EXPECT_TRUE(IsCentredOver(*d, *frame.Widget())) << c.templateId;
            // A person pulls at the frame: only a dialog that lays out its
            // controls follows.
            EXPECT_EQ(FollowsAPullAtItsFrame(*d), c.sizable) << c.templateId;
            // The program itself may still change the size.
            const RECT r = w.GetWindowRect();
            w.SetWindowPos(0, 0, r.Width() + 20, r.Height() + 10, SWP_NOMOVE | SWP_NOZORDER);
            EXPECT_EQ(w.GetWindowRect().Width(), r.Width() + 20)
                << c.templateId << " " << d->width();
            EXPECT_EQ(w.GetWindowRect().Height(), r.Height() + 10) << c.templateId;
            SendKey(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
        });
        EXPECT_EQ(dlg.Execute(), IDCANCEL);
        // The owner is active again once the dialog has gone.
        App::Instance().PumpWaitingMessages();
        EXPECT_EQ(QApplication::activeWindow(), frame.Widget()) << c.templateId;
    }
}

// A dialog that opens another one from its "&Mehr..." button.
class OuterDialog : public Dialog {
public:
    explicit OuterDialog(Window* parent) : Dialog(parent, kOuterTemplate) {}
    VQ_DECLARE_RESPONSE_TABLE(OuterDialog);
    void CmMore() {
        Dialog inner(this, kInnerTemplate);
        innerResult = inner.Execute();
    }
    int innerResult = 0;
};

VQ_DEFINE_RESPONSE_TABLE(OuterDialog, Dialog, OnCommand<&OuterDialog::CmMore>(kOuterMore))

// A dialog opened by a key inside another modal dialog is the active window
// as soon as it shows and takes its letters at once, as on a desktop; closing
// it gives the keys back to the outer dialog.
TEST_F(DialogInUseTest, NestedModalDialogTakesItsLettersAsItShows) {
    Frame frame;
    ASSERT_TRUE(frame.Create());
    frame.ShowWindow(SW_SHOW);
    App::Instance().PumpWaitingMessages();
    TestDriver driver;
    OuterDialog outer(&frame);
    bool outerActive = false, innerActive = false, outerActiveAgain = false;
    uint32_t ticked = 0;
    driver.OnNextModal([&](Window& w) {
        outerActive = QApplication::activeWindow() == w.Widget();
        driver.OnNextModal([&](Window& inner) {
            innerActive = QApplication::activeWindow() == inner.Widget();
            TestDriver::Focus(inner, kInnerEdit);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::AltModifier);
            TestDriver::ReleaseModifiers();
            ticked = static_cast<Dialog&>(inner).IsDlgButtonChecked(kInnerCheck);
            TestDriver::PressKey(inner, Qt::Key_Return);
        });
        // Return on the focused "Mehr..." button opens the inner dialog.
        TestDriver::Focus(w, kOuterMore);
        TestDriver::PressKey(w, Qt::Key_Return);
        App::Instance().PumpWaitingMessages();
        outerActiveAgain = QApplication::activeWindow() == w.Widget();
        TestDriver::PressKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(outer.Execute(), IDCANCEL);
    EXPECT_EQ(driver.ModalRuns(), 2);
    EXPECT_TRUE(outerActive);
    EXPECT_TRUE(innerActive);
    EXPECT_EQ(ticked, 1u);
    EXPECT_EQ(outer.innerResult, IDOK);
    EXPECT_TRUE(outerActiveAgain);
}

// Alt with a push button's letter clicks the button before the next key: the
// dialog "&Mehr..." opens has run (and closed) by the time the key is back, so a
// Return typed right after it cannot act first.
TEST_F(DialogInUseTest, AButtonLetterClicksTheButtonBeforeTheNextKey) {
    Frame frame;
    ASSERT_TRUE(frame.Create());
    frame.ShowWindow(SW_SHOW);
    App::Instance().PumpWaitingMessages();
    TestDriver driver;
    OuterDialog outer(&frame);
    int innerBeforeNextKey = -1;
    driver.OnNextModal([&](Window& w) {
        driver.OnNextModal([&](Window& inner) { TestDriver::PressKey(inner, Qt::Key_Return); });
        TestDriver::Focus(w, kOuterEdit);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
        TestDriver::ReleaseModifiers();
        // No time passes between the keys.
        innerBeforeNextKey = outer.innerResult;
        TestDriver::PressKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(outer.Execute(), IDCANCEL);
    EXPECT_EQ(innerBeforeNextKey, IDOK);
    EXPECT_EQ(driver.ModalRuns(), 2);
}

} // namespace

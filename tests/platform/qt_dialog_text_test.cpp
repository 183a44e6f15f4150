// Qt's own dialogs as the program shows them: Tab walks them as a person reads
// them however Qt made their controls, also a page that comes into view later,
// and a font dialog speaks German whoever shows it.
#include "platform/qt/qt_dialog_text.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_fonts.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDialog>
#include <QListView>
#include <QStyledItemDelegate>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The control a focused widget belongs to: the spin box or box whose field
// has the keys, else the widget.
const QWidget* ControlOf(const QWidget* focus) {
    for (const QWidget* w = focus; w; w = w->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w)) return w;
    return focus;
}

// The object names of the controls Tab reaches from the focused one, by real
// key presses, until it comes back to the first (or `limit` presses).
std::vector<std::string> TabWalk(int limit = 30) {
    std::vector<std::string> names;
    const QWidget* first = ControlOf(QApplication::focusWidget());
    if (!first) return names;
    names.push_back(first->objectName().toStdString());
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        const QWidget* now = ControlOf(QApplication::focusWidget());
        if (!now || now == first) break;
        names.push_back(now->objectName().toStdString());
    }
    return names;
}

template <class W> W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Shows the dialog as Qt's own dialogs show (the program's preparation runs
// on its showing) and gives the keys to `start`.
void ShowWithKeysIn(QDialog& dialog, QWidget* start) {
    win::PrepareQtDialogsWhenShown();
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QApplication::processEvents();
    start->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

// Two groups side by side over a row of buttons, made in the wrong order (the
// buttons first, the right group before the left, the left group's fields
// from the bottom up): Tab reads the left group, then the right, then the
// buttons, and comes back.
TEST(QtDialogTabOrder, FollowsTheReadingOrderWhateverTheCreationOrder) {
    QDialog dialog;
    auto* grid = new QGridLayout(&dialog);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), &dialog), "ok");
    auto* cancel = Named(new QPushButton(QStringLiteral("Abbrechen"), &dialog), "abbrechen");
    auto* right = new QGroupBox(QStringLiteral("Rechts"), &dialog);
    auto* rightBox = new QVBoxLayout(right);
    auto* edit2 = Named(new QLineEdit(right), "feld2");
    auto* edit1 = Named(new QLineEdit(right), "feld1");
    rightBox->addWidget(edit1);
    rightBox->addWidget(edit2);
    auto* left = new QGroupBox(QStringLiteral("Links"), &dialog);
    auto* leftBox = new QVBoxLayout(left);
    auto* check = Named(new QCheckBox(QStringLiteral("Haken"), left), "haken");
    auto* combo = Named(new QComboBox(left), "liste");
    combo->setEditable(true);
    auto* spin = Named(new QSpinBox(left), "zahl");
    leftBox->addWidget(spin);
    leftBox->addWidget(combo);
    leftBox->addWidget(check);
    grid->addWidget(left, 0, 0);
    grid->addWidget(right, 0, 1);
    grid->addWidget(ok, 1, 0);
    grid->addWidget(cancel, 1, 1);

    ShowWithKeysIn(dialog, spin);
    const std::vector<std::string> expected = {"zahl",  "liste", "haken",    "feld1",
                                               "feld2", "ok",    "abbrechen"};
    EXPECT_EQ(TabWalk(), expected);
}

// A page of a tab bar shown later is ordered as it comes into view: its
// fields, made from the bottom up, are read from the top.
TEST(QtDialogTabOrder, APageShownLaterIsReadFromTheTop) {
    QDialog dialog;
    auto* box = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget(&dialog);
    auto* first = new QWidget;
    auto* firstBox = new QVBoxLayout(first);
    firstBox->addWidget(Named(new QLineEdit, "erstes"));
    auto* second = new QWidget;
    auto* secondBox = new QVBoxLayout(second);
    auto* lower = Named(new QLineEdit, "unten");
    auto* upper = Named(new QLineEdit, "oben");
    secondBox->addWidget(upper);
    secondBox->addWidget(lower);
    tabs->addTab(first, QStringLiteral("Eins"));
    tabs->addTab(second, QStringLiteral("Zwei"));
    box->addWidget(tabs);
    // Made in reverse: the order of the chain puts "unten" before "oben".
    QWidget::setTabOrder(lower, upper);

    ShowWithKeysIn(dialog, tabs->tabBar());
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    QApplication::processEvents();
    upper->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const std::vector<std::string> walk = TabWalk();
    ASSERT_GE(walk.size(), 2u);
    EXPECT_EQ(walk[0], "oben");
    EXPECT_EQ(walk[1], "unten");
}

// The entries of a font dialog's style list as it shows them; none when the
// list has no delegate of its own that names them.
std::vector<std::string> ShownStyles(const QListView& list) {
    std::vector<std::string> styles;
    const QAbstractItemModel* model = list.model();
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(list.itemDelegate());
    if (!model || !delegate) return styles;
    for (int row = 0; row < model->rowCount(); ++row)
        styles.push_back(
            delegate->displayText(model->data(model->index(row, 0)), QLocale()).toStdString());
    return styles;
}

// A font dialog shown by anyone is prepared as it shows: its style list names
// the styles the font system reports in English in German, and Tab reaches
// the fields above the lists and comes back.
TEST(QtFontDialog, ShownAnywhereItNamesStylesInGermanAndTabReachesItsFields) {
    QFontDialog dialog(QFont(QStringLiteral("Liberation Sans")));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    const QList<QListView*> lists = dialog.findChildren<QListView*>();
    const QList<QLineEdit*> fields = dialog.findChildren<QLineEdit*>();
    ASSERT_GE(lists.size(), 2);
    ASSERT_GE(fields.size(), 2);
    ShowWithKeysIn(dialog, lists[0]);

    const std::vector<std::string> styles = ShownStyles(*lists[1]);
    EXPECT_NE(std::find(styles.begin(), styles.end(), "Fett"), styles.end());
    EXPECT_NE(std::find(styles.begin(), styles.end(), "Fett Kursiv"), styles.end());
    EXPECT_EQ(std::find(styles.begin(), styles.end(), "Bold"), styles.end());

    std::vector<const QWidget*> reached;
    bool back = false;
    for (int i = 0; i < 30 && !back; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        reached.push_back(QApplication::focusWidget());
        back = QApplication::focusWidget() == lists[0];
    }
    EXPECT_TRUE(back);
    for (const QLineEdit* field : {fields[0], fields[1]})
        EXPECT_NE(std::find(reached.begin(), reached.end(), field), reached.end());
}

// The four styles of a family read as a German dialog names them, also where
// the font calls its upright style "Book" and its slanted one "Oblique".
TEST(QtFontDialog, TheFourStylesOfEachFamilyHaveTheirGermanNames) {
    for (const char* family : {"Liberation Sans", "DejaVu Sans"}) {
        QFontDialog dialog(QFont(QString::fromLatin1(family)));
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        const QList<QListView*> lists = dialog.findChildren<QListView*>();
        ASSERT_GE(lists.size(), 2);
        ShowWithKeysIn(dialog, lists[0]);
        const std::vector<std::string> styles = ShownStyles(*lists[1]);
        ASSERT_FALSE(styles.empty()) << family;
        for (const char* german : {"Standard", "Kursiv", "Fett", "Fett Kursiv"})
            EXPECT_NE(std::find(styles.begin(), styles.end(), german), styles.end())
                << family << ": " << german;
        for (const std::string& style : styles)
            for (const char* english : {"Regular", "Book", "Bold", "Italic", "Oblique"})
                EXPECT_EQ(style.find(english), std::string::npos) << family << ": " << style;
        dialog.close();
    }
}

// The window tests run with fonts whose family names hold English style words
// ("Probeschrift Semibold"), as common fonts name themselves. The font dialog
// offers them under their own names, which no interface translates: the check
// of English words passes the dialog, and still finds an English word the
// dialog itself would show.
TEST(QtFontDialog, TheNamesOfInstalledFontsAreNoEnglishWordsOfTheDialog) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : testing_support::FamiliesNamedLikeStyles())
        ASSERT_TRUE(installed.contains(family)) << family.toStdString();
    for (const QString& family : testing_support::FamiliesNamedLikeStyles()) {
        QFontDialog dialog{QFont(family)};
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        const QList<QListView*> lists = dialog.findChildren<QListView*>();
        ASSERT_GE(lists.size(), 2);
        ShowWithKeysIn(dialog, lists[0]);
        const QAbstractItemModel& families = *lists[0]->model();
        EXPECT_FALSE(
            families.match(families.index(0, 0), Qt::DisplayRole, family, 1, Qt::MatchExactly)
                .isEmpty())
            << family.toStdString();
        EXPECT_EQ(win::ForeignWordProblems(dialog), std::vector<std::string>())
            << family.toStdString();
        auto* own = new QLabel(QStringLiteral("Bold"), &dialog);
        own->show();
        EXPECT_NE(win::ForeignWordProblems(dialog), std::vector<std::string>());
        dialog.close();
    }
}

// A copy of a font with a new family name is a font the font system reads
// under that name.
TEST(TestFonts, ACopyWithANewNameTableIsReadUnderItsNewName) {
    QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray font = testing_support::FontWithFamilyName(
        file.readAll(), QStringLiteral("Probeschrift Namenstest"));
    ASSERT_FALSE(font.isEmpty());
    const int id = QFontDatabase::addApplicationFontFromData(font);
    ASSERT_GE(id, 0);
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id),
              QStringList{QStringLiteral("Probeschrift Namenstest")});
    QFontDatabase::removeApplicationFont(id);
    EXPECT_TRUE(testing_support::FontWithFamilyName("keine Schrift", "X").isEmpty());
}

} // namespace

// The kit's dialogs as a person meets them: Enter in a validated number field
// closes the dialog or shows the limit, Ctrl+PageUp jumps to the maximum however
// fast the keys come, every ready-made dialog shows its whole texts with no
// control covering another, the quick-select label underlines its digits, and
// progress dialogs open active and centred over the main window. Each test
// drives the real widgets with key and mouse events.
#include "platform/qt/app.h"
#include "platform/qt/keys.h"
#include "platform/testing/layout_check.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/progress_dialog.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace win;

// A key as the keyboard delivers it to the widget that has the focus.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
             const QString& text = {}) {
    ASSERT_TRUE(target);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
    if (mods != Qt::NoModifier) TestDriver::ReleaseModifiers();
}

void PressEnterIn(Window& dialog, int id) {
    SendKey(dialog.ChildWithId(id)->Widget(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

void ExpectWholeTexts(Window& dialog, const std::string& shot) {
    const std::vector<std::string> problems = LayoutProblems(*dialog.Widget());
    for (const std::string& p : problems)
        ADD_FAILURE() << shot << ": " << p;
    EXPECT_FALSE(SaveScreenshot(*dialog.Widget(), ScreenshotFolder(), shot).empty());
}

// The whole look of a dialog as it is shown, with the controls its code chose
// among those its template holds in one place: the texts, and no control on a
// group's frame, no mnemonic twice, every control reached by Tab.
void ExpectSoundDialog(Window& window, const std::string& shot) {
    ExpectWholeTexts(window, shot);
    auto& dialog = static_cast<Dialog&>(window);
    QApplication::setActiveWindow(dialog.Widget());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.Widget())) << shot;
    for (const std::string& p : DialogProblems(dialog))
        ADD_FAILURE() << shot << ": " << p;
}

// ---------------------------------------------------------------------------
// Enter in validated number fields.

// Runs a dialog and hands back its result and the variable it is bound to.
template <class T> int RunBound(HDialog& dlg, const T& bound, double* stored) {
    const int r = dlg.RunModal();
    *stored = static_cast<double>(bound);
    return r;
}

struct NumberDialogCase {
    const char* name;
    int editId;
    // Runs the dialog with the driver's next modal action and returns the run's
    // result; *stored receives the variable afterwards.
    std::function<int(double* stored)> run;
};

TEST(DialogsInUse, EnterInANumberFieldShowsTheLimitOrConfirms) {
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    // The integer dialog on each of its templates: plain, with Help, with the
    // extra button.
    const auto integerDialog = [](int helpId, const char* extra, int templateId) {
        return [=](double* stored) {
            InputDlgSpec spec{};
            if (extra)
                spec.InitText("Punkte", "Anzahl der Punkte:", extra, nullptr, 0);
            else
                spec.Init("Punkte", "Anzahl der Punkte:", helpId, nullptr, false);
            int32_t v = 10;
            IntInputDialog dlg(nullptr, &spec, &v, 0, 1000);
            EXPECT_EQ(dlg.TemplateId(), templateId);
            return RunBound(dlg, v, stored);
        };
    };
    const NumberDialogCase cases[] = {
        {"1270", IDC_INPUT_EDIT, integerDialog(0, nullptr, 1270)},
        {"1271", IDC_INPUT_EDIT, integerDialog(5, nullptr, 1271)},
        {"1280", IDC_INPUT_EDIT, integerDialog(0, "&Auto", 1280)},
        {"1270 double", IDC_INPUT_EDIT,
         [](double* stored) {
             double v = 10, lo = 0, hi = 1000;
             DblInputDialog dlg(nullptr, "Breite", "Breite in nm:", &v, &lo, &hi, 0);
             return RunBound(dlg, v, stored);
         }},
        {"N-edit", 1221,
         [](double* stored) {
             double v = 10;
             AutoItem item;
             AutoItem::InitDouble(item, &v, 0, 1000, 1);
             AutoItem* items[] = {&item, nullptr};
             const AutoText texts[] = {{"Breite:", 0}};
             AutoNEditDialog dlg(nullptr, HDialogDef{0, 0, nullptr, nullptr}, items, texts);
             dlg.RunModal();
             *stored = v;
             // The dialog closes itself; the confirmation is its answer.
             return AutoNEditDialog::Confirmed() ? IDOK : IDCANCEL;
         }},
    };
    for (const NumberDialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        driver.ClearBoxes();
        driver.AnswerNextBox(IDOK);
        driver.OnNextModal([&](Window& w) {
            TestDriver::TypeText(w, c.editId, "5000");
            PressEnterIn(w, c.editId);
            ASSERT_EQ(driver.Boxes().size(), 1u) << "Enter must validate the field";
            EXPECT_EQ(driver.Boxes()[0].caption, "Eingabefehler");
            EXPECT_NE(driver.Boxes()[0].text.find("(Größter erlaubter Wert ist 1000)"),
                      std::string::npos)
                << driver.Boxes()[0].text;
            ASSERT_TRUE(w.IsCreated()) << "the dialog stays open on a wrong value";
            TestDriver::TypeText(w, c.editId, "25");
            PressEnterIn(w, c.editId);
        });
        double stored = 0;
        EXPECT_EQ(c.run(&stored), IDOK);
        EXPECT_EQ(stored, 25);
        EXPECT_EQ(driver.Boxes().size(), 1u);
    }
}

// ---------------------------------------------------------------------------
// The key state of the event.

// A fast typist has let go of Ctrl before the program handles Ctrl+PageUp: the
// keyboard's live state says "no Ctrl", the event says Ctrl.
TEST(DialogsInUse, CtrlPageUpJumpsToTheMaximumWhateverTheKeyboardSaysNow) {
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    int32_t v = 10;
    IntInputDialog dlg(nullptr, "Punkte", "Anzahl der Punkte:", &v, 0, 1000, 0);
    driver.OnNextModal([&](Window& w) {
        TestDriver::Focus(w, IDC_INPUT_EDIT);
        QWidget* edit = w.ChildWithId(IDC_INPUT_EDIT)->Widget();
        SetSimulatedModifiersForTesting(Qt::NoModifier);
        SendKey(edit, Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_INPUT_EDIT), "1000");
        // And Ctrl let go in the event while the keyboard still holds it.
        SetSimulatedModifiersForTesting(Qt::ControlModifier);
        SendKey(edit, Qt::Key_PageDown);
        SetSimulatedModifiersForTesting(std::nullopt);
        EXPECT_EQ(static_cast<Dialog&>(w).GetDlgItemText(IDC_INPUT_EDIT), "990");
        TestDriver::Click(w, IDOK);
    });
    EXPECT_EQ(dlg.RunModal(), IDOK);
    EXPECT_EQ(v, 990);
}

// ---------------------------------------------------------------------------
// Whole texts in every ready-made dialog.

TEST(DialogsInUse, ReadyMadeDialogsShowTheirWholeTextsAndNoControlCoversAnother) {
    TestDriver driver;
    driver.AllowDialogsWithoutTopic(); // the library's templates as such
    const char* const longPrompt = "Anzahl der Stützpunkte für die Interpolation (2 bis 100):";
    const auto check = [&](const std::string& shot) {
        driver.OnNextModal([shot](Window& w) {
            ExpectSoundDialog(w, shot);
            TestDriver::Click(w, w.ChildWithId(IDCANCEL) ? IDCANCEL : IDC_CHOICE3);
        });
    };
    {
        int32_t v = 50;
        IntInputDialog dlg(nullptr, "Interpolation", longPrompt, &v, 2, 100, 0);
        check("input_1270");
        dlg.RunModal();
    }
    {
        int32_t v = 50;
        IntInputDialog dlg(nullptr, "Interpolation", longPrompt, &v, 2, 100, 5);
        check("input_1271");
        dlg.RunModal();
    }
    {
        InputDlgSpec spec{};
        spec.InitText("Interpolation", longPrompt, "&Automatisch",
                      "Auch die Randpunkte interpolieren", 0);
        int32_t v = 50;
        IntInputDialog dlg(nullptr, &spec, &v, 2, 100);
        check("input_1280");
        dlg.RunModal();
    }
    {
        InputDlgSpec spec{};
        spec.Init("Glättung", "Breite des Glättungsfensters in Punkten (ungerade Zahl):", 0,
                  nullptr, false);
        spec.SetOption(kInputScrollBar, true);
        double v = 5, lo = 1, hi = 99;
        DblInputDialog dlg(nullptr, &spec, &v, &lo, &hi);
        check("input_1270_scroll");
        dlg.RunModal();
    }
    for (const bool extra : {false, true}) {
        // The field with its spin bar, the check box and Help or the extra button.
        InputDlgSpec spec{};
        if (extra)
            spec.InitText("Interpolation", longPrompt, "&Automatisch",
                          "Auch die Randpunkte interpolieren", 0);
        else
            spec.Init("Interpolation", longPrompt, 5, "Auch die Randpunkte interpolieren", false);
        spec.SetOption(kInputScrollBar, true);
        int32_t v = 50;
        IntInputDialog dlg(nullptr, &spec, &v, 2, 100);
        EXPECT_EQ(dlg.TemplateId(), extra ? 1280 : 1271);
        check(extra ? "input_1280_scroll" : "input_1271_scroll");
        dlg.RunModal();
    }
    {
        NewStr name;
        TxtInputDialog dlg(nullptr, "Datensatz",
                           "Neuer Name des Datensatzes (höchstens 80 Zeichen):", &name, 7);
        check("input_1273");
        dlg.RunModal();
    }
    {
        NewStr name;
        TxtInputDialog dlg(nullptr, "Datensatz",
                           "Neuer Name des Datensatzes (höchstens 80 Zeichen):", &name,
                           static_cast<const char*>(nullptr));
        check("input_1272");
        dlg.RunModal();
    }
    {
        InputDlgSpec spec{};
        spec.InitText("Datensatz", "Neuer Name des Datensatzes (höchstens 80 Zeichen):", "&Vorgabe",
                      "Auch die Kommentare übernehmen", 0);
        xxxInputDialog dlg(nullptr, &spec, kInputText);
        EXPECT_EQ(dlg.TemplateId(), 1297);
        check("input_1297");
        dlg.RunModal();
    }
    for (const bool hint : {true, false}) {
        InputDlgSpec spec{};
        spec.InitText("Achsen", "Beschriftung der x-Achse (mit Einheit in Klammern):",
                      hint ? "Die Einheit steht in eckigen Klammern." : "&Vorgabe", nullptr,
                      hint ? kInputHintText : 0,
                      hint ? "Beschriftung der y-Achse (mit Einheit):" : nullptr);
        NewStr x, y;
        TxtInputDialog dlg(nullptr, &spec, &x, &y);
        EXPECT_EQ(dlg.TemplateId(), hint ? 1295 : 1296);
        check(hint ? "input_1295" : "input_1296");
        dlg.RunModal();
    }
    {
        InputDlgSpec spec{};
        spec.InitText("Achsen", "Beschriftung der x-Achse (mit Einheit in Klammern):", nullptr,
                      "Auch für die übrigen Diagramme", 0,
                      "Beschriftung der y-Achse (mit Einheit in Klammern):");
        NewStr x, y;
        TxtInputDialog dlg(nullptr, &spec, &x, &y);
        check("input_1294");
        dlg.RunModal();
    }
    {
        ButtonDlgSpec spec{"Datensatz",
                           "Dateneingaben vor dem Speichern in den Datensatz übertragen? Ohne "
                           "Übertragen gehen sie "
                           "verloren.",
                           {"&Ja", "&Nein", "Abbrechen"},
                           "Nicht mehr fragen",
                           0,
                           0,
                           0};
        ButtonDialog dlg(nullptr, &spec);
        check("button_1285");
        dlg.RunModal();
    }
    {
        double a = 0, b = 1;
        AutoItem first, second;
        AutoItem::InitDouble(first, &a, -1e6, 1e6, 1);
        AutoItem::InitDouble(second, &b, -1e6, 1e6, 1);
        AutoItem* items[] = {&first, &second, nullptr};
        const AutoText texts[] = {{"Untere Grenze der Integration:", 0},
                                  {"Obere Grenze der Integration:", 0}};
        AutoNEditDialog dlg(nullptr, HDialogDef{0, 0, nullptr, nullptr}, items, texts);
        check("nedit_2");
        dlg.RunModal();
    }
}

// The N-edit dialog shows each of its rows as a labelled field or as a check
// box in the same place, on the template of its row count (1201 to 1210), with
// or without "Hilfe": every mix is looked at as it is shown.
TEST(DialogsInUse, NEditDialogsOfEveryRowCountAndMixAreSound) {
    TestDriver driver;
    const char* const labels[] = {"Untere Grenze der Integration:", "Obere Grenze (in Einheiten):",
                                  "Anzahl der Stützpunkte:", "Schrittweite des Gitters:"};
    const char* const checks[] = {"Auch die Randpunkte interpolieren",
                                  "Ergebnis als neuen Datensatz", "Werte unter null verwerfen"};
    for (int rows = 1; rows <= AutoNEditDialog::kMaxRows; ++rows) {
        // Check boxes in the odd rows, in the even rows, or none.
        for (int mix = 0; mix < 3; ++mix) {
            std::vector<double> values(size_t(rows), 1.0);
            std::vector<AutoItem> items;
            items.resize(size_t(rows));
            std::vector<AutoItem*> list;
            std::vector<AutoText> texts;
            for (int k = 0; k < rows; ++k) {
                AutoItem::InitDouble(items[size_t(k)], &values[size_t(k)], -1e6, 1e6, 1);
                list.push_back(&items[size_t(k)]);
                const bool check = mix < 2 && k % 2 == mix;
                texts.push_back(check ? AutoText{checks[k % 3], 1} : AutoText{labels[k % 4], 0});
            }
            list.push_back(nullptr);
            const std::string shot = "nedit_" + std::to_string(rows) + "_" + std::to_string(mix);
            driver.OnNextModal([&](Window& w) {
                EXPECT_EQ(static_cast<Dialog&>(w).TemplateId(), 1200 + rows);
                ExpectSoundDialog(w, shot);
                TestDriver::Click(w, IDCANCEL);
            });
            // With help in the mixes with check boxes.
            AutoNEditDialog dlg(nullptr, HDialogDef{mix < 2 ? 5 : 0, 0, nullptr, nullptr},
                                list.data(), texts.data());
            dlg.RunModal();
        }
    }
}

TEST(DialogsInUse, ProgressDialogsShowTheirWholeTexts) {
    for (int templateId : {kSimpleProgressTemplate, kSimpleProgressOkTemplate, kProgressTemplate,
                           kProgressLogTemplate}) {
        SimpleProgressDialog dlg(nullptr, templateId, "Spektren laden");
        dlg.SetRangeText("Spektrum %d wird geladen und in den Datensatz übernommen", 0, 40);
        dlg.SetPos(12);
        ASSERT_TRUE(dlg.IsCreated());
        ExpectWholeTexts(dlg, "progress_" + std::to_string(templateId));
        dlg.Destroy(IDCANCEL);
    }
}

// ---------------------------------------------------------------------------
// The quick-select label.

TEST(DialogsInUse, QuickSelectLabelUnderlinesItsDigits) {
    RegisterUikitResources();
    DialogTemplate t;
    t.id = 9461;
    t.caption = "Auswahl";
    t.cx = 160;
    t.cy = 90;
    t.controls = {{IDC_QUICKSELECT_LABEL, ControlKind::Static, "", 7, 7, 140, 10, 0, {}},
                  {300, ControlKind::ListBox, "", 7, 20, 140, 50, LBS_NOTIFY, {}},
                  {IDOK, ControlKind::Button, "OK", 7, 72, 50, 14, BS_DEFPUSHBUTTON, {}}};
    RegisterDialogTemplate(t);
    Window frame;
    frame.Attr().style = 0;
    ASSERT_TRUE(frame.Create());
    App::Instance().SetMainWindow(&frame);
    HDialog dlg(&frame, HDialogDef{0, 9461, nullptr, nullptr});
    auto* list = new ListBox(&dlg, 300);
    ASSERT_TRUE(dlg.Create());
    for (const char* s : {"Probe A", "Probe B", "Probe C", "Probe D", "Probe E"})
        list->AddString(s);
    dlg.SetQuickSelectList(list, true);
    SetQuickSelectLabel(&dlg, IDC_QUICKSELECT_LABEL);
    dlg.ShowWindow(SW_SHOW);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_QUICKSELECT_LABEL), "&1 &2 &3 &4 &5 &+");
    auto* label = qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_QUICKSELECT_LABEL)->Widget());
    ASSERT_TRUE(label);
    // What shows is the digits, each underlined, not the ampersands.
    label->setWordWrap(false);
    EXPECT_NEAR(label->sizeHint().width(),
                label->fontMetrics().horizontalAdvance(QStringLiteral("1 2 3 4 5 +")), 3);
    // Alt+3 still picks the third entry.
    TestDriver::Focus(dlg, 300);
    SendKey(list->Widget(), Qt::Key_3, Qt::AltModifier, QStringLiteral("3"));
    EXPECT_EQ(list->GetSelIndex(), 2);
    dlg.Destroy(IDCANCEL);
    App::Instance().SetMainWindow(nullptr);
}

// ---------------------------------------------------------------------------
// Place, activation and size.

TEST(DialogsInUse, ProgressDialogOpensActiveAndCentredOverTheMainWindow) {
    Window frame;
    frame.Attr().style = 0;
    ASSERT_TRUE(frame.Create());
    frame.SetWindowPos(90, 70, 640, 420, SWP_NOZORDER);
    frame.ShowWindow(SW_SHOW);
    App::Instance().SetMainWindow(&frame);
    SimpleProgressDialog dlg(&frame, 0, "Laden");
    dlg.SetRange(0, 10);
    dlg.SetPos(1);
    ASSERT_TRUE(dlg.IsCreated());
    App::Instance().PumpWaitingMessages();
    QWidget* d = dlg.Widget();
    EXPECT_EQ(QApplication::activeWindow(), d);
    EXPECT_TRUE(IsCentredOver(*d, *frame.Widget()));
    // It lays nothing out, so a pull at its frame leaves it as it is.
    EXPECT_FALSE(FollowsAPullAtItsFrame(*d));
    dlg.Destroy(IDCANCEL);
    App::Instance().SetMainWindow(nullptr);
}

TEST(DialogsInUse, OnlyADialogWithALayoutFollowsThePullAtItsFrame) {
    InputDlgSpec spec{};
    spec.InitText("Name", "Name:", nullptr, nullptr, 0);
    for (const bool laidOut : {false, true}) {
        NewStr text;
        TxtInputDialog dlg(nullptr, &spec, &text, nullptr);
        if (laidOut) dlg.SetCtrlLayout(IDC_INPUT_EDIT, 0, 0, kLayoutKeepDistance, 0);
        ASSERT_TRUE(dlg.Create());
        dlg.ShowWindow(SW_SHOW);
        EXPECT_EQ(FollowsAPullAtItsFrame(*dlg.Widget()), laidOut);
        dlg.Destroy(IDCANCEL);
    }
}

} // namespace

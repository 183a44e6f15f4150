// The about box as a person sees it: every text inside the dialog, the links to
// the maker, the credits of the libraries, the slow scrolling of the two pages,
// and the two ways out (with and without the splash).
#include "support/shell/shell_fixture.h"

#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"
#include "shell/app/velquo_app.h"
#include "platform/testing/layout_check.h"
#include "shell/app/about_box.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

namespace {

class AboutBoxTest : public ShellTest {
protected:
    void TearDown() override {
        // Takes away the opener a test has set. It may refer to local variables of that test,
        // which no longer exist.
        SetLinkOpenerForTesting(nullptr);
        // Splashes are closed before the base class takes down what the fixture built, and none is
        // left to be found by the next test.
        CloseSplashes();
        ShellTest::TearDown();
    }
    // Finds the splash by its object name. A closed one can stay in the list of top level widgets,
    // so only a visible one counts; this also lets the loop in CloseSplashes end.
    static QWidget* VisibleSplash() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("VelquoSplash") && w->isVisible()) return w;
        return nullptr;
    }
    static void CloseSplashes() {
        while (QWidget* splash = VisibleSplash())
            splash->close();
    }
    // Null if the control is not a plain text page. The id must belong to a control of the dialog,
    // since the result of GetDlgItem is used directly.
    static QPlainTextEdit* Page(AboutDialog& box, int id) {
        return qobject_cast<QPlainTextEdit*>(box.GetDlgItem(id)->Widget());
    }
};

} // namespace

TEST_F(AboutBoxTest, EveryTextSitsInsideTheDialog) {
    VelquoAboutDialog box(frame.get());
    // Created but not run as a modal dialog, so the test keeps control and can measure the
    // widgets.
    ASSERT_TRUE(box.Create());
    box.ShowWindow(win::SW_SHOW);
    QApplication::processEvents();
    QWidget* dialog = box.Widget();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Velquo - Info"));
    const std::vector<std::string> problems = win::LayoutProblems(*dialog);
    // The message is built only when the check fails, and then the list has a first element.
    EXPECT_TRUE(problems.empty()) << problems.front();

    // The screenshot holds the whole dialog, and every label's text box lies in it.
    const std::string shot = win::SaveScreenshot(*dialog, win::ScreenshotFolder(), "about_box");
    ASSERT_FALSE(shot.empty());
    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    // The image counts device pixels, the labels use logical ones: at a ratio of 2 an image 1200
    // wide stands for a dialog 600 wide.
    const QRect inside(QPoint(0, 0), image.size() / image.devicePixelRatio());
    int labels = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        ++labels;
        const QRect r(label->mapTo(dialog, QPoint(0, 0)), label->size());
        EXPECT_TRUE(inside.contains(r)) << label->text().toStdString();
        // Measures the wrapped text itself. A text too long for its label gives a rectangle larger
        // than the label, which the check before this one would not notice.
        const QRect text = label->fontMetrics().boundingRect(
            r, int(label->alignment()) | Qt::TextWordWrap, label->text());
        EXPECT_TRUE(inside.contains(text)) << label->text().toStdString();
    }
    // Makes sure that the loop has really checked labels and did not skip them as hidden or empty.
    EXPECT_GE(labels, 7);
    for (const char* text :
         {"Version 0.9.7 (64-Bit)", "Aktuelle Infos:", "Credits:",
          "Auswertung von optischen Spektren dünner Schichten.(Multilayer-Version)"}) {
        bool found = false;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            found = found || label->text() == win::ToQString(text);
        EXPECT_TRUE(found) << text;
    }
    // The way out without the splash is there for Escape only.
    EXPECT_FALSE(box.GetDlgItem(win::IDCANCEL)->Widget()->isVisible());
    box.Destroy(0);
}

TEST_F(AboutBoxTest, TheCreditsNameEveryLibraryWithItsLicence) {
    const std::string credits = LibraryCredits();
    for (const char* part :
         {"Qt 6", "LGPL-3.0", "zlib", "libpng", "libpng-2.0", "libjpeg-turbo",
          "Independent JPEG Group", "BSD-3-Clause", "LibTIFF", "LibreOffice", "MPL-2.0"})
        EXPECT_NE(credits.find(part), std::string::npos) << part;
    // LibRaw and CFITSIO only when the program links them.
    EXPECT_EQ(credits.find("LibRaw") != std::string::npos, kCreditsLibRaw);
    // This licence is tied to LibRaw alone: another credit naming it would fail here in a program
    // without LibRaw.
    EXPECT_EQ(credits.find("LGPL-2.1") != std::string::npos, kCreditsLibRaw);
    EXPECT_EQ(credits.find("CFITSIO") != std::string::npos, kCreditsCfitsio);
    // One paragraph per library, empty lines between, CR LF line ends.
    EXPECT_NE(credits.find("\r\n\r\n"), std::string::npos);
    // A proper empty line is CR LF CR LF and holds no two LF in a row, so a match means a line end
    // without its CR.
    EXPECT_EQ(credits.find("\n\n"), std::string::npos);
}

TEST_F(AboutBoxTest, TheLinksOpenTheSiteAndAMailToTheSupport) {
    std::vector<QString> opened;
    // Records the target instead of opening it; true tells the caller that it worked.
    SetLinkOpenerForTesting([&](const QString& target) {
        opened.push_back(target);
        return true;
    });
    VelquoAboutDialog box(frame.get());
    ASSERT_TRUE(box.Create());
    box.ShowWindow(win::SW_SHOW);
    for (int id : {kAboutSiteLink, kAboutMailLink}) {
        auto* label = qobject_cast<QLabel*>(box.GetDlgItem(id)->Widget());
        ASSERT_NE(label, nullptr);
        // Clicks close to the left edge, where the text of a left-aligned label starts; the middle
        // of a wide label may lie beside the link.
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(4, label->height() / 2));
    }
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QString::fromLatin1(MakerWebAddress()));
    EXPECT_EQ(opened[1],
              QStringLiteral("mailto:velquo-support@halvorn.example?subject=Support V0.97 "));
    box.Destroy(0);

    // The help menu's support entry writes the same mail.
    frame->Send(win::WM_COMMAND, CM_SUPPORTMAIL, 0);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2], opened[1]);
}

TEST_F(AboutBoxTest, WithoutAMailProgramTheSupportEntryNamesTheAddress) {
    // False stands for a system that could not open the mail link, which leads to the message box.
    SetLinkOpenerForTesting([](const QString&) { return false; });
    win::TestDriver driver;
    driver.AnswerNextBox(win::IDOK);
    frame->Send(win::WM_COMMAND, CM_SUPPORTMAIL, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Es ist kein E-Mail-Programm eingerichtet."),
              std::string::npos);
    EXPECT_NE(driver.Boxes()[0].text.find(SupportAddress()), std::string::npos);
    // The subject of the mail link is not part of the address shown.
    EXPECT_EQ(driver.Boxes()[0].text.find("subject"), std::string::npos);
}

TEST_F(AboutBoxTest, ThePagesScrollSlowlyUntilTheirEndOrAHand) {
    VelquoAboutDialog box(frame.get());
    ASSERT_TRUE(box.Create());
    // The test takes the timer's steps itself: on a busy machine the timer's own
    // tick would come in between while the pages are laid out.
    box.KillTimer(1);
    box.ShowWindow(win::SW_SHOW);
    QApplication::processEvents();
    QScrollBar* info = Page(box, kAboutInfoPage)->verticalScrollBar();
    QScrollBar* credits = Page(box, kAboutCreditsPage)->verticalScrollBar();
    // Four steps must fit in before the end, or the value 4 expected below could not be reached.
    ASSERT_GT(info->maximum(), 3) << "the information page is longer than its box";
    ASSERT_GT(credits->maximum(), 2);
    for (int i = 0; i < 4; ++i)
        box.ScrollStep();
    EXPECT_EQ(info->value(), 4);
    EXPECT_EQ(credits->value(), 2); // half speed
    // A hand on the information page ends its animation; the credits go on.
    info->setValue(0);
    box.ScrollStep();
    EXPECT_TRUE(box.PageDone(0));
    EXPECT_FALSE(box.PageDone(1));
    // The limit makes a page that never ends fail the test instead of hanging it. At half speed
    // 400 steps move the credits by 200.
    for (int i = 0; i < 400 && !box.PageDone(1); ++i)
        box.ScrollStep();
    EXPECT_TRUE(box.PageDone(1));
    // The steps for the credits must not have moved the page that was already done.
    EXPECT_EQ(info->value(), 0);
    EXPECT_EQ(credits->value(), credits->maximum());
    box.Destroy(0);
}

TEST_F(AboutBoxTest, AShortPageIsDoneOnTheFirstTick) {
    VelquoAboutDialog box(frame.get());
    ASSERT_TRUE(box.Create());
    // One word leaves the page nothing to scroll. The credits keep their text and are still on
    // their way after two steps.
    box.SetDlgItemText(kAboutInfoPage, "Kurz");
    box.ShowWindow(win::SW_SHOW);
    QApplication::processEvents();
    box.ScrollStep();
    box.ScrollStep();
    EXPECT_TRUE(box.PageDone(0));
    EXPECT_FALSE(box.PageDone(1));
    box.Destroy(0);
}

TEST_F(AboutBoxTest, CloseShowsTheSplashEscapeDoesNot) {
    // A splash left over from before would spoil both checks of visibility.
    CloseSplashes();
    {
        VelquoAboutDialog box(frame.get());
        ASSERT_TRUE(box.Create());
        box.ShowWindow(win::SW_SHOW);
        QTest::keyClick(box.Widget(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(box.IsCreated());
        EXPECT_EQ(VisibleSplash(), nullptr);
    }
    VelquoAboutDialog box(frame.get());
    ASSERT_TRUE(box.Create());
    box.ShowWindow(win::SW_SHOW);
    // Fetched before the click, as the dialog is gone afterwards.
    QWidget* close = box.GetDlgItem(win::IDOK)->Widget();
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(box.IsCreated());
    EXPECT_NE(VisibleSplash(), nullptr);
}

TEST_F(AboutBoxTest, TheHelpMenuOpensTheBoxAndEscapeClosesIt) {
    VelquoApp::InstallHelpKeys(frame.get());
    win::TestDriver driver;
    // Stays 0 if another dialog comes up, so the check of the template fails. Escape is sent in
    // either case, so that no dialog stays open.
    int templateId = 0;
    std::string caption;
    driver.OnNextModal([&](win::Window& dialog) {
        if (auto* box = dynamic_cast<VelquoAboutDialog*>(&dialog)) {
            templateId = box->TemplateId();
            caption = box->GetWindowText();
        }
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    QAction* info = nullptr;
    for (QAction* top : frame->MainWindow()->menuBar()->actions())
        if (top->text() == QStringLiteral("&Hilfe"))
            for (QAction* a : top->menu()->actions())
                if (a->data().toInt() == 11705) info = a;
    ASSERT_NE(info, nullptr);
    // The modal run is waited for, up to 30 seconds, instead of being expected at once, so the
    // dialog may also open later from the event loop.
    info->trigger();
    (void)QTest::qWaitFor([&] { return driver.ModalRuns() != 0; }, 30000);
    // Taken back before the checks, so that the frame does not stay registered when one of them
    // fails.
    VelquoApp::InstallHelpKeys(nullptr);
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(templateId, kAboutDialog);
    EXPECT_EQ(caption, "Velquo - Info");
    EXPECT_EQ(VisibleSplash(), nullptr);
}

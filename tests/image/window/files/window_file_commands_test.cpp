// The gradation curve into a data set and back, "save under a new name", help
// for the window and the Bayer pop-up's title, each chosen from the image
// window's menu bar.
#include "data_set_choice.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image_window_fixture.h"
#include "file_dialog_answer.h"

#include "docwin/dset_dialogs.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/files/window_file_commands.h"
#include "platform/qt/help.h"
#include "platform/qt/controls.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo_data.h"
#include "shell/plotframe/plot_frame.h"
#include "image/window/image_window_codes.h"

#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <vector>

namespace {

Arry Values(const std::vector<double>& v) {
    Arry a;
    a.Construct1D(kArryDouble, int32_t(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a.At1D<double>(int32_t(i)) = v[i];
    return a;
}

std::vector<double> Doubles(const Arry& a) {
    std::vector<double> v;
    for (int32_t i = 0; a.NumDims() == 1 && i < a.DimSize(0); ++i)
        v.push_back(a.At1D<double>(i));
    return v;
}

class WindowFileCommandsTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        RegisterDataSetDialogs();
    }
    void TearDown() override {
        SetDataSetChoiceHandler(nullptr);
        SetClientCommand(CM_CREATEPLOT, CM_CREATEPLOT, nullptr);
        ImageWindowTest::TearDown();
    }
};

} // namespace

// "Gradationskurve in Datensatz" is greyed until the settings hold a curve; then
// the chosen set takes the support points under "Gradation - <caption>". A set
// edited and taken back with "Gradationskurve aus Datensatz kopieren" becomes
// the curve; one with values outside 0…1 is refused with the settings' text and
// leaves the curve as it was.
TEST_F(WindowFileCommandsTest, GradationCurveGoesIntoADataSetAndComesBack) {
    Arry picture;
    MakePixelArray(picture, 16, 12);
    view->SetLocalImage(picture);
    Settle();
    ASSERT_TRUE(client->EnsureDataSet(2));
    EXPECT_FALSE(Choose(*view, CM_BV_GRADATIONTOSET));

    ASSERT_EQ(
        SetGradationCurve(view->OwnSettings(), Values({0, 0.5, 1}), Values({0, 0.7, 1}), false),
        nullptr);
    win::TestDriver driver;
    std::string caption;
    PickSet(driver, 1, &caption);
    ASSERT_TRUE(Choose(*view, CM_BV_GRADATIONTOSET));
    EXPECT_EQ(caption, "In welchen Datensatz soll die Gradationskurve exportiert werden?");
    const VelquoData* set = client->At(1);
    EXPECT_EQ(Doubles(set->X), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(Doubles(set->Y), (std::vector<double>{0, 0.7, 1}));
    EXPECT_EQ(set->noZ, 1);
    EXPECT_EQ(std::string(set->Name()), "Gradation - " + image->GetWindowText());

    // The set edited: four points, the curve follows it.
    client->At(1)->X = Values({0, 0.25, 0.75, 1});
    client->At(1)->Y = Values({0, 0.1, 0.9, 1});
    view->OwnSettings().curve.X = Values({0, 1});
    view->OwnSettings().curve.Y = Values({0, 1});
    PickSet(driver, 1, &caption);
    ASSERT_TRUE(Choose(*view, CM_BV_GRADATIONFROMSET));
    EXPECT_EQ(caption, "Welcher Datensatz soll als Gradationskurve importiert werden?");
    EXPECT_EQ(Doubles(view->Settings().curve.X), (std::vector<double>{0, 0.25, 0.75, 1}));
    EXPECT_EQ(Doubles(view->Settings().curve.Y), (std::vector<double>{0, 0.1, 0.9, 1}));
    EXPECT_EQ(view->Settings().gradType, kGradCurve);

    // Values outside 0…1: refused, the curve stays.
    client->At(2)->X = Values({0, 2});
    client->At(2)->Y = Values({0, 1});
    PickSet(driver, 2, &caption);
    driver.AnswerNextBox(win::IDOK);
    ASSERT_TRUE(Choose(*view, CM_BV_GRADATIONFROMSET));
    ASSERT_EQ(driver.Boxes().size(), 1u) << AllBoxTexts(driver);
    EXPECT_EQ(driver.Boxes()[0].text, "Die Daten enthalten Werte außerhalb des für "
                                      "Gradationskurven zulässigen Bereichs (0...1)!");
    EXPECT_EQ(Doubles(view->Settings().curve.X), (std::vector<double>{0, 0.25, 0.75, 1}));
}

// "Bildbearbeitung speichern unter..." asks for a name even when the window has
// its own *.dim file.
TEST_F(WindowFileCommandsTest, SaveUnderANewNameAsksEachTime) {
    Arry picture;
    MakePixelArray(picture, 16, 12);
    view->SetLocalImage(picture);
    Settle();
    const std::filesystem::path dir = MakeFolder("save_as");
    std::vector<std::string> captions;
    // After the name the description is asked; OK keeps it.
    win::TestDriver driver;
    const auto describe = [&driver, &captions] {
        driver.OnNextModal([&captions](win::Window& dialog) {
            captions.push_back(dialog.GetWindowText());
            win::TestDriver::Click(dialog, win::IDOK);
        });
    };
    AnswerFileDialog((dir / "eins.dim").string(), 0, &captions);
    describe();
    ASSERT_TRUE(Choose(*view, CM_BV_SAVEDIMAS));
    // The second dialog shows the first file; the name typed over it counts.
    AnswerFileDialog((dir / "zwei.dim").string(), 0, &captions);
    describe();
    ASSERT_TRUE(Choose(*view, CM_BV_SAVEDIMAS));
    EXPECT_EQ(captions, (std::vector<std::string>{
                            "Bildbearbeitung speichern (*.dim)", "Bildbearbeitung speichern:",
                            "Bildbearbeitung speichern (*.dim)", "Bildbearbeitung speichern:"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "eins.dim"));
    EXPECT_TRUE(std::filesystem::exists(dir / "zwei.dim"));
    EXPECT_EQ(std::string(view->DimFiles().GetName()), (dir / "zwei.dim").string());
    QAction* item = menucheck::FindBarItem(*frame, CM_BV_SAVEDIMAS);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(win::FromQString(item->statusTip()),
              "Aktuelle Bildbearbeitung unter einem neuen Namen speichern");
}

// Strg+F1 (which the program sends to the active child frame) opens the image
// window's topic.
TEST_F(WindowFileCommandsTest, HelpForTheActiveWindowShowsTheImageWindowTopic) {
    struct Recorder : win::HelpLauncher {
        std::vector<uintptr_t> topics;
        void ShowHelp(win::Window*, uint32_t, uintptr_t data) override { topics.push_back(data); }
    } help;
    win::HelpLauncher* const before = win::GetHelpLauncher();
    win::SetHelpLauncher(&help);
    frame->Send(win::WM_COMMAND, win::WPARAM(CM_BV_HELPACTIVE), 0);
    Settle();
    win::SetHelpLauncher(before);
    EXPECT_EQ(help.topics, (std::vector<uintptr_t>{7691}));
}

// The "(De)bayer" pop-up names the matrix the image is decoded with; an odd
// height turns the stored matrix by one row.
TEST_F(WindowFileCommandsTest, DebayerPopupTitleNamesTheMatrix) {
    struct Case {
        int32_t height;
        uint16_t code;
        const char* title;
    };
    for (const Case c : {Case{12, 0, "(&De)bayer [RG/GB]"}, Case{12, 3, "(&De)bayer [BG/GR]"},
                         Case{11, 0, "(&De)bayer [GB/RG]"}, Case{11, 1, "(&De)bayer [BG/GR]"}}) {
        SCOPED_TRACE(c.title);
        Arry picture;
        MakePixelArray(picture, 16, c.height);
        view->SetLocalImage(picture);
        view->Settings().format = uint16_t((view->Settings().format & ~kFormatMatrixMask) |
                                           kFormatBayer | (c.code << kFormatMatrixShift));
        Settle();
        QAction* first = menucheck::FindBarItem(*frame, 18440);
        ASSERT_NE(first, nullptr);
        auto* popup = qobject_cast<QMenu*>(first->parent());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(win::FromQString(popup->menuAction()->text()), c.title);
        EXPECT_TRUE(popup->menuAction()->isEnabled());
    }
    // The dark's pop-up names the dark's matrix (by its own height) and needs
    // the dark.
    const auto darkPopup = [this] {
        QAction* first = menucheck::FindBarItem(*frame, 18310);
        return first ? qobject_cast<QMenu*>(first->parent())->menuAction() : nullptr;
    };
    QAction* dark = darkPopup();
    ASSERT_NE(dark, nullptr);
    EXPECT_FALSE(dark->isEnabled());
    MakePixelArray(view->Master(kMasterDark)->image, 16, 6);
    dark = darkPopup();
    ASSERT_NE(dark, nullptr);
    EXPECT_TRUE(dark->isEnabled());
    EXPECT_EQ(win::FromQString(dark->text()), "Deb&ayer [GR/BG]");
}

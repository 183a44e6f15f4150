// A frame whose values were clipped in reading, met on every road that loads a
// file into an image window: where a person opened it (the main window's
// command line, drop and import, a *.dim file, a project) the window asks
// what to do and offers the offset measured from the frame; a command file,
// with nobody to answer, takes the frame as read with the stored offset.
#include "clipped_fits.h"
#include "image_script_fixture.h"

#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"
#include "image/stack/image_list.h"
#include "image/window/view/image_commands.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_projects.h"
#include "shell/client/dset_files.h"
#include "shell/client/velquo_data.h"
#include "shell/frame/dec_mdi_frame.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The level of a pixel away from the clipped corner, -1 without an image.
int LoadedLevel(const BitmapView& view) {
    const Arry& image = view.LoadedImage();
    if (image.NumDims() != 2) return -1;
    dRGB16 px;
    std::memcpy(&px, image.Array2DElementPtr(2, 1), sizeof px);
    return px.r;
}

// What a person answering the question saw and gave.
struct Answered {
    std::string question; // the question's caption: the file
    std::string prompt;   // the offset dialog's caption
    std::string preset;   // the offset it offered
};

// The next modal dialogs: the question answered "Offset eingeben..." by its
// Alt letter, the offset dialog confirmed with what it offers.
void AnswerWithTheOffset(win::TestDriver& driver, Answered& seen) {
    driver.OnNextModal([&seen](win::Window& b) {
        seen.question = b.GetWindowText();
        win::TestDriver::Focus(b, IDC_CHOICE1);
        win::TestDriver::PressKey(b, Qt::Key_O, Qt::AltModifier);
    });
    driver.OnNextModal([&seen](win::Window& d) {
        seen.prompt = d.GetWindowText();
        if (win::Window* edit = d.ChildWithId(IDC_INPUT_EDIT)) seen.preset = edit->GetWindowText();
        win::TestDriver::PressKey(d, Qt::Key_Return);
    });
}

class ClippedFrameRoadsTest : public ImageScriptTest {
protected:
    void SetUp() override {
        ImageScriptTest::SetUp();
        file = dir.filePath("negativ.fits").toStdString();
        WriteSignedFits(file);
    }
    // The image windows, oldest first.
    std::vector<BitmapView*> ImageViews() {
        std::vector<BitmapView*> views;
        for (DMDIChild* child : client->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<BitmapFrame*>(child)) views.push_back(f->View());
        return views;
    }
    // A *.dim whose list holds the clipped frame as its master, written by a
    // command file (which asks nothing) with no offset stored.
    std::string DimOnTheFrame() {
        const std::string dim = dir.filePath("liste.dim").toStdString();
        const std::vector<std::string> printed =
            RunFile({"HANDLE b = IMAGE()", "?b.OPENIMG(\"" + file + "\")",
                     "?b.SAVEAS(\"" + dim + "\", 0, 0)", "b.CLOSE()"});
        EXPECT_EQ(printed, (std::vector<std::string>{"1", "1"})) << window->Text();
        return dim;
    }

    std::string file;
};

// The main window's roads to a new image window on the file.
TEST_F(ClippedFrameRoadsTest, AWindowOpenedOnTheFileAsksForTheOffset) {
    const struct {
        const char* road;
        std::function<void()> open;
    } roads[] = {
        {"dropped onto the main window", [&] { frame->FilesDropped({file}, nullptr); }},
        {"named to the main window as on the command line",
         [&] {
             frame->SetArguments({file});
             client->Send(shell::WM_OPENARGUMENTS, win::WPARAM(-1), 0);
         }},
        {"imported as a file, its target the image window",
         [&] {
             // "Zielformat für Bild-Import:": a grey frame offers the image
             // window fourth.
             driver.OnNextModal([](win::Window& w) {
                 auto* list = static_cast<win::Dialog&>(w).DlgItem<IdxListBox>(IDC_SEL_LIST);
                 ASSERT_NE(list, nullptr);
                 QListWidget* l = list->List();
                 QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier,
                                   l->visualItemRect(l->item(3)).center());
                 win::TestDriver::Click(w, win::IDOK);
             });
             client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 0);
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        const size_t before = ImageViews().size();
        Answered seen;
        AnswerWithTheOffset(driver, seen);
        r.open();
        Settle();
        const std::vector<BitmapView*> views = ImageViews();
        ASSERT_EQ(views.size(), before + 1) << AllBoxTexts(driver);
        BitmapView& view = *views.back();
        EXPECT_EQ(seen.question, file.size() > 40 ? "negativ.fits" : file);
        EXPECT_EQ(seen.prompt, "Offset für Raw-Bilder");
        EXPECT_EQ(seen.preset, "500");
        EXPECT_EQ(view.Settings().rawOffset, -500.0);
        EXPECT_EQ(LoadedLevel(view), 1500) << "read again with the offset";
        EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
        driver.ClearBoxes();
    }
}

// A *.dim file or a project whose list's master is the frame: opened by a
// person, the master's reading asks; opened by a command file, it does not.
TEST_F(ClippedFrameRoadsTest, ADocumentShowingTheFrameAsksOnlyAPerson) {
    const std::string dim = DimOnTheFrame();
    ASSERT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);

    // "Bildbearbeitung laden" in a new window.
    client->Send(win::WM_COMMAND, win::WPARAM(CM_IMAGEWINDOW), 0);
    Settle();
    BitmapView* view = ImageViews().back();
    Answered seen;
    AnswerWithTheOffset(driver, seen);
    ChooseFile(dim);
    ASSERT_TRUE(Choose(*view, CM_BV_OPENDIM));
    win::SetFileDialogHook({});
    EXPECT_EQ(seen.prompt, "Offset für Raw-Bilder");
    EXPECT_EQ(seen.preset, "500");
    EXPECT_EQ(LoadedLevel(*view), 1500);
    driver.ClearBoxes();

    // A command file opens the *.dim and the frame itself: no question and no
    // box; the frame is shown as read, its negative corner clipped.
    const int runs = driver.ModalRuns();
    const std::vector<std::string> printed =
        RunFile({"HANDLE c = IMAGE()", "?c.OPEN(\"" + dim + "\")", "HANDLE d = IMAGE()",
                 "?d.OPENIMG(\"" + file + "\")"});
    EXPECT_EQ(printed, (std::vector<std::string>{"1", "1"})) << window->Text();
    EXPECT_EQ(driver.ModalRuns(), runs);
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
    const std::vector<BitmapView*> views = ImageViews();
    ASSERT_GE(views.size(), 3u);
    for (BitmapView* v : {views[views.size() - 2], views.back()}) {
        EXPECT_EQ(LoadedLevel(*v), 1000);
        EXPECT_EQ(v->Settings().rawOffset, 0.0);
    }

    // The project keeps the three windows; opened again, the two whose offset
    // is still 0 ask anew, the one given 500 reads its frame with it.
    const std::string project = dir.filePath("mit_liste.dpr").toStdString();
    ChooseFile(project);
    client->Send(win::WM_COMMAND, win::WPARAM(shell::CM_SAVEPROJECTAS), 0);
    ASSERT_EQ(client->Projects().ProjectName(), project) << AllBoxTexts(driver);
    Answered first, second;
    AnswerWithTheOffset(driver, first);
    AnswerWithTheOffset(driver, second);
    ChooseFile(project);
    client->Send(win::WM_COMMAND, win::WPARAM(shell::CM_OPENPROJECT), 0);
    win::SetFileDialogHook({});
    Settle();
    EXPECT_EQ(first.prompt, "Offset für Raw-Bilder") << AllBoxTexts(driver);
    EXPECT_EQ(second.prompt, "Offset für Raw-Bilder") << AllBoxTexts(driver);
    const std::vector<BitmapView*> restored = ImageViews();
    ASSERT_EQ(restored.size(), 3u) << AllBoxTexts(driver);
    for (BitmapView* v : restored)
        EXPECT_EQ(LoadedLevel(*v), 1500);
}

} // namespace

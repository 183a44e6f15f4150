// A frame whose values were clipped in reading, opened by a person into a new
// image window from the main window (command line, drop, import): the window
// asks what to do, says which values were cut and offers the offset measured
// from the frame.
#include "clipped_fits.h"
#include "image_script_fixture.h"

#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/stack/list/image_list.h"
#include "image/window/view/image_commands.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_projects.h"
#include "shell/client/dset_files.h"
#include "shell/client/velquo_data.h"
#include "shell/frame/dec_mdi_frame.h"
#include "shell/shell_messages.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The level of a pixel away from the clipped corner, -1 without an image.
int LoadedLevel(ImageWindow& view) {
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
    std::vector<ImageWindow*> ImageViews() {
        std::vector<ImageWindow*> views;
        for (DMDIChild* child : client->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<BitmapFrame*>(child)) views.push_back(f->View());
        return views;
    }

    std::string file;
};

// The main window's roads to a new image window on the file.
TEST_F(ClippedFrameRoadsTest, AWindowOpenedOnTheFileAsksForTheOffset) {
    // "Zielformat für Bild-Import:": a grey frame offers the image window fourth.
    const auto chooseImageWindow = [](win::Window& w) {
        auto* list = static_cast<win::Dialog&>(w).DlgItem<IdxListBox>(IDC_SEL_LIST);
        ASSERT_NE(list, nullptr);
        QListWidget* l = list->List();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier,
                          l->visualItemRect(l->item(3)).center());
        win::TestDriver::Click(w, win::IDOK);
    };
    const struct {
        const char* road;
        bool asksTarget; // the import asks where the frame goes first
        std::function<void()> open;
    } roads[] = {
        {"dropped onto the main window", false, [&] { frame->FilesDropped({file}, nullptr); }},
        {"named to the main window as on the command line", false,
         [&] {
             frame->SetArguments({file});
             client->Send(shell::WM_OPENARGUMENTS, win::WPARAM(-1), 0);
         }},
        {"imported as a file, its target the image window", true,
         [&] { client->Files().ImportFileInto(kImportModeAuto, file.c_str(), 0); }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        const size_t before = ImageViews().size();
        Answered seen;
        if (r.asksTarget) driver.OnNextModal(chooseImageWindow);
        AnswerWithTheOffset(driver, seen);
        r.open();
        Settle();
        const std::vector<ImageWindow*> views = ImageViews();
        ASSERT_EQ(views.size(), before + 1) << AllBoxTexts(driver);
        ImageWindow& view = *views.back();
        EXPECT_EQ(seen.question, file.size() > 40 ? "negativ.fits" : file);
        EXPECT_EQ(seen.prompt, "Offset für Raw-Bilder");
        EXPECT_EQ(seen.preset, "500");
        EXPECT_EQ(view.Settings().rawOffset, -500.0);
        EXPECT_EQ(LoadedLevel(view), 1500) << "read again with the offset";
        EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
        driver.ClearBoxes();
    }
}

// A document whose image list has the clipped frame for its master (a second
// frame behind it), written by a command file as a *.dim and kept in a project
// with the offset never asked: opening the *.dim by hand and opening the project
// read the master again, and both ask as a window opened on the file does. The
// list comes back on, and the caption names the *.dim and the list's place
// (the second frame was only added, not marked).
TEST_F(ClippedFrameRoadsTest, ADimFileOrProjectWhoseListMasterIsTheFileAsksForTheOffset) {
    const std::string second = dir.filePath("zweites.fits").toStdString();
    WriteSignedFits(second);
    const std::string dim = dir.filePath("liste.dim").toStdString();
    const std::string project = dir.filePath("liste.dpr").toStdString();
    ChooseFile(dim);
    const std::vector<std::string> printed = RunFile({
        "HANDLE img = IMAGE()",
        "?img.OPENIMG(\"" + file + "\")",
        "?img.OPENIMG(\"" + second + "\", 0, 1)",
        "?img.SAVEAS(\"" + dim + "\", 0, 0)",
    });
    ASSERT_EQ(printed, (std::vector<std::string>{"1", "1", "1"})) << window->Text();
    ASSERT_EQ(ImageViews().size(), 1u);
    // Taken as read, without the question: no offset stored.
    EXPECT_EQ(ImageViews()[0]->Settings().rawOffset, 0.0);
    EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
    ChooseFile(project);
    client->Send(win::WM_COMMAND, win::WPARAM(shell::CM_SAVEPROJECTAS), 0);
    Settle();
    ASSERT_EQ(client->Projects().ProjectName(), project) << AllBoxTexts(driver);

    // What the window shows after the question was answered with the offset.
    const auto expectAnswered = [&](ImageWindow& view, const Answered& seen) {
        EXPECT_EQ(seen.question, file.size() > 40 ? "negativ.fits" : file);
        EXPECT_EQ(seen.prompt, "Offset für Raw-Bilder");
        EXPECT_EQ(seen.preset, "500");
        EXPECT_EQ(view.Settings().rawOffset, -500.0);
        EXPECT_EQ(LoadedLevel(view), 1500) << "read again with the offset";
        EXPECT_TRUE(view.List().active);
        view.UpdateTitle();
        const std::string caption = view.Frame()->GetWindowText();
        EXPECT_NE(caption.find(": liste.dim"), std::string::npos) << caption;
        EXPECT_NE(caption.find(" 1/2 (1 ausgewählt)"), std::string::npos) << caption;
        EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
    };

    // "Bildbearbeitungsdatei öffnen..." of a new window.
    client->Send(win::WM_COMMAND, win::WPARAM(CM_IMAGEWINDOW), 0);
    Settle();
    ASSERT_EQ(ImageViews().size(), 2u);
    ImageWindow& opened = *ImageViews().back();
    ChooseFile(dim);
    Answered byHand;
    AnswerWithTheOffset(driver, byHand);
    ASSERT_TRUE(Choose(opened, CM_BV_OPENDIM));
    Settle();
    {
        SCOPED_TRACE("the *.dim opened by hand");
        expectAnswered(opened, byHand);
    }

    // The project opened again: its window reads the master once more.
    // The project's later window is not kept: "Projekt vor dem Schließen
    // speichern?" answered No.
    opened.Frame()->ModifiedState(0);
    ChooseFile(project);
    driver.AnswerNextBox(win::IDNO);
    client->Send(win::WM_COMMAND, win::WPARAM(shell::CM_NEWPROJECT), 0);
    Settle();
    ASSERT_TRUE(ImageViews().empty()) << AllBoxTexts(driver);
    driver.ClearBoxes();
    Answered restored;
    AnswerWithTheOffset(driver, restored);
    client->Send(win::WM_COMMAND, win::WPARAM(shell::CM_OPENPROJECT), 0);
    Settle();
    const std::vector<ImageWindow*> views = ImageViews();
    ASSERT_EQ(views.size(), 1u) << AllBoxTexts(driver);
    {
        SCOPED_TRACE("the project opened again");
        expectAnswered(*views[0], restored);
    }
}

// An integer frame cut to the 16 bits of a pixel, dropped onto the main
// window: the question says in which direction values were cut, and each of
// its buttons shows its whole text, side by side inside the box.
TEST_F(ClippedFrameRoadsTest, TheQuestionSaysWhichValuesWereCutAndShowsItsButtonsWhole) {
    const char* const above = "Werte über 65535 wurden abgeschnitten beim Lesen der FITS-Datei!"
                              "\n\nBitte RAW Gain und Zero ggf. manuell einstellen!";
    const char* const below = "Negative Werte wurden abgeschnitten beim Lesen der FITS-Datei!"
                              "\n\nBitte RAW Gain und Zero ggf. manuell einstellen!";
    const struct {
        const char* name;
        int bits;
        const char* zero;
        int32_t odd;
        const char* text;
    } cases[] = {
        {"gross32.fits", 32, nullptr, 70000, above},
        {"negativ32.fits", 32, nullptr, -500, below},
        // 16-bit values lifted by their zero: 30000 + 40000.
        {"gross16.fits", 16, "40000", 30000, above},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath(c.name).toStdString();
        WriteIntegerFits(path, c.bits, c.zero, c.odd);
        std::string prompt;
        std::vector<std::string> buttons;
        driver.OnNextModal([&](win::Window& b) {
            if (win::Window* p = b.ChildWithId(IDC_INPUT_PROMPT)) prompt = p->GetWindowText();
            QWidget* box = b.Widget();
            int left = 0;
            for (const int id : {IDC_CHOICE1, IDC_CHOICE2, IDC_CHOICE3}) {
                win::Window* w = b.ChildWithId(id);
                auto* button = w ? qobject_cast<QPushButton*>(w->Widget()) : nullptr;
                if (!button) continue;
                buttons.push_back(w->GetWindowText());
                EXPECT_GE(button->width(), button->sizeHint().width()) << buttons.back();
                EXPECT_GE(button->x(), left) << buttons.back();
                EXPECT_LE(button->x() + button->width(), box->width()) << buttons.back();
                left = button->x() + button->width();
            }
            win::TestDriver::Click(b, IDC_CHOICE1); // "Bild übernehmen"
        });
        frame->FilesDropped({path}, nullptr);
        Settle();
        EXPECT_EQ(prompt, c.text);
        EXPECT_EQ(buttons,
                  (std::vector<std::string>{"&Bild übernehmen", "&Immer ohne Nachfrage übernehmen",
                                            "&Offset eingeben..."}));
        EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
        driver.ClearBoxes();
    }
}

} // namespace

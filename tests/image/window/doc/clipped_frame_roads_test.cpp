// A frame whose values were clipped in reading, opened by a person into a new
// image window from the main window (command line, drop, import): the window
// asks what to do and offers the offset measured from the frame.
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
#include "shell/shell_messages.h"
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
int LoadedLevel(BitmapView& view) {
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

} // namespace

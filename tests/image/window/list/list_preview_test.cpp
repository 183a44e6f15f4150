// Previewing list entries through the list dialog (Strg+L): a line chosen with
// the keys shows that entry's frame in the window with " [Vorschau]" in the
// caption; leaving the dialog shows the window's own image again. A changed file
// in the entry's edit dialog is shown at once.
#include "clipped_fits.h"
#include "support/shell/shell_fixture.h"
#include "image/calib/settings/image_settings.h"
#include "core/arrays/arry.h"
#include "shell/client/client_windows.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/geometry/region_list.h"
#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/file_operations.h"
#include "image/window/mouse/window_sections.h"
#include "image/window/list/window_list.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ListPreviewTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        folder = fs::temp_directory_path() / ("velquo_preview_" + std::to_string(getpid()));
        fs::create_directories(folder);
        // Three frames told apart by their red level.
        for (int i = 0; i < 3; ++i) {
            paths[i] = (folder / ("f" + std::to_string(i) + ".fits")).string();
            ASSERT_EQ(WriteFitsImage(paths[i], Picture(uint16_t(1000 + 20000 * i)), false, 0,
                                     nullptr, FitsWriteOptions{}),
                      nullptr);
        }
        image = NewBitmapFrame(*client, -1, paths[0].c_str(), false, nullptr);
        ASSERT_NE(image, nullptr);
        client->Windows().ActivateWindow(image);
        Settle();
        ImageWindow& view = *image->View();
        // The picture shown is the list's first entry; the others join it.
        view.FileOps().AddDroppedToList({paths[1], paths[2]});
        view.List().master = 0;
        for (uint32_t i = 0; i < 3; ++i)
            view.List().Entry(i)->position = int32_t(i);
        view.UpdateTitle();
        ownTitle = image->GetWindowText();
    }
    void TearDown() override {
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
        fs::remove_all(folder);
    }
    static Arry Picture(uint16_t red) {
        Arry a;
        DimSpec spec;
        spec.Set2(6, 4);
        a.ConstructDims(kArryDouble, spec);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const dRGB16 px = MakeRGB16(red, uint16_t(300 + x), uint16_t(700 + y));
                std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
            }
        return a;
    }
    static void Settle() {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    // The red level of the image the window shows.
    int ShownRed() const {
        const Arry* shown = image->View()->GetSourceArray();
        if (!shown || shown->NumDims() != 2) return -1;
        dRGB16 px;
        std::memcpy(&px, shown->Array2DElementPtr(2, 1), sizeof px);
        return px.r;
    }
    void OpenListDialog() {
        image->View()->AsWindow().Widget()->setFocus();
        QTest::keyClick(image->View()->AsWindow().Widget(), Qt::Key_L, Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // The list dialog (Strg+L) walked over its first three lines, Home and then
    // Down key by key, `atLine` called on each; Escape closes it.
    void WalkThreeLines(const std::function<void(int)>& atLine) {
        driver.OnNextModal([&](win::Window& w) {
            win::TestDriver::Focus(w, 1305);
            for (int i = 0; i < 3; ++i) {
                win::TestDriver::PressKey(w, i == 0 ? Qt::Key_Home : Qt::Key_Down);
                Settle();
                atLine(i);
            }
            win::TestDriver::PressKey(w, Qt::Key_Escape);
        });
        OpenListDialog();
    }

    fs::path folder;
    std::string paths[3];
    std::string ownTitle;
    BitmapFrame* image = nullptr;
    win::TestDriver driver;
};

// Home reaches the master's line (the first: the list's caret stands there as
// the dialog opens), then Down key by key previews the second and third frame;
// Escape ends the preview and the window's own frame and caption come back.
TEST_F(ListPreviewTest, ChosenLinesArePreviewedUntilTheDialogCloses) {
    int red[3] = {-1, -1, -1};
    std::string caption[3];
    ASSERT_EQ(ShownRed(), 1000);
    WalkThreeLines([&](int i) {
        red[i] = ShownRed();
        caption[i] = image->GetWindowText();
    });
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(red[0], 1000);
    EXPECT_EQ(red[1], 21000);
    EXPECT_EQ(red[2], 41000);
    EXPECT_EQ(caption[1], "2: f1.fits [Vorschau]");
    EXPECT_EQ(caption[2], "3: f2.fits [Vorschau]");
    EXPECT_EQ(ShownRed(), 1000);
    EXPECT_EQ(image->View()->PreviewEntry(), -1);
    EXPECT_EQ(image->GetWindowText(), ownTitle);
    EXPECT_TRUE(driver.Boxes().empty());
}

// Lines chosen in the list dialog show the sections and regions where the
// entry's alignment puts them: moved by the second frame's shift, turned with
// the third frame about the image centre, each time from the main image's
// places; Escape puts them back.
TEST_F(ListPreviewTest, SectionsAndRegionsFollowThePreviewedFramesAlignment) {
    ImageWindow& view = *image->View();
    ImageListEntry& shifted = *view.List().Entry(1);
    shifted.shiftX = 2 * 256.0f;
    shifted.shiftY = 1 * 256.0f + 40; // a fraction of a pixel does not move
    ImageListEntry& turned = *view.List().Entry(2);
    turned.SetAngle(3.14159265358979323846 / 2);
    const ImageRect third{{1, 2, 1}, {1, 1, 1}};
    *view.SectionOps().GetSection(2) = third;
    view.Sections().AddRegion(ImageRect{{0, 1, 1}, {0, 1, 1}});
    const auto region = [&](uint32_t& x, uint32_t& y) {
        ImageRect r;
        ASSERT_TRUE(RegionList::GetRect(view.SectionOps().Regions(), 0, r));
        x = r.x.start;
        y = r.y.start;
    };
    ImageRect seen[3];
    uint32_t rx[3] = {}, ry[3] = {};
    WalkThreeLines([&](int i) {
        seen[i] = *view.SectionOps().GetSection(2);
        region(rx[i], ry[i]);
    });
    ASSERT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(seen[0], third);
    EXPECT_EQ(seen[1].x, (AxisRange{3, 2, 1}));
    EXPECT_EQ(seen[1].y, (AxisRange{2, 1, 1}));
    EXPECT_EQ(rx[1], 2u);
    EXPECT_EQ(ry[1], 1u);
    // A quarter turn: the centre offset (-1, -1/2) of the section goes to
    // (1/2, -1), whole pixels rounded down.
    EXPECT_EQ(seen[2].x, (AxisRange{2, 2, 1}));
    EXPECT_EQ(seen[2].y, (AxisRange{0, 1, 1}));
    EXPECT_EQ(*view.SectionOps().GetSection(2), third);
    uint32_t x = 9, y = 9;
    region(x, y);
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(y, 0u);
    EXPECT_EQ(view.PreviewEntry(), -1);
}

// A section the user redefines while a frame is previewed stays as the user
// left it when the preview ends.
TEST_F(ListPreviewTest, ASectionRedefinedDuringThePreviewIsKept) {
    ImageWindow& view = *image->View();
    view.List().Entry(1)->shiftX = 2 * 256.0f;
    *view.SectionOps().GetSection(2) = ImageRect{{1, 2, 1}, {1, 1, 1}};
    const ImageRect drawn{{0, 3, 1}, {2, 2, 1}};
    ImageRect shown;
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Focus(w, 1305);
        for (int i = 0; i < 2; ++i) {
            win::TestDriver::PressKey(w, i == 0 ? Qt::Key_Home : Qt::Key_Down);
            Settle();
        }
        shown = *view.SectionOps().GetSection(2);
        *view.SectionOps().GetSection(2) = drawn;
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    OpenListDialog();
    ASSERT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(shown.x, (AxisRange{3, 2, 1}));
    EXPECT_EQ(*view.SectionOps().GetSection(2), drawn);
}

// "Eintrag bearbeiten" on the second line: another file chosen and taken on
// stepping is shown in the window at once.
TEST_F(ListPreviewTest, AFileChosenInTheEditDialogIsShown) {
    int red = -1;
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        static_cast<win::ListBox*>(static_cast<win::Dialog&>(w).GetDlgItem(1305))->SetSelIndex(1);
        driver.ChooseNextMenuItem(1377);
        win::TestDriver::Click(w, 1112);
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    driver.OnNextModal([&](win::Window& d) {
        win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {paths[2]};
            return std::optional<win::FileDialogResult>(result);
        });
        win::TestDriver::Click(d, 19381);
        win::App::Instance().PumpWaitingMessages();
        win::SetFileDialogHookForTesting(nullptr);
        driver.AnswerNextBox(win::IDYES);
        win::TestDriver::Click(d, 19384);
        Settle();
        red = ShownRed();
        caption = image->GetWindowText();
        win::TestDriver::PressKey(d, Qt::Key_Escape);
    });
    OpenListDialog();
    EXPECT_EQ(driver.ModalRuns(), 2);
    EXPECT_EQ(red, 41000);
    EXPECT_EQ(caption, "2: f2.fits [Vorschau]");
    EXPECT_EQ(ShownRed(), 1000);
}

// A frame whose negative values were clipped in reading asks, when it is
// previewed from the list, what to do: take it as read, take such frames
// without asking from now on (the settings' RAW flags), or give an offset
// (measured from the frame: 500) with which it is read again.
TEST_F(ListPreviewTest, AClippedFrameAsksForTheRawOffset) {
    struct Case {
        int button;     // the answer: 0 take it, 1 always, 2 offset
        int key;        // its Alt letter
        int red;        // the previewed frame's level
        uint16_t flags; // RAW flags 1 and 2 afterwards
        double offset;  // the settings' RAW offset afterwards
    };
    const Case cases[] = {
        {0, Qt::Key_B, 1000, 0, 0.0},
        {1, Qt::Key_I, 1000, 1, 0.0},
        {2, Qt::Key_O, 1500, 0, -500.0},
    };
    WriteSignedFits(paths[1]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ImageWindow& view = *image->View();
        view.Settings().rawFlags &= uint16_t(~3u);
        view.Settings().rawOffset = 0.0;
        int red = -1;
        std::string question, prompt;
        int questions = 0;
        const auto answer = [&](win::Window& b) {
            ++questions;
            question = b.GetWindowText();
            // The question comes up from a key of the list dialog: it takes the
            // keyboard as it shows, and its answer is typed with its Alt letter.
            win::TestDriver::Focus(b, IDC_CHOICE1);
            win::TestDriver::PressKey(b, c.key, Qt::AltModifier);
        };
        driver.OnNextModal([&](win::Window& w) {
            win::TestDriver::Focus(w, 1305);
            win::TestDriver::PressKey(w, Qt::Key_Home); // the master
            Settle();
            win::TestDriver::PressKey(w, Qt::Key_Down); // the clipped frame
            Settle();
            red = ShownRed();
            win::TestDriver::PressKey(w, Qt::Key_Escape);
        });
        driver.OnNextModal(answer);
        if (c.button == 2)
            driver.OnNextModal([&](win::Window& d) {
                prompt = d.GetWindowText();
                win::TestDriver::PressKey(d, Qt::Key_Return); // the measured offset
            });
        const int before = driver.ModalRuns();
        OpenListDialog();
        // The file names the question; a long path by the file alone.
        EXPECT_EQ(question, paths[1].size() > 40 ? "f1.fits" : paths[1]);
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(driver.ModalRuns() - before, 1 + questions + (c.button == 2 ? 1 : 0));
        if (c.button == 2) {
            EXPECT_EQ(prompt, "Offset für Raw-Bilder");
        }
        EXPECT_EQ(red, c.red);
        EXPECT_EQ(view.Settings().rawFlags & 3u, c.flags);
        EXPECT_EQ(view.Settings().rawOffset, c.offset);
    }
}

// The same question comes when such a frame is opened (Strg+O in a new window);
// the offset it offers is the measured one after the gain.
TEST_F(ListPreviewTest, AClippedFrameOpenedAsksForTheOffsetAfterTheGain) {
    WriteSignedFits(paths[1]);
    const struct {
        double gain;
        const char* preset;
    } cases[] = {{1.0, "500"}, {2.0, "250"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        BitmapFrame* fresh = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        ASSERT_NE(fresh, nullptr);
        client->Windows().ActivateWindow(fresh);
        Settle();
        ImageWindow& view = *fresh->View();
        view.Settings().rawGain = c.gain;
        view.Settings().rawOffset = 0.0;
        const std::string path = paths[1];
        win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path};
            return std::optional<win::FileDialogResult>(result);
        });
        std::string question, prompt, preset;
        driver.OnNextModal([&](win::Window& b) {
            question = b.GetWindowText();
            win::TestDriver::Focus(b, IDC_CHOICE1);
            win::TestDriver::PressKey(b, Qt::Key_O, Qt::AltModifier);
        });
        driver.OnNextModal([&](win::Window& d) {
            prompt = d.GetWindowText();
            if (win::Window* edit = d.ChildWithId(IDC_INPUT_EDIT)) preset = edit->GetWindowText();
            win::TestDriver::PressKey(d, Qt::Key_Return);
        });
        view.AsWindow().Widget()->setFocus();
        QTest::keyClick(view.AsWindow().Widget(), Qt::Key_O, Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
        win::SetFileDialogHookForTesting({});
        EXPECT_EQ(question, path.size() > 40 ? "f1.fits" : path);
        EXPECT_EQ(prompt, "Offset für Raw-Bilder");
        EXPECT_EQ(preset, c.preset);
        EXPECT_EQ(view.Settings().rawOffset, -std::atof(c.preset));
        EXPECT_TRUE(view.HasLoadedImage());
    }
}

// A float frame with a value beyond the 16-bit range, read with it clipped.
void WriteOverflowingFloatFits(const std::string& path) {
    const std::string header = FitsHeader("-32");
    std::string data(2880, '\0');
    for (int i = 0; i < 24; ++i) {
        const float v = i == 0 ? 100000.0f : 1000.0f;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int b = 0; b < 4; ++b) // big-endian
            data[size_t(4 * i + b)] = char(bits >> (24 - 8 * b));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header << data;
}

// A message of the reader that asks nothing (float values beyond the range) is
// shown with the file's name when the entry is previewed from the list; the
// frame is shown all the same.
TEST_F(ListPreviewTest, AReaderWarningOfAPreviewedEntryIsShown) {
    WriteOverflowingFloatFits(paths[1]);
    int red = -1;
    size_t boxesAtMaster = 99;
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Focus(w, 1305);
        win::TestDriver::PressKey(w, Qt::Key_Home); // the master
        Settle();
        boxesAtMaster = driver.Boxes().size();
        win::TestDriver::PressKey(w, Qt::Key_Down); // the float frame
        Settle();
        red = ShownRed();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    OpenListDialog();
    EXPECT_EQ(boxesAtMaster, 0u);
    EXPECT_EQ(red, 1000);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    const win::RecordedBox& box = driver.Boxes()[0];
    EXPECT_EQ(box.caption, "Warnung");
    EXPECT_NE(box.text.find(paths[1]), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Überlauf beim Lesen von Float-Daten aus der FITS-Datei!"),
              std::string::npos)
        << box.text;
    EXPECT_EQ(box.type & 0xF0u, uint32_t(win::MB_ICONEXCLAMATION));
}

// Showing the main image (a negative position) and ending a preview that is
// not on: the window keeps its own image.
TEST_F(ListPreviewTest, MainImageAndEndingWithoutPreview) {
    ImageWindow& view = *image->View();
    EXPECT_FALSE(view.ListCommands().EndPreview());
    ASSERT_TRUE(view.ListCommands().ShowListEntry(2, 4));
    EXPECT_EQ(ShownRed(), 41000);
    ASSERT_TRUE(view.ListCommands().ShowListEntry(-1, 4));
    EXPECT_EQ(ShownRed(), 1000) << "the master entry";
    EXPECT_TRUE(view.ListCommands().EndPreview());
    EXPECT_EQ(ShownRed(), 1000);
    EXPECT_EQ(view.PreviewEntry(), -1);
}

// A 16-bit grey TIFF file of three pages, 6 × 4, page k filled with
// 1000 + 20000 × k, written byte by byte (little-endian, one strip a page).
void WriteThreePageTiff(const std::string& path) {
    constexpr uint32_t w = 6, h = 4, bytes = w * h * 2;
    std::string out = "II*";
    out += '\0';
    const auto put16 = [&out](uint32_t v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    const auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put32(8 + bytes); // each page's samples, then its directory
    for (uint32_t k = 0; k < 3; ++k) {
        const auto strip = uint32_t(out.size());
        for (uint32_t i = 0; i < w * h; ++i)
            put16(1000 + 20000 * k);
        const uint32_t entries = 9;
        const uint32_t next = k < 2 ? uint32_t(out.size()) + 2 + entries * 12 + 4 + bytes : 0;
        put16(entries);
        const uint32_t fields[9][3] = {{256, 3, w}, {257, 3, h}, {258, 3, 16},
                                       {259, 3, 1}, {262, 3, 1}, {273, 4, strip},
                                       {277, 3, 1}, {278, 3, h}, {279, 4, bytes}};
        for (const auto& f : fields) {
            put16(f[0]);
            put16(f[1]);
            put32(1);
            if (f[1] == 3) {
                put16(f[2]);
                put16(0);
            } else {
                put32(f[2]);
            }
        }
        put32(next);
    }
    std::ofstream(path, std::ios::binary) << out;
}

// The pages of a TIFF file named with their numbers in an imported list
// ("Liste importieren"): Down key by key in the list dialog shows each page's
// own picture.
TEST_F(ListPreviewTest, EachListedPageOfATiffFileShowsItsOwnPicture) {
    const std::string tiff = (folder / "seiten.tif").string();
    WriteThreePageTiff(tiff);
    const std::string text = (folder / "seiten.txt").string();
    std::ofstream(text, std::ios::binary) << "#Master_Index=0\r\n"
                                          << tiff << ",0\r\n"
                                          << tiff << ",1\r\n"
                                          << tiff << ",2\r\n";
    ImageWindow& view = *image->View();
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {text};
        return std::optional<win::FileDialogResult>(result);
    });
    driver.AnswerNextBox(win::IDNO); // the FITS entries go
    view.Send(win::WM_COMMAND, CM_BV_IMPORTLIST, 0);
    win::SetFileDialogHookForTesting(nullptr);
    Settle();
    ASSERT_EQ(view.List().Count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_STREQ(view.List().Name(i), tiff.c_str());
        ASSERT_EQ(view.List().Entry(i)->frame, i);
    }
    int red[3] = {-1, -1, -1};
    WalkThreeLines([&](int i) { red[i] = ShownRed(); });
    EXPECT_EQ(red[0], 1000);
    EXPECT_EQ(red[1], 21000);
    EXPECT_EQ(red[2], 41000);
}

} // namespace

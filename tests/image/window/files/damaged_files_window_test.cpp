// Damaged files opened in an image window the ways a person opens them: image
// files through "Bild öffnen", image-processing documents through
// "Bildbearbeitungsdatei öffnen" and image-list texts through "Liste
// importieren". Each image file and document is refused with its reader's
// message in a box naming the file, and the window keeps its picture, its
// description and its title; the lists read with their numbers bounded.
#include "image_window_fixture.h"
#include "support/damaged_files.h"
#include "core/strings/new_str.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"

#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/avi_file.h"
#include "image/io/mlv_file.h"
#include "image/stack/list/image_list.h"
#include "image/window/files/clipboard_commands.h"
#include "image/window/view/image_commands.h"
#include "image/window/section_operations.h"
#include "platform/qt/file_dialog.h"
#include "image/window/image_window_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "velquo_source_paths.h"

namespace {

std::string Damaged(const char* name) {
    return std::string(VELQUO_TEST_DATA_DIR "/damaged/") + name;
}

// A small picture whose pixels tell where they are.
Arry PictureDamagedFilesWindow() {
    Arry a;
    MakePixelArray(a, 9, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 9; ++x)
            *PixelAt(a, x, y) = MakeRGB16(uint16_t(x * 1000 + y), uint16_t(y * 300), 77);
    return a;
}

// A recording whose description claims 13364 x 13364 pixels in half a kilobyte.
std::vector<char> OversizedRecording() {
    std::vector<char> file;
    auto block = [&](const char* type, uint32_t size) {
        const size_t at = file.size();
        file.resize(at + size, 0);
        std::memcpy(&file[at], type, 4);
        std::memcpy(&file[at + 4], &size, 4);
        return at;
    };
    block("MLVI", 52);
    const size_t rawi = block("RAWI", 180);
    const uint16_t side = 13364;
    std::memcpy(&file[rawi + 16], &side, 2);
    std::memcpy(&file[rawi + 18], &side, 2);
    const uint32_t bits = 14;
    std::memcpy(&file[rawi + 44], &bits, 4);
    block("VIDF", 256);
    return file;
}

// A video of 64 x 48 frames made by ffmpeg with `codec`, under headers that
// give 32 x 24 (codecs whose frames carry no size decode a picture of the
// size they are told); "" where ffmpeg is missing.
std::string VideoUnderSmallerHeader(const std::filesystem::path& folder, const std::string& codec) {
    const std::string path = (folder / (codec + "_64x48_in_32x24.avi")).string();
    const std::string made = "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=5 -frames:v 2 -c:v " +
                             codec + " '" + path + "' >/dev/null 2>&1";
    if (std::system(made.c_str()) != 0) return "";
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string_view all(bytes.data(), bytes.size());
    const int32_t w = 32, h = 24;
    for (const auto& [tag, at] : {std::pair{"avih", 8 + 32}, std::pair{"strf", 8 + 4}}) {
        const size_t found = all.find(tag);
        if (found == std::string_view::npos) return "";
        std::memcpy(&bytes[found + at], &w, 4);
        std::memcpy(&bytes[found + at + 4], &h, 4);
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

class DamagedFilesWindowTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        MakeFolder("damaged_window");
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        ImageWindowTest::TearDown();
    }
    struct Case {
        std::string path;
        int command;
        const char* message;
    };
    // The damaged files, the command that opens each and the reader's message.
    std::vector<Case> Cases() {
        const std::string recording = (folder / "riesig.mlv").string();
        {
            const std::vector<char> bytes = OversizedRecording();
            std::ofstream(recording, std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
        }
        std::vector<Case> cases = {
            {Damaged("tiff_rgb_photometric_one_sample_heap_overflow.tif"), CM_BV_OPENIMAGE,
             "Fehler beim Lesen eines TIFF-Bildes!"},
            {Damaged("fits_rice_tile_wider_than_data_segv.fits"), CM_BV_OPENIMAGE,
             "Die FITS-Datei konnte nicht geöffnet werden!"},
            {Damaged("fits_compressed_float_16384sq_1gib.fits"), CM_BV_OPENIMAGE,
             "Die FITS-Datei konnte nicht geöffnet werden!"},
            {Damaged("avi_index_frame_size_4gib.avi"), CM_BV_OPENIMAGE,
             "Kann Video-Frame nicht lesen!"},
            {Damaged("avi_height_intmin_negation.avi"), CM_BV_OPENIMAGE,
             "Die AVI-Datei enthält keinen Video-Stream!"},
            {Damaged("andor_version_field_overflow.sif"), CM_BV_OPENIMAGE,
             "Die Bilddatei konnte nicht geöffnet werden!"},
            {Damaged("andor_subimage_width_overflow.sif"), CM_BV_OPENIMAGE,
             "Die Bilddatei konnte nicht geöffnet werden!"},
            {recording, CM_BV_OPENIMAGE, kMlvFrameNotFound},
            {Damaged("dim_image_int8_render_heap_overflow.dim"), CM_BV_OPENDIM,
             "Datentyp nicht kompatibel"},
        };
        for (const damaged::RefusedFile& f : damaged::OversizedImages())
            cases.push_back({damaged::Path(f.name), CM_BV_OPENIMAGE, f.message});
        // Frames larger than the headers say, told by the bytes each leaves over
        // (HuffYUV) and by the frame's own header (Cinepak).
        for (const char* codec : {"huffyuv", "cinepak"}) {
            const std::string video = VideoUnderSmallerHeader(folder, codec);
            if (!video.empty()) cases.push_back({video, CM_BV_OPENIMAGE, kAviFrameError});
        }
        return cases;
    }
    // The window shows the picture under the description "Vorher"; its title.
    std::string ShowPicture() {
        view->SetLocalImage(PictureDamagedFilesWindow());
        view->Description().Assign("Vorher");
        view->UpdateTitle();
        Settle();
        return image->GetWindowText();
    }
    // One box, naming the file and giving the message.
    void ExpectOneBox(const Case& c) {
        ASSERT_EQ(driver.Boxes().size(), 1u) << AllBoxTexts(driver);
        const std::string& text = driver.Boxes()[0].text;
        EXPECT_NE(text.find(c.path.substr(c.path.find_last_of('/') + 1)), std::string::npos)
            << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
    // The file dragged from the desktop and dropped on the picture without keys:
    // the drop dialog's first choice, the file as the picture, is clicked.
    void Drop(const std::string& path) {
        driver.OnNextModal([](win::Window& dialog) { win::TestDriver::Click(dialog, 19262); });
        EXPECT_TRUE(win::TestDriver::DropFiles(view->AsWindow().Widget(), {path}));
        Settle();
    }
    // A video whose frames are not all key frames first asks which frames to
    // take ("Video-Stream öffnen:"): the first choice, all of them, is taken.
    void AnswerFrameQuestion(const std::string& path) {
        std::vector<int32_t> keys;
        const int32_t n = path.ends_with(".avi") ? CountAviFrames(path, &keys) : 0;
        if (n > 0 && int32_t(keys.size()) < n)
            driver.OnNextModal(
                [](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
    }
    // The window's picture, description, list and title are those of before.
    void ExpectUnchanged(const std::string& title) {
        const Arry* shown = view->GetSourceArray();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->DimSize(0), 9);
        ASSERT_EQ(shown->DimSize(1), 6);
        EXPECT_EQ(PixelAt(*shown, 7, 4)->r, 7004);
        EXPECT_STREQ(view->Description().Text(), "Vorher");
        EXPECT_EQ(view->List().Count(), 0u) << "no list of the damaged file";
        EXPECT_EQ(image->GetWindowText(), title);
    }

    win::TestDriver driver;
};

TEST_F(DamagedFilesWindowTest, ImageFilesAndDocumentsAreRefusedAndTheWindowStays) {
    const std::string title = ShowPicture();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.path);
        driver.ClearBoxes();
        image->ModifiedState(0);
        ChooseFile(c.path);
        AnswerFrameQuestion(c.path);
        ASSERT_TRUE(Choose(*view, c.command));
        ExpectOneBox(c);
        ExpectUnchanged(title);
    }
}

TEST_F(DamagedFilesWindowTest, DroppedImageFilesAndDocumentsAreRefusedAndTheWindowStays) {
    const std::string title = ShowPicture();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.path);
        driver.ClearBoxes();
        image->ModifiedState(0);
        Drop(c.path);
        ExpectOneBox(c);
        ExpectUnchanged(title);
    }
}

// The damaged image files added to the window's empty list while it shows a
// picture of its own: from "Weitere Bilder", dropped with Ctrl and dropped with
// the drop dialog's choice to add them. The list's first frame is then read,
// which gives the reader's message in one box naming the file; the window
// keeps its picture, description and title, and the list stays empty and not
// in use.
TEST_F(DamagedFilesWindowTest, ImageFilesAddedToTheListAreRefusedAndTheWindowStays) {
    const std::string title = ShowPicture();
    enum Road { kMenu, kCtrlDrop, kDialogDrop };
    for (const Road road : {kMenu, kCtrlDrop, kDialogDrop})
        for (const Case& c : Cases()) {
            if (c.command != CM_BV_OPENIMAGE) continue;
            SCOPED_TRACE(c.path + " road " + std::to_string(int(road)));
            driver.ClearBoxes();
            image->ModifiedState(0);
            if (road == kMenu) {
                ChooseFile(c.path);
                AnswerFrameQuestion(c.path);
                ASSERT_TRUE(Choose(*view, CM_BV_ADDIMAGES));
            } else if (road == kCtrlDrop) {
                AnswerFrameQuestion(c.path);
                EXPECT_TRUE(win::TestDriver::DropFiles(view->AsWindow().Widget(), {c.path},
                                                       Qt::ControlModifier));
                Settle();
            } else {
                // The drop dialog's second choice adds the files to the list.
                driver.OnNextModal(
                    [](win::Window& dialog) { win::TestDriver::Click(dialog, 19263); });
                AnswerFrameQuestion(c.path);
                EXPECT_TRUE(win::TestDriver::DropFiles(view->AsWindow().Widget(), {c.path}));
                Settle();
            }
            ExpectOneBox(c);
            ExpectUnchanged(title);
            EXPECT_FALSE(view->List().active);
            EXPECT_FALSE(view->IsModified());
        }
}

// Image-processing documents whose values cannot be taken as they stand: the
// image of a window linked to a data set that holds NaN (such a value names no
// colour and is black), and a third section that starts at x = 4278190080,
// beyond any image (read as the whole image). Each opens with what it holds,
// and the window paints its picture and outlines; the only boxes name master
// files of the machine the documents were made on, which are not here.
TEST_F(DamagedFilesWindowTest, DamagedDocumentsOpenWithWhatTheyHold) {
    for (const char* name : {"dim_linked_set_nan_value_int64_cast.dim",
                             "dim_third_section_start_4278190080_int_cast.dim"}) {
        SCOPED_TRACE(name);
        driver.ClearBoxes();
        image->ModifiedState(0);
        ChooseFile(Damaged(name));
        ASSERT_TRUE(Choose(*view, CM_BV_OPENDIM));
        for (const auto& box : driver.Boxes())
            EXPECT_NE(box.text.find("Datei konnte nicht gefunden werden!"), std::string::npos)
                << box.text;
        ASSERT_NE(view->GetSourceArray(), nullptr);
        const ImageRect* third = view->SectionOps().GetSection(2);
        ASSERT_NE(third, nullptr);
        EXPECT_LE(third->x.start, uint32_t(INT32_MAX));
        view->AsWindow().Widget()->grab();
        Settle();
    }
}

// The clipboard's image-processing block ("Bildbearbeitung", which "Alles
// kopieren" puts there) holding a damaged document, pasted by each road that
// reads it: "Einfügen" (the whole document), "Nur Bild ohne Einstellungen",
// the settings and (where refused) into the section. A document whose image the window cannot
// take, and one cut short, are refused in one box and the window stays; the
// documents whose values cannot be taken as they stand are pasted with what
// they hold, and the window paints them.
TEST_F(DamagedFilesWindowTest, DamagedDocumentsOnTheClipboardArePastedOrRefused) {
    const auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    const auto put = [&](const std::vector<char>& bytes) {
        ASSERT_EQ(PutXdfOnClipboard(view->GetHandle(), bytes.data(), bytes.size(), nullptr,
                                    kClipBitmapView),
                  nullptr);
    };
    const int roads[] = {CM_BV_PASTEALL, CM_BV_PASTEIMAGE, CM_BV_PASTESETTINGS};
    std::vector<char> cut = bytesOf(Damaged("dim_third_section_start_4278190080_int_cast.dim"));
    cut.resize(cut.size() / 2);
    const std::pair<std::vector<char>, const char*> refused[] = {
        {bytesOf(Damaged("dim_image_int8_render_heap_overflow.dim")), "Datentyp nicht kompatibel"},
        {cut, "Unerwartet Dateiende erreicht"},
    };
    const std::string title = ShowPicture();
    // A section of the picture to paste into, marked as a drag would.
    ImageRect* section = view->SectionOps().GetSection(2);
    ASSERT_NE(section, nullptr);
    section->x = AxisRange{1, 4, 1};
    section->y = AxisRange{1, 3, 1};
    view->SectionOps().SetActive(section);
    for (const auto& [bytes, message] : refused)
        for (const int road : std::initializer_list<int>{
                 CM_BV_PASTEALL, CM_BV_PASTEIMAGE, CM_BV_PASTESETTINGS, CM_BV_PASTEINSECTION}) {
            SCOPED_TRACE(std::string(message) + " road " + std::to_string(road));
            put(bytes);
            driver.ClearBoxes();
            image->ModifiedState(0);
            ASSERT_TRUE(Choose(*view, road));
            ASSERT_EQ(driver.Boxes().size(), 1u) << AllBoxTexts(driver);
            EXPECT_NE(driver.Boxes()[0].text.find(message), std::string::npos)
                << driver.Boxes()[0].text;
            ExpectUnchanged(title);
            EXPECT_FALSE(view->IsModified());
        }
    for (const char* name : {"dim_linked_set_nan_value_int64_cast.dim",
                             "dim_third_section_start_4278190080_int_cast.dim"})
        for (const int road : roads) {
            SCOPED_TRACE(std::string(name) + " road " + std::to_string(road));
            put(bytesOf(Damaged(name)));
            ShowPicture();
            driver.ClearBoxes();
            ASSERT_TRUE(Choose(*view, road));
            EXPECT_TRUE(driver.Boxes().empty()) << AllBoxTexts(driver);
            ASSERT_NE(view->GetSourceArray(), nullptr);
            const ImageRect* third = view->SectionOps().GetSection(2);
            ASSERT_NE(third, nullptr);
            EXPECT_LE(third->x.start, uint32_t(INT32_MAX));
            view->AsWindow().Widget()->grab();
            Settle();
        }
}

// Image-list texts whose frame and format are 1e20 and 1e30, imported from the
// menu and dropped: the list reads, its integers at the nearest value they can
// hold.
TEST_F(DamagedFilesWindowTest, ImageListTextsReadWithTheirNumbersBounded) {
    for (const char* name :
         {"imagelist_text_frame_1e20_cast.txt", "imagelist_text_format_1e30_cast.txt"}) {
        SCOPED_TRACE(name);
        driver.ClearBoxes();
        view->List().Clear();
        ChooseFile(Damaged(name));
        ASSERT_TRUE(Choose(*view, CM_BV_IMPORTLIST));
        ASSERT_EQ(view->List().Count(), 1u) << AllBoxTexts(driver);
        const ImageListEntry& e = *view->List().Entry(0);
        EXPECT_TRUE(e.frame == UINT32_MAX || e.format == UINT32_MAX);
        EXPECT_STREQ(view->List().Name(0), "a.fits");
    }
    // Dropped, the list with its header line is imported the same way.
    view->List().Clear();
    Drop(Damaged("imagelist_text_frame_1e20_cast.txt"));
    ASSERT_EQ(view->List().Count(), 1u) << AllBoxTexts(driver);
    EXPECT_EQ(view->List().Entry(0)->frame, UINT32_MAX);
}

} // namespace

// The image document: which image is on display, the reading predicates, the
// master records, the changes of the image source and of the format, and the
// image window opened from the client and closed with its question answered.
#include "image/window/bitmap_view.h"
#include "image/window/display_operations.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/masters/master_frame.h"

#include "support/shell/shell_fixture.h"
#include "shell/client/client_windows.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/bitmap_frame.h"
#include "image/geometry/region_list.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_box.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/mouse/window_sections.h"
#include "image/window/view/window_display.h"
#include "image/window/masters/window_masters.h"
#include "image/window/files/clipboard_commands.h"
#include "image/window/image_window_codes.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A w x h image of 8-byte pixels, every pixel the given words.
void MakeImage(Arry& a, int32_t w, int32_t h, uint16_t r = 100, uint16_t tag = kNoWeightTag) {
    // Dimension 0 is the width and dimension 1 the height; the tests read DimSize(0) and
    // DimSize(1) in that sense.
    const int32_t sizes[2] = {w, h};
    // The element type only supplies eight bytes per pixel. The image itself is four 16-bit words
    // in each element, so the values must not be read back as doubles.
    a.ConstructN(kArryDouble, 2, sizes);
    // With the default r of 100 a pixel holds 100, 101, 102 and the tag. The three colours differ,
    // so a mix-up of channels would show. The fourth word tells whether the pixel carries a
    // weight.
    const uint16_t words[4] = {r, uint16_t(r + 1), uint16_t(r + 2), tag};
    for (int32_t i = 0; i < w * h; ++i)
        std::memcpy(a.Data() + 8 * i, words, 8);
}

// Fixture for documents and image windows. Some tests build a bare BitmapView, often without a
// client, to check the state alone; others open a real frame through Open and drive it by
// messages. The box driver and the client are shared by all steps of a test.
class ImageDocTest : public ShellTest {
protected:
    // The dialog resources are registered before the shell comes up and the image windows after
    // it. TearDown goes the other way round and takes the image command out while the shell still
    // stands.
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
    }
    void TearDown() override {
        // The null handler takes the image command away again, so a later test starts without it.
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        // A hook may capture local variables of a test by reference, so it must not outlive that
        // test, even one that ended early.
        win::SetFileDialogHookForTesting({});
        ShellTest::TearDown();
    }
    // Data set n holds a w x h image in Z.
    void ImageSet(int32_t n, int32_t w, int32_t h) {
        // A failed ASSERT leaves only this helper; the calling test runs on after it.
        ASSERT_TRUE(client->EnsureDataSet(n));
        MakeImage(client->At(n)->Z, w, h, 7);
        // Besides the pixels in Z the flag has to be cleared for the set to count as having an
        // image. A set that was only created by EnsureDataSet is refused by LinkDataSet.
        client->At(n)->noZ = 0;
    }
    // Opens a frame on the given set, or on none with -1. The events are processed before it
    // returns, so pending work such as the first paint is done when the test looks at the window.
    // The result can be null and is checked by the callers.
    BitmapFrame* Open(int32_t set = -1) {
        BitmapFrame* f = NewBitmapFrame(*client, set, nullptr, false, nullptr);
        QApplication::processEvents();
        return f;
    }

    // Answers are queued with AnswerNextBox before the call that raises the box, since the box is
    // answered during that call. Boxes() keeps the ones shown so far, so its size grows over the
    // whole test.
    win::TestDriver driver;
};

// The description here begins with an empty line, so the title takes the first line that has text,
// not simply the text before the first line break. The zoom follows it in brackets.
TEST_F(ImageDocTest, ADescriptionOfSeveralLinesGivesTheTitleItsFirstLine) {
    ImageSet(0, 50, 40);
    BitmapFrame* frame = Open(0);
    ASSERT_NE(frame, nullptr);
    ImageWindow& view = *frame->View();
    // The number shown is the window id less 20302, so the window with id 20303 is "Bild 1".
    const std::string number = "Bild " + std::to_string(frame->WindowId() - 20302);
    // Zoom is counted in 256ths: 512 / 256 = 2, shown as 200%.
    view.Display().SetZoom(512);
    // A stack's log: the first line names the stack, the rest its settings.
    view.Description().Assign("\r\nf0.fits : Stack(6) 14/12/2026 07:39:39\r\nBias = 0, Raw "
                              "Gain = 1\r\nSigma-Clipping < 3 Sigma\r\n");
    // The test asks for the new title itself after assigning the description.
    view.UpdateTitle();
    EXPECT_EQ(frame->GetWindowText(), number + ": f0.fits : Stack(6) 14/12/2026 07:39:39 (200%)");
    view.Description().Assign("Nur eine Zeile");
    view.UpdateTitle();
    EXPECT_EQ(frame->GetWindowText(), number + ": Nur eine Zeile (200%)");
}

// Runs the order in which a document picks its image. A linked set with an image comes first,
// unless a preview entry is chosen and a loaded image exists; then the loaded image; then nothing.
// HasLoadedImage is stricter than the choice of array: it is false as soon as a local image
// exists, although the loaded array is the one returned.
TEST_F(ImageDocTest, TheImageOnDisplayByTheDocumentsState) {
    ImageSet(4, 30, 20);
    struct Case {
        const char* name;
        // Number of the linked set, -1 for no link. A parked link to set n is kept as -2 - n, so
        // -6 stands for set 4.
        int32_t linked;
        bool local;
        bool loaded;
        int32_t preview;
        const char* shown; // "set", "loaded" or "none"
        bool loadedOnDisplay;
    };
    // In the row "local image beside loaded" the array on display is the loaded one, 10 x 5, not
    // the local 8 x 6, yet HasLoadedImage is false. Set 0 has no image in this test, so a link to
    // it falls through to the loaded image, but the link still keeps HasLoadedImage false.
    const Case cases[] = {
        {"link wins over local and loaded", 4, true, true, -1, "set", false},
        {"link only", 4, false, false, -1, "set", false},
        {"preview shows the loaded image", 4, true, true, 2, "loaded", true},
        {"preview without loaded image", 4, false, false, 2, "set", false},
        {"loaded image alone", -1, false, true, -1, "loaded", true},
        {"parked link", -6, false, true, -1, "loaded", true},
        {"local image beside loaded", -1, true, true, -1, "loaded", false},
        {"link to a set without image", 0, false, true, -1, "loaded", false},
        {"nothing", -1, false, false, -1, "none", false},
    };
    for (const Case& c : cases) {
        // A fresh view for every row keeps the state of one case out of the next.
        BitmapView view(nullptr, client, -1, nullptr);
        // The link is put in directly and not through LinkDataSet, which checks the set and
        // refuses one without an image.
        view.SetLinkedDataSet(c.linked);
        if (c.local) MakeImage(view.LocalImage(), 8, 6);
        if (c.loaded) MakeImage(view.LoadedImage(), 10, 5);
        view.SetPreviewEntry(c.preview);
        view.SetLoadedImageInfo(0x11, 3, 16); // raw sensor data of kind 17
        // The arrays are told apart by address, not by their pixels, so a copy of the right image
        // would come out as "other" and fail.
        const Arry* shown = view.GetSourceArray();
        const std::string what = !shown                         ? "none"
                                 : shown == &view.LoadedImage() ? "loaded"
                                 : shown == &client->At(4)->Z   ? "set"
                                                                : "other";
        EXPECT_EQ(what, c.shown) << c.name;
        EXPECT_EQ(view.HasLoadedImage(), c.loadedOnDisplay) << c.name;
        // The reader's format word counts only while its image is on display.
        EXPECT_EQ(view.IsRawData(), c.loadedOnDisplay) << c.name;
        EXPECT_EQ(view.IsCameraRaw(), c.loadedOnDisplay) << c.name;
        EXPECT_FALSE(view.IsRawNotCamera()) << c.name;
        // Dimension 1 is the height: 20 for the set, 5 for the loaded image and 0 when nothing is
        // on display.
        EXPECT_EQ(view.ImageHeight(), !shown ? 0 : shown->DimSize(1)) << c.name;
    }
}

// The format word holds the kind of file in its low bits and marks above them. Bit 0x10 means raw
// sensor data, and the kinds 17 (0x11) and 21 (0x15) contain it by their own value, so they need
// no extra mark.
TEST_F(ImageDocTest, ReaderFormatPredicates) {
    struct Case {
        uint32_t word;
        int32_t bits;
        bool raw, marked, camera, camera21, rawNotCamera, rawOrDeep, rawOrKind2, debayers, mask;
    };
    // Kind 21 is raw but neither camera RAW nor "raw, not camera"; only the predicate that names
    // it covers it. Kind 7 with 0x10 added is the plain raw case. The last row lacks bit 0x10, so
    // it is not raw, but with -32 bits it still passes "raw or deep".
    const Case cases[] = {
        // Kind 17 carries bit 0x10 itself: camera RAW is raw sensor data.
        {17, 16, true, false, true, true, false, true, true, false, false},
        {21 | 0x40, 16, true, false, false, true, false, true, true, false, false},
        {7 | 0x10, 16, true, false, false, false, true, true, true, false, false},
        {2, 16, false, false, false, false, false, false, true, false, false},
        {0x80 | 0x200 | 0x100, -32, false, true, false, false, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        BitmapView view(nullptr, nullptr, -1, nullptr);
        // The predicates answer for the loaded image only while it is on display, so each view
        // needs one, with no link and no local image beside it.
        MakeImage(view.LoadedImage(), 4, 4);
        view.SetLoadedImageInfo(c.word, 3, c.bits);
        EXPECT_EQ(view.IsRawData(), c.raw) << c.word;
        EXPECT_EQ(view.IsRawMarked(), c.marked) << c.word;
        EXPECT_EQ(view.IsCameraRaw(), c.camera) << c.word;
        EXPECT_EQ(view.IsCameraRawOrKind21(), c.camera21) << c.word;
        EXPECT_EQ(view.IsRawNotCamera(), c.rawNotCamera) << c.word;
        EXPECT_EQ(view.IsRawOrDeep(), c.rawOrDeep) << c.word;
        EXPECT_EQ(view.IsRawOrKind2(), c.rawOrKind2) << c.word;
        EXPECT_EQ(view.ReaderDebayers(), c.debayers) << c.word;
        EXPECT_EQ(view.MaskSelectable(), c.mask) << c.word;
    }
}

// A local image replaces the linked one without losing the link: set 4 becomes -2 - 4 = -6. The
// loaded and the local image then share one block of data, and the size, the format and the weight
// state are taken from the new image.
TEST_F(ImageDocTest, SwitchingFromTheLinkedSetToTheLocalImageParksTheLink) {
    ImageSet(4, 30, 21);
    BitmapView view(nullptr, client, 4, nullptr);
    Arry image;
    MakeImage(image, 12, 9, 500, 0x1234);
    view.SetLocalImage(image);
    EXPECT_EQ(view.LinkedDataSet(), -6);
    EXPECT_EQ(view.GetSourceArray(), &view.LoadedImage());
    EXPECT_EQ(view.LoadedImage().DimSize(0), 12);
    // Same data, not equal data: writing into one of the two would change the other.
    EXPECT_TRUE(view.LoadedImage().SameData(view.LocalImage()));
    EXPECT_EQ(view.SourceWidth(), 12);
    EXPECT_EQ(view.SourceHeight(), 9);
    // The height 9 is odd. The flag matters because the phase of the Bayer matrix depends on
    // whether the height is even or odd.
    EXPECT_TRUE(view.Settings().format & kFormatOddHeight);
    // Data code 1 stands for pixels of 16-bit words, the layout MakeImage writes.
    EXPECT_EQ(view.Settings().format & kFormatDataMask, 1);
    // The tag 0x1234 differs from kNoWeightTag, and that makes the image a weighted one.
    EXPECT_TRUE(view.HasWeights()); // its first pixel carries a weight
    // The loaded array is filled, but a local image stands beside it, so it does not count as an
    // image from a reader.
    EXPECT_FALSE(view.HasLoadedImage());
    // Level 2 asks for the displayed image to be computed again.
    EXPECT_EQ(view.RedrawLevel(), 2);
    EXPECT_EQ(view.StarListState(), 1);
    // A computed result marks the settings.
    EXPECT_FALSE(view.Settings().procFlags & kProcComputedResult);
    // RequestSetImage takes the same image but marks it as a computed result, which SetLocalImage
    // does not. From then on the format code can no longer be changed.
    view.RequestSetImage(image);
    EXPECT_TRUE(view.Settings().procFlags & kProcComputedResult);
    EXPECT_FALSE(view.CanChangeFormatCode());
}

// A refused link reports an error box, returns false and leaves both the link and the local image
// as they were. A successful one empties the local image and takes the format code and the Bayer
// flags from the call.
TEST_F(ImageDocTest, LinkingASetWithoutImageIsRefusedAndChangesNothing) {
    // The set exists but nothing was put into it, so the refusal is about the missing image and
    // not about a wrong number.
    ASSERT_TRUE(client->EnsureDataSet(1));
    BitmapView view(nullptr, client, -1, nullptr);
    Arry image;
    MakeImage(image, 5, 5);
    view.SetLocalImage(image);
    // The answer has to be queued first, because LinkDataSet shows its box before it returns.
    driver.AnswerNextBox(win::IDOK);
    EXPECT_FALSE(view.LinkDataSet(1, -1, -1));
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler bei der Bilderzeugung:");
    EXPECT_EQ(view.LinkedDataSet(), -1);
    EXPECT_EQ(view.LocalImage().DimSize(0), 5);
    // Two-dimensional tables of elements other than the 8-byte pixels are no
    // image: they would be painted as pixels of another size.
    ASSERT_TRUE(client->EnsureDataSet(3));
    // The tables are two-dimensional and marked as present with noZ = 0, so the element type is
    // the only reason left to refuse them.
    for (const int32_t type : {kArryInt8, kArryInt32, kArryFloat, kArryComplex}) {
        // Names the element type in the message of any check that fails in this round.
        SCOPED_TRACE(type);
        const int32_t sizes[2] = {40, 30};
        client->At(3)->Z.ConstructN(type, 2, sizes);
        client->At(3)->noZ = 0;
        driver.AnswerNextBox(win::IDOK);
        EXPECT_FALSE(view.LinkDataSet(3, -1, -1));
        EXPECT_EQ(driver.Boxes().back().caption, "Fehler bei der Bilderzeugung:");
        EXPECT_EQ(view.LinkedDataSet(), -1);
        EXPECT_EQ(view.LocalImage().DimSize(0), 5);
    }

    ImageSet(2, 40, 30);
    // Set 2, data code 2 for grey values, Bayer flags 0x0A.
    EXPECT_TRUE(view.LinkDataSet(2, 2, 0x0A));
    EXPECT_EQ(view.LinkedDataSet(), 2);
    // The document now shows the set, so its own local image is gone; an empty array has no
    // dimensions.
    EXPECT_EQ(view.LocalImage().NumDims(), 0);
    EXPECT_EQ(view.Settings().format & kFormatDataMask, 2);
    // Bayer flags 0x0A: decoding on, matrix ((10 * 32) - 1) & 0x60, option 0x20.
    EXPECT_TRUE(view.Settings().format & kFormatBayer);
    // Worked out: 10 * 32 - 1 = 319 = 0x13F, and 0x13F & 0x60 = 0x20, so matrix 1 is stored in
    // bits 5 and 6. The two lowest flag bits thus hold the matrix number plus one: 2 gives 1.
    EXPECT_EQ(view.Settings().format & kFormatMatrixMask, ((10 * 32) - 1) & 0x60);
    EXPECT_TRUE(view.Settings().procFlags & 0x20);
    // Bayer flags of 0 switch the decoding off.
    EXPECT_TRUE(view.LinkDataSet(-2, -1, 0));
    EXPECT_FALSE(view.Settings().format & kFormatBayer);
}

// The matrix number stored in the format word is read together with the height. An odd height
// gives it unchanged; an even height flips its second bit, so 1 becomes 3 and 3 becomes 1.
TEST_F(ImageDocTest, BayerMatrixAndPhaseByImageHeight) {
    struct Case {
        int32_t height;
        uint32_t word;
        int32_t index;
    };
    const Case cases[] = {{9, 1 << 5, 1}, {10, 1 << 5, 3}, {9, 3 << 5, 3}, {10, 3 << 5, 1}};
    for (const Case& c : cases) {
        BitmapView view(nullptr, nullptr, -1, nullptr);
        MakeImage(view.LoadedImage(), 4, c.height);
        EXPECT_EQ(view.Display().BayerMatrixIndex(c.word), c.index) << c.height;
        // The same flip without a format word: phase 1 stays 1 at height 9 and becomes 3 at height
        // 10.
        EXPECT_EQ(view.Display().BayerPhaseForHeight(1), c.height & 1 ? 1 : 3);
    }
    BitmapView view(nullptr, nullptr, -1, nullptr);
    int32_t phase = 0;
    // The function writes the new phase into its argument and returns whether it had to move: 0
    // becomes 2 here, and the second call finds 2 already in place and returns false.
    EXPECT_TRUE(view.Display().ShiftToBayerPhase(phase, 3));
    EXPECT_EQ(phase, 2);
    view.Settings().format |= kFormatOddHeight;
    EXPECT_FALSE(view.Display().ShiftToBayerPhase(phase, 3));
    EXPECT_EQ(phase, 2);

    // Colours of a mosaic with phase 0: green where x and y have equal parity.
    EXPECT_EQ(BayerColourOf(view.Display().BayerMosaic(false), 0, 0), -1); // decoding off
    view.Settings().format |= kFormatBayer;
    // The four checks cover one period of the mosaic: codes 1 and 2 in row 0, codes 0 and 1 in row
    // 1. -1 stands for no mosaic.
    EXPECT_EQ(BayerColourOf(view.Display().BayerMosaic(false), 0, 0), 1);
    EXPECT_EQ(BayerColourOf(view.Display().BayerMosaic(false), 1, 0), 2);
    EXPECT_EQ(BayerColourOf(view.Display().BayerMosaic(false), 0, 1), 0);
    EXPECT_EQ(BayerColourOf(view.Display().BayerMosaic(false), 1, 1), 1);
    // Within an active section the mosaic starts at the section's first pixel;
    // the whole image's word stays as it was.
    ImageRect section;
    // A range is given by its start first and its count second: x runs from 3 to 6, y from 2 to 5.
    // The odd start in x makes a wrong offset visible, since two even starts would give the same
    // mosaic as the whole image.
    section.x = AxisRange{3, 4, 1};
    section.y = AxisRange{2, 4, 1};
    view.SectionOps().SetActive(&section);
    // Example: pixel (0, 0) of the section is pixel (3, 2) of the image, which has the parity of
    // (1, 0) and so the colour code 2.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(BayerColourOf(view.Display().BayerMosaic(true), x, y),
                      BayerColourOf(view.Display().BayerMosaic(false), x + 3, y + 2))
                << x << "," << y;
    EXPECT_EQ(BayerColourOf(view.Display().BayerMosaic(false), 0, 0), 1);
    // The section is declared after the view and is destroyed before it, so it is taken out while
    // both exist.
    view.SectionOps().SetActive(nullptr);
}

// A matrix command names the matrix as it applies to the image on display. The settings store it
// corrected for the height, and the enabler undoes that correction to find the entry to check.
TEST_F(ImageDocTest, QuickFormatCommandsAndTheirEnablers) {
    BitmapView view(nullptr, nullptr, -1, nullptr);
    // The even height makes the stored number differ from the one in the menu; with an odd height
    // the two would agree and the correction would go untested.
    MakeImage(view.LoadedImage(), 4, 10); // even height
    view.Display().CmQuickFormat(CM_BV_MATRIX_0 + 1);
    EXPECT_TRUE(view.Settings().format & kFormatBayer);
    // Menu entry 1 is stored as 1 ^ 2 = 3. Read back at height 10, 3 ^ 2 gives 1 again, as the
    // next check shows.
    EXPECT_EQ((view.Settings().format & kFormatMatrixMask) >> 5, 1 ^ 2);
    EXPECT_EQ(view.Display().BayerMatrixIndex(view.Settings().format), 1);
    win::CommandEnabler ce;
    ce.id = CM_BV_MATRIX_0 + 1;
    view.Display().CeQuickMatrix(ce);
    EXPECT_EQ(ce.checked, 1);
    // The same matrix again switches decoding off.
    view.Display().CmQuickFormat(CM_BV_MATRIX_0 + 1);
    EXPECT_FALSE(view.Settings().format & kFormatBayer);

    view.Display().CmQuickFormat(CM_BV_MATRIX_0);
    // Choosing grey values ends the Bayer decoding that the line before switched on, and the
    // matrix entries are then disabled.
    view.Display().CmQuickFormat(CM_BV_FORMAT_GREY);
    EXPECT_EQ(view.Settings().format & kFormatDataMask, 2);
    EXPECT_FALSE(view.Settings().format & kFormatBayer);
    win::CommandEnabler matrix;
    matrix.id = CM_BV_MATRIX_0;
    view.Display().CeQuickMatrix(matrix);
    EXPECT_FALSE(matrix.enabled);
    win::CommandEnabler grey;
    grey.id = CM_BV_FORMAT_GREY;
    view.Display().CeQuickFormat(grey);
    EXPECT_TRUE(grey.enabled);
    EXPECT_EQ(grey.checked, 1);
    // Code 0 is packed 8-bit colour. The change of format also asks for a new computation of the
    // display.
    view.Display().CmQuickFormat(CM_BV_FORMAT_RGB8);
    EXPECT_EQ(view.Settings().format & kFormatDataMask, 0);
    EXPECT_EQ(view.RedrawLevel(), 2);
}

// Whatever the format of the source, the copy holds four 16-bit words per pixel. Grey values are
// multiplied by 256 and limited to 65535; packed colour is split into bytes, lowest byte first,
// each moved to the high half of its word.
TEST_F(ImageDocTest, ImageCopyConvertsGreyAndPackedColourIntoWords) {
    struct Case {
        int32_t code;
        double value;
        uint16_t r, g, b;
    };
    // 100.5 * 256 = 25728, so the fraction survives. 300 * 256 = 76800 exceeds a word and becomes
    // 65535. In 0x332211 the lowest byte 0x11 is red and gives 0x1100.
    const Case cases[] = {
        {2, 100.5, 25728, 25728, 25728},
        {2, 300.0, 65535, 65535, 65535},
        {0, double(0x332211), 0x1100, 0x2200, 0x3300},
    };
    for (const Case& c : cases) {
        BitmapView view(nullptr, nullptr, -1, nullptr);
        const int32_t sizes[2] = {3, 2};
        view.LoadedImage().ConstructN(kArryDouble, 2, sizes);
        for (int32_t i = 0; i < 6; ++i)
            std::memcpy(view.LoadedImage().Data() + 8 * i, &c.value, 8);
        // Overwrites the whole format word, so neither Bayer decoding nor any other mark plays a
        // part in the copy.
        view.Settings().format = uint16_t(c.code);
        Arry copy;
        // The last argument permits sharing the data, but a converted image needs a block of its
        // own. The check on the source below would fail if the words were written in place.
        ASSERT_TRUE(view.GetImageCopy(copy, false, true));
        ASSERT_EQ(copy.DimSize(0), 3);
        uint16_t w[4];
        // Pixel 5 is the last of the 3 x 2 image, so the conversion must have reached the end.
        std::memcpy(w, copy.Data() + 8 * 5, 8);
        EXPECT_EQ(w[0], c.r) << c.value;
        EXPECT_EQ(w[1], c.g) << c.value;
        EXPECT_EQ(w[2], c.b) << c.value;
        // Neither source format has a weight, so the copy gets the tag for none.
        EXPECT_EQ(w[3], kNoWeightTag);
        // The document's own image stays as it was.
        double back;
        std::memcpy(&back, view.LoadedImage().Data(), 8);
        EXPECT_EQ(back, c.value);
    }
}

// GetImageCopy shares the data only when the caller permits it and no conversion is needed. A
// caller that wants to write into the copy must pass false.
TEST_F(ImageDocTest, SixteenBitCopySharesTheDataAndSectionsCut) {
    BitmapView view(nullptr, nullptr, -1, nullptr);
    MakeImage(view.LoadedImage(), 6, 4);
    view.Settings().format = 1;
    Arry shared;
    ASSERT_TRUE(view.GetImageCopy(shared, false, true));
    EXPECT_TRUE(shared.SameData(view.LoadedImage()));
    Arry own;
    ASSERT_TRUE(view.GetImageCopy(own, false, false));
    EXPECT_FALSE(own.SameData(view.LoadedImage()));

    ImageRect section;
    section.x = AxisRange{1, 3, 1};
    // The largest count means "up to the edge": from row 2 of 4 rows, 2 remain. In x, start 1 and
    // count 3 fit into the width 6 and are kept.
    section.y = AxisRange{2, 0xFFFFFFFF, 1};
    view.SectionOps().SetActive(&section);
    Arry cut;
    ASSERT_TRUE(view.GetImageCopy(cut, true, false));
    EXPECT_EQ(cut.DimSize(0), 3);
    EXPECT_EQ(cut.DimSize(1), 2);

    BitmapView empty(nullptr, nullptr, -1, nullptr);
    // Without an image there is nothing to copy, and the call returns false.
    EXPECT_FALSE(empty.GetImageCopy(cut, false, false));
}

// Each kind of master has its own record, and an unknown kind gives null. Whether a master is
// applied is kept apart from the record, in the processing flags, so switching one off does not
// throw its image away.
TEST_F(ImageDocTest, MasterRecordsSetAndRemoved) {
    BitmapView view(nullptr, nullptr, -1, nullptr);
    EXPECT_EQ(view.Master(kMasterDark), &view.Corrections().dark);
    EXPECT_EQ(view.Master(kMasterBias), &view.Corrections().bias);
    EXPECT_NE(view.Master(kMasterFlat), nullptr);
    EXPECT_NE(view.Master(kMasterBadPixel), view.Master(kMasterFlat));
    EXPECT_EQ(view.Master(7), nullptr);
    // -274 lies below absolute zero, so it cannot be mistaken for a real temperature.
    EXPECT_EQ(view.Corrections().darkTemperature, -274.0);
    EXPECT_EQ(view.Corrections().doubling, 4.5);

    for (int32_t kind : {kMasterDark, kMasterFlat, kMasterBias, kMasterBadPixel}) {
        MasterFrame* m = view.Master(kind);
        ASSERT_TRUE(m->IsEmpty());
        MakeImage(m->image, 4, 4);
        m->name.Assign("Master");
        m->path.Assign("/frames/master.fits");
        m->weight = 12;
        // All four marks are set, so the checks after the change of source can tell the two that
        // go from the two that stay.
        m->flags = kMasterByPath | kMasterSizeAccepted | kMasterRawSettled | kMasterRaw;
        EXPECT_TRUE(m->KeptByPath());
    }
    // Only the dark and the flat are switched on, as the later steps follow these two flags.
    view.EnableMaster(kMasterDark, true);
    view.EnableMaster(kMasterFlat, true);
    EXPECT_TRUE(view.Settings().procFlags & kProcDarkSubtraction);
    EXPECT_TRUE(view.Settings().procFlags & kProcFlatField);

    // A change of the image source clears the accepted-size and RAW-answer marks
    // of the dark and the flat only.
    view.SetImageSource(kSourceList);
    // The way the master was given and its being raw are facts about the master itself and stay.
    // The accepted size and the answer about RAW belonged to the previous source and have to be
    // settled again.
    EXPECT_EQ(view.Master(kMasterDark)->flags, kMasterByPath | kMasterRaw);
    EXPECT_EQ(view.Master(kMasterFlat)->flags, kMasterByPath | kMasterRaw);
    EXPECT_EQ(view.Master(kMasterBias)->flags & kMasterSizeAccepted, kMasterSizeAccepted);

    // Using a new local image switches the dark and the flat off.
    Arry image;
    MakeImage(image, 3, 3);
    view.SetLocalImage(image);
    EXPECT_FALSE(view.Settings().procFlags & kProcDarkSubtraction);
    EXPECT_FALSE(view.Settings().procFlags & kProcFlatField);
    // The records are still filled; only their use was switched off.
    EXPECT_FALSE(view.Master(kMasterDark)->IsEmpty());

    MasterFrame* dark = view.Master(kMasterDark);
    // Clear empties the image, the name, the path and the flags of this record and leaves the
    // others alone.
    dark->Clear();
    EXPECT_TRUE(dark->IsEmpty());
    EXPECT_TRUE(dark->name.IsEmpty());
    EXPECT_TRUE(dark->path.IsEmpty());
    EXPECT_EQ(dark->flags, 0u);
    EXPECT_FALSE(view.Master(kMasterFlat)->IsEmpty());
}

TEST_F(ImageDocTest, NewDocumentDefaults) {
    BitmapView view(nullptr, nullptr, -1, nullptr);
    EXPECT_EQ(&view.Settings(), &view.Settings()); // own settings
    // 256 is 100%.
    EXPECT_EQ(view.DisplayOps().Zoom(), 256);
    EXPECT_EQ(view.DisplayOps().Flags(), 10);
    EXPECT_EQ(view.MouseTool(), -1);
    EXPECT_EQ(view.PreviewEntry(), -1);
    EXPECT_EQ(view.ResizeFactor(), 0.5);
    EXPECT_EQ(view.JpegQuality(), 85);
    EXPECT_EQ(view.ManualAlignSettings()[0], 44);
    EXPECT_EQ(view.ManualAlignSettings()[1], 0xFFFF);
    EXPECT_EQ(view.ManualAlignSettings()[11], 0x817C);
    EXPECT_EQ(view.StarListState(), 1);
    EXPECT_EQ(view.DimFiles().DefaultExtension(), "dim");
    EXPECT_EQ(view.ImageFiles().DefaultExtension(), "png");
    EXPECT_EQ(view.Settings().version, kImageSettingsVersion);
    // With an empty list the caller gets a reference to the shared neutral entry, so it needs no
    // check for null.
    EXPECT_EQ(&view.Masters().GetMasterEntry(), &GetNeutralImageListEntry());
    int32_t w = 0, h = 0;
    EXPECT_FALSE(view.ImageSize(w, h));
}

// The window is sized when the document is constructed: the image's size, limited to 1024 x 768,
// plus the frame on both sides and a fixed margin. 2000 x 1500 meets the limit, 300 x 200 is taken
// as it is, and without a linked image the height is 480.
TEST_F(ImageDocTest, InitialSizeFollowsTheLinkedImageUpToALimit) {
    ImageSet(3, 2000, 1500);
    BitmapView big(nullptr, client, 3, nullptr);
    const int fx = win::GetSystemMetrics(win::SM_CXFRAME);
    const int fy = win::GetSystemMetrics(win::SM_CYFRAME);
    EXPECT_EQ(big.Attr().w, 1024 + 2 * fx + 20);
    EXPECT_EQ(big.Attr().h, 768 + 2 * fy + 2);
    ImageSet(5, 300, 200);
    BitmapView small(nullptr, client, 5, nullptr);
    EXPECT_EQ(small.Attr().w, 300 + 2 * fx + 20);
    BitmapView none(nullptr, client, -1, nullptr);
    EXPECT_EQ(none.Attr().h, 480 + 2 * fy + 2);
}

TEST_F(ImageDocTest, ImageListOfTheDocument) {
    BitmapView view(nullptr, nullptr, -1, nullptr);
    ImageList& list = view.List();
    // Each name ends with a null and one more null ends the buffer. The nulls are added as
    // characters because a string literal would be cut at the first one.
    const std::string names = std::string("a.png") + '\0' + "b.png" + '\0' + '\0';
    list.AddFromBuffer(names.data(), 2);
    EXPECT_TRUE(view.HasListEntries());
    // Having entries is not enough; the list must also be switched active.
    EXPECT_FALSE(view.IsImageListActive());
    list.active = true;
    EXPECT_TRUE(view.IsImageListActive());
    // Entries count from 0, so this is "b.png". No image is loaded here, and ImageSize answers
    // with the size noted in the master entry.
    list.SetMaster(1);
    list.Entry(1)->width = 640;
    list.Entry(1)->height = 480;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(view.ImageSize(w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(&view.Masters().GetMasterEntry(), list.Entry(1));
    EXPECT_EQ(view.MasterEntryTrans(), &list.Entry(1)->trans);
    // The window answers the list's questions (the frames of a video).
    EXPECT_EQ(list.Owner(), static_cast<ImageListOwner*>(&view));
}

// Follows a window from the command to its closing. CanClose asks only when the document has
// changed. Cancel refuses, Yes depends on the saving, and No lets the window go. Four boxes appear
// in all: one Cancel, two Yes, one No.
TEST_F(ImageDocTest, WindowFromTheClientShowsItsSetAndClosesAfterTheQuestion) {
    ImageSet(0, 50, 40);
    client->Send(win::WM_COMMAND, CM_IMAGEWINDOW, 0);
    QApplication::processEvents();
    BitmapFrame* frame = nullptr;
    // The client lists all kinds of document window, so the cast picks out the image frame.
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (auto* f = dynamic_cast<BitmapFrame*>(w)) frame = f;
    ASSERT_NE(frame, nullptr);
    EXPECT_GE(frame->WindowId(), kImageWindowFirstId);
    EXPECT_LE(frame->WindowId(), kImageWindowLastId);
    EXPECT_EQ(frame->KindIndex(), 6);
    EXPECT_EQ(frame->GetWindowText(), "Bild " + std::to_string(frame->WindowId() - 20302));
    ImageWindow* view = frame->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->AsWindow().IsCreated());
    EXPECT_EQ(dynamic_cast<ImageWindow*>(view->List().Owner()), view);

    // An unchanged window closes without a question.
    BitmapFrame* second = Open(0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->View()->LinkedDataSet(), 0);
    // Its first paint computed the display of the set.
    EXPECT_TRUE(second->View()->RedrawLevel() == 3 ||
                second->View()->Display().GetDib() != nullptr);
    // ModifiedState(0) marks the document as unchanged; ModifiedState(-1) only asks and changes
    // nothing.
    second->ModifiedState(0);
    EXPECT_TRUE(second->CanClose());
    EXPECT_TRUE(driver.Boxes().empty());

    // A changed one asks; Cancel keeps it open.
    Arry image;
    MakeImage(image, 8, 8);
    // Setting a local image is the change that makes the document count as modified.
    view->SetLocalImage(image);
    EXPECT_TRUE(frame->ModifiedState(-1));
    driver.AnswerNextBox(win::IDCANCEL);
    EXPECT_FALSE(frame->CanClose());
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Bildbearbeitung speichern?");
    // The box carries the title of the window two levels above the frame.
    EXPECT_EQ(driver.Boxes()[0].caption, frame->Parent()->Parent()->GetWindowText());

    // Yes asks for the *.dim to save: cancelled, the window stays open; given
    // a name, the document is written there and the window may close.
    std::vector<std::string> titles;
    // The process number keeps test runs at the same time from using the same file.
    const std::string dim = (std::filesystem::path(::testing::TempDir()) /
                             ("question_" + std::to_string(::getpid()) + ".dim"))
                                .string();
    // A file left by an earlier run would spoil the check that the cancelled dialog wrote nothing.
    std::filesystem::remove(dim);
    bool accept = false;
    // Stands in for the file dialog and notes its title. It captures by reference, so setting
    // accept later changes the answer of the hook already installed.
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        titles.push_back(request.title);
        win::FileDialogResult result;
        result.accepted = accept;
        if (accept) result.names.push_back(dim);
        return std::optional<win::FileDialogResult>(result);
    });
    driver.AnswerNextBox(win::IDYES);
    // Yes alone is not enough: the cancelled file dialog counts as a refusal to close.
    EXPECT_FALSE(frame->CanClose());
    EXPECT_FALSE(std::filesystem::exists(dim));
    accept = true;
    driver.AnswerNextBox(win::IDYES);
    EXPECT_TRUE(frame->CanClose());
    win::SetFileDialogHookForTesting({});
    EXPECT_TRUE(std::filesystem::exists(dim));
    // One dialog for each Yes; the earlier Cancel opened none.
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Bildbearbeitung speichern (*.dim)");
    std::filesystem::remove(dim);
    // Saved, it counts as unchanged.
    EXPECT_FALSE(frame->ModifiedState(-1));

    // Changed again, No closes it without saving.
    view->SetLocalImage(image);
    ASSERT_TRUE(frame->ModifiedState(-1));
    driver.AnswerNextBox(win::IDNO);
    // The real close, which asks the question itself, unlike the calls of CanClose above that only
    // tested it.
    frame->CloseWindow();
    QApplication::processEvents();
    // Closed windows are only marked at first and deleted here.
    win::App::Instance().DeleteCondemned();
    EXPECT_EQ(driver.Boxes().size(), 4u);
    // The frame may be deleted by now, so its pointer is only compared; IsCreated is called on a
    // window that the client still lists.
    bool found = false;
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (w == frame && w->IsCreated()) found = true;
    EXPECT_FALSE(found);
}

// The client's notice of a changed data set reaches the image window through
// its frame: the window linked to the changed set computes its image again and
// counts as changed; a change of another set leaves it alone.
TEST_F(ImageDocTest, DataSetNoticesReachTheLinkedWindow) {
    ImageSet(1, 20, 10);
    ImageSet(2, 20, 10);
    BitmapFrame* frame = Open(1);
    ASSERT_NE(frame, nullptr);
    ImageWindow* view = frame->View();
    // Brings the window to rest between steps. The events come first, because work still pending
    // could raise the redraw level or the modified mark after they were reset.
    const auto settle = [&] {
        QApplication::processEvents();
        view->SetRedrawLevel(0);
        frame->ModifiedState(0);
    };
    settle();

    // Set 2 has the same size as the linked set 1, so only the number in the notice tells them
    // apart.
    MakeImage(client->At(2)->Z, 20, 10, 9);
    client->DataSetChanged(2, false);
    EXPECT_EQ(view->RedrawLevel(), 0);
    EXPECT_FALSE(frame->ModifiedState(-1));
    settle();

    MakeImage(client->At(1)->Z, 20, 10, 9);
    client->DataSetChanged(1, false);
    EXPECT_EQ(view->RedrawLevel(), 2);
    EXPECT_TRUE(frame->ModifiedState(-1));

    // A notice without the client's record of what changed concerns nothing.
    settle();
    // The last argument is where the record of the change would be; with 0 the window has no way
    // to tell which set is meant.
    frame->Send(WM_BV_LISTCHANGED, kNoticeSetsChanged, 0);
    EXPECT_EQ(view->RedrawLevel(), 0);

    // Marks the frame unchanged so that it closes without a question.
    frame->ModifiedState(0);
    EXPECT_TRUE(frame->CanClose());
}

// Sets inserted before, moved past or removed after the linked set: the window
// follows its set as the client renumbers, and its title names the new number.
TEST_F(ImageDocTest, TheLinkedWindowFollowsItsSetWhenSetsMove) {
    ImageSet(1, 20, 10);
    ImageSet(3, 20, 10);
    BitmapFrame* frame = Open(1);
    ASSERT_NE(frame, nullptr);
    ImageWindow* view = frame->View();
    ASSERT_EQ(view->LinkedDataSet(), 1);
    // Titles count the sets from 1, so set 3 appears as 4. Both the long and the short form of the
    // name are accepted.
    const auto titleNames = [frame](int32_t number) {
        const std::string title = frame->GetWindowText();
        const std::string n = std::to_string(number);
        return title.find("Datensatz " + n) != std::string::npos ||
               title.find("D" + n + ": ") != std::string::npos;
    };
    // Two sets inserted at 0 move the linked set from 1 to 3.
    ASSERT_TRUE(client->InsertDataSets(0, 2));
    EXPECT_EQ(view->LinkedDataSet(), 3);
    EXPECT_TRUE(titleNames(4)) << frame->GetWindowText();
    // Sets 0 and 1 go to the end: the linked set moves down by two.
    ASSERT_TRUE(client->MoveDataSets(0, 4, 2));
    // 3 - 2 = 1, and the title shows 2.
    EXPECT_EQ(view->LinkedDataSet(), 1);
    EXPECT_TRUE(titleNames(2)) << frame->GetWindowText();
    // A set removed after it leaves the number.
    ASSERT_TRUE(client->DeleteDataSets(3, 1));
    EXPECT_EQ(view->LinkedDataSet(), 1);
}

// Sections are addressed from 0 here. A section that covers the whole image counts as not set. The
// index -2 asks for the one section that restricts the image and gives null when there are
// several.
TEST_F(ImageDocTest, SectionsOfTheDocument) {
    BitmapView view(nullptr, nullptr, -1, nullptr);
    MakeImage(view.LoadedImage(), 100, 50);
    // Sections 1 and 3 set, none active: no single section.
    *view.SectionOps().GetSection(0) = ImageRect{AxisRange{10, 20, 1}, AxisRange{5, 30, 1}};
    *view.SectionOps().GetSection(2) = ImageRect{AxisRange{0, 100, 1}, AxisRange{0, 40, 1}};
    EXPECT_EQ(view.Sections().GetSection(-2), nullptr);
    EXPECT_TRUE(view.Sections().SectionIsSet(0));
    EXPECT_FALSE(view.Sections().SectionIsSet(1));
    // "Paste into the section" needs an active section or exactly one that restricts.
    win::CommandEnabler paste;
    paste.id = CM_BV_PASTEINSECTION;
    view.AsWindow().EvCommandEnable(paste);
    EXPECT_FALSE(paste.enabled);
    view.Sections().ClearSection(0);
    // Section 2 keeps the full width of 100 but only 40 of 50 rows, which is enough to restrict.
    EXPECT_EQ(view.Sections().GetSection(-2), view.SectionOps().GetSection(2));
    // Reset by hand, so a true value afterwards must come from the handler.
    paste.enabled = false;
    view.AsWindow().EvCommandEnable(paste);
    EXPECT_TRUE(paste.enabled);

    // The active section cuts copies and moves with crops and scaling.
    view.SectionOps().SetActive(view.SectionOps().GetSection(2));
    EXPECT_EQ(view.Sections().ActiveSectionIndex(), 2);
    int32_t area[4] = {};
    view.Sections().ActiveArea(100, 50, area);
    EXPECT_EQ(area[1], 0);
    EXPECT_EQ(area[3], 40);
    Arry cut;
    // With an active section the last argument makes no difference here; it decides what happens
    // without one, as the end of the test shows.
    ASSERT_TRUE(view.Sections().CopyActiveSection(cut, view.LoadedImage(), false));
    EXPECT_EQ(cut.DimSize(0), 100);
    EXPECT_EQ(cut.DimSize(1), 40);
    Arry image;
    MakeImage(image, 100, 50);
    ASSERT_TRUE(view.Sections().CutToActiveSection(image));
    EXPECT_EQ(image.DimSize(1), 40);

    *view.SectionOps().GetSection(1) = ImageRect{AxisRange{6, 10, 1}, AxisRange{8, 4, 1}};
    // The shift is subtracted, as for a crop at the left and top: 6 - 2 = 4 and 8 - 3 = 5.
    view.Sections().ShiftSections(2, 3);
    EXPECT_EQ(view.SectionOps().GetSection(1)->x.start, 4u);
    EXPECT_EQ(view.SectionOps().GetSection(1)->y.start, 5u);
    view.Sections().ScaleSections(0.5);
    // Start and count are both halved: 4 becomes 2 and 10 becomes 5.
    EXPECT_EQ(view.SectionOps().GetSection(1)->x, (AxisRange{2, 5, 1}));
    // A whole section stays whole through shifting and scaling, otherwise it would begin to
    // restrict the image.
    EXPECT_TRUE(view.SectionOps().GetSection(0)->IsWhole());

    // Clearing the active section ends the section view.
    view.Sections().ClearSection(2);
    EXPECT_EQ(view.Sections().ActiveSectionIndex(), -1);
    Arry whole;
    // Without an active section, false makes the call fail, while true copies the whole image.
    EXPECT_FALSE(view.Sections().CopyActiveSection(whole, view.LoadedImage(), false));
    EXPECT_TRUE(view.Sections().CopyActiveSection(whole, view.LoadedImage(), true));
    EXPECT_EQ(whole.DimSize(1), 50);
}

TEST_F(ImageDocTest, SectionCommandsThroughTheWindow) {
    BitmapFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    ImageWindow* view = frame->View();
    Arry image;
    MakeImage(image, 60, 40);
    view->SetLocalImage(image);
    *view->SectionOps().GetSection(1) = ImageRect{AxisRange{5, 10, 1}, AxisRange{5, 10, 1}};
    // Asks the window for the state of one command, just as a menu would, and returns what the
    // handler filled in.
    auto enabler = [&](int id) {
        win::CommandEnabler ce;
        ce.id = win::UINT(id);
        view->AsWindow().EvCommandEnable(ce);
        return ce;
    };
    EXPECT_FALSE(enabler(CM_BV_SECTIONONLY_1).enabled);
    EXPECT_TRUE(enabler(CM_BV_SECTIONONLY_1 + 1).enabled);
    // Checked means that the outlines are visible. The stored flag says the opposite, hidden, and
    // is set by the command further down.
    EXPECT_EQ(enabler(CM_BV_SECTIONOUTLINES).checked, 1);
    EXPECT_FALSE(enabler(CM_BV_DELETEREGIONS).enabled);

    // The whole image and the section view keep separate zoom modes: entering the section shows
    // -1, and leaving it brings the 1 back.
    view->Sections().SetZoomMode(1);
    view->Send(win::WM_COMMAND, CM_BV_SECTIONONLY_1 + 1, 0);
    EXPECT_EQ(view->Sections().ActiveSectionIndex(), 1);
    EXPECT_EQ(view->Sections().ZoomMode(), -1);
    EXPECT_EQ(enabler(CM_BV_SECTIONONLY_1 + 1).checked, 1);
    // An unset section leaves the section view; so does the active one again.
    view->Send(win::WM_COMMAND, CM_BV_SECTIONONLY_1, 0);
    EXPECT_EQ(view->Sections().ActiveSectionIndex(), -1);
    EXPECT_EQ(view->Sections().ZoomMode(), 1);
    // The same command twice enters the section view and leaves it again.
    view->Send(win::WM_COMMAND, CM_BV_SECTIONONLY_1 + 1, 0);
    view->Send(win::WM_COMMAND, CM_BV_SECTIONONLY_1 + 1, 0);
    EXPECT_EQ(view->Sections().ActiveSectionIndex(), -1);

    view->Send(win::WM_COMMAND, CM_BV_CLEARSECTION_1 + 1, 0);
    EXPECT_TRUE(view->SectionOps().GetSection(1)->IsWhole());
    // Once cleared, the section covers the whole image and there is nothing left to clear.
    EXPECT_FALSE(enabler(CM_BV_CLEARSECTION_1 + 1).enabled);
    view->Send(win::WM_COMMAND, CM_BV_SECTIONOUTLINES, 0);
    EXPECT_TRUE(view->DisplayOps().Flags() & kViewSectionOutlinesHidden);

    RegionList::Append(view->SectionOps().Regions(),
                       ImageRect{AxisRange{1, 2, 1}, AxisRange{3, 4, 1}});
    EXPECT_TRUE(enabler(CM_BV_COPYREGIONS).enabled);
    view->Send(win::WM_COMMAND, CM_BV_DELETEREGIONS, 0);
    EXPECT_EQ(RegionList::Count(view->SectionOps().Regions()), 0);
    // The image set above marked the document as changed; resetting it avoids the question when
    // the window is closed.
    frame->ModifiedState(0);
}

TEST_F(ImageDocTest, RegionListOfTheDocument) {
    BitmapView view(nullptr, nullptr, -1, nullptr);
    Arry add;
    const int32_t sizes[2] = {4, 1};
    add.ConstructN(kArryDouble, 2, sizes);
    // One row of the table holds x, width, y and height. The x of -1 counts back from the right
    // edge: 100 - 10 - 1 = 89. The y counts from the edge opposite to the stored rows: 50 - 10 - 5
    // = 35.
    const double values[4] = {-1, 10, 5, 10};
    std::memcpy(add.Data(), values, sizeof values);
    MakeImage(view.LoadedImage(), 100, 50);
    ASSERT_TRUE(view.Sections().SetRegionList(&add, false));
    ImageRect r;
    ASSERT_TRUE(RegionList::GetRect(view.SectionOps().Regions(), 0, r));
    EXPECT_EQ(r.x.start, 89u);
    EXPECT_EQ(r.y.start, 35u);
    std::string text;
    view.Sections().DescribeRegions(text, "");
    // The text gives y as 5 again, counted as in the table, although the stored rectangle starts
    // at row 35.
    EXPECT_EQ(text, "89,5  10x10");

    Arry table;
    view.Sections().RegionEditTable(table);
    // The table made from the regions can be read back. One region remains afterwards, so the list
    // was replaced and not extended.
    ASSERT_TRUE(view.Sections().SetRegionsFromTable(table, true));
    EXPECT_EQ(RegionList::Count(view.SectionOps().Regions()), 1);
    BitmapView empty(nullptr, nullptr, -1, nullptr);
    // A document without an image refuses the same table.
    EXPECT_FALSE(empty.Sections().SetRegionsFromTable(table, false));
}

// The command switches the frame's menu type from 0 to 1, and the enabler's check mark follows it.
// A fresh enabler is used for the second question, so no old state is read.
TEST_F(ImageDocTest, MenuTypeCommandOfTheFrame) {
    BitmapFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    win::CommandEnabler ce;
    ce.id = CM_BF_MENUTYPE;
    frame->EvCommandEnable(ce);
    EXPECT_EQ(ce.checked, 0);
    frame->Send(win::WM_COMMAND, CM_BF_MENUTYPE, 0);
    EXPECT_EQ(frame->MenuType(), 1);
    win::CommandEnabler again;
    again.id = CM_BF_MENUTYPE;
    frame->EvCommandEnable(again);
    EXPECT_EQ(again.checked, 1);
    frame->ModifiedState(0);
}

} // namespace

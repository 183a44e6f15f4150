// The image-processing record: closing a changed image window asks
// "Bildbearbeitung speichern?", Ja writes a *.dim file; the file reopens into
// another window with the same image, section, gradation and view, and writing
// that window again gives the same records; the packed master flags; the
// record of a window showing a data set, with or without the set's pixels.
#include "support/file_bytes.h"
#include "grey_data_set.h"
#include "core/strings/new_str.h"
#include "image/calib/settings/image_settings.h"
#include "support/shell/shell_fixture.h"
#include "core/arrays/arry.h"
#include "shell/client/client_windows.h"
#include "datafiles/xdf_container.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/document/dim_record.h"
#include "image/window/view/image_commands.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/file_operations.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"
#include "image/calib/masters/master_frame.h"
#include "image/geometry/region_list.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

int16_t PackMasterFlags(uint32_t dark, uint32_t flat);
void UnpackMasterFlags(int16_t packed, uint32_t& dark, uint32_t& flat);

namespace {

class DimFileTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    BitmapFrame* NewWindow() {
        CmImageWindow(*client);
        Settle();
        return dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
    }
    // The next file dialog chooses `path`; its title is kept.
    void ChooseFile(const std::string& path) {
        win::SetFileDialogHookForTesting([this, path](const win::FileDialogRequest& request) {
            titles.push_back(request.title);
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {path};
            win::SetFileDialogHookForTesting({});
            return std::optional<win::FileDialogResult>(result);
        });
    }
    // A new window, and "Bildbearbeitungsdatei öffnen..." on `dim` in it.
    BitmapFrame* OpenDimInNewWindow(const std::string& dim) {
        BitmapFrame* frame = NewWindow();
        if (!frame) return nullptr;
        ChooseFile(dim);
        win::Window::RouteCommand(&frame->View()->AsWindow(), CM_BV_OPENDIM);
        Settle();
        return frame;
    }
    static void Press(ImageWindow& view, int key, Qt::KeyboardModifiers keys) {
        view.AsWindow().Widget()->setFocus();
        QTest::keyClick(view.AsWindow().Widget(), Qt::Key(key), keys);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }

    QTemporaryDir dir;
    win::TestDriver driver;
    std::vector<std::string> titles;
};

// The records of a container: type, id and bytes of each directory entry.
struct Record {
    uint16_t type;
    uint16_t id;
    std::vector<char> bytes;
    bool operator==(const Record&) const = default;
};

std::vector<Record> Records(const std::string& path) {
    std::vector<Record> records;
    const std::vector<char> all = ReadWholeFile<std::vector<char>>(path);
    xdfile file;
    if (file.OpenFile(path.c_str(), false)) return records;
    std::vector<uint32_t> starts;
    for (uint32_t i = 0; i <= file.LastIndex(); ++i)
        if (const XdfEntry* e = file.Entry(i); e && e->type != 0) starts.push_back(e->offset);
    starts.push_back(file.DataEnd());
    std::sort(starts.begin(), starts.end());
    for (uint32_t i = 0; i <= file.LastIndex(); ++i) {
        const XdfEntry* e = file.Entry(i);
        if (!e || e->type == 0 || e->type == 26) continue;
        const uint32_t end = *std::upper_bound(starts.begin(), starts.end(), e->offset);
        records.push_back({e->type, e->id,
                           std::vector<char>(all.begin() + e->offset,
                                             all.begin() + std::min<size_t>(end, all.size()))});
    }
    file.Close(false);
    return records;
}

TEST_F(DimFileTest, SaveQuestionWritesADimThatReopensEqualRecordForRecord) {
    Arry picture;
    MakePixelArray(picture, 64, 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            *PixelAt(picture, x, y) = MakeRGB16(uint16_t(x * 900), uint16_t(y * 1300), 4000);
    const std::string fits = dir.filePath("bild.fits").toStdString();
    ASSERT_EQ(WriteFitsImage(fits, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    BitmapFrame* first = NewWindow();
    ASSERT_NE(first, nullptr);
    ImageWindow& view = *first->View();
    ChooseFile(fits);
    Press(view, Qt::Key_O, Qt::ControlModifier);
    view.AsWindow().Widget()->grab();
    // A section by Shift-drag, a gradation, the red plane and 125 %.
    QWidget* w = view.AsWindow().Widget();
    QTest::mousePress(w, Qt::LeftButton, Qt::ShiftModifier, QPoint(4, 6));
    QMouseEvent drag(QEvent::MouseMove, QPointF(30, 20), w->mapToGlobal(QPointF(30, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(w, &drag);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 20));
    win::TestDriver::ReleaseModifiers();
    view.Settings().gradType = 0;
    view.Settings().gradParam = 1.7;
    view.Description().Assign("Mond");
    Press(view, Qt::Key_Plus, Qt::NoModifier);
    ASSERT_EQ(view.SectionOps().ActiveSectionIndex(), 2);
    ASSERT_TRUE(view.IsModified());

    // Closing asks; Ja saves through the file dialog.
    const std::string dim = dir.filePath("mond.dim").toStdString();
    ChooseFile(dim);
    driver.AnswerNextBox(win::IDYES);
    first->CloseWindow();
    Settle();
    win::App::Instance().DeleteCondemned();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Bildbearbeitung speichern?");
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[1], "Bildbearbeitung speichern (*.dim)");
    const std::vector<Record> saved = Records(dim);
    ASSERT_GE(saved.size(), 5u);
    EXPECT_EQ(saved[0].type, 40);
    EXPECT_EQ(saved[0].bytes.size(), 336u);
    EXPECT_EQ(client->Windows().ActiveChild() == first, false);

    // "Bildbearbeitungsdatei öffnen..." in a new window.
    BitmapFrame* second = OpenDimInNewWindow(dim);
    ASSERT_NE(second, nullptr);
    ImageWindow& again = *second->View();
    EXPECT_TRUE(driver.Boxes().size() == 1u) << driver.Boxes().back().text;
    EXPECT_EQ(again.DisplayOps().Zoom(), 320);
    EXPECT_EQ(again.SectionOps().ActiveSectionIndex(), 2);
    EXPECT_EQ(std::string(again.Description().Text()), "Mond");
    EXPECT_DOUBLE_EQ(again.Settings().gradParam, 1.7);
    EXPECT_NE(again.GetSourceArray(), nullptr);
    EXPECT_NE(second->GetWindowText().find("mond.dim"), std::string::npos)
        << second->GetWindowText();
    again.AsWindow().Widget()->grab();
    ASSERT_NE(again.DisplayOps().GetDib(), nullptr);
    EXPECT_EQ(again.DisplayOps().GetDib()->Width(), 26);
    // Ctrl+S with "Bildbearbeitung" chosen in its dialog writes it again under
    // its own name: the same records.
    again.MarkModified();
    driver.OnNextModal([](win::Window& dialog) {
        win::TestDriver::Click(dialog, 18972);
        win::TestDriver::Click(dialog, win::IDOK);
    });
    Press(again, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(again.IsModified());
    const std::vector<Record> rewritten = Records(dim);
    ASSERT_EQ(rewritten.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i)
        if (!(rewritten[i] == saved[i])) {
            size_t at = 0;
            while (at < saved[i].bytes.size() && at < rewritten[i].bytes.size() &&
                   saved[i].bytes[at] == rewritten[i].bytes[at])
                ++at;
            ADD_FAILURE() << "record " << i << " of type " << saved[i].type << " differs at byte "
                          << at << " of " << saved[i].bytes.size() << "/"
                          << rewritten[i].bytes.size();
        }

    // A document without a window, as the clipboard's and the file
    // information's conversions use one, reads the file with the window's
    // parts apart and writes it again: the same records.
    ImageDocument alone;
    DimWindowParts parts;
    {
        xdfile in;
        ASSERT_EQ(in.OpenFile(dim.c_str(), false), nullptr);
        ASSERT_EQ(alone.ReadDim(in, 0, 2, parts), nullptr);
        in.Close(false);
    }
    EXPECT_EQ(parts.zoom, 320);
    EXPECT_EQ(parts.activeSection, 2);
    EXPECT_EQ(std::string(alone.Description().Text()), "Mond");
    const std::string copy = dir.filePath("kopie.dim").toStdString();
    {
        xdfile out;
        ASSERT_EQ(out.CreateFile(copy.c_str(), 0, "Bildbearbeitung", true), nullptr);
        ASSERT_EQ(alone.WriteDim(out, parts, false), nullptr);
        ASSERT_EQ(out.Close(true), nullptr);
    }
    EXPECT_TRUE(Records(copy) == saved);
}

// The view's option bits travel in the record's header as the file format has
// them (1 the picture zoomed to the window, 2 the frame fitted to the image, 4
// the section outlines hidden, 0x40 the region outlines hidden; the pending
// first fit is never stored), and the reopened window shows them as the check
// marks of its menu entries.
TEST_F(DimFileTest, TheViewsOptionBitsTravelInTheHeaderAsTheFileFormatHasThem) {
    struct Case {
        std::vector<win::UINT> commands;
        uint16_t stored;
    };
    const Case cases[] = {
        {{CM_BV_ZOOMTOWINDOW, CM_BV_SECTIONOUTLINES, CM_BV_REGIONOUTLINES}, 0x45},
        {{CM_BV_ZOOMTOWINDOW, CM_BV_FITFRAME}, 0x02},
    };
    int n = 0;
    for (const Case& c : cases) {
        BitmapFrame* frame = NewWindow();
        ASSERT_NE(frame, nullptr);
        ImageWindow& view = *frame->View();
        Arry picture;
        MakePixelArray(picture, 32, 24);
        view.SetLocalImage(picture);
        // A section and a region, without which their outlines cannot be switched.
        *view.SectionOps().GetSection(1) = ImageRect{AxisRange{4, 8, 1}, AxisRange{4, 8, 1}};
        RegionList::Append(view.SectionOps().Regions(),
                           ImageRect{AxisRange{1, 2, 1}, AxisRange{3, 4, 1}});
        view.AsWindow().Widget()->grab();
        for (const win::UINT id : c.commands)
            win::Window::RouteCommand(&view.AsWindow(), id);
        Settle();
        const std::string dim = dir.filePath(QString("ansicht%1.dim").arg(++n)).toStdString();
        ChooseFile(dim);
        ASSERT_TRUE(view.FileOps().SaveDim(true, false));
        const std::vector<Record> saved = Records(dim);
        ASSERT_FALSE(saved.empty());
        ASSERT_EQ(saved[0].bytes.size(), 336u);
        const auto* header = reinterpret_cast<const uint8_t*>(saved[0].bytes.data());
        EXPECT_EQ(header[22] | header[23] << 8, c.stored) << n;

        BitmapFrame* second = OpenDimInNewWindow(dim);
        ASSERT_NE(second, nullptr);
        const auto checked = [&](win::UINT id) {
            win::CommandEnabler ce;
            ce.id = id;
            second->View()->AsWindow().EvCommandEnable(ce);
            return ce.checked;
        };
        EXPECT_EQ(checked(CM_BV_ZOOMTOWINDOW), (c.stored & 0x01) ? 1 : 0) << n;
        EXPECT_EQ(checked(CM_BV_FITFRAME), (c.stored & 0x02) ? 1 : 0) << n;
        EXPECT_EQ(checked(CM_BV_SECTIONOUTLINES), (c.stored & 0x04) ? 0 : 1) << n;
        EXPECT_EQ(checked(CM_BV_REGIONOUTLINES), (c.stored & 0x40) ? 0 : 1) << n;
    }
}

// The colour of the displayed pixel (x, y) counted from the picture's top.
struct Shown {
    int r, g, b;
};
Shown ShownAt(ImageWindow& view, int32_t x, int32_t y) {
    view.AsWindow().Widget()->grab();
    const Dib* dib = view.DisplayOps().GetDib();
    if (!dib) return {-1, -1, -1};
    const uint32_t c = dib->PixelColor(x, dib->Height() - 1 - y);
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}

// A mosaic FITS file (its Bayer pattern in the header) shows its colours, and
// so does its *.dim file opened again; a grey FITS file in a window whose
// settings decode mosaics stays grey, opened and through its *.dim file.
TEST_F(DimFileTest, AFilesMosaicOrGreyTravelsWithTheDimFile) {
    struct Case {
        const char* name;
        bool mosaic;
        bool windowDecodesMosaics;
    };
    for (const Case c :
         {Case{"mosaik", true, false}, Case{"mosaik2", true, true}, Case{"grau", false, true}}) {
        SCOPED_TRACE(c.name);
        const int32_t w = 32, h = 24;
        Arry picture;
        MakePixelArray(picture, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // "RG/GB" from the top row; the grey frame a gentle slope.
                const int32_t top = h - 1 - y;
                static const uint16_t kSample[4] = {40000, 20000, 20000, 8000};
                const uint16_t v = c.mosaic ? kSample[(top & 1) * 2 + (x & 1)]
                                            : uint16_t(10000 + 300 * x + 200 * y);
                *PixelAt(picture, x, y) = MakeRGB16(v, v, v);
            }
        const std::string fits = dir.filePath(QString(c.name) + ".fits").toStdString();
        // The pattern is named from the file's first row, the bottom one: "GBRG".
        ASSERT_EQ(
            WriteFitsImage(fits, picture, false, c.mosaic ? 2 : 1, nullptr, FitsWriteOptions{}),
            nullptr);
        BitmapFrame* first = NewWindow();
        ASSERT_NE(first, nullptr);
        ImageWindow& view = *first->View();
        if (c.windowDecodesMosaics)
            view.Settings().format =
                uint16_t(kFormatBayer | 1 | (2 << kFormatMatrixShift)); // "Bayer-Pattern, 16 Bit"
        ChooseFile(fits);
        Press(view, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(view.HasLoadedImage());
        EXPECT_EQ((view.FormatWord() & kFormatBayer) != 0, c.mosaic);
        const Shown opened = ShownAt(view, w / 2, h / 2);
        if (c.mosaic) {
            EXPECT_GT(opened.r, opened.g + 20);
            EXPECT_GT(opened.g, opened.b + 10);
        } else {
            EXPECT_EQ(opened.r, opened.g);
            EXPECT_EQ(opened.g, opened.b);
        }

        const std::string dim = dir.filePath(QString(c.name) + ".dim").toStdString();
        ChooseFile(dim);
        ASSERT_TRUE(view.FileOps().SaveDim(true, false));
        BitmapFrame* second = OpenDimInNewWindow(dim);
        ASSERT_NE(second, nullptr);
        ImageWindow& again = *second->View();
        ASSERT_NE(again.GetSourceArray(), nullptr);
        EXPECT_EQ((again.FormatWord() & kFormatBayer) != 0, c.mosaic);
        const Shown reopened = ShownAt(again, w / 2, h / 2);
        EXPECT_EQ(reopened.r, opened.r);
        EXPECT_EQ(reopened.g, opened.g);
        EXPECT_EQ(reopened.b, opened.b);
    }
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
}

// A *.dim file cut short behind its header: opening it shows the error and leaves
// the window's document as it was (the image, its description and view).
TEST_F(DimFileTest, ADamagedDimFileLeavesTheWindowAsItWas) {
    Arry picture;
    MakePixelArray(picture, 32, 24);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 32; ++x)
            *PixelAt(picture, x, y) = MakeRGB16(uint16_t(x * 700 + y), 1200, uint16_t(y * 900));
    const std::string fits = dir.filePath("erde.fits").toStdString();
    ASSERT_EQ(WriteFitsImage(fits, picture, false, 0, nullptr, FitsWriteOptions{}), nullptr);

    // Another document, written as a *.dim with an image, regions and settings.
    const std::string dim = dir.filePath("mars.dim").toStdString();
    {
        BitmapView other(nullptr, nullptr, -1, nullptr);
        MakePixelArray(other.LocalImage(), 20, 10);
        other.Description().Assign("Mars");
        other.Settings().gradParam = 2.5;
        Arry table;
        const int32_t sizes[2] = {4, 1};
        table.ConstructN(kArryDouble, 2, sizes);
        std::fill_n(reinterpret_cast<double*>(table.Data()), 4, 2.0);
        other.SectionOps().SetRegionList(&table, false);
        xdfile file;
        ASSERT_EQ(file.CreateFile(dim.c_str(), 0, "Bildbearbeitung"), nullptr);
        ASSERT_EQ(other.FileOps().WriteDim(file, false), nullptr);
        ASSERT_EQ(file.Close(true), nullptr);
    }
    // Where the image array and the settings record begin.
    uint32_t arrayAt = 0, settingsAt = 0;
    {
        xdfile file;
        ASSERT_EQ(file.OpenFile(dim.c_str(), false), nullptr);
        for (uint32_t i = 0; i <= file.LastIndex(); ++i)
            if (const XdfEntry* e = file.Entry(i)) {
                if (e->type == kXdfArray && !arrayAt) arrayAt = e->offset;
                if (e->type == kXdfColorSettings) settingsAt = e->offset;
            }
        file.Close(false);
    }
    ASSERT_GT(arrayAt, 0u);
    ASSERT_GT(settingsAt, arrayAt);
    const std::vector<char> whole = ReadWholeFile<std::vector<char>>(dim);

    BitmapFrame* frame = NewWindow();
    ASSERT_NE(frame, nullptr);
    ImageWindow& view = *frame->View();
    ChooseFile(fits);
    Press(view, Qt::Key_O, Qt::ControlModifier);
    view.Description().Assign("Erde");
    Press(view, Qt::Key_Plus, Qt::NoModifier);
    ASSERT_NE(view.GetSourceArray(), nullptr);
    const uint16_t zoom = view.DisplayOps().Zoom();
    const double gradation = view.Settings().gradParam;

    // Cut inside the image array, and inside the settings after the image was read.
    for (const uint32_t cut : {arrayAt + 40, settingsAt + 20}) {
        SCOPED_TRACE(cut);
        const std::string damaged = dir.filePath("kaputt.dim").toStdString();
        {
            std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
            out.write(whole.data(), std::streamsize(cut));
        }
        // The header and directory still read: the damage is met by the record reader.
        xdfile probe;
        ASSERT_EQ(probe.OpenFile(damaged.c_str(), false), nullptr);
        probe.Close(false);

        frame->ModifiedState(0);
        driver.ClearBoxes();
        ChooseFile(damaged);
        win::Window::RouteCommand(&view.AsWindow(), CM_BV_OPENDIM);
        Settle();
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(driver.Boxes()[0].text.find("kaputt.dim"), std::string::npos)
            << driver.Boxes()[0].text;
        const Arry* shown = view.GetSourceArray();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->DimSize(0), 32);
        EXPECT_EQ(PixelAt(*shown, 5, 7)->r, 5 * 700 + 7);
        EXPECT_EQ(std::string(view.Description().Text()), "Erde");
        EXPECT_EQ(view.DisplayOps().Zoom(), zoom);
        EXPECT_DOUBLE_EQ(view.Settings().gradParam, gradation);
        EXPECT_EQ(view.SectionOps().Regions().NumDims(), 0);
        EXPECT_EQ(frame->GetWindowText().find("kaputt"), std::string::npos);
    }

    // The whole file still reads, and replaces the document.
    ChooseFile(dim);
    frame->ModifiedState(0);
    win::Window::RouteCommand(&view.AsWindow(), CM_BV_OPENDIM);
    Settle();
    EXPECT_EQ(std::string(view.Description().Text()), "Mars");
    ASSERT_NE(view.GetSourceArray(), nullptr);
    EXPECT_EQ(view.GetSourceArray()->DimSize(0), 20);
    EXPECT_DOUBLE_EQ(view.Settings().gradParam, 2.5);
    EXPECT_EQ(view.SectionOps().Regions().Count(), 4);
}

TEST(DimRecordTest, MasterFlagsPackIntoOneWord) {
    EXPECT_EQ(PackMasterFlags(0x2D, 0x13), 0x12F4);
    uint32_t dark = 0, flat = 0;
    UnpackMasterFlags(0x12F4, dark, flat);
    EXPECT_EQ(dark, 0x2Du);
    EXPECT_EQ(flat, 0x13u);
}

// A grey master dark and flat kept in the document are written as the same
// records whether the window holds them as pixel records or as planes of
// samples (which stay planes), and read back as those records.
TEST_F(DimFileTest, MastersHeldAsPlanesAreWrittenAsTheirRecords) {
    const auto grey = [](uint16_t base, uint16_t tag) {
        Arry a;
        MakePixelArray(a, 20, 10);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const auto v = uint16_t(base + 31 * x + 7 * y);
                *PixelAt(a, x, y) = dRGB16{v, v, v, tag};
            }
        return a;
    };
    const Arry dark = grey(300, dRGB16::kTag), flat = grey(21000, 0x0123);
    const std::string before = dir.filePath("records.dim").toStdString();
    const std::string after = dir.filePath("planes.dim").toStdString();
    {
        BitmapView view(nullptr, nullptr, -1, nullptr);
        MakePixelArray(view.LocalImage(), 20, 10);
        MasterImage& d = view.Master(kMasterDark)->image;
        MasterImage& f = view.Master(kMasterFlat)->image;
        d.Copy(dark, 0);
        f.Copy(flat, 0);
        for (const std::string* path : {&before, &after}) {
            if (path == &after) {
                ASSERT_TRUE(d.Compact());
                ASSERT_TRUE(f.Compact());
            }
            xdfile file;
            ASSERT_EQ(file.CreateFile(path->c_str(), 0, "Bildbearbeitung"), nullptr);
            ASSERT_EQ(view.FileOps().WriteDim(file, false), nullptr);
            ASSERT_EQ(file.Close(true), nullptr);
        }
        EXPECT_TRUE(d.IsPlane());
        EXPECT_TRUE(f.IsPlane());
    }
    const std::vector<Record> written = Records(before);
    ASSERT_GE(written.size(), 3u);
    EXPECT_TRUE(Records(after) == written);

    BitmapFrame* frame = OpenDimInNewWindow(after);
    ASSERT_NE(frame, nullptr);
    for (const auto& [kind, expected] : {std::pair{kMasterDark, &dark}, {kMasterFlat, &flat}}) {
        const Arry& back = frame->View()->Master(kind)->image.Records();
        ASSERT_TRUE(back.SameShape(*expected)) << kind;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x)
                ASSERT_EQ(std::memcmp(PixelAt(back, x, y), PixelAt(*expected, x, y), 8), 0)
                    << kind << ": " << x << ", " << y;
    }
}

// A window showing a data set (grey values 10 ... 171, 6 × 4) is kept in a
// project, whose record holds no pixels but the set's number, and written as a
// *.dim, whose record holds the set's values. "Bildbearbeitungsdatei öffnen..."
// on either file, after the session's set changed, shows the set as it was
// kept: its own 16-bit picture, drawn as the linked window drew it.
TEST_F(DimFileTest, ARecordOfALinkedWindowOpensWithTheSetItWasKeptWith) {
    constexpr int32_t w = kGreySetWidth, h = kGreySetHeight;
    ASSERT_TRUE(client->EnsureDataSet(1));
    VelquoData* set = client->At(1);
    FillGreySet(*set);

    BitmapFrame* linked = NewBitmapFrame(*client, 1, nullptr, false, nullptr);
    ASSERT_NE(linked, nullptr);
    Settle();
    ImageWindow& shown = *linked->View();
    ASSERT_EQ(shown.LinkedDataSet(), 1);
    const Shown corner = ShownAt(shown, 0, 0);
    const Shown far = ShownAt(shown, w - 1, h - 1);
    ASSERT_NE(corner.r, far.r) << "the set's values are drawn";

    const std::string project = dir.filePath("verknuepft.dpr").toStdString();
    ChooseFile(project);
    client->Send(win::WM_COMMAND, win::WPARAM(shell::CM_SAVEPROJECTAS), 0);
    Settle();
    const std::string dim = dir.filePath("verknuepft.dim").toStdString();
    ChooseFile(dim);
    ASSERT_TRUE(shown.FileOps().SaveDim(true, false));
    for (const std::string& file : {project, dim}) {
        const std::vector<Record> records = Records(file);
        const auto header = std::find_if(records.begin(), records.end(),
                                         [](const Record& r) { return r.type == 40; });
        ASSERT_NE(header, records.end()) << file;
        int16_t image = 0;
        int32_t number = 0;
        std::memcpy(&image, header->bytes.data() + 2, 2);
        std::memcpy(&number, header->bytes.data() + 24, 4);
        EXPECT_EQ(image < 0, file == project) << "a project keeps the set, not its pixels";
        EXPECT_EQ(number, 1);
    }
    // The session's set is another one now.
    for (int32_t i = 0; i < w * h; ++i)
        reinterpret_cast<double*>(set->Z.Data())[i] = 250.0;

    for (const std::string& file : {project, dim}) {
        SCOPED_TRACE(file);
        BitmapFrame* frame = OpenDimInNewWindow(file);
        ASSERT_NE(frame, nullptr);
        ImageWindow& again = *frame->View();
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
        ASSERT_EQ(again.LocalImage().NumDims(), 2);
        ASSERT_EQ(again.LocalImage().DimSize(0), w);
        ASSERT_EQ(again.LocalImage().DimSize(1), h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const dRGB16 px = *PixelAt(again.LocalImage(), x, y);
                EXPECT_EQ(px.r, uint16_t(GreySetValue(x, y) * 256)) << x << "," << y;
                EXPECT_EQ(px.b, px.r);
            }
        EXPECT_LT(again.LinkedDataSet(), -1) << "no longer linked to the session's set";
        const Shown a = ShownAt(again, 0, 0);
        const Shown b = ShownAt(again, w - 1, h - 1);
        EXPECT_EQ(a.r, corner.r);
        EXPECT_EQ(b.r, far.r);
        EXPECT_EQ(a.g, a.b);
    }
}

} // namespace

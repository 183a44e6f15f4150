// The plot server's view: a diagram object written by the plot window's code and
// read back by the view record for record, the object painted at its size, the
// layout dialog driven with keys, and damaged object files refused.
#include "server/vantrel_window.h"

#include "datafiles/xdf_layout.h"
#include "datafiles/xdf_mem_file.h"
#include "platform/qt/dc.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/plot_records.h"
#include "plotdlg/plotdlg_install.h"
#include "server/server_layout_dialog.h"
#include "server/storage/xdf_stream_file.h"
#include "support/plot/diagram_builder.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/dialogs/input_dialogs.h"
#include "support/file_bytes.h"
#include "support/core/test_arrays.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using win::TestDriver;

// A colour reference keeps red in its lowest byte and blue in the third: 0x0000FF becomes
// qRgb(255, 0, 0). qRgb also sets full alpha, which is what QImage::pixel returns for an RGB32
// image, so the two compare directly.
QRgb Rgb(int32_t colorref) {
    return qRgb(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

// A 2-D diagram holding one thick horizontal line of the palette colour.
Diagram* LineDiagramVantrelWindow(double x0, int16_t colour, const char* title) {
    auto* d = NewDiagram(kDiagram2D);
    SetDiagramOrigin(*d, x0, 0.3);
    SetDiagramSize(*d, 0.35, 0.4, 0.3);
    // One axis of each kind, both from 0 to 10, so the curve's place in the diagram is fixed and
    // does not depend on scaling to the data.
    for (int32_t kind = 0; kind < 2; ++kind) {
        AxisDesc desc;
        desc.Init(kind, 0);
        AddAxisFromDesc(*d, desc);
        AxesOf(*d).AxisAt(kind, 0)->SetRange(0, 10, 0);
    }
    // The points (0, 5) and (10, 5) give a level line at half height over the whole x range.
    Curve* c = AddCurveFromArrays(*d, Values({0, 10}), Values({5, 5}), nullptr, 1, true, false);
    c->colorIndex = colour;
    c->symbolType = 0;
    c->lineWidth = 300;
    // snprintf cuts a title that is too long and still ends it with a null. The sizeof is right
    // only as long as title is an array and not a pointer.
    std::snprintf(SettingsOf(*d).title, sizeof SettingsOf(*d).title, "%s", title);
    return d;
}

// Type, id and raw bytes are enough to compare two containers without a reader for each kind of
// record.
struct Record {
    uint16_t type;
    uint16_t id;
    std::vector<char> bytes;
};

// The records of a container in directory order, each with its bytes up to the
// next record.
std::vector<Record> RecordsOf(xdfile& file, const char* bytes, uint64_t size) {
    std::vector<Record> out;
    std::vector<const XdfEntry*> entries;
    // The directory ends at the first index that has no entry. Empty and extension entries are
    // left out, and bytes of theirs lying between two kept records count to the record before
    // them.
    for (uint32_t i = 0; file.Entry(i); ++i)
        if (file.Entry(i)->type != kXdfEmpty && file.Entry(i)->type != kXdfExtension)
            entries.push_back(file.Entry(i));
    for (size_t k = 0; k < entries.size(); ++k) {
        const uint64_t begin = entries[k]->offset;
        // Offsets 100 and 180 in a file of 250 bytes give records of 80 and 70 bytes. The entries
        // must lie in the file in directory order, or an end would come before its begin; the last
        // record runs to the end of the file.
        const uint64_t end = k + 1 < entries.size() ? entries[k + 1]->offset : size;
        out.push_back({entries[k]->type, entries[k]->id,
                       std::vector<char>(bytes + begin, bytes + std::min(end, size))});
    }
    return out;
}

// The plot of a window as the records a plot container holds.
std::vector<Record> PlotRecords(PlotWindow& window) {
    // Writes the window into a memory container and opens the finished bytes again to list them. A
    // plot window and a server view both pass through here, so equal content gives equal records.
    // The result holds copies and outlives both containers.
    XtdMemFile file;
    file.CreateInMemory(0, "");
    EXPECT_EQ(window.WritePlot(file), nullptr);
    // Closed before its bytes are taken, since the container is complete only then.
    EXPECT_EQ(file.Close(true), nullptr);
    XtdMemFile read;
    EXPECT_EQ(read.OpenImage(file.Bytes(), file.Size()), nullptr);
    return RecordsOf(read, file.Bytes(), file.Size());
}

// A plot of two diagrams, made and written as Velquo's plot window does it.
void FillPlot(PlotWindow& plot) {
    plot.AddDiagram(LineDiagramVantrelWindow(0.05, 2, "links"), 1, "Erstes", -1);
    plot.AddDiagram(LineDiagramVantrelWindow(0.55, 4, "rechts"), 1, "Zweites", -1);
    plot.paperWidth = 180;
    plot.paperHeight = 120;
    plot.backgroundColor = 0xFFFFFF;
}

// An object file whose "Diagramm" stream holds the plot information, the file
// name and the plot: the stream of a diagram object, written through the plot
// window's own record code.
void WriteObjectFile(const std::string& path, PlotWindow& plot, const OlePlotInfo& info,
                     const char* fileName) {
    // An ASSERT in a helper ends only the helper and not the test that called it, so the test goes
    // on to its own checks after a failure here.
    ObjectStorage storage;
    XtdEmbFile file;
    file.OpenWrite(storage.OpenStream(kDiagramStreamName, true), 0, "");
    ASSERT_EQ(file.WriteBlob(kXdfOlePlotInfo, &info, sizeof info, 0), nullptr);
    // Null leaves the name record out, and the plot then follows the plot information directly.
    if (fileName) {
        ASSERT_EQ(file.WriteText(fileName, 0, kXdfText), nullptr);
    }
    ASSERT_EQ(plot.WritePlot(file), nullptr);
    // The container must be closed before the storage is saved, so that the stream is complete
    // when it goes to disk.
    ASSERT_EQ(file.Close(true), nullptr);
    ASSERT_EQ(storage.Save(path.c_str()), nullptr);
}

class ServerViewTest : public ::testing::Test {
protected:
    // The curve painter and the dialog resources are put in place before a test paints a view or
    // opens a dialog. The path is only a name here; the file exists once a test has written it.
    void SetUp() override {
        InstallCurvePainter2D();
        RegisterPlotdlgResources();
        path = dir.filePath("objekt.dgo").toStdString();
    }
    // Key presses sent by the driver may leave modifier keys down, which would change the input of
    // the next test.
    void TearDown() override { TestDriver::ReleaseModifiers(); }

    // The directory is removed with all its files when the fixture is destroyed.
    QTemporaryDir dir;
    std::string path;
    // Answers the modal dialogs and message boxes of a test and records the boxes. Its list grows
    // until ClearBoxes, so tests that loop over cases clear it in each round.
    TestDriver driver;
};

// The plot and the view that read it are both written again and compared as bytes, so a difference
// in a stored field shows up without the test naming that field.
TEST_F(ServerViewTest, ADiagramWrittenByThePlotCodeIsReadBackRecordForRecord) {
    PlotWindow plot(nullptr, "Plot");
    FillPlot(plot);
    WriteObjectFile(path, plot, OlePlotInfo{96, 96, 150}, "/daten/messung.dgm");

    VantrelWindow view(nullptr, true);
    ASSERT_TRUE(view.OpenObjectFile(path.c_str()));
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(view.page.Count(), 2);
    EXPECT_EQ(view.info.dpiX, 96);
    EXPECT_EQ(view.info.dpiY, 96);
    EXPECT_EQ(view.Resolution(), 150);
    EXPECT_EQ(view.plotFileName, "/daten/messung.dgm");
    // Loading alone must not count as a change to the object.
    EXPECT_EQ(view.objectModified, 0);

    const std::vector<Record> written = PlotRecords(plot);
    const std::vector<Record> read = PlotRecords(view);
    ASSERT_EQ(read.size(), written.size());
    // Keeps the comparison from passing on two lists that are equal only because almost nothing
    // was written.
    ASSERT_GT(written.size(), 4u);
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(read[i].type, written[i].type) << "record " << i;
        EXPECT_EQ(read[i].id, written[i].id) << "record " << i;
        EXPECT_EQ(read[i].bytes, written[i].bytes) << "record " << i;
    }
}

TEST_F(ServerViewTest, TheViewSavesTheStreamInItsOrderAndReadsItsOwnSaveBack) {
    PlotWindow plot(nullptr, "Plot");
    FillPlot(plot);
    WriteObjectFile(path, plot, OlePlotInfo{96, 96, 100}, nullptr);
    // Kept to show further down that the update really wrote to the file.
    const std::vector<char> before = ReadWholeFile<std::vector<char>>(path);
    {
        // The view lives in a block of its own, so it is gone before the file is examined and only
        // what was saved can be found there.
        VantrelWindow view(nullptr, true);
        ASSERT_TRUE(view.OpenObjectFile(path.c_str()));
        view.plotFileName = "plot.dgm";
        view.SetResolution(250);
        // Takes out the second of the two diagrams, so one diagram record remains to be found in
        // the saved stream.
        view.RemoveDiagram(1, false);
        // Reports the change to the view, which sets objectModified; CmUpdate then writes the
        // object back to the file it was opened from and clears the mark.
        view.OnDiagramChanged(nullptr);
        EXPECT_EQ(view.objectModified, 1);
        view.CmUpdate();
        EXPECT_EQ(view.objectModified, 0);
    }
    EXPECT_NE(ReadWholeFile<std::vector<char>>(path), before);

    ObjectStorage storage;
    ASSERT_EQ(storage.Load(path.c_str()), nullptr);
    XtdEmbFile file;
    ASSERT_EQ(file.OpenRead(storage.OpenStream(kDiagramStreamName, false)), nullptr);
    // Plot information, file name, plot record, then the diagram.
    const uint16_t order[] = {kXdfOlePlotInfo, kXdfText, kXdfPlot, kXdfDiagram};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(file.GetEntryType(i), order[i]) << i;
    EXPECT_EQ(file.Entry(2)->id, kPlotRecordId);
    EXPECT_EQ(file.Entry(3)->id, kDiagramFullId);
    EXPECT_EQ(file.CountEntries(kXdfDiagram), 1);
    uint32_t length = 0;
    // Asking for the length comes first, because it also finds the record: the raw read after it
    // takes the bytes from there.
    ASSERT_EQ(file.ReadBlobLength(0, kXdfOlePlotInfo, &length), nullptr);
    // Fixes the stored size. A field added to or dropped from the record would change the file
    // format and fail here.
    EXPECT_EQ(length, 10u);
    OlePlotInfo info{};
    ASSERT_EQ(file.ReadRawCode(&info, sizeof info), 0);
    EXPECT_EQ(info.resolution, 250);
    file.Close(false);

    // A second view shows that the stream is not only in the right order but can also be read by
    // the code that wrote it.
    VantrelWindow again(nullptr, true);
    ASSERT_TRUE(again.OpenObjectFile(path.c_str()));
    EXPECT_EQ(again.page.Count(), 1);
    EXPECT_EQ(again.Resolution(), 250);
    EXPECT_EQ(again.plotFileName, "plot.dgm");
}

// The stream is built by hand from two diagram records and passed to LoadPart directly, with no
// file in between.
TEST_F(ServerViewTest, AStreamWithoutPlotInformationTakesThisScreen) {
    PlotWindow plot(nullptr, "Plot");
    FillPlot(plot);
    ObjectStorage storage;
    XtdEmbFile file;
    file.OpenWrite(storage.OpenStream(kDiagramStreamName, true), 0, "");
    // Diagrams without a plot record: all of them load from the first.
    ASSERT_EQ(WriteDiagram(file, *plot.page.DiagramAt(0), kDiagramFullId, "a"), nullptr);
    ASSERT_EQ(WriteDiagram(file, *plot.page.DiagramAt(1), kDiagramFullId, "b"), nullptr);
    ASSERT_EQ(file.Close(true), nullptr);
    VantrelWindow view(nullptr, true);
    // Set before loading. The stream names no resolution, so this value must survive.
    view.SetResolution(120);
    ASSERT_TRUE(view.LoadPart(storage));
    EXPECT_EQ(view.page.Count(), 2);
    EXPECT_EQ(view.Resolution(), 120);
    // The value comes from the screen the test runs on, so only its sign can be checked.
    EXPECT_GT(view.info.dpiX, 0);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(ServerViewTest, TheObjectIsPaintedAtItsSizeOnAGreyDesk) {
    win::Window frame;
    frame.Create();
    auto* created = new VantrelWindow(&frame, true);
    created->Create();
    created->MoveWindow(0, 0, 500, 400);
    VantrelWindow& view = *created;
    view.AddDiagram(LineDiagramVantrelWindow(0.1, 2, "a"), 1, nullptr, -1);
    view.showPrintable = 0;
    // At 96 dots per inch 384 by 288 pixels are 4 by 3 inches, in millimetres 4 * 25.4 = 101.6 and
    // 3 * 25.4 = 76.2.
    view.SetExtent(win::SIZE{384, 288});
    view.info = OlePlotInfo{96, 96, 100};
    // A value other than the 0 expected below, so the check proves that painting sets the mode.
    view.viewMode = -1;
    QImage img(500, 400, QImage::Format_RGB32);
    // Black is neither the grey of the desk nor the white of the page, so a spot that was not
    // painted fails the pixel checks.
    img.fill(Qt::black);
    // 3780 dots per metre are 3780 * 0.0254 = 96.01, so the image counts as a device of 96 dots
    // per inch and the object needs no conversion.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    {
        // The block ends the device context before the pixels are read.
        win::BitmapDC dc(img);
        view.Paint(dc, true);
    }
    EXPECT_EQ(view.viewMode, 0);
    // The page covers the object's 4 by 3 inches at 100 %.
    EXPECT_NEAR(view.paperWidth, 101.6, 0.01);
    EXPECT_NEAR(view.paperHeight, 76.2, 0.01);
    // The first point lies beyond the object in both directions, the second only beyond its right
    // edge at 384. The two white points below lie just inside opposite corners.
    EXPECT_EQ(img.pixel(450, 350), qRgb(192, 192, 192));
    EXPECT_EQ(img.pixel(390, 100), qRgb(192, 192, 192));
    EXPECT_EQ(img.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(380, 284), qRgb(255, 255, 255));
    const QRgb line = Rgb(view.PaletteColor(2));
    int inside = 0, outside = 0;
    // Counts the pixels in the exact colour of the curve, split at the object's edge of 384 by
    // 288: the line must be there and must not run onto the desk.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == line) ++(x < 384 && y < 288 ? inside : outside);
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);

    // Twice the resolution: the same object holds a page half as large.
    view.SetResolution(200);
    win::BitmapDC dc(img);
    view.Paint(dc, true);
    EXPECT_NEAR(view.paperWidth, 50.8, 0.01);
}

TEST_F(ServerViewTest, AnObjectFromAScreenOfOtherDpiKeepsItsPhysicalSize) {
    VantrelWindow view(nullptr, true);
    // 480 by 360 pixels at 120 dots per inch are 4 by 3 inches. The image has 96, so painting must
    // turn the extent into 4 * 96 = 384 by 3 * 96 = 288.
    view.SetExtent(win::SIZE{480, 360});
    view.info = OlePlotInfo{120, 120, 100};
    QImage img(600, 400, QImage::Format_RGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    win::BitmapDC dc(img);
    view.Paint(dc, true);
    EXPECT_EQ(view.Extent().cx, 384);
    EXPECT_EQ(view.Extent().cy, 288);
    EXPECT_EQ(view.info.dpiX, 96);
    EXPECT_EQ(view.ScalePercent(), 100);
    // The first painting has set the stored dpi to 96 as well, so a second one finds nothing to
    // convert. Without that step the extent would shrink again, to 384 * 96 / 120 = 307.
    view.Paint(dc, true);
    EXPECT_EQ(view.Extent().cx, 384);
}

TEST_F(ServerViewTest, ANewObjectIsFourByThreeInches) {
    win::Window frame;
    frame.Create();
    auto* view = new VantrelWindow(&frame, true);
    view->Create();
    // A resolution other than the default, so the 100 at the end shows that asking for the size of
    // a new object resets it.
    view->SetResolution(300);
    const win::SIZE size = view->GetPartSize();
    // Taken from the widget because the screen's dpi differs between machines; at 96 the object is
    // 384 by 288 pixels.
    const int dpi = view->Widget()->logicalDpiX();
    EXPECT_EQ(size.cx, 4 * dpi);
    EXPECT_EQ(size.cy, 3 * view->Widget()->logicalDpiY());
    EXPECT_EQ(view->Resolution(), 100);
}

// Adds a view with one diagram, an extent of 400 by 300 and a page of 120 by 90. The tests derive
// the numbers they expect from these.
class LayoutDialogTest : public ServerViewTest {
protected:
    void SetUp() override {
        // The base part goes first, as it registers the resources that the layout dialog is made
        // from.
        ServerViewTest::SetUp();
        frame.Create();
        view = new VantrelWindow(&frame, true);
        view->Create();
        view->AddDiagram(LineDiagramVantrelWindow(0.1, 2, "a"), 1, nullptr, -1);
        view->SetExtent(win::SIZE{400, 300});
        view->paperWidth = 120;
        view->paperHeight = 90;
        // Cleared last, so that building the view does not count as the change the tests look for.
        view->objectModified = 0;
    }
    win::Window frame;
    VantrelWindow* view = nullptr;
};

// The cases share one view, and each starts from the result of the one before. The extent grows
// with new / old: 400 * 200 / 100 = 800, then 800 * 50 / 200 = 200. The scale goes the other way:
// 100 / 200 is 50 %, 200 / 50 is 400 %.
TEST_F(LayoutDialogTest, TypingANewResolutionRescalesTheObject) {
    struct Case {
        const char* typed;
        int16_t resolution;
        win::SIZE extent;
        uint16_t scale;
        size_t boxes;
    };
    const Case cases[] = {
        {"200", 200, {800, 600}, 50, 1}, // from 100
        {"200", 200, {800, 600}, 50, 0}, // left as it was: no change, no message
        {"50", 50, {200, 150}, 400, 1},
    };
    for (const Case& c : cases) {
        driver.ClearBoxes();
        view->objectModified = 0;
        // The handler runs while the command below is being carried out. An ASSERT in it leaves
        // only the handler, not the test.
        driver.OnNextModal([&](win::Window& dialog) {
            auto* dlg = dynamic_cast<PlotLayoutDialog*>(&dialog);
            ASSERT_NE(dlg, nullptr);
            // The page follows from the object: its size fields are locked.
            EXPECT_FALSE(dlg->GetDlgItem(1425)->IsWindowEnabled());
            EXPECT_FALSE(dlg->GetDlgItem(1430)->IsWindowEnabled());
            EXPECT_TRUE(dlg->GetDlgItem(IDC_LAYOUT_RESOLUTION)->IsWindowEnabled());
            TestDriver::TypeText(*dlg, IDC_LAYOUT_RESOLUTION, c.typed);
            TestDriver::PressKey(*dlg, Qt::Key_Return);
        });
        // Comes back only after the dialog has been closed, so the results can be checked right
        // away.
        view->Send(win::WM_COMMAND, CM_SERVER_LAYOUT, 0);
        EXPECT_EQ(view->Resolution(), c.resolution) << c.typed;
        EXPECT_EQ(view->Extent().cx, c.extent.cx) << c.typed;
        EXPECT_EQ(view->Extent().cy, c.extent.cy) << c.typed;
        ASSERT_EQ(driver.Boxes().size(), c.boxes) << c.typed;
        // The scale and the caption are compared only where a message is expected; the scale given
        // in the second case is not looked at.
        if (c.boxes) {
            EXPECT_EQ(view->ScalePercent(), c.scale) << c.typed;
            EXPECT_EQ(driver.Boxes()[0].caption, "Auflösung ändern:");
        }
        // Return marks the object as changed even when the resolution stayed the same.
        EXPECT_EQ(view->objectModified, 1) << c.typed;
    }
}

TEST_F(LayoutDialogTest, AResolutionOutOfRangeIsRefusedAndEscapeKeepsTheOldOne) {
    view->SetResolution(100);
    driver.OnNextModal([&](win::Window& dlg) {
        TestDriver::TypeText(dlg, IDC_LAYOUT_RESOLUTION, "30001");
        // Return is refused here, so the dialog is still open and needs the Escape below; without
        // it the command would not come back.
        TestDriver::PressKey(dlg, Qt::Key_Return);
        EXPECT_EQ(driver.Boxes().size(), 1u); // the edit's range message; the dialog stays
        TestDriver::PressKey(dlg, Qt::Key_Escape);
    });
    view->Send(win::WM_COMMAND, CM_SERVER_LAYOUT, 0);
    EXPECT_EQ(view->Resolution(), 100);
    EXPECT_EQ(view->Extent().cx, 400);
    // Cancelling still redraws and counts as a change.
    EXPECT_EQ(view->objectModified, 1);
}

// The zoom of 150 % keeps the object at 400 pixels and shrinks the page instead: 120 / 1.5 = 80
// and 90 / 1.5 = 60. If Return applied the new resolution once more, the extent would grow to 400
// * 150 / 100 = 600 and the message about the change would appear.
TEST_F(LayoutDialogTest, AbsoluteScalingInTheDialogIsNotAppliedTwice) {
    view->SetResolution(100);
    driver.OnNextModal([&](win::Window& dlg) {
        // The zoom dialog comes up from the button and is answered with 150 %.
        driver.OnNextModal([](win::Window& zoom) {
            auto* input = dynamic_cast<IntScrollDialog*>(&zoom);
            ASSERT_NE(input, nullptr);
            TestDriver::TypeText(zoom, input->Field()->GetId(), "150");
            TestDriver::PressKey(zoom, Qt::Key_Return);
        });
        // Opens the zoom dialog on top of this one, so its handler has to be set before the click.
        // Afterwards the field already shows the new resolution.
        TestDriver::Click(dlg, IDC_LAYOUT_ABSOLUTE);
        EXPECT_EQ(dlg.ChildWithId(IDC_LAYOUT_RESOLUTION)->GetWindowText(), "150");
        TestDriver::PressKey(dlg, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_SERVER_LAYOUT, 0);
    EXPECT_EQ(view->Resolution(), 150);
    EXPECT_EQ(view->Extent().cx, 400);
    EXPECT_NEAR(view->paperWidth, 80, 1e-9);
    EXPECT_NEAR(view->paperHeight, 60, 1e-9);
    EXPECT_TRUE(driver.Boxes().empty());

    // The zoom typed once is offered again.
    driver.OnNextModal([](win::Window& zoom) {
        auto* input = dynamic_cast<IntScrollDialog*>(&zoom);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->Field()->GetWindowText(), "150");
        TestDriver::PressKey(zoom, Qt::Key_Escape);
    });
    // False because the zoom dialog was left with Escape.
    EXPECT_FALSE(view->CmAbsoluteScale());
}

TEST_F(ServerViewTest, DamagedObjectFilesGiveAClearErrorAndLeaveTheViewAsItWas) {
    PlotWindow plot(nullptr, "Plot");
    FillPlot(plot);
    WriteObjectFile(path, plot, OlePlotInfo{96, 96, 100}, nullptr);
    const std::vector<char> good = ReadWholeFile<std::vector<char>>(path);

    ObjectStorage withoutStream;
    // A sound storage whose only stream has another name.
    withoutStream.OpenStream("Anderes", true);
    const std::string noStream = dir.filePath("nostream.dgo").toStdString();
    ASSERT_EQ(withoutStream.Save(noStream.c_str()), nullptr);

    ObjectStorage junkStream;
    // The stream has the right name, but its content is no container.
    const std::vector<char> junk(1500, 'j');
    junkStream.OpenStream(kDiagramStreamName, true)->Write(junk.data(), uint32_t(junk.size()));
    const std::string junkPath = dir.filePath("junk.dgo").toStdString();
    ASSERT_EQ(junkStream.Save(junkPath.c_str()), nullptr);

    // A stream cut inside its records, in a storage that is itself sound.
    ObjectStorage cut;
    ASSERT_EQ(cut.Load(path.c_str()), nullptr);
    StorageStream* s = cut.OpenStream(kDiagramStreamName, false);
    // Copied before Truncate empties the stream. Two thirds are kept, so 1500 bytes would leave
    // 1000.
    std::vector<char> half(s->Bytes().begin(), s->Bytes().begin() + s->Bytes().size() * 2 / 3);
    s->Truncate();
    s->Write(half.data(), uint32_t(half.size()));
    const std::string cutPath = dir.filePath("cut.dgo").toStdString();
    ASSERT_EQ(cut.Save(cutPath.c_str()), nullptr);

    const std::string truncated = dir.filePath("truncated.dgo").toStdString();
    // Here the storage file itself lacks its last 40 bytes, while the cut above left the storage
    // whole.
    WriteWholeFile(truncated, std::vector<char>(good.begin(), good.end() - 40));
    const std::string foreign = dir.filePath("foreign.dgo").toStdString();
    // 3000 equal bytes that are no storage at all.
    WriteWholeFile(foreign, std::vector<char>(3000, 'f'));

    for (const std::string& bad : {noStream, junkPath, cutPath, truncated, foreign}) {
        driver.ClearBoxes();
        VantrelWindow view(nullptr, true);
        // A diagram is put in first, so a load that cleared the page before it failed would be
        // noticed by the count.
        view.AddDiagram(LineDiagramVantrelWindow(0.1, 2, "vorher"), 1, nullptr, -1);
        EXPECT_FALSE(view.OpenObjectFile(bad.c_str())) << bad;
        ASSERT_EQ(driver.Boxes().size(), 1u) << bad;
        EXPECT_EQ(driver.Boxes()[0].caption, kServerErrorCaption) << bad;
        EXPECT_FALSE(driver.Boxes()[0].text.empty()) << bad;
        EXPECT_EQ(view.page.Count(), 1) << bad;
        // The view must not take over the path of a file it could not read.
        EXPECT_TRUE(view.ObjectPath().empty()) << bad;
    }
}

} // namespace

namespace {

// A plot file as Velquo's "Plot als Objekt exportieren" writes it.
void WritePlotFile(const std::string& path, PlotWindow& plot) {
    XtdDataFile file;
    ASSERT_EQ(file.CreateFile(path.c_str(), 0, "", true), nullptr);
    ASSERT_EQ(plot.WritePlot(file), nullptr);
    ASSERT_EQ(file.Close(true), nullptr);
}

TEST_F(ServerViewTest, ExportedPlotFilesOpenInTheStandAloneViewAndFurtherFilesAddTheirDiagrams) {
    PlotWindow first(nullptr, "Plot");
    FillPlot(first);
    PlotWindow second(nullptr, "Plot");
    second.AddDiagram(LineDiagramVantrelWindow(0.3, 5, "dritte"), 1, "Drittes", -1);
    const std::string a = dir.filePath("a.dgm").toStdString();
    const std::string b = dir.filePath("b.dgm").toStdString();
    WritePlotFile(a, first);
    WritePlotFile(b, second);

    win::Window frame;
    frame.Create();
    // Set before Create, because the files are loaded there and the question comes up during that
    // call.
    driver.AnswerNextBox(win::IDYES);
    // The leading "-x" is not taken for a file: the three diagrams come from a and b alone, and no
    // error box appears for it.
    auto* view = new VantrelWindow(&frame, false, {"-x", a, b});
    view->Create();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("Diagramme aus allen Dateien laden?"), std::string::npos);
    ASSERT_EQ(view->page.Count(), 3);
    // With several files the view keeps the name of the last one loaded.
    EXPECT_EQ(view->plotFileName, b);
    for (int32_t i = 0; i < 3; ++i) {
        // Diagrams 0 and 1 come from the first file, diagram 2 is the only one of the second, so
        // the order of the files is checked too.
        const Diagram& want = i < 2 ? *first.page.DiagramAt(i) : *second.page.DiagramAt(0);
        XtdMemFile x, y;
        x.CreateInMemory(0, "");
        y.CreateInMemory(0, "");
        // Both are written under the same empty name, so the names given in AddDiagram play no
        // part and only the diagrams are compared.
        ASSERT_EQ(WriteDiagram(x, want, kDiagramFullId, ""), nullptr);
        ASSERT_EQ(WriteDiagram(y, *view->page.DiagramAt(i), kDiagramFullId, ""), nullptr);
        ASSERT_EQ(x.Close(true), nullptr);
        ASSERT_EQ(y.Close(true), nullptr);
        EXPECT_EQ(std::vector<char>(x.Bytes(), x.Bytes() + x.Size()),
                  std::vector<char>(y.Bytes(), y.Bytes() + y.Size()))
            << "diagram " << i;
    }
}

TEST_F(ServerViewTest, NoToTheQuestionLoadsOnlyTheFirstFile) {
    PlotWindow first(nullptr, "Plot");
    FillPlot(first);
    const std::string a = dir.filePath("a.dgm").toStdString();
    WritePlotFile(a, first);
    win::Window frame;
    frame.Create();
    driver.AnswerNextBox(win::IDNO);
    // The same file twice is enough: loading both would give four diagrams, loading the first
    // gives two.
    auto* view = new VantrelWindow(&frame, false, {a, a});
    view->Create();
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(view->page.Count(), 2);
    EXPECT_EQ(view->plotFileName, a);
}

} // namespace

namespace {

TEST_F(ServerViewTest, TheAboutBoxOpensOverTheView) {
    win::Window frame;
    frame.Create();
    auto* view = new VantrelWindow(&frame, true);
    view->Create();
    std::string caption;
    // The caption is copied while the box is open; Return then closes it, so that the command can
    // come back.
    driver.OnNextModal([&](win::Window& dlg) {
        caption = dlg.GetWindowText();
        TestDriver::PressKey(dlg, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_SERVER_ABOUT, 0);
    EXPECT_EQ(driver.ModalRuns(), 1);
    EXPECT_EQ(caption, "Info über OLE Plot-Server");
}

} // namespace

namespace {

TEST_F(ServerViewTest, TheObjectViewNamesItsFileCommandsAndHasNoDataSets) {
    VantrelWindow view(nullptr, true);
    struct Case {
        win::UINT id;
        bool enabled;
        const char* text;
    };
    // A null text means that only the enabled state is checked.
    const Case cases[] = {
        {CM_NEW_PLOT, true, "&Neu"},
        {CM_SAVE_PLOT, true, "Plot speichern &unter...\tStrg+S"},
        {6715, false, nullptr},
        {6719, false, nullptr},
        {CM_SERVER_ABSOLUTESCALE, true, nullptr},
    };
    for (const Case& c : cases) {
        win::CommandEnabler ce;
        ce.id = c.id;
        ASSERT_TRUE(view.EvCommandEnable(ce)) << c.id;
        EXPECT_EQ(ce.enabled, c.enabled) << c.id;
        if (c.text) {
            EXPECT_EQ(ce.text, c.text) << c.id;
        }
    }
    // The second constructor argument makes the difference: absolute scaling is offered for an
    // object, but not in the stand-alone view.
    VantrelWindow standAlone(nullptr, false);
    win::CommandEnabler ce;
    ce.id = CM_SERVER_ABSOLUTESCALE;
    standAlone.EvCommandEnable(ce);
    EXPECT_FALSE(ce.enabled);
}

} // namespace

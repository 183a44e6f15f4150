// Every kind of document window in a project: two plots (one 3-D), a data view
// and an image window saved through the project menu, the project cleared and
// opened again; the windows come back and a second save gives the same bytes.
// An image window keeps the name of its *.dim file through the project.
#include "support/file_bytes.h"
#include "support/shell/shell_fixture.h"
#include "core/arrays/arry.h"
#include "shell/client/client_projects.h"
#include "shell/client/client_windows.h"
#include "shell/client/velquo_data.h"
#include "datafiles/xdf_container.h"
#include "docwin/data_view.h"
#include "docwin/editor_frame.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "image/window/section_operations.h"
#include "platform/qt/window.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_ptr.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/diagram_settings.h"
#include "plotwin/plot_window.h"
#include "shell/client/client_commands.h"
#include "shell/client/projects.h"
#include "shell/client/startup_files.h"
#include "shell/plotframe/plot_frame.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/file_operations.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include "velquo_source_paths.h"

namespace {

void Ramp(Arry& a, int32_t n, double start, double step) {
    a.Reset();
    a.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i)
        a.At1D<double>(i) = start + step * i;
}

Arry* CopyOf(const Arry& a) {
    auto* out = new Arry;
    out->CopyConstruct(a, kArryDouble, 0);
    return out;
}

// The number of document windows of each project kind.
std::map<int32_t, int> KindCounts(Velquo& client) {
    std::map<int32_t, int> counts;
    for (DMDIChild* w : client.Windows().DocumentWindows())
        ++counts[ProjectWindowKind(w->WindowId())];
    return counts;
}

template <class T> std::vector<T*> WindowsOf(Velquo& client) {
    std::vector<T*> found;
    for (DMDIChild* w : client.Windows().DocumentWindows())
        if (auto* t = dynamic_cast<T*>(w)) found.push_back(t);
    return found;
}

class ProjectWindowsTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        RegisterPlotFrames();
        RegisterDataViewWindows();
        RegisterImageWindows();
    }
    void TearDown() override {
        for (int32_t kind = 0; kind < kProjectKindCount; ++kind)
            SetProjectWindowMaker(kind, nullptr);
        SetClientCommand(CM_NEWDATAVIEW, CM_NEWDATAVIEW, nullptr);
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        FileLinkHandlers() = StartupFileHandlers{};
        win::SetFileDialogHookForTesting(nullptr);
        ShellTest::TearDown();
    }
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }
    // A project menu command whose file dialog is answered with the name.
    void MenuCommand(int id, const std::string& name) {
        win::SetFileDialogHookForTesting([name](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {name};
            return std::optional<win::FileDialogResult>(result);
        });
        client->Send(win::WM_COMMAND, win::WPARAM(id), 0);
        win::SetFileDialogHookForTesting(nullptr);
        QApplication::processEvents();
    }
    std::string LastBoxText() const {
        return driver.Boxes().empty() ? std::string() : driver.Boxes().back().text;
    }

    // Set 0 a line, set 1 a 5 x 4 grid.
    void MakeSets() {
        ASSERT_TRUE(client->EnsureDataSet(1));
        VelquoData* line = client->At(0);
        Ramp(line->X, 50, 0, 0.1);
        Ramp(line->Y, 50, 3, -0.25);
        VelquoData* grid = client->At(1);
        Ramp(grid->X, 5, 1, 1);
        Ramp(grid->Y, 4, 10, 2);
        const int32_t sizes[2] = {5, 4};
        grid->Z.Reset();
        grid->Z.ConstructN(kArryDouble, 2, sizes);
        for (int32_t i = 0; i < 20; ++i)
            reinterpret_cast<double*>(grid->Z.Data())[i] = i * 0.75 - 3;
        grid->noZ = 0;
    }

    // A 2-D plot whose curve refers to set 0, and a 3-D plot of a copy of set 1.
    void MakePlots() {
        Diagram* flat = NewDiagram(kDiagram2D);
        VelquoData* line = client->At(0);
        Curve* c = CurvesOf(*flat).AddCurve(
            Curve::ConstructFromArrays(&line->X, &line->Y, nullptr, false, kDiagram2D));
        ASSERT_TRUE(c && c->HasUsableData());
        c->axisGroupMask = 1;
        c->data->dataSetNumber = 0;
        ScalingOf(*flat).AutoScaleAll(true);
        PlotWindow* first = NewPlotFrame(client, flat, nullptr, nullptr, nullptr);
        ASSERT_NE(first, nullptr);
        first->SetViewState(first->ViewState() | 4); // point indexes shown

        Diagram* space = NewDiagram(kDiagram3D);
        VelquoData* grid = client->At(1);
        Curve* surface = CurvesOf(*space).AddCurve(Curve::ConstructFromArrays(
            CopyOf(grid->X), CopyOf(grid->Y), CopyOf(grid->Z), true, kDiagram3D));
        ASSERT_TRUE(surface && surface->HasUsableData());
        surface->axisGroupMask = 1;
        ScalingOf(*space).AutoScaleAll(true);
        ASSERT_NE(NewPlotFrame(client, space, nullptr, nullptr, nullptr), nullptr);
    }

    QTemporaryDir dir;
    win::TestDriver driver;
};

TEST_F(ProjectWindowsTest, EveryWindowComesBackAndASecondSaveGivesTheSameBytes) {
    MakeSets();
    MakePlots();
    // The data view asks which sets it shows: both.
    driver.OnNextModal([](win::Window& dialog) { win::TestDriver::Click(dialog, win::IDOK); });
    client->Send(win::WM_COMMAND, win::WPARAM(CM_NEWDATAVIEW), 0);
    client->Send(win::WM_COMMAND, win::WPARAM(CM_IMAGEWINDOW), 0);
    auto images = WindowsOf<BitmapFrame>(*client);
    ASSERT_EQ(images.size(), 1u);
    images[0]->SetMenuType(1);
    // The windows are shown as a person sees them (a data view lays itself out
    // when it is drawn).
    for (DMDIChild* w : client->Windows().DocumentWindows())
        if (w->Widget()) w->Widget()->grab();
    QApplication::processEvents();
    const std::map<int32_t, int> before = KindCounts(*client);
    ASSERT_EQ(before.at(1), 2);
    ASSERT_EQ(before.at(0), 1);
    ASSERT_EQ(before.at(8), 1);

    const std::string first = Path("fenster.dpr");
    MenuCommand(shell::CM_SAVEPROJECTAS, first);
    ASSERT_EQ(client->Projects().ProjectName(), first) << LastBoxText();
    {
        // Each plot writes its own record: the plot with its diagrams.
        XtdDataFile f;
        ASSERT_EQ(f.OpenFile(first.c_str(), false), nullptr);
        EXPECT_EQ(f.CountEntries(kXdfPlot), 2);
    }

    MenuCommand(shell::CM_NEWPROJECT, "");
    EXPECT_TRUE(WindowsOf<PlotFrame>(*client).empty());
    EXPECT_TRUE(WindowsOf<BitmapFrame>(*client).empty());

    MenuCommand(shell::CM_OPENPROJECT, first);
    ASSERT_EQ(client->Projects().ProjectName(), first) << LastBoxText();
    EXPECT_EQ(KindCounts(*client), before);

    const auto plots = WindowsOf<PlotFrame>(*client);
    ASSERT_EQ(plots.size(), 2u);
    const PlotWindow* flat = nullptr;
    const PlotWindow* space = nullptr;
    for (PlotFrame* p : plots) {
        ASSERT_EQ(p->Plot()->page.Count(), 1);
        (SettingsOf(*p->Plot()->page.DiagramAt(0)).diagramType == kDiagram2D ? flat : space) =
            p->Plot();
    }
    ASSERT_TRUE(flat && space);
    EXPECT_EQ(SettingsOf(*space->page.DiagramAt(0)).diagramType, kDiagram3D);
    EXPECT_TRUE(flat->ViewState() & 4);
    EXPECT_EQ(flat->boundToFile, 0);
    // The curve refers to set 0 of the reopened project again.
    const Curve* c = CurvesOf(*flat->page.DiagramAt(0)).CurveAt(0);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->data, nullptr);
    EXPECT_EQ(c->data->dataSetNumber, 0);
    EXPECT_EQ(c->DataArray(0)->Data(), client->At(0)->X.Data());
    images = WindowsOf<BitmapFrame>(*client);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->MenuType(), 1);

    const std::string second = Path("wieder.dpr");
    MenuCommand(shell::CM_SAVEPROJECTAS, second);
    ASSERT_EQ(client->Projects().ProjectName(), second) << LastBoxText();
    const std::vector<char> a = ReadWholeFile<std::vector<char>>(first);
    const std::vector<char> b = ReadWholeFile<std::vector<char>>(second);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.size(), b.size());
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    std::string where;
    {
        XtdDataFile f;
        if (f.OpenFile(first.c_str(), false) == nullptr)
            for (uint32_t i = 0; i <= f.LastIndex(); ++i)
                if (const XdfEntry* e = f.Entry(i); e && e->type != 0 && e->offset <= at)
                    where = "entry " + std::to_string(i) + " type " + std::to_string(e->type) +
                            " id " + std::to_string(e->id) + " at " + std::to_string(e->offset);
    }
    char bytes[64] = {};
    if (at + 4 <= a.size() && at + 4 <= b.size())
        std::snprintf(bytes, sizeof bytes, "%02x%02x%02x%02x / %02x%02x%02x%02x", uint8_t(a[at]),
                      uint8_t(a[at + 1]), uint8_t(a[at + 2]), uint8_t(a[at + 3]), uint8_t(b[at]),
                      uint8_t(b[at + 1]), uint8_t(b[at + 2]), uint8_t(b[at + 3]));
    EXPECT_TRUE(a == b) << "the project saved again differs at " << at << " in " << where << ": "
                        << bytes;
}

} // namespace

namespace {

// An image window saved as *.dim and then in a project comes back from the
// project with that file's name for its next save, but not as its own file:
// the project holds its state. Its caption names the file as it did before the
// project was saved, also after a second save of the project.
TEST_F(ProjectWindowsTest, TheImageWindowKeepsItsDimNameThroughTheProject) {
    client->Send(win::WM_COMMAND, win::WPARAM(CM_IMAGEWINDOW), 0);
    auto images = WindowsOf<BitmapFrame>(*client);
    ASSERT_EQ(images.size(), 1u);
    ImageWindow* view = images[0]->View();
    Arry picture;
    MakePixelArray(picture, 8, 6);
    view->SetLocalImage(picture);
    const std::string dim = Path("bild.dim");
    win::SetFileDialogHookForTesting([dim](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {dim};
        return std::optional<win::FileDialogResult>(result);
    });
    ASSERT_TRUE(view->FileOps().SaveDim(false));
    win::SetFileDialogHookForTesting(nullptr);
    ASSERT_TRUE(view->OwnFile());

    const std::string project = Path("mit_bild.dpr");
    MenuCommand(shell::CM_SAVEPROJECTAS, project);
    ASSERT_EQ(client->Projects().ProjectName(), project) << LastBoxText();
    MenuCommand(shell::CM_NEWPROJECT, "");
    ASSERT_TRUE(WindowsOf<BitmapFrame>(*client).empty());
    MenuCommand(shell::CM_OPENPROJECT, project);
    images = WindowsOf<BitmapFrame>(*client);
    ASSERT_EQ(images.size(), 1u) << LastBoxText();
    view = images[0]->View();
    EXPECT_EQ(std::string(view->DimFiles().GetName()), dim);
    EXPECT_FALSE(view->OwnFile());
    ASSERT_NE(view->GetSourceArray(), nullptr);
    EXPECT_EQ(view->GetSourceArray()->DimSize(0), 8);
    const auto namesDim = [&] {
        images = WindowsOf<BitmapFrame>(*client);
        if (images.size() != 1u) return false;
        images[0]->View()->UpdateTitle();
        return images[0]->GetWindowText().find(": bild.dim") != std::string::npos;
    };
    EXPECT_TRUE(namesDim()) << images[0]->GetWindowText();

    // Saved again and opened again: still named.
    MenuCommand(shell::CM_SAVEPROJECT, project);
    EXPECT_TRUE(namesDim()) << images[0]->GetWindowText();
    MenuCommand(shell::CM_NEWPROJECT, "");
    MenuCommand(shell::CM_OPENPROJECT, project);
    EXPECT_TRUE(namesDim()) << images[0]->GetWindowText();
    EXPECT_FALSE(images[0]->View()->OwnFile());

    // A window that never had a *.dim file names none.
    MenuCommand(shell::CM_NEWPROJECT, "");
    client->Send(win::WM_COMMAND, win::WPARAM(CM_IMAGEWINDOW), 0);
    images = WindowsOf<BitmapFrame>(*client);
    ASSERT_EQ(images.size(), 1u);
    images[0]->View()->SetLocalImage(picture);
    MenuCommand(shell::CM_SAVEPROJECTAS, Path("ohne_dim.dpr"));
    MenuCommand(shell::CM_NEWPROJECT, "");
    MenuCommand(shell::CM_OPENPROJECT, Path("ohne_dim.dpr"));
    images = WindowsOf<BitmapFrame>(*client);
    ASSERT_EQ(images.size(), 1u) << LastBoxText();
    images[0]->View()->UpdateTitle();
    EXPECT_EQ(images[0]->GetWindowText().find(".dim"), std::string::npos)
        << images[0]->GetWindowText();
}

// Two image windows, one showing a mosaic FITS file decoded with its matrix, one
// a grey FITS file while its settings decode mosaics: after the project is
// saved and opened again each shows its file as before.
TEST_F(ProjectWindowsTest, ImageWindowsKeepTheirFilesMosaicOrGreyThroughTheProject) {
    struct Case {
        const char* name;
        bool mosaic;
    };
    const Case cases[] = {{"mosaik.fits", true}, {"grau.fits", false}};
    // What the document keeps of the format: depth, mosaic and matrix.
    constexpr uint32_t kKept = kFormatDataMask | kFormatBayer | kFormatMatrixMask;
    uint32_t formats[2] = {};
    for (int k = 0; k < 2; ++k) {
        const Case& c = cases[k];
        Arry picture;
        MakePixelArray(picture, 16, 12);
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                static const uint16_t kSample[4] = {40000, 20000, 20000, 8000};
                const uint16_t v =
                    c.mosaic ? kSample[(y & 1) * 2 + (x & 1)] : uint16_t(10000 + 300 * x + 200 * y);
                *PixelAt(picture, x, y) = MakeRGB16(v, v, v);
            }
        ASSERT_EQ(WriteFitsImage(Path(c.name), picture, false, c.mosaic ? 2 : 1, nullptr,
                                 FitsWriteOptions{}),
                  nullptr);
        client->Send(win::WM_COMMAND, win::WPARAM(CM_IMAGEWINDOW), 0);
        ImageWindow* view = WindowsOf<BitmapFrame>(*client).back()->View();
        // "Bayer-Pattern, 16 Bit" in the settings: what the file says wins.
        view->Settings().format = uint16_t(kFormatBayer | 1 | (2 << kFormatMatrixShift));
        ASSERT_TRUE(view->FileOps().OpenImage(Path(c.name).c_str()));
        formats[k] = view->FormatWord() & kKept;
        EXPECT_EQ((formats[k] & kFormatBayer) != 0, c.mosaic);
    }
    const std::string project = Path("mosaik.dpr");
    MenuCommand(shell::CM_SAVEPROJECTAS, project);
    ASSERT_EQ(client->Projects().ProjectName(), project) << LastBoxText();
    MenuCommand(shell::CM_NEWPROJECT, "");
    ASSERT_TRUE(WindowsOf<BitmapFrame>(*client).empty());
    MenuCommand(shell::CM_OPENPROJECT, project);
    const auto images = WindowsOf<BitmapFrame>(*client);
    ASSERT_EQ(images.size(), 2u) << LastBoxText();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].name);
        // The windows come back in an order of their own: each by its format.
        bool found = false;
        for (BitmapFrame* f : images)
            found = found || (f->View()->FormatWord() & kKept) == formats[k];
        EXPECT_TRUE(found) << std::hex << formats[k];
    }
    EXPECT_NE(images[0]->View()->FormatWord() & kFormatBayer,
              images[1]->View()->FormatWord() & kFormatBayer);
}

// A project the program saved whose image window's array was changed to 1-byte
// elements: opening it is refused with a box naming the file, and the open work
// (its image window with its picture, the project's name) stays as it was.
TEST_F(ProjectWindowsTest, AProjectWhoseImageHasAnotherElementTypeIsRefused) {
    client->Send(win::WM_COMMAND, win::WPARAM(CM_IMAGEWINDOW), 0);
    auto images = WindowsOf<BitmapFrame>(*client);
    ASSERT_EQ(images.size(), 1u);
    Arry picture;
    MakePixelArray(picture, 8, 6);
    *PixelAt(picture, 3, 2) = MakeRGB16(1234, 0, 0);
    images[0]->View()->SetLocalImage(picture);
    const std::string project = Path("offen.dpr");
    MenuCommand(shell::CM_SAVEPROJECTAS, project);
    ASSERT_EQ(client->Projects().ProjectName(), project) << LastBoxText();
    client->SetDataChanged(true);

    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDNO); // the changed work is not saved first
    const std::string damaged =
        std::string(VELQUO_TEST_DATA_DIR) + "/damaged/project_image_int8_render_heap_overflow.dpr";
    MenuCommand(shell::CM_OPENPROJECT, damaged);
    QApplication::processEvents();
    EXPECT_NE(LastBoxText().find("project_image_int8_render_heap_overflow.dpr"), std::string::npos)
        << LastBoxText();
    EXPECT_EQ(client->Projects().ProjectName(), project);
    const auto after = WindowsOf<BitmapFrame>(*client);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], images[0]);
    const Arry* shown = after[0]->View()->GetSourceArray();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->DimSize(0), 8);
    EXPECT_EQ(PixelAt(*shown, 3, 2)->r, 1234);
}

// A damaged project whose cropped image window's third section starts at
// x = 4278190080, beyond what an image position holds: the window opens with
// that section read as the whole image, and its outlines are painted.
TEST_F(ProjectWindowsTest, ADamagedProjectsSectionBeyondAnyImageIsTheWholeImage) {
    MenuCommand(shell::CM_OPENPROJECT,
                std::string(VELQUO_TEST_DATA_DIR) +
                    "/damaged/project_third_section_start_4278190080_int_cast.dpr");
    const auto images = WindowsOf<BitmapFrame>(*client);
    ASSERT_EQ(images.size(), 1u) << LastBoxText();
    const ImageRect* third = images[0]->View()->SectionOps().GetSection(2);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->IsWhole());
    ASSERT_NE(images[0]->View()->GetSourceArray(), nullptr);
    images[0]->Widget()->grab();
    QApplication::processEvents();
}

} // namespace

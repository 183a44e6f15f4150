// Damaged plot files and Vantrel objects (tests/data/damaged, made by mutating
// files the program wrote) read through the plot reader as the plot window reads
// a file: each one is refused with the reader's error text and the page that was
// open keeps what it held. Also built by the sanitizer build.
#include "datafiles/file_errors.h"
#include "datafiles/xdf_mem_file.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/draw/surface.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_axes.h"
#include "support/plot/diagram_builder.h"
#include "plot/model/plot_page.h"
#include "plot/model/plot_records.h"
#include "scaled_device.h"
#include "support/file_bytes.h"
#include "support/core/test_arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include "velquo_source_paths.h"

namespace {

std::string ReadDamaged(const std::string& name) {
    return ReadWholeFile<std::string>(std::string(VELQUO_TEST_DATA_DIR) + "/damaged/" + name);
}

uint64_t LittleEndian(const std::string& bytes, size_t at, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size && at + i < bytes.size(); ++i)
        value |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

// The "Diagramm" stream of a Vantrel object file (magic, version, stream count,
// then per stream its name length, name, data length and data).
std::string DiagramStream(const std::string& storage) {
    size_t at = 8 + 4;
    const uint64_t streams = LittleEndian(storage, at, 4);
    at += 4;
    for (uint64_t s = 0; s < streams && at < storage.size(); ++s) {
        const size_t nameLength = size_t(LittleEndian(storage, at, 2));
        const std::string name = storage.substr(at + 2, nameLength);
        at += 2 + nameLength;
        const uint64_t length = LittleEndian(storage, at, 8);
        at += 8;
        if (name == "Diagramm") return storage.substr(at, size_t(length));
        at += size_t(length);
    }
    return {};
}

// The page a user had open: one diagram with one curve.
void FillOpenPage(PlotPage& page) {
    Diagram* d = NewDiagram(kDiagram2D);
    AddCurveFromArrays(*d, Ramp(5), Ramp(5), nullptr, 1, true, false);
    std::strcpy(SettingsOf(*d).title, "offen");
    page.Append(new PlotPageEntry(d, 1));
}

std::string PageBytes(const PlotPage& page) {
    XtdMemFile file;
    file.CreateInMemory(0, "");
    PlotRecord record{};
    record.tag = kPlotRecordTag;
    record.version = kPlotRecordVersion;
    int32_t colors[kPlotPaletteSize] = {};
    EXPECT_EQ(WritePlotPage(file, record, colors, page), nullptr);
    EXPECT_EQ(file.Close(true), nullptr);
    return std::string(file.Bytes(), file.Bytes() + file.Size());
}

// Reads the container as the plot window reads a plot file: the first plot
// record with its diagrams, else all diagrams; the plot window's values are taken
// from the record. Null or the error text.
const char* ReadAsPlotFile(xdfile& file, PlotPage& page) {
    if (file.CountEntries(kXdfPlot) == 0)
        return ReadDiagramPage(file, 0, file.CountEntries(kXdfDiagram), page);
    PlotRecord record{};
    int32_t colors[kPlotPaletteSize] = {};
    if (const char* error = ReadPlotPage(file, 0, record, colors, page)) return error;
    PlotWindowValues values;
    PlotValuesFromRecord(record, colors, values);
    return nullptr;
}

// Draws every diagram of the page; the number of device calls made.
size_t DrawAll(PlotPage& page) {
    size_t calls = 0;
    for (int32_t i = 0; i < page.Count(); ++i) {
        ScaledDevice dev;
        DrawDiagram(*page.DiagramAt(i), &dev, 0, 0);
        calls += dev.calls.size();
    }
    return calls;
}

// A drawing that the file cannot blow up: far fewer calls than a runaway
// spline or quad map would make.
constexpr size_t kBoundedCalls = 200000;

struct DamagedPlot {
    const char* file;
    int32_t error; // the reader's error as a plot file, 0 when it reads
};

class DamagedPlotFiles : public ::testing::TestWithParam<DamagedPlot> {
protected:
    void SetUp() override {
        InstallCurvePainter2D();
        InstallSurfacePainter();
        bytes = ReadDamaged(GetParam().file);
        ASSERT_FALSE(bytes.empty());
        if (bytes.compare(0, 7, "VQSTORE") == 0) bytes = DiagramStream(bytes);
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(file.OpenImage(bytes.data(), bytes.size()), nullptr);
    }
    std::string bytes;
    XtdMemFile file;
};

// Opened as a plot file: the reader's error and the open page as it was, or a
// page that draws within bounds.
TEST_P(DamagedPlotFiles, AsAPlotFileAreRefusedOrDrawnWithinBounds) {
    const DamagedPlot& c = GetParam();
    PlotPage page;
    FillOpenPage(page);
    const std::string before = PageBytes(page);
    const char* error = ReadAsPlotFile(file, page);
    if (c.error != 0) {
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, FileErrorText(c.error));
        EXPECT_EQ(PageBytes(page), before);
        ScaledDevice dev;
        EXPECT_EQ(DrawDiagram(*page.DiagramAt(0), &dev, 0, 0).Severity(), 0);
    } else {
        ASSERT_EQ(error, nullptr);
        EXPECT_LT(DrawAll(page), kBoundedCalls);
    }
}

// Diagram by diagram, as the element-load dialog takes them: each one either
// refused with the diagram left as it was, or drawn within bounds.
TEST_P(DamagedPlotFiles, DiagramByDiagramAreRefusedOrDrawnWithinBounds) {
    for (int32_t k = 0; k < file.CountEntries(kXdfDiagram); ++k) {
        PlotPage page;
        FillOpenPage(page);
        const std::string before = PageBytes(page);
        if (ReadDiagram(file, k, *page.DiagramAt(0), kReadAll, nullptr, false)) {
            EXPECT_EQ(PageBytes(page), before) << k;
        } else {
            EXPECT_LT(DrawAll(page), kBoundedCalls) << k;
            for (int32_t i = 0; i < CurvesOf(*page.DiagramAt(0)).curveCount; ++i) {
                const Curve* curve = CurvesOf(*page.DiagramAt(0)).CurveAt(i);
                if (const DataLabelParams* labels = curve->DataLabels()) {
                    EXPECT_LT(strnlen(labels->format, sizeof labels->format),
                              sizeof labels->format);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plot, DamagedPlotFiles,
    ::testing::Values(DamagedPlot{"plot_curve_y_shorter_than_x_2d.dgm", kFileUnknownCurve},
                      DamagedPlot{"plot_curve_y_shorter_than_x_2d_long.dgm", kFileUnknownCurve},
                      DamagedPlot{"plot_curve_y_shorter_than_x_3d.dgm", kFileUnknownCurve},
                      DamagedPlot{"vantrel_curve_y_shorter_than_x.dgo", kFileUnknownCurve},
                      DamagedPlot{"vantrel_curve_y_shorter_than_x_long.dgo", kFileUnknownCurve},
                      // A format that runs past its field is a damaged record.
                      DamagedPlot{"plot_data_label_format_unterminated.dgm", kFileStringTooLong},
                      DamagedPlot{"plot_record_v0_font_size_cast.dgm", kFileUnknownPlot},
                      // A data value far out is data: the spline stays bounded.
                      DamagedPlot{"plot_contour_bspline_far_point.dgm", 0},
                      DamagedPlot{"plot_contour_colour_density_cast.dgm", kFileBadObjectSize},
                      DamagedPlot{"plot_device_coordinate_cast.dgm", kFileUnknownDiagram},
                      DamagedPlot{"plot_tick_label_decimals_nan_cast.dgm", kFileUnknownDiagram},
                      DamagedPlot{"plot_tick_label_fixed_inf_cast.dgm", kFileUnknownDiagram}),
    [](const ::testing::TestParamInfo<DamagedPlot>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// A curve whose arrays do not fit together is not drawn, however it came into
// the diagram: the drawing reports it.
TEST(DamagedCurves, YShorterThanXIsNotDrawn) {
    InstallCurvePainter2D();
    DiagramPtr owned = MakeDiagram(kDiagram2D);
    Diagram& d = *owned;
    Curve* curve = AddCurveFromArrays(d, Ramp(5), Ramp(5), nullptr, 1, true, false);
    ASSERT_NE(curve, nullptr);
    curve->SetArrays(Ramp(50000), Ramp(3), nullptr, true, true);
    ScaledDevice dev;
    const DrawStatus& status = DrawDiagram(d, &dev, 0, 0);
    EXPECT_GT(status.Severity(), 0);
    EXPECT_NE(std::string(status.Text()).find(FileErrorText(kFileUnknownCurve)), std::string::npos)
        << status.Text();
}

// Values of a record that would reach the screen or an integer out of range
// are refused when read: an axis whose display factor overflows its ticks.
TEST(DamagedCurves, AxisValuesOutOfRangeAreRefused) {
    auto withAxis = [](double factor, int16_t digits) {
        DiagramPtr owned = MakeDiagram(kDiagram2D);
        Diagram& d = *owned;
        AxisDescEx desc;
        desc.Init(0, 0);
        AddAxisFromDescEx(d, desc);
        AxesOf(d).AxisById(0)->displayFactor = factor;
        AxesOf(d).AxisById(0)->minDigits = digits;
        XtdMemFile out;
        out.CreateInMemory(0, "");
        EXPECT_EQ(WriteDiagram(out, d, kDiagramFullId, "d"), nullptr);
        EXPECT_EQ(out.Close(true), nullptr);
        const std::string image(out.Bytes(), out.Bytes() + out.Size());
        XtdMemFile in;
        EXPECT_EQ(in.OpenImage(image.data(), image.size()), nullptr);
        DiagramPtr back(NewDiagramToRead());
        return ReadDiagram(in, 0, *back, kReadAll, nullptr, false);
    };
    EXPECT_EQ(withAxis(2.5, 12), nullptr);
    EXPECT_STREQ(withAxis(std::numeric_limits<double>::infinity(), 4),
                 FileErrorText(kFileUnknownDiagram));
    EXPECT_STREQ(withAxis(std::nan(""), 4), FileErrorText(kFileUnknownDiagram));
    EXPECT_STREQ(withAxis(1e300, 4), FileErrorText(kFileUnknownDiagram));
    EXPECT_STREQ(withAxis(1, 1024), FileErrorText(kFileUnknownDiagram));
}

} // namespace

// Diagrams travel between the plot server and the program's plot windows through
// the desktop's clipboard: what one copies is on the desktop under the private
// MIME type, and the other pastes it from there, record for record.
#include "server/vantrel_window.h"

#include "datafiles/clip_formats.h"
#include "datafiles/xdf_mem_file.h"
#include "platform/base/clipboard.h"
#include "platform/qt/system_clipboard.h"
#include "platform/qt/ui_setup.h"
#include "platform/testing/test_driver.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_settings.h"
#include "plot/model/element_address.h"
#include "plot/model/plot_records.h"
#include "plotwin/plot_window.h"
#include "support/core/test_arrays.h"
#include "support/plot/diagram_builder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kCopyMarked = 6672; // Ctrl+C of every plot window

std::string Records(const Diagram& d) {
    XtdMemFile file;
    file.CreateInMemory(0, nullptr);
    EXPECT_EQ(WriteDiagram(file, d, kDiagramFullId, ""), nullptr);
    file.Close(true);
    return std::string(file.Bytes(), file.Size());
}

Diagram* Sample() {
    auto* d = NewDiagram(kDiagram2D);
    AddCurveFromArrays(*d, Values({0, 1, 2, 3}), Values({1, 4, 9, 16}), nullptr, 1, true, false);
    std::strcpy(SettingsOf(*d).title, "Kennlinie");
    std::strcpy(SettingsOf(*d).caption, "Probe 7");
    return d;
}

void MarkWholeDiagram(PlotWindow& w) {
    // Marking needs the window laid out once, as on the screen.
    w.Widget()->resize(500, 400);
    w.Widget()->grab();
    w.SelectDiagram(0, -1);
    DiagElement e;
    e.type = kElemDiagram;
    ASSERT_TRUE(w.EnsureSelectionContext());
    w.MarkElement(e, false);
}

// What another process sees: only the MIME data on the desktop, none of the
// copying program's pending state.
void HandOverAsAnotherProcessSeesIt() {
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    auto* copy = new QMimeData;
    for (const QString& type : now->formats())
        copy->setData(type, now->data(type));
    QGuiApplication::clipboard()->setMimeData(copy);
}

TEST(ClipboardExchange, ADiagramCopiedInTheServerIsPastedInAPlotWindowAndBack) {
    InstallCurvePainter2D();
    // The programs' start-up makes the desktop's clipboard theirs.
    win::Clipboard::InstallBackend(nullptr);
    win::SetupUserInterface();
    win::TestDriver driver;

    win::Window serverFrame, programFrame;
    serverFrame.Create();
    programFrame.Create();
    auto* server = new VantrelWindow(&serverFrame, false);
    server->Create();
    auto* plot = new PlotWindow(&programFrame, "Plot");
    plot->Create();

    Diagram* original = Sample();
    server->AddDiagram(original, 1, nullptr, -1);
    MarkWholeDiagram(*server);
    server->Send(win::WM_COMMAND, kCopyMarked, 0);
    const QString type = win::SystemClipboard::MimeType(ClipFormatId(kClipDiagram));
    EXPECT_EQ(type, QStringLiteral("application/x-velquo-Velquo-Diagramm"));
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(type));

    HandOverAsAnotherProcessSeesIt();
    plot->Send(win::WM_COMMAND, CM_PLOT_PASTE, 0);
    ASSERT_EQ(plot->page.Count(), 1);
    EXPECT_EQ(Records(*plot->page.DiagramAt(0)), Records(*original));

    // And back: the plot window's copy pasted into a fresh server view.
    QGuiApplication::clipboard()->clear();
    MarkWholeDiagram(*plot);
    plot->Send(win::WM_COMMAND, kCopyMarked, 0);
    HandOverAsAnotherProcessSeesIt();
    auto* again = new VantrelWindow(&serverFrame, false);
    again->Create();
    again->Send(win::WM_COMMAND, CM_PLOT_PASTE, 0);
    ASSERT_EQ(again->page.Count(), 1);
    EXPECT_EQ(Records(*again->page.DiagramAt(0)), Records(*original));
    EXPECT_TRUE(driver.Boxes().empty());
}

} // namespace

// The file-information dialog's pictures of the plot model's records: a diagram
// as it is, an axis in a diagram of its kind, a curve in a new diagram, a plot
// with all its diagrams, drawn through a diagram window's output device.
#include "plotwin/info_pictures.h"

#include "datafiles/dialogs/info_graph.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_page.h"
#include "plot/model/plot_records.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/diag_window.h"

#include <memory>

namespace {

class DiagramPicture : public InfoPicture {
public:
    DiagramPicture() : device_(nullptr, "") {}
    PlotPage page;

    void Paint(win::DC& dc, const win::RECT& area) override {
        device_.AttachOutput(&dc);
        device_.SetOutputRect(area);
        for (int32_t i = 0; i < page.Count(); ++i) {
            Diagram* d = page.DiagramAt(i);
            if (!d) continue;
            device_.ScaleForOutput(*d, 0, 0);
            d->Draw(&device_, i, 0);
        }
        device_.DetachOutput();
    }

private:
    DiagWindow device_;
};

// A diagram of the type with its default axes around the curve, fitted to it.
Diagram* DiagramAroundCurve(Curve* curve, int32_t type) {
    Diagram* d = NewDefaultDiagram(type);
    d->AddCurve(curve);
    d->AutoScaleAll(true);
    return d;
}

std::unique_ptr<InfoPicture> ReadPicture(xdfile& file, int32_t type, const char*& error) {
    auto picture = std::make_unique<DiagramPicture>();
    error = nullptr;
    switch (type) {
    case kXdfDiagram: {
        auto d = std::make_unique<Diagram>(kDiagram2D);
        error = ReadDiagram(file, -1, *d, kReadAll, nullptr, false);
        if (!error) picture->page.Append(new PlotPageEntry(d.release(), 0));
        break;
    }
    case kXdfAxis: {
        auto axis = std::make_unique<Axis>();
        int32_t id = -1, diagramType = -1;
        error = ReadAxis(file, -1, *axis, &id, &diagramType);
        if (error) break;
        Diagram* d = NewDefaultDiagram(
            diagramType == kDiagram3D || diagramType == kDiagramContour ? diagramType : kDiagram2D);
        if (id >= 0) {
            // The read axis takes the place of the default one of its kind.
            d->DeleteAxisKeepLinks(id);
            d->InsertAxis(id % 3, id / 3, axis.release());
        }
        picture->page.Append(new PlotPageEntry(d, 0));
        break;
    }
    case kXdfCurve: {
        Curve* curve = Curve::ConstructEmpty(kDiagram2D);
        error = ReadCurve(file, -1, *curve, nullptr, false, false);
        if (error) {
            delete curve;
            break;
        }
        picture->page.Append(new PlotPageEntry(DiagramAroundCurve(curve, kDiagram2D), 0));
        break;
    }
    case kXdfPlot: {
        PlotRecord record{};
        int32_t colors[kPlotPaletteSize] = {};
        error = ReadPlotPage(file, -1, record, colors, picture->page);
        break;
    }
    default:
        return nullptr;
    }
    if (error) return nullptr;
    return picture;
}

} // namespace

void InstallInfoPictures() {
    SetInfoPictureReader(&ReadPicture);
}

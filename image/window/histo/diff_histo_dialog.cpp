/*
 * Shows how far the images of a list deviate, either as a histogram or as a course over the list
 * positions. Each change of a box in the dialog stores the choices in a file-wide variable,
 * computes the plot from the list and puts it into a second file-wide variable, from which the
 * widget paints. A plot without points carries a message, which is drawn in its place. Because the
 * choices are stored at every click, they survive until the next dialog even when this one is
 * cancelled.
 */
#include "image/window/histo/diff_histo_dialog.h"

#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "uikit/dialogs/help_services.h"
#include "platform/qt/dialog.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

DeviationChoices g_choices;
DeviationPlot g_shown;

constexpr const char* kNoDistribution = "\nDie Abweichungen haben keine darstellbare Verteilung!";

// Leaves x empty, which is the sign by which the painting code shows the message and skips the
// axes.
DeviationPlot Empty() {
    DeviationPlot plot;
    plot.message = kNoDistribution;
    return plot;
}

} // namespace

DeviationPlot ComputeDeviationPlot(const ImageList& list, const DeviationChoices& choices) {
    // The range is half open, and the loop clamps it to the list, so a block reaching beyond
    // either end does no harm. The master is left out whatever the choices say.
    int32_t first = 0, last = int32_t(list.Count());
    if (choices.blockOnly) list.BlockRange(first, last);
    std::vector<double> values, index;
    for (int32_t s = std::max(0, first); s < std::min(last, int32_t(list.Count())); ++s) {
        if (s == list.master) continue;
        const ImageListEntry* e = list.Entry(uint32_t(s));
        if (!e || (!e->IsMarked() && !choices.unmarked)) continue;
        // Deviations are stored in 1/256 steps: 384 becomes 1.5.
        values.push_back(e->deviation / 256.0);
        index.push_back(s);
    }
    // A single value has no spread to divide into bins; the course is refused for it as well.
    if (values.size() < 2) return Empty();

    DeviationPlot plot;
    if (choices.course) {
        // The points stand at their list positions, so skipped entries leave gaps. The running sum
        // stays empty here even when its box is ticked.
        plot.x = index;
        plot.y = values;
        plot.title = "Abweichungen";
    } else {
        const double n = double(values.size());
        int32_t bins = int32_t(values.size());
        // Up to 16 values there is one bin per value, beyond that the number grows with the
        // logarithm: 100 values give 16 + int(0.66 * 12) = 23 bins.
        if (values.size() > 16) bins = 16 + int32_t((std::log(n) / std::log(16.0) - 1) * 12);
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        const double min = *lo, max = *hi;
        // Equal values would give bins of width 0 and a division by zero below.
        if (min == max) return Empty();
        double width = (max - min) / bins;
        // Mismatches are stored in 1/256 steps: finer bins would be empty between them.
        if (width < 1.0 / 256) {
            // Two values one step apart would get 2 bins of 1/512; they end up in one bin of 1/256
            // instead. The lower limit of 1 guards the division that follows.
            bins = std::max(1, int32_t((max - min) * 256));
            width = (max - min) / bins;
        }
        plot.y.assign(size_t(bins), 0.0);
        // The largest value lies exactly on the upper end and would get the index `bins`, so it is
        // moved into the last bin.
        for (double v : values)
            plot.y[size_t(std::min(int32_t(std::floor((v - min) / width)), bins - 1))] += 1;
        double sum = 0;
        for (int32_t b = 0; b < bins; ++b) {
            // x holds the centre of each bin, and the running sum gains one entry per bin, so its
            // indices match those of x.
            plot.x.push_back(min + width / 2 + b * width);
            sum += plot.y[size_t(b)];
            if (choices.integral) plot.integral.push_back(sum);
        }
        plot.title = "Abweichungshistogramm";
    }
    // One unit of headroom keeps the highest bar below the frame.
    plot.yTop = *std::max_element(plot.y.begin(), plot.y.end()) + 1;
    return plot;
}

const DeviationPlot& ShownDeviationPlotForTesting() {
    return g_shown;
}

namespace {

// Bars or points of the plot on a white ground, the running sum as a red line
// over its own scale.
class DeviationWidget : public QWidget {
public:
    explicit DeviationWidget(QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const DeviationPlot& plot = g_shown;
        const QRectF area = QRectF(rect()).adjusted(30, 18, -30, -18);
        if (plot.x.empty()) {
            painter.drawText(rect(), Qt::AlignCenter,
                             QString::fromUtf8(plot.message.c_str()).trimmed());
            return;
        }
        painter.drawText(QRectF(0, 0, width(), 16), Qt::AlignHCenter,
                         QString::fromUtf8(plot.title.c_str()));
        painter.drawRect(area);
        const auto [xl, xh] = std::minmax_element(plot.x.begin(), plot.x.end());
        // A histogram of one bin has no span. The small minimum avoids 0 / 0, and its bar then
        // stands at the left edge.
        const double x0 = *xl, span = std::max(1e-12, *xh - *xl);
        const auto X = [&](double x) { return area.left() + (x - x0) / span * area.width(); };
        // Widget coordinates grow downwards, hence the subtraction from the bottom.
        const auto Y = [&](double y, double top) {
            return area.bottom() - y / std::max(1e-12, top) * area.height();
        };
        painter.setPen(QPen(QColor(0, 0, 160), 1));
        for (size_t i = 0; i < plot.x.size(); ++i)
            painter.drawLine(QPointF(X(plot.x[i]), area.bottom()),
                             QPointF(X(plot.x[i]), Y(plot.y[i], plot.yTop)));
        if (!plot.integral.empty()) {
            painter.setPen(QPen(QColor(200, 0, 0), 1));
            // The last sum is the number of values counted, so the red line always ends at the
            // upper edge, whatever scale the bars use.
            const double top = plot.integral.back();
            for (size_t i = 1; i < plot.integral.size(); ++i)
                painter.drawLine(QPointF(X(plot.x[i - 1]), Y(plot.integral[i - 1], top)),
                                 QPointF(X(plot.x[i]), Y(plot.integral[i], top)));
        }
    }
};

// F1: the part on the histogram of the alignment's deviations.
constexpr int32_t kDeviationHistogramHelp = 7676;

// Holds the list by reference, so the list must live as long as the dialog runs.
class DiffHistoDialog : public win::Dialog {
public:
    DiffHistoDialog(win::Window* parent, const ImageList& list, bool unmarkedFirst)
        : win::Dialog(parent, kDiffHistoDialog), list_(list), unmarkedFirst_(unmarkedFirst) {}

protected:
    void SetupWindow() override {
        win::Dialog::SetupWindow();
        MarkHelpTopic(*this, kDeviationHistogramHelp);
        // The control from the dialog template only marks the place: the plot widget takes over
        // its geometry and the control is hidden. Without it plot_ stays null, which Redraw allows
        // for. The dialog's widget is the parent and so deletes the plot.
        if (win::Window* place = GetDlgItem(kDiffHistoPlot); place && place->Widget()) {
            plot_ = new DeviationWidget(Widget());
            plot_->setGeometry(place->Widget()->geometry());
            plot_->setObjectName(QStringLiteral("deviations"));
            place->Widget()->hide();
            plot_->show();
        }
        // Only ever switches the choice on, and does so in the remembered choices, so it still
        // holds in the next dialog.
        if (unmarkedFirst_) g_choices.unmarked = true;
        const bool hasBlock = list_.IsBlockRangeActive();
        // The master is left out of both counts, as it is from the plot.
        int32_t frames = 0, marked = 0;
        for (uint32_t s = 0; s < list_.Count(); ++s)
            if (int32_t(s) != list_.master) {
                ++frames;
                if (list_.Entry(s)->IsMarked()) ++marked;
            }
        // The box for unmarked images can be used only when marked and unmarked ones are mixed: 3
        // marked of 10 enable it, 0 or 10 don't.
        const bool allMarked = marked == 0 || marked == frames;
        CheckDlgButton(kDiffHistoBlockOnly, g_choices.blockOnly);
        CheckDlgButton(kDiffHistoUnmarked, g_choices.unmarked);
        CheckDlgButton(kDiffHistoIntegral, g_choices.integral);
        CheckDlgButton(g_choices.course ? kDiffHistoCourse : kDiffHistoHistogram, 1);
        if (win::Window* w = GetDlgItem(kDiffHistoBlockOnly)) w->EnableWindow(hasBlock);
        if (win::Window* w = GetDlgItem(kDiffHistoUnmarked)) w->EnableWindow(!allMarked);
        Redraw();
    }
    bool PreProcessMsg(win::MSG& msg) override {
        return HelpKeyOpensTopic(*this, msg, kDeviationHistogramHelp) ||
               win::Dialog::PreProcessMsg(msg);
    }
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override {
        switch (int(id)) {
        case kDiffHistoBlockOnly:
        case kDiffHistoUnmarked:
        case kDiffHistoIntegral:
        case kDiffHistoCourse:
        case kDiffHistoHistogram: {
            // The base class handles the click first; then all the states are read again, since a
            // click on one radio button also changes the other.
            const bool handled = win::Dialog::EvCommand(id, control, notifyCode);
            g_choices.blockOnly = IsDlgButtonChecked(kDiffHistoBlockOnly) == win::BST_CHECKED;
            g_choices.unmarked = IsDlgButtonChecked(kDiffHistoUnmarked) == win::BST_CHECKED;
            g_choices.integral = IsDlgButtonChecked(kDiffHistoIntegral) == win::BST_CHECKED;
            g_choices.course = IsDlgButtonChecked(kDiffHistoCourse) == win::BST_CHECKED;
            Redraw();
            return handled;
        }
        default:
            return win::Dialog::EvCommand(id, control, notifyCode);
        }
    }

private:
    void Redraw() {
        // Without a block the block choice has nothing to restrict.
        DeviationChoices choices = g_choices;
        // Changed in a copy only, so the remembered block choice comes back for a list that has a
        // block.
        if (!list_.IsBlockRangeActive()) choices.blockOnly = false;
        // The plot must be replaced before update(), as the later paint event reads g_shown and
        // receives no data of its own.
        g_shown = ComputeDeviationPlot(list_, choices);
        if (plot_) plot_->update();
    }

    const ImageList& list_;
    bool unmarkedFirst_;
    DeviationWidget* plot_ = nullptr;
};

} // namespace

bool RunDiffHistoDialog(win::Window* parent, const ImageList& list, bool unmarkedFirst) {
    // Comes before the dialog is constructed, which refers to its template by id.
    RegisterImagewinResources();
    DiffHistoDialog dialog(parent, list, unmarkedFirst);
    return dialog.Execute() == win::IDOK;
}

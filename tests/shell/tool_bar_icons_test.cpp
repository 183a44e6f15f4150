// The pictures a person sees on the tool-bar buttons and in the title bars: every
// button bitmap and every kind of window has a drawing of its own, sharp at the
// sizes the desktop asks for, and the buttons on screen show those drawings.
#include "support/shell/shell_fixture.h"

#include "platform/qt/icon.h"
#include "shell/docwin/window_icons.h"
#include "shell/frame/tool_bars.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <set>

namespace {

// Every bitmap id of the tool-bar groups, with the group that first shows it.
std::map<int, std::size_t> BitmapIds() {
    std::map<int, std::size_t> ids;
    const auto& groups = ToolBarGroupTable();
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const ToolBarEntry& e : groups[g].entries)
            if (e.command != 0 && e.bitmap != kNumberField) ids.emplace(e.bitmap, g);
    return ids;
}

QImage Rendered(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    icon.paint(&p, QRect(0, 0, size, size), Qt::AlignCenter, mode);
    return image;
}

// What a drawing shows at one size: how many pixels are covered.
struct Coverage {
    int covered = 0;
};

Coverage CoverageOf(const QImage& image) {
    Coverage c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128) ++c.covered;
    return c;
}

// The letter tile that stood in for a drawing: a tinted square over nearly the
// whole button in one colour with the initial in another.
bool LooksLikeLetterTile(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) ++counts[image.pixel(x, y)];
    int most = 0;
    for (const auto& [colour, n] : counts)
        most = std::max(most, n);
    return most > image.width() * image.height() / 2;
}

// How far a part of a screenshot differs from a drawing placed into it at the
// best offset near `origin`: the share of the drawing's opaque pixels that differ.
double Mismatch(const QImage& shot, const QImage& drawing, QPoint origin) {
    double best = 1.0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int opaque = 0, differ = 0;
            for (int y = 0; y < drawing.height(); ++y)
                for (int x = 0; x < drawing.width(); ++x) {
                    const QRgb want = drawing.pixel(x, y);
                    if (qAlpha(want) < 255) continue;
                    ++opaque;
                    const QPoint at = origin + QPoint(x + dx, y + dy);
                    if (!shot.rect().contains(at)) {
                        ++differ;
                        continue;
                    }
                    const QRgb got = shot.pixel(at);
                    if (std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                            std::abs(qBlue(got) - qBlue(want)) >
                        60)
                        ++differ;
                }
            if (opaque) best = std::min(best, double(differ) / opaque);
        }
    return best;
}

class ToolBarIconsTest : public ShellTest {
protected:
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // Checks that every button of a bar shows its bitmap's drawing on screen.
    void ExpectDrawnButtons(QToolBar& bar, const std::vector<ToolBarEntry>& entries) {
        std::map<int, int> bitmapOf;
        for (const ToolBarEntry& e : entries)
            if (e.command != 0 && e.bitmap != kNumberField) bitmapOf[e.command] = e.bitmap;
        int checked = 0;
        for (QAction* a : bar.actions()) {
            if (a->isSeparator() || !bitmapOf.count(a->data().toInt())) continue;
            auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(a));
            ASSERT_NE(button, nullptr);
            const int bitmap = bitmapOf[a->data().toInt()];
            SCOPED_TRACE(testing::Message()
                         << "bitmap " << bitmap << " on " << bar.windowTitle().toStdString());
            // The general bar's commands are the main menu's: each has its hint;
            // the commands without menu text have theirs from the bars' strings.
            const int command = a->data().toInt();
            if (&bar == frame->Harbor()->Bar(0) || command == 7214 || command == 9369 ||
                command == 9332) {
                EXPECT_FALSE(a->toolTip().isEmpty()) << command;
                EXPECT_FALSE(a->statusTip().isEmpty()) << command;
            }
            // A loaded machine may still be laying the bar out or updating the
            // commands' states: wait for the drawing rather than a fixed number of
            // event rounds, and report the last mismatch when it never comes.
            double mismatch = 1.0;
            (void)QTest::qWaitFor(
                [&] {
                    const QImage shot = button->grab().toImage();
                    const QSize size = bar.iconSize();
                    const QIcon::Mode mode = a->isEnabled() ? QIcon::Normal : QIcon::Disabled;
                    const QImage drawing = Rendered(win::IconResource(bitmap), size.width(), mode);
                    const QPoint origin((shot.width() - size.width()) / 2,
                                        (shot.height() - size.height()) / 2);
                    mismatch =
                        Mismatch(shot.convertToFormat(QImage::Format_ARGB32), drawing, origin);
                    return mismatch < 0.1;
                },
                30000);
            EXPECT_LT(mismatch, 0.1);
            ++checked;
        }
        EXPECT_EQ(checked, int(bitmapOf.size()));
    }
};

} // namespace

TEST(ToolBarIcons, EveryBitmapAndWindowKindHasItsDrawing) {
    RegisterWindowIcons();
    std::vector<int> ids;
    for (const auto& [bitmap, group] : BitmapIds())
        ids.push_back(bitmap);
    ids.insert(ids.end(), std::begin(kWindowIconIds), std::end(kWindowIconIds));
    for (int id : ids) {
        SCOPED_TRACE(testing::Message() << "icon " << id);
        const QIcon icon = win::IconResource(id);
        ASSERT_FALSE(icon.isNull());
        for (int size : {16, 24, 32}) {
            const QImage image = Rendered(icon, size);
            const Coverage c = CoverageOf(image);
            // A drawing covers a good part of its square.
            EXPECT_GT(c.covered, size * size / 12) << size;
            EXPECT_FALSE(LooksLikeLetterTile(image)) << size;
        }
        // On a high-density screen the drawing is made at the finer pixels.
        const QPixmap fine = icon.pixmap(QSize(16, 16), 2.0);
        EXPECT_EQ(fine.size(), QSize(32, 32));
    }
}

TEST(ToolBarIcons, ButtonsOfOneBarAreToldApart) {
    RegisterWindowIcons();
    const auto& groups = ToolBarGroupTable();
    for (const ToolBarGroup& g : groups) {
        std::map<int, QImage> seen;
        for (const ToolBarEntry& e : g.entries) {
            if (e.command == 0 || e.bitmap == kNumberField) continue;
            seen.emplace(e.bitmap, Rendered(win::IconResource(e.bitmap), 16));
        }
        for (auto a = seen.begin(); a != seen.end(); ++a)
            for (auto b = std::next(a); b != seen.end(); ++b)
                EXPECT_NE(a->second, b->second)
                    << g.name << ": " << a->first << " and " << b->first;
    }
}

TEST(ToolBarIcons, DisabledButtonsAreGreyed) {
    RegisterWindowIcons();
    const QImage image = Rendered(win::IconResource(11017), 16, QIcon::Disabled);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) == 0) continue;
            EXPECT_LE(std::abs(qRed(px) - qBlue(px)), 8) << x << "," << y;
        }
}

TEST_F(ToolBarIconsTest, TheBarsOnScreenShowTheDrawings) {
    GroupHarbor& harbor = *frame->Harbor();
    frame->MainWindow()->resize(1400, 700);
    Settle();
    const auto& groups = ToolBarGroupTable();
    ExpectDrawnButtons(*harbor.Bar(0), groups[0].entries);
    // Each window kind's group in turn on the window bar.
    for (std::size_t g = 1; g < groups.size(); ++g) {
        harbor.SwitchGroup(groups[g].firstId, 0);
        Settle();
        ASSERT_EQ(harbor.ShownGroup(), int(g));
        ExpectDrawnButtons(*harbor.Bar(1), groups[g].entries);
    }
}

TEST_F(ToolBarIconsTest, EveryWindowKindShowsItsOwnIcon) {
    const std::pair<int32_t, int> kinds[] = {
        {100, kDataViewIcon},    {5099, kCommandWindowIcon}, {5101, kProjectDescriptionIcon},
        {5102, kInputGridIcon},  {5202, kEditorWindowIcon},  {5302, kOpticsWindowIcon},
        {10302, kFitWindowIcon}, {15302, kPlotWindowIcon},   {20302, kImageWindowIcon},
    };
    for (const auto& [windowId, icon] : kinds) {
        SCOPED_TRACE(testing::Message() << "window " << windowId);
        auto* w = new DMDIChild(client, "Fenster", windowId);
        ASSERT_TRUE(w->CreateWithSize(200, 150, -1));
        Settle();
        const QImage got = w->Widget()->windowIcon().pixmap(QSize(16, 16), 1.0).toImage();
        const QImage want = win::IconResource(icon).pixmap(QSize(16, 16), 1.0).toImage();
        EXPECT_EQ(got.convertToFormat(QImage::Format_ARGB32),
                  want.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(WindowIconOfId(windowId), icon);
        w->Destroy(0);
    }
    // Windows without an icon of their own, as dialogs, show the program's.
    EXPECT_FALSE(win::NamedIconResource("velquo").isNull());
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), win::NamedIconResource("velquo").cacheKey());
}

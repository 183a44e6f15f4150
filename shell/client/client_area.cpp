// The empty area of the MDI client: panning with the left button, the horizontal
// wheel, and the context menu that opens the program's windows.
#include "shell/client/velquo.h"

#include "platform/qt/menu.h"
#include "platform/qt/qtext.h"

#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

using namespace win;

namespace {

// Follows the mouse while the left button is held on the empty area: the area
// scrolls along each axis that has a scroll bar.
class AreaHandler : public QObject {
public:
    AreaHandler(Velquo& client, QMdiArea& area)
        : QObject(&area), client_(client), area_(area), viewport_(area.viewport()) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The viewport as it was when the filter was installed: while the area is
        // destroyed it is no scroll area any more, and must not be asked.
        if (watched != viewport_) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            panning_ = true;
            from_ = mouse->position().toPoint();
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!panning_ || !(mouse->buttons() & Qt::LeftButton)) return false;
            const QPoint at = mouse->position().toPoint();
            Pan(area_.horizontalScrollBar(), at.x() - from_.x());
            Pan(area_.verticalScrollBar(), at.y() - from_.y());
            from_ = at;
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!panning_) return false;
            panning_ = false;
            area_.viewport()->update();
            return true;
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            const int dx = wheel->angleDelta().x();
            if (dx == 0 || wheel->angleDelta().y() != 0) return false;
            QScrollBar* bar = area_.horizontalScrollBar();
            if (!bar || !bar->isVisible()) return false;
            const int step =
                (wheel->modifiers() & Qt::ShiftModifier) ? bar->pageStep() : bar->singleStep();
            bar->setValue(bar->value() + (dx < 0 ? step : -step));
            return true;
        }
        case QEvent::ContextMenu: {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            const Menu menu(Velquo::AreaMenuItems());
            TrackPopupMenu(menu, TPM_RIGHTBUTTON, menuEvent->globalPos().x(),
                           menuEvent->globalPos().y(), &client_);
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Content follows the mouse: a move to the right shows what lies further left.
    static void Pan(QScrollBar* bar, int delta) {
        if (delta != 0 && bar && bar->isVisible()) bar->setValue(bar->value() - delta);
    }

    Velquo& client_;
    QMdiArea& area_;
    const QObject* viewport_;
    bool panning_ = false;
    QPoint from_;
};

} // namespace

std::vector<MenuItem> Velquo::AreaMenuItems() {
    static const struct {
        int id;
        const char* text;
    } entries[] = {
        {7492, "&Datenansichtsfenster...\tStrg+Shift+D "},
        {7493, "B&ildbearbeitung\tStrg+Shift+I  "},
        {7187, "Datenein&gabefenster...\tStrg+G"},
        {7496, "&Plotfenster...\tStrg+Shift+P "},
        {7495, "Kurven&fit\tStrg+F "},
        {7497, "&Editorfenster\tStrg+Shift+E "},
        {7498, "Op&tik-Fenster\tStrg+Shift+T "},
        {7494, "&Befehlszeile\tStrg+Shift+B "},
        {7119, "Pro&jektbeschreibung\tStrg+Shift+J "},
        {7192, "Datensatzver&waltung\tStrg+W"},
    };
    std::vector<MenuItem> items;
    for (const auto& e : entries) {
        MenuItem item;
        item.id = e.id;
        item.text = e.text;
        items.push_back(item);
    }
    return items;
}

void Velquo::InstallAreaHandling() {
    QMdiArea* area = Area();
    if (!area) return;
    area->viewport()->installEventFilter(new AreaHandler(*this, *area));
    area->viewport()->setContextMenuPolicy(Qt::DefaultContextMenu);
}

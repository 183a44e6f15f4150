// MenuButton: the arrow glyph, the pressed state and the drop-down menu.
#include "uikit/dialogs/menu_button.h"

#include "platform/qt/qtext.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

using namespace win;

namespace {

// The 5-by-3 pixel arrow pointing down: black when enabled, grey when disabled.
QPixmap ArrowGlyph(const QColor& colour) {
    QPixmap pixmap(5, 3);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(colour);
    p.drawLine(0, 0, 4, 0);
    p.drawLine(1, 1, 3, 1);
    p.drawPoint(2, 2);
    return pixmap;
}

} // namespace

MenuButton::MenuButton(Window* parent, int id) : Button(parent, id) {}

MenuButton::~MenuButton() = default;

void MenuButton::SetMenu(std::unique_ptr<Menu> menu) {
    menu_ = std::move(menu);
}

QWidget* MenuButton::MakeWidget(QWidget* parentWidget) {
    QWidget* w = Button::MakeWidget(parentWidget);
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        QIcon glyph;
        glyph.addPixmap(ArrowGlyph(Qt::black), QIcon::Normal);
        glyph.addPixmap(ArrowGlyph(Qt::gray), QIcon::Disabled);
        b->setIcon(glyph);
        b->setIconSize(QSize(5, 3));
        // Pressing opens the menu at once, as the mouse goes down.
        QObject::connect(b, &QPushButton::pressed, b, [b] {
            if (auto* self = dynamic_cast<MenuButton*>(Window::FromExactWidget(b)))
                self->Send(BM_SETSTATE, 1, 0);
        });
    }
    return w;
}

LRESULT MenuButton::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != BM_SETSTATE) return Button::DefWindowProc(msg, wParam, lParam);
    if (wParam == 0) {
        pressed_ = false;
        if (QAbstractButton* b = AbstractButton()) b->setDown(false);
        return 0;
    }
    if (pressed_) return 0;
    pressed_ = true;
    if (!HasFocus()) SetFocus();
    if (QAbstractButton* b = AbstractButton()) b->setDown(true);
    DropDown();
    return 0;
}

void MenuButton::DropDown() {
    if (!menu_) menu_ = Menu::Load(GetId());
    // The handle survives the menu run even if a command ends the dialog.
    const HWND self = GetHandle();
    if (menu_ && IsCreated()) {
        const RECT r = GetWindowRect();
        TrackPopupMenu(*menu_, TPM_RIGHTALIGN | TPM_RIGHTBUTTON, r.right, r.bottom, Parent());
    }
    // Also without a menu: the press has no effect and leaves the button up.
    if (IsWindow(self)) Send(BM_SETSTATE, 0, 0);
}

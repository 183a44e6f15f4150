// Layout checks on the real widgets of a dialog.
#include "layout_check.h"

#include "platform/qt/window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstdlib>

namespace {

// The text as shown: "&&" is one "&", a single "&" marks the mnemonic.
QString Shown(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // In "A&&B" the first "&" is skipped and the second is copied without being tested again,
        // giving "A&B"; "&OK" gives "OK". The size test keeps a lone "&" at the very end.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The width a control needs for its text beside its decoration.
int NeededWidth(QWidget* w, const QString& shown) {
    const QFontMetrics fm(w->font());
    int width = fm.horizontalAdvance(shown);
    // Check boxes and radio buttons share this sum: text width, indicator width and the gap
    // between them, as the style reports them for this widget.
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(w);
        const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
        width += w->style()->pixelMetric(
            radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &opt, w);
        width += w->style()->pixelMetric(
            radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, &opt, w);
    } else if (qobject_cast<QPushButton*>(w)) {
        width += 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
    } else if (qobject_cast<QGroupBox*>(w)) {
        width += 16;
    }
    return width;
}

} // namespace

std::vector<LayoutProblem> CheckDialogLayout(win::Window& dialog) {
    std::vector<LayoutProblem> problems;
    QWidget* top = dialog.Widget();
    // The finding carries id 0 because no control is involved; an empty list would read as a
    // dialog without problems.
    if (!top) return {{0, "dialog not created"}};
    const QRect client = top->rect();
    for (win::Window* c : dialog.Children()) {
        QWidget* w = c->Widget();
        // isVisibleTo() asks whether the control would show if the dialog did, so a dialog that is
        // not on screen can be checked too. Widgets that are windows of their own have no place in
        // the client area.
        if (!w || !w->isVisibleTo(top) || w->isWindow()) continue;
        const QRect r = w->geometry();
        if (!client.contains(r)) problems.push_back({c->GetId(), "outside the client area"});
        QString text;
        bool wraps = false;
        bool raw = false;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // A label may show its ampersands; measured as written, it fits either way.
            text = l->text();
            wraps = l->wordWrap();
            raw = true;
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            text = g->title();
        }
        // Controls of other kinds leave the text empty and end here, after the position check.
        if (text.isEmpty()) continue;
        const QFontMetrics fm(w->font());
        const QString shown = raw ? text : Shown(text);
        if (wraps) {
            // The height of 10000 leaves room for the wrapped lines, so the result tells the
            // height needed at the label's width. A single word wider than the label shows up as
            // excess width.
            const QRect need =
                fm.boundingRect(QRect(0, 0, r.width(), 10000), Qt::TextWordWrap, shown);
            if (need.height() > r.height() || need.width() > r.width())
                problems.push_back({c->GetId(), "text cut off: " + shown.toStdString()});
        } else if (NeededWidth(w, shown) > r.width() || fm.height() > r.height() + 2) {
            problems.push_back({c->GetId(), "text cut off: " + shown.toStdString()});
        }
    }
    return problems;
}

QImage RenderDialog(win::Window& dialog, const char* name) {
    QWidget* top = dialog.Widget();
    if (!top) return {};
    QImage image = top->grab().toImage();
    // A variable set to an empty string counts as not set; the image is returned either way.
    if (const char* dir = std::getenv("VELQUO_SCREENSHOT_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        image.save(QString::fromLocal8Bit(dir) + "/" + QString::fromLatin1(name) + ".png");
    }
    return image;
}

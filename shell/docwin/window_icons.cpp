// The window icons are drawn at start-up rather than read from image files: a
// rounded tile in the kind's colour with a small sign of what the window shows,
// at 16 and 32 pixels so that title bars and task lists both get a sharp one.
#include "shell/docwin/window_icons.h"

#include "platform/qt/icon.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

enum class Sign { Curve, Axes, Layers, Peak, Frame, Sliders };

struct IconSpec {
    int id;
    QRgb tile;
    Sign sign;
};

constexpr IconSpec kIcons[] = {
    {kPlotWindowIcon, qRgb(40, 90, 170), Sign::Axes},
    {kSettingsDialogIcon, qRgb(110, 110, 120), Sign::Sliders},
    {kDataViewIcon, qRgb(30, 130, 90), Sign::Curve},
    {kOpticsWindowIcon, qRgb(150, 60, 150), Sign::Layers},
    {kFitWindowIcon, qRgb(190, 100, 20), Sign::Peak},
    {kImageWindowIcon, qRgb(20, 20, 30), Sign::Frame},
};

QPixmap Draw(const IconSpec& spec, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(spec.tile));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    QPen pen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (spec.sign) {
    case Sign::Axes: {
        p.drawPolyline(QPolygonF({QPointF(7, 6), QPointF(7, 25), QPointF(26, 25)}));
        p.setPen(QPen(QColor(255, 210, 80), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawPolyline(
            QPolygonF({QPointF(9, 21), QPointF(14, 13), QPointF(19, 17), QPointF(25, 8)}));
        break;
    }
    case Sign::Curve: {
        QPainterPath path(QPointF(5, 22));
        path.cubicTo(QPointF(11, 2), QPointF(19, 30), QPointF(27, 10));
        p.drawPath(path);
        break;
    }
    case Sign::Layers:
        for (int k = 0; k < 3; ++k)
            p.drawLine(QPointF(6, 10 + 6 * k), QPointF(26, 10 + 6 * k));
        p.setPen(QPen(QColor(255, 230, 120), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 4), QPointF(16, 27));
        break;
    case Sign::Peak: {
        QPainterPath path(QPointF(5, 25));
        path.cubicTo(QPointF(13, 25), QPointF(13, 6), QPointF(16, 6));
        path.cubicTo(QPointF(19, 6), QPointF(19, 25), QPointF(27, 25));
        p.drawPath(path);
        break;
    }
    case Sign::Frame:
        p.drawRect(QRectF(6, 7, 20, 18));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 240, 180));
        p.drawEllipse(QPointF(19, 13), 3, 3);
        break;
    case Sign::Sliders:
        p.drawLine(QPointF(6, 11), QPointF(26, 11));
        p.drawLine(QPointF(6, 21), QPointF(26, 21));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 11), 3, 3);
        p.drawEllipse(QPointF(21, 21), 3, 3);
        break;
    }
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace

void RegisterWindowIcons() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const IconSpec& spec : kIcons) {
        QIcon icon;
        icon.addPixmap(Draw(spec, 16));
        icon.addPixmap(Draw(spec, 32));
        win::RegisterIconResource(spec.id, icon);
    }
}

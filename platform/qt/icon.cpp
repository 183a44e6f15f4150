// Icon resources by id.
#include "platform/qt/icon.h"

#include "platform/base/win_constants.h"
#include "platform/qt/window.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <charconv>
#include <map>
#include <memory>
#include <tuple>

namespace win {
namespace {

std::map<int, QIcon>& IconRegistry() {
    static std::map<int, QIcon> registry;
    return registry;
}

std::map<std::string, QIcon, std::less<>>& Named() {
    static std::map<std::string, QIcon, std::less<>> named;
    return named;
}

// An icon drawn from its SVG text at the size and pixel density asked for, so
// it is sharp in a tool bar, a title bar and on high-density screens alike. The
// disabled look is the drawing in grey at half strength.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(std::shared_ptr<QSvgRenderer> renderer)
        : renderer_(std::move(renderer)), drawn_(std::make_shared<Drawn>()) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // The size is in device pixels, as the icon asks for it.
    // A drawing is made once per size, look and density: Qt keeps the images
    // it scales from an icon in its pixmap cache under the image's identity, so
    // a new image for every window that shows the icon would fill that cache.
    QPixmap scaledPixmap(const QSize& pixels, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        if (pixels.isEmpty()) return {};
        const auto key = std::make_tuple(pixels.width(), pixels.height(), int(mode), scale);
        if (const auto it = drawn_->find(key); it != drawn_->end()) return it->second;
        QPixmap pixmap = Draw(pixels, mode, state, scale);
        drawn_->emplace(key, pixmap);
        return pixmap;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }
    QIconEngine* clone() const override { return new SvgIconEngine(renderer_, drawn_); }
    QString key() const override { return QStringLiteral("velquo-svg"); }

private:
    using Drawn = std::map<std::tuple<int, int, int, qreal>, QPixmap>;

    SvgIconEngine(std::shared_ptr<QSvgRenderer> renderer, std::shared_ptr<Drawn> drawn)
        : renderer_(std::move(renderer)), drawn_(std::move(drawn)) {}

    QPixmap Draw(const QSize& pixels, QIcon::Mode mode, QIcon::State, qreal scale) const {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            renderer_->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
        if (mode == QIcon::Disabled) {
            image = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const int grey = 128 + qGray(line[x]) / 2;
                    line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
                }
            }
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    std::shared_ptr<QSvgRenderer> renderer_;
    std::shared_ptr<Drawn> drawn_;
};

} // namespace

QIcon IconResource(int id) {
    const auto it = IconRegistry().find(id);
    return it == IconRegistry().end() ? QIcon() : it->second;
}

int RegisterSvgIcon(const char* name, const std::string& svg, std::string* error) {
    auto renderer = std::make_shared<QSvgRenderer>(QByteArray::fromStdString(svg));
    if (!renderer->isValid()) {
        if (error) *error = "the drawing cannot be read";
        return -1;
    }
    std::string_view base(name);
    if (const auto slash = base.rfind('/'); slash != std::string_view::npos)
        base.remove_prefix(slash + 1);
    if (base.size() > 4 && base.substr(base.size() - 4) == ".svg") base.remove_suffix(4);
    QIcon icon(new SvgIconEngine(std::move(renderer)));
    int id = 0;
    const auto [end, fault] = std::from_chars(base.data(), base.data() + base.size(), id);
    if (fault == std::errc() && end == base.data() + base.size() && id > 0)
        RegisterIconResource(id, icon);
    else
        Named()[std::string(base)] = icon;
    return 1;
}

QIcon NamedIconResource(std::string_view name) {
    const auto it = Named().find(name);
    return it == Named().end() ? QIcon() : it->second;
}

void RegisterIconResource(int id, const QIcon& icon) {
    if (icon.isNull())
        IconRegistry().erase(id);
    else
        IconRegistry()[id] = icon;
}

std::unique_ptr<Icon> LoadIconResource(int id, int cx, int cy) {
    auto it = IconRegistry().find(id);
    if (it == IconRegistry().end()) return nullptr;
    if (cx <= 0 || cy <= 0) {
        cx = GetSystemMetrics(SM_CXICON);
        cy = GetSystemMetrics(SM_CYICON);
    }
    // One image at the asked size, as the system's loader makes it.
    const QPixmap pixmap = it->second.pixmap(QSize(cx, cy));
    if (pixmap.isNull()) return nullptr;
    return std::make_unique<Icon>(QIcon(pixmap), cx, cy);
}

} // namespace win

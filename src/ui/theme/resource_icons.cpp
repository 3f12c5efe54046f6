/*
 * Turns a name relative to the icon folder into a resource path, an icon or a drawn pixmap. Both
 * loaders go through has_icon() first, so an unknown name ends as a null object instead of a
 * broken one.
 */
#include "ui/theme/resource_icons.hpp"

#include <cmath>

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace tsvo::ui {

QString icon_resource(const QString& relative)
{
    return QStringLiteral(":/icons/") + relative;
}

bool has_icon(const QString& relative)
{
    return !relative.isEmpty() && QFile::exists(icon_resource(relative));
}

QIcon resource_icon(const QString& relative)
{
    return has_icon(relative) ? QIcon(icon_resource(relative)) : QIcon();
}

QPixmap resource_pixmap(const QString& relative, int size, qreal device_pixel_ratio)
{
    if (!has_icon(relative) || size <= 0) {
        return {};
    }
    // Drawn by the SVG renderer itself rather than through QIcon, so the
    // picture does not depend on the icon-engine plugin being deployed.
    QSvgRenderer renderer(icon_resource(relative));
    if (!renderer.isValid()) {
        return {};
    }
    const qreal ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1.0;
    const int side = static_cast<int>(std::ceil(size * ratio));
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    // Set only after painting: with the ratio already in place the painter would count in logical
    // pixels and the drawing would overrun the pixmap. Size 15 at ratio 1.5 gives 22.5, rounded up
    // to 23 device pixels.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace tsvo::ui

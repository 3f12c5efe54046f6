#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's own icons, drawn as SVG under assets/icons and compiled in
// as the Qt resource ":/icons". `relative` names a file below assets/icons,
// e.g. "modules/dashboard.svg".
namespace tsvo::ui {

// The application mark: window icon, title bar and splash.
inline const QString APPLICATION_MARK = QStringLiteral("tessivar.svg");

// ":/icons/" followed by `relative`.
QString icon_resource(const QString& relative);

// Whether the icon was compiled in.
bool has_icon(const QString& relative);

// The icon, scalable to any size, or a null icon when it was not compiled in.
QIcon resource_icon(const QString& relative);

// The icon drawn on a transparent square of `size` logical pixels for a
// screen of `device_pixel_ratio`; null when it was not compiled in.
QPixmap resource_pixmap(const QString& relative, int size, qreal device_pixel_ratio = 1.0);

} // namespace tsvo::ui

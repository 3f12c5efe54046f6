#include "ui/preview/preview_geometry.hpp"

#include <algorithm>

namespace tsvo::ui {

QRect safe_frame_rect(const QRect& video_area)
{
    const int horizontal = std::max(22, video_area.width() / 12);
    const int vertical = std::max(18, video_area.height() / 12);
    return video_area.adjusted(horizontal, vertical, -horizontal, -vertical);
}

QRectF image_target_rect(const QRect& widget_area, const QSize& image_size, bool fit_to_view, double zoom)
{
    const QRectF area = QRectF(widget_area).adjusted(24, 24, -24, -34);
    if (image_size.isEmpty() || area.width() <= 0 || area.height() <= 0) {
        return {};
    }
    QSizeF size = image_size;
    if (fit_to_view) {
        size.scale(area.size(), Qt::KeepAspectRatio);
    } else {
        size *= zoom;
    }
    return {area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height()};
}

} // namespace tsvo::ui

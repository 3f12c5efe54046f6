/*
 * Works out where an image sits in the preview widget and how its scale is worded.
 * image_target_rect takes the room from image_area, settles the drawn size, then has
 * clamp_image_pan limit the offset before centring. drawn_image_scale reads a drawn rectangle back
 * into a scale, the kind of value image_scale_label formats.
 */
#include "ui/preview/preview_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace tsvo::ui {

QRect safe_frame_rect(const QRect& video_area)
{
    // A 1200 × 600 area is inset by 100 and 50, leaving 1000 × 500.
    const int horizontal = std::max(22, video_area.width() / 12);
    const int vertical = std::max(18, video_area.height() / 12);
    return video_area.adjusted(horizontal, vertical, -horizontal, -vertical);
}

QRectF image_area(const QRect& widget_area)
{
    return QRectF(widget_area).adjusted(24, 24, -24, -34);
}

QRectF image_target_rect(const QRect& widget_area, const QSize& image_size, bool fit_to_view, double zoom,
                         double device_pixel_ratio, QPointF pan)
{
    const QRectF area = image_area(widget_area);
    if (image_size.isEmpty() || area.width() <= 0 || area.height() <= 0) {
        return {};
    }
    QSizeF size = image_size;
    if (fit_to_view) {
        size.scale(area.size(), Qt::KeepAspectRatio);
        pan = {};
    } else {
        // At device pixel ratio 2 and zoom 1, a 1000-pixel image is 500 logical px wide; the 0.01
        // floor rules out dividing by zero.
        size *= zoom / std::max(device_pixel_ratio, 0.01);
    }
    const QPointF centre = area.center() + clamp_image_pan(widget_area, size, pan);
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

QPointF clamp_image_pan(const QRect& widget_area, const QSizeF& drawn_size, QPointF pan)
{
    const QRectF area = image_area(widget_area);
    auto clamp_axis = [](double value, double drawn, double room) {
        // Half the overhang: 1000 drawn in a room of 600 may move 200 either way, while an image
        // that fits gets bounds of 0 and so no pan.
        const double slack = std::max(0.0, (drawn - room) / 2);
        return std::clamp(value, -slack, slack);
    };
    return {clamp_axis(pan.x(), drawn_size.width(), area.width()),
            clamp_axis(pan.y(), drawn_size.height(), area.height())};
}

double drawn_image_scale(const QSize& image_size, const QRectF& target, double device_pixel_ratio)
{
    if (image_size.isEmpty() || target.isEmpty()) {
        return 0.0;
    }
    return target.width() * device_pixel_ratio / image_size.width();
}

QString image_scale_label(double scale, bool fit_to_view)
{
    // The limit below is 9.95 rather than 10 because 9.96 with one decimal would read "10.0%".
    const double percent = scale * 100;
    // Below 10 % one decimal keeps large plates from reading "0%".
    const QString number = percent < 9.95 ? QString::number(percent, 'f', 1) : QString::number(std::lround(percent));
    const QString shown = number + QLatin1Char('%');
    if (fit_to_view) {
        return QStringLiteral("FIT  \u2022  ") + shown;
    }
    // Compared in tenths of a percent, so 99.6 reads "100%" but does not get the 1:1 mark.
    if (std::lround(percent * 10) == 1000) {
        return shown + QStringLiteral("  \u2022  1:1");
    }
    return shown;
}

} // namespace tsvo::ui

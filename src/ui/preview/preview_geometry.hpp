#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

namespace tsvo::ui {

// The transport's height with all its controls in one row, and with the
// speed list and toggles moved to a second row on narrow previews.
inline constexpr int TRANSPORT_HEIGHT = 38;
inline constexpr int TRANSPORT_TWO_ROW_HEIGHT = 70;
inline constexpr double MIN_IMAGE_ZOOM = 0.1;
inline constexpr double MAX_IMAGE_ZOOM = 8.0;

// The video area inset by the larger of 22 px and a twelfth of its width at
// the sides, and of 18 px and a twelfth of its height at top and bottom.
QRect safe_frame_rect(const QRect& video_area);

// The part of the widget an image is placed in: inset by 24 px at left, top
// and right and 34 px at the bottom (the scale label sits in that strip).
QRectF image_area(const QRect& widget_area);

// Where an image is drawn inside the widget. Fitted: scaled into the image
// area with its aspect kept. Otherwise at `zoom` image pixels per device
// pixel, so zoom 1 shows every image pixel on one screen pixel whatever the
// device pixel ratio. Centred in the area, then moved by `pan` (logical px).
QRectF image_target_rect(const QRect& widget_area, const QSize& image_size, bool fit_to_view, double zoom,
                         double device_pixel_ratio = 1.0, QPointF pan = {});

// Keeps a pan within what lets the image still cover the area: an image
// wider (taller) than the area moves at most until its edge meets the area's
// edge; a smaller one stays centred.
QPointF clamp_image_pan(const QRect& widget_area, const QSizeF& drawn_size, QPointF pan);

// Device pixels per image pixel of an image drawn into `target`.
double drawn_image_scale(const QSize& image_size, const QRectF& target, double device_pixel_ratio);

// "FIT  •  42%" while fitted, "100%  •  1:1" at actual size, else "195%".
QString image_scale_label(double scale, bool fit_to_view);

} // namespace tsvo::ui

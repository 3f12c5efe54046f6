#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

namespace tsvo::ui {

inline constexpr int TRANSPORT_HEIGHT = 38;
inline constexpr double MIN_IMAGE_ZOOM = 0.1;
inline constexpr double MAX_IMAGE_ZOOM = 8.0;

// The video area inset by the larger of 22 px and a twelfth of its width at
// the sides, and of 18 px and a twelfth of its height at top and bottom.
QRect safe_frame_rect(const QRect& video_area);

// Where an image is drawn inside the widget: the area inset by 24 px at
// left, top and right and 34 px at the bottom; fitted with its aspect kept,
// or at its own size times the zoom, centred either way.
QRectF image_target_rect(const QRect& widget_area, const QSize& image_size, bool fit_to_view, double zoom);

} // namespace tsvo::ui

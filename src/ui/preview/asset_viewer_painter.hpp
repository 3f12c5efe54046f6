#pragma once

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QString>

#include "ui/preview/luma_histogram.hpp"

class QPainter;

namespace tsvo::ui {

// What the viewer paints besides its child surfaces.
struct ViewerScene {
    QPixmap pixmap{};
    // Where the pixmap goes (see image_target_rect).
    QRectF image_target{};
    bool histogram_visible = false;
    LumaHistogram histogram{};
    // True while a video, text or PDF surface covers the viewer.
    bool surface_visible = false;
    QString asset_name{};
    QString asset_path{};
    QString detail{};
};

// Paints the viewer surface: the image (with the luma histogram), or the
// placeholder, and the asset overlay while no surface covers it.
class AssetViewerPainter {
public:
    AssetViewerPainter(QPainter& painter, const QFont& base_font);

    // widget: the whole widget; content: the part not covered by the transport.
    void paint(const QRect& widget, const QRect& content, const ViewerScene& scene);

private:
    QFont font(double point_size, int weight = QFont::Normal) const;
    void paint_image(const QRect& widget, const ViewerScene& scene);
    void paint_histogram(const QRect& widget, const LumaHistogram& histogram);
    void paint_placeholder(const QRect& content);
    void paint_overlay(const QRect& widget, const ViewerScene& scene);

    QPainter& painter_;
    QFont base_font_;
};

} // namespace tsvo::ui

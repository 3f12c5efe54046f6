/*
 * Paints the viewer in layers through a painter owned by the caller. paint() lays down the panel
 * colour, then draws the scene's pixmap or, when there is no pixmap and no covering surface, a
 * placeholder, and puts the asset overlay on top unless a surface covers the viewer. The helpers
 * keep nothing between calls: positions come from the rectangles passed in. They share the
 * painter's pen, brush and font, so each sets what it needs before drawing, and the outer save and
 * restore give the caller its painter state back.
 */
#include "ui/preview/asset_viewer_painter.hpp"

#include <algorithm>

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/preview/preview_geometry.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme/sized_font.hpp"

namespace tsvo::ui {

namespace {

const QColor IMAGE_BACKGROUND(0x11, 0x13, 0x15);
const QColor PLACEHOLDER_BACKGROUND(0x15, 0x19, 0x1C);
const QColor PLACEHOLDER_GRID(52, 65, 72, 75);
// Alpha 220 of 255 lets a little of the image show through; the histogram box and the asset
// overlay share this fill.
const QColor OVERLAY_FILL(16, 19, 22, 220);
const QColor BRIGHT_TEXT(0xE1, 0xE2, 0xE3);
const QColor MUTED_TEXT(0x8A, 0x8D, 0x8E);
constexpr int PLACEHOLDER_GRID_STEP = 40;

} // namespace

// The painter is held by reference and must outlive this object, while the font is copied.
AssetViewerPainter::AssetViewerPainter(QPainter& painter, const QFont& base_font)
    : painter_(painter), base_font_(base_font)
{
}

QFont AssetViewerPainter::font(double point_size, int weight) const
{
    return sized_font(base_font_, point_size, static_cast<QFont::Weight>(weight));
}

void AssetViewerPainter::paint(const QRect& widget, const QRect& content, const ViewerScene& scene)
{
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_.fillRect(widget, palette::panel_dark);
    // A pixmap takes precedence over surface_visible: with both set the image is still painted and
    // just the overlay is left out. With a surface and no pixmap, the panel colour is all that
    // gets drawn.
    if (!scene.pixmap.isNull()) {
        paint_image(widget, scene);
    } else if (!scene.surface_visible) {
        paint_placeholder(content);
    }
    if (!scene.surface_visible) {
        paint_overlay(widget, scene);
    }
    painter_.restore();
}

void AssetViewerPainter::paint_image(const QRect& widget, const ViewerScene& scene)
{
    // Covers the whole widget, so the bars around an image that does not fill it have the image
    // background and not the panel colour.
    painter_.fillRect(widget, IMAGE_BACKGROUND);
    // An empty target skips the pixmap alone; the background and a visible histogram are still
    // drawn.
    if (!scene.image_target.isEmpty()) {
        painter_.drawPixmap(scene.image_target, scene.pixmap, QRectF(scene.pixmap.rect()));
    }
    if (scene.histogram_visible) {
        paint_histogram(widget, scene.histogram);
    }
}

void AssetViewerPainter::paint_histogram(const QRect& widget, const LumaHistogram& histogram)
{
    // QRect::bottom() is the last pixel row, one less than top plus height, so the 1 restores the
    // true edge. In a widget 400 high at top 0, the box runs from 288 to 384 and leaves 16 below
    // it.
    const QRectF box(widget.left() + 14, widget.bottom() + 1 - 112, 180, 96);
    painter_.setPen(QPen(QColor(0x2E, 0x3B, 0x41), 1));
    painter_.setBrush(OVERLAY_FILL);
    // The half-pixel inset puts the centre of the one-pixel border on pixel centres, which keeps
    // straight edges sharp under antialiasing.
    painter_.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter_.setBrush(Qt::NoBrush);

    painter_.setFont(font(7, QFont::Bold));
    painter_.setPen(MUTED_TEXT);
    painter_.drawText(QRectF(box.left() + 10, box.top() + 6, box.width() - 20, 14), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("LUMA HISTOGRAM"));

    // Bars are scaled to the fullest bin and not to the pixel total, so the tallest one fills the
    // plot. Dereferencing the result needs a histogram with at least one bin.
    const int fullest = *std::max_element(histogram.begin(), histogram.end());
    // Leaves a plot of 160 by 60 below the caption, with 10 free at the sides and bottom.
    const QRectF bars(box.left() + 10, box.top() + 26, box.width() - 20, box.height() - 36);
    const double step = bars.width() / LUMA_BINS;
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(palette::cyan);
    for (int bin = 0; bin < LUMA_BINS; ++bin) {
        const int count = histogram[static_cast<std::size_t>(bin)];
        // An all-zero histogram would divide by zero below. Skipping empty bins also keeps the
        // one-pixel minimum for bins that hold something.
        if (fullest == 0 || count == 0) {
            continue;
        }
        // With a fullest bin of 1200, a count of 300 gives 60 * 300 / 1200 = 15, and a count of 3
        // gives 0.15, raised to 1 so that it stays visible.
        const double height = std::max(1.0, bars.height() * count / fullest);
        // The bar is 2 wide, centred in its bin's slot, and grows upwards from the bottom edge.
        painter_.drawRect(QRectF(bars.left() + bin * step + (step - 2) / 2, bars.bottom() - height, 2, height));
    }
    painter_.setBrush(Qt::NoBrush);
}

void AssetViewerPainter::paint_placeholder(const QRect& content)
{
    // Fills the content rectangle alone, so the area below the transport keeps the panel colour
    // from paint().
    painter_.fillRect(content, PLACEHOLDER_BACKGROUND);
    painter_.save();
    // Grid lines lie on whole coordinates, where antialiasing would smear them over two pixels.
    // The inner restore turns it back on for the sloping corner of the icon.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(QPen(PLACEHOLDER_GRID, 1));
    // Starting one step in keeps the grid off the left edge: a content 100 wide from 0 gets lines
    // at 40 and 80. The rows work the same way.
    for (int x = content.left() + PLACEHOLDER_GRID_STEP; x < content.right(); x += PLACEHOLDER_GRID_STEP) {
        painter_.drawLine(x, content.top(), x, content.bottom());
    }
    for (int y = content.top() + PLACEHOLDER_GRID_STEP; y < content.bottom(); y += PLACEHOLDER_GRID_STEP) {
        painter_.drawLine(content.left(), y, content.right(), y);
    }
    painter_.restore();

    // A document with a folded corner and three text lines, above the centre.
    const QPointF centre = QRectF(content).center();
    // The icon ends 30 above the centre, and both texts hang from its bottom edge: the heading
    // spans 16 above to 6 below the centre, the hint starts 10 below it. Moving the icon moves
    // them too.
    const QRectF document(centre.x() - 33, centre.y() - 78, 66, 48);
    QPainterPath outline;
    // The outline cuts 12 off the top right corner; the two lines drawn after it add the inner
    // edges of the fold.
    outline.moveTo(document.topLeft());
    outline.lineTo(document.right() - 12, document.top());
    outline.lineTo(document.right(), document.top() + 12);
    outline.lineTo(document.bottomRight());
    outline.lineTo(document.bottomLeft());
    outline.closeSubpath();
    painter_.setPen(QPen(palette::cyan, 1.6));
    painter_.setBrush(QColor(0x1A, 0x22, 0x26));
    painter_.drawPath(outline);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawLine(QPointF(document.right() - 12, document.top()), QPointF(document.right() - 12, document.top() + 12));
    painter_.drawLine(QPointF(document.right() - 12, document.top() + 12), QPointF(document.right(), document.top() + 12));
    const QColor line_colour(50, 220, 197, 150);
    painter_.setPen(QPen(line_colour, 2, Qt::SolidLine, Qt::RoundCap));
    const double left = document.left() + 12;
    // The three lines are 32, 42 and 26 long, which gives the ragged edge of text.
    painter_.drawLine(QPointF(left, document.top() + 20), QPointF(document.right() - 22, document.top() + 20));
    painter_.drawLine(QPointF(left, document.top() + 28), QPointF(document.right() - 12, document.top() + 28));
    painter_.drawLine(QPointF(left, document.top() + 36), QPointF(document.right() - 28, document.top() + 36));

    painter_.setPen(BRIGHT_TEXT);
    painter_.setFont(font(11, QFont::Bold));
    painter_.drawText(QRectF(content.left(), document.bottom() + 14, content.width(), 22), Qt::AlignCenter,
                      QStringLiteral("FILE PREVIEW"));
    painter_.setPen(MUTED_TEXT);
    painter_.setFont(font(8));
    // Keeps 20 free on each side until the content is 380 wide, after which the width stays at
    // 340.
    const double text_width = std::min(340.0, content.width() - 40.0);
    painter_.drawText(QRectF(centre.x() - text_width / 2, document.bottom() + 40, text_width, 44),
                      Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                      QStringLiteral("Select an indexed image, video, audio, PDF, metadata or text asset to "
                                     "inspect it read-only."));
}

void AssetViewerPainter::paint_overlay(const QRect& widget, const ViewerScene& scene)
{
    const QRectF box(widget.right() + 1 - 16 - 258, widget.top() + 16, 258, 86);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(OVERLAY_FILL);
    painter_.drawRoundedRect(box, 3, 3);
    painter_.setBrush(Qt::NoBrush);

    const QRectF inner = box.adjusted(12, 10, -12, -10);
    // Without a path the asset name stands in, so the first two rows show the same text.
    // fileName() just takes the last part of the path and does not need the file to exist.
    const QString file_name = scene.asset_path.isEmpty() ? scene.asset_name : QFileInfo(scene.asset_path).fileName();
    const QFont small = font(8);
    const QFont bold = font(9, QFont::Bold);

    // Measures with the font it draws with, so the text is cut with an ellipsis exactly where the
    // 234 wide inner area ends. The rows at 0, 22 and 48 fill its height of 66, so a further row
    // needs a taller box.
    auto line = [&](double top, double height, const QString& text, const QFont& line_font, const QColor& colour) {
        painter_.setFont(line_font);
        painter_.setPen(colour);
        const QString shown = QFontMetricsF(line_font).elidedText(text, Qt::ElideRight, inner.width());
        painter_.drawText(QRectF(inner.left(), top, inner.width(), height), Qt::AlignLeft | Qt::AlignVCenter, shown);
    };
    line(inner.top(), 18, scene.asset_name, small, MUTED_TEXT);
    line(inner.top() + 22, 22, file_name, bold, BRIGHT_TEXT);
    line(inner.top() + 48, 18, scene.detail, small, MUTED_TEXT);
}

} // namespace tsvo::ui

#pragma once

#include <QFont>
#include <QRectF>

#include "ui/preview/health_monitor_layout.hpp"
#include "ui/preview/health_monitor_state.hpp"

class QPainter;

namespace tsvo::ui {

// Paints the project health monitor over a whole area: grid background,
// status strip, ring with its centre figure, check and verification cards,
// count chips and the process cards (or strip, when compact).
class HealthMonitorPainter {
public:
    HealthMonitorPainter(QPainter& painter, const QFont& base_font);

    void paint(const QRectF& area, const MonitorState& state);

private:
    QFont font(double point_size, int weight = QFont::Normal) const;
    void draw_text(const QRectF& rect, int flags, const QString& text, const QColor& colour, const QFont& font);
    QString elided(const QString& text, const QFont& font, double width) const;
    // The font made smaller, down to min_point_size, until text fits width.
    QFont fitted(const QString& text, QFont font, double width, double min_point_size) const;

    void paint_background(const QRectF& area);
    void paint_strip(const MonitorLayout& layout, const MonitorTexts& texts, const MonitorState& state,
                     const QColor& status);
    void paint_ring(const MonitorLayout& layout, const MonitorTexts& texts, const MonitorState& state,
                    const QColor& status, int health);
    void paint_cards(const MonitorLayout& layout, const MonitorTexts& texts);
    void paint_chips(const MonitorLayout& layout, const MonitorTexts& texts);
    void paint_bottom(const MonitorLayout& layout, const MonitorTexts& texts, const QColor& status);

    QPainter& painter_;
    QFont base_font_;
};

} // namespace tsvo::ui

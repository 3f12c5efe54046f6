#pragma once

#include <array>

#include <QRectF>
#include <QSizeF>
#include <QString>

#include "ui/preview/health_monitor_state.hpp"

namespace tsvo::ui {

// Areas lower than this are drawn in the compact layout.
inline constexpr int COMPACT_MONITOR_HEIGHT = 410;

bool is_compact_monitor(double height);

// One label-and-value card or a heading with two lines of text.
struct MonitorCard {
    QString heading{};
    QString value{};
    QString note{};

    bool operator==(const MonitorCard&) const = default;
};

// Every text the monitor paints, worked out from its state.
struct MonitorTexts {
    QString title{};
    QString process{};
    QString pill{};
    QString centre{};
    QString caption{};
    std::array<MonitorCard, 3> checks{};
    std::array<MonitorCard, 3> verification{};
    std::array<QString, 3> chips{};
    // Compact: one strip with the process name, detail and state.
    // Full: "ACTIVE WORKFLOW", "CURRENT DETAIL" and "LAST INDEX" cards.
    std::array<MonitorCard, 3> bottom{};

    bool operator==(const MonitorTexts&) const = default;
};

MonitorTexts monitor_texts(const MonitorState& state, bool compact);

// Line breaks in a detail are shown as "  •  ".
QString single_line(QString text);

// Geometry of the monitor for an area of the given size.
struct MonitorLayout {
    bool compact = false;
    double margin = 0;
    QRectF strip{};
    QRectF badge{};
    QRectF band{};
    QPointF ring_centre{};
    double radius = 0;
    double arc_width = 0;
    int centre_point_size = 18;
    double left_column_x = 0;
    double right_column_end = 0;
    double first_card_y = 0;
    double heading_y = 0;
    double card_width = 0;
    double card_height = 0;
    double card_step = 0;
    std::array<QRectF, 3> chips{};
    // Compact: only the first is used, the process strip.
    std::array<QRectF, 3> bottom{};

    bool operator==(const MonitorLayout&) const = default;
};

MonitorLayout monitor_layout(const QSizeF& size);

} // namespace tsvo::ui

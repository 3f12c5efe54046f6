#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <QPointF>
#include <QString>

namespace tsvo::ui::splash {

inline constexpr int LAUNCH_WIDTH = 1089;
inline constexpr int LAUNCH_HEIGHT = 483;
inline constexpr int TICK_INTERVAL_MS = 16;
// A new stage text fades in over this time.
inline constexpr double STAGE_FADE_MS = 700.0;
inline constexpr QPointF CORE_CENTRE{544.5, 241.5};

// One floating media node around the core.
struct NodeSpec {
    std::string_view mark;
    std::string_view title;
    std::string_view detail;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double delay = 0.0;  // phase of its bobbing, in radians
};

// In order: the index chooses the curve colour, its speed and the packets.
inline constexpr std::array<NodeSpec, 6> NODE_SPECS = {{
    {"CAM", "Camera Originals", "RAW  \u2022  MXF  \u2022  MOV", 61, 55, 190, 62, 0.0},
    {"AUD", "Production Audio", "WAV  \u2022  BWF  \u2022  ADM", 61, 366, 190, 62, -1.7},
    {"VFX", "VFX & Plates", "EXR  \u2022  DPX  \u2022  TIFF", 838, 55, 190, 62, -0.8},
    {"GFX", "Design Assets", "PSD  \u2022  AI  \u2022  SVG", 838, 366, 190, 62, -2.6},
    {"DOC", "Project Documents", "PDF  \u2022  CSV  \u2022  XML", 450, 23, 190, 62, 0.0},
    {"ARC", "Archive & Delivery", "DCP  \u2022  IMF  \u2022  MASTERS", 450, 399, 190, 62, 0.0},
}};

// The nodes whose curves carry packet 0, 1, 2 and 3.
inline constexpr std::array<std::size_t, 4> PACKET_NODES = {0, 2, 1, 3};

// What the splash shows, advanced by start-up and by the animation tick.
struct SplashState {
    int value = 0;                                     // target percentage, 0..100
    double displayed = 0.0;                            // eased percentage shown
    QString stage_text = QStringLiteral("Application Core");
    std::int64_t elapsed_ms = 0;                       // animation time
    double flash = 1.0;                                // stage fade-in, 0..1

    bool operator==(const SplashState&) const = default;
};

// Start-up's step: clamps the target to 0..100 (100 or more shows 100 at
// once) and restarts the stage fade when the label is new.
void advance(SplashState& state, int value, const QString& label);

// One animation tick of `interval_ms`: time and fade move on, and the shown
// percentage approaches the target by 9 % of the gap, at least 0.35,
// never past it.
void tick(SplashState& state, int interval_ms = TICK_INTERVAL_MS);

// "{value}% — {stage}".
QString accessible_description(const SplashState& state);

// The displayed percentage rounded, halves to even.
int shown_percent(const SplashState& state);

// The loading line's alpha (115 for a fresh stage, 255 when shown) and how
// far below its place it sits (5 for a fresh stage, 0 when shown).
int loading_line_alpha(const SplashState& state);
int loading_line_shift(const SplashState& state);

// "LOADING  •  " and the stage text in upper case.
QString loading_line_text(const SplashState& state);

// Geometry of the animated parts at a given time.
QPointF node_centre(const NodeSpec& node);

struct CurveControls {
    QPointF first;
    QPointF second;

    bool operator==(const CurveControls&) const = default;
};

// Control points of the curve from a node's centre to the core: bent
// horizontally for nodes far to the side, vertically for the others.
CurveControls curve_controls(const NodeSpec& node);

// Vertical bob of a node card; the DOC and ARC cards stay still.
double node_bob(const NodeSpec& node, std::int64_t elapsed_ms);

// Dash offset of curve `index`: 140 × its phase, forwards for even indices
// and backwards for odd ones.
double curve_dash_offset(std::size_t index, std::int64_t elapsed_ms);

// How far along its curve packet `k` is (0..1), or nullopt while hidden.
std::optional<double> packet_fraction(std::size_t k, std::int64_t elapsed_ms);

// Angle in degrees, 0 up to 360, clockwise on screen from +x, of orbiting
// dot `i` (0 on ring 145 turning backwards, 1 and 2 forwards).
double orbit_angle(std::size_t i, std::int64_t elapsed_ms);

// The pulse ring's phase, 0..1, over 2500 ms.
double pulse_phase(std::int64_t elapsed_ms);

} // namespace tsvo::ui::splash

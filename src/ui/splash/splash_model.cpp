/*
 * Computes what the splash animation shows at a given moment, without painting anything. Start-up
 * moves the target with advance, and the animation timer eases the shown percentage and the stage
 * fade towards it with tick. The remaining functions only read the state, a node or the elapsed
 * time, so the same input gives the same picture.
 */
#include "ui/splash/splash_model.hpp"

#include <algorithm>
#include <cmath>

#include "utilities/rounding.hpp"

namespace tsvo::ui::splash {

namespace {

double periodic_fraction(std::int64_t elapsed_ms, std::int64_t period_ms)
{
    return static_cast<double>(elapsed_ms % period_ms) / static_cast<double>(period_ms);
}

int round_to_int(double value)
{
    return static_cast<int>(round_half_even_to_int(value));
}

} // namespace

// Reaching 100 skips the easing, so the splash can show the full figure before it closes.
// Repeating the current label leaves its fade undisturbed.
void advance(SplashState& state, int value, const QString& label)
{
    state.value = std::clamp(value, 0, 100);
    if (value >= 100) {
        state.displayed = 100.0;
    }
    if (label != state.stage_text) {
        state.stage_text = label;
        state.flash = 0.0;
    }
}

void tick(SplashState& state, int interval_ms)
{
    state.elapsed_ms += interval_ms;
    state.flash = std::min(1.0, state.flash + interval_ms / STAGE_FADE_MS);
    const double gap = state.value - state.displayed;
    if (std::abs(gap) > 0.01) {
        // With 10 to go the step is 0.9, with 2 to go it is the minimum 0.35, and with 0.2 to go
        // it is 0.2, which lands exactly on the target.
        const double step = std::min(std::abs(gap), std::max(0.35, 0.09 * std::abs(gap)));
        state.displayed += gap > 0 ? step : -step;
    }
}

QString accessible_description(const SplashState& state)
{
    // Reports the target, while shown_percent reports the eased figure, so the two can differ
    // during the animation.
    return QStringLiteral("%1% \u2014 %2").arg(state.value).arg(state.stage_text);
}

int shown_percent(const SplashState& state)
{
    return round_to_int(state.displayed);
}

int loading_line_alpha(const SplashState& state)
{
    return round_to_int(115.0 + 140.0 * state.flash);
}

int loading_line_shift(const SplashState& state)
{
    return round_to_int((1.0 - state.flash) * 5.0);
}

QString loading_line_text(const SplashState& state)
{
    return QStringLiteral("LOADING  \u2022  ") + state.stage_text.toUpper();
}

QPointF node_centre(const NodeSpec& node)
{
    return {node.x + node.width / 2.0, node.y + node.height / 2.0};
}

CurveControls curve_controls(const NodeSpec& node)
{
    const QPointF from = node_centre(node);
    const QPointF to = CORE_CENTRE;
    // CAM has its centre at x = 156, 388.5 from the core, and bends at x = 350.25. DOC is 0.5 away
    // and bends vertically.
    if (std::abs(from.x() - to.x()) > 190.0) {
        const double mid_x = (from.x() + to.x()) / 2.0;
        return {{mid_x, from.y()}, {mid_x, to.y()}};
    }
    const double mid_y = (from.y() + to.y()) / 2.0;
    return {{from.x(), mid_y}, {to.x(), mid_y}};
}

double node_bob(const NodeSpec& node, std::int64_t elapsed_ms)
{
    if (node.mark == "ARC" || node.mark == "DOC") {
        return 0.0;
    }
    return 3.2 * std::sin(1.25 * (static_cast<double>(elapsed_ms) / 1000.0) + node.delay);
}

double curve_dash_offset(std::size_t index, std::int64_t elapsed_ms)
{
    // Curve 0 takes 10.4 s for a cycle and curve 5 takes 12.4 s, so the curves drift apart.
    const auto period = static_cast<std::int64_t>(10400 + 400 * index);
    const double offset = 140.0 * periodic_fraction(elapsed_ms, period);
    return index % 2 == 0 ? offset : -offset;
}

std::optional<double> packet_fraction(std::size_t k, std::int64_t elapsed_ms)
{
    const auto period = static_cast<std::int64_t>(2800 + 570 * k);
    const double travel = periodic_fraction(elapsed_ms, period);
    // Packet 0 has a period of 2800 ms: it travels for the first 1736 ms and is hidden for the
    // rest. Dividing by 0.62 stretches the visible part to 0..1.
    if (travel > 0.62) {
        return std::nullopt;
    }
    return travel / 0.62;
}

double orbit_angle(std::size_t i, std::int64_t elapsed_ms)
{
    const double direction = i == 0 ? -1.0 : 1.0;
    const double turns = static_cast<double>(elapsed_ms) / 5000.0 * 360.0 * direction * (0.55 + 0.16 * static_cast<double>(i));
    const double angle = std::fmod(turns + 117.0 * static_cast<double>(i), 360.0);
    // fmod keeps the sign of its first operand, so dot 0, which turns backwards, gives negative
    // angles that are moved up a full turn.
    return angle < 0.0 ? angle + 360.0 : angle;
}

double pulse_phase(std::int64_t elapsed_ms)
{
    return periodic_fraction(elapsed_ms, 2500);
}

} // namespace tsvo::ui::splash

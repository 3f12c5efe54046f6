#pragma once

#include <QFont>
#include <QPixmap>

#include "ui/splash/splash_model.hpp"

class QPainter;

namespace tsvo::ui::splash {

// The two pictures; a null pixmap is simply not drawn.
struct SplashPictures {
    QPixmap background{};
    QPixmap logo{};

    // The background and logo from the application's resources.
    static SplashPictures from_resources();
};

// Paints the whole splash for `state` onto a LAUNCH_WIDTH × LAUNCH_HEIGHT
// surface: card, background, network, packets, nodes, core, identity,
// loading line, version plate and border. `font` is the application font;
// each text takes its size and weight from it.
void paint_splash(QPainter& painter, const SplashState& state, const SplashPictures& pictures, const QFont& font);

} // namespace tsvo::ui::splash

#pragma once

#include <cstdint>

#include <QDialog>
#include <QString>
#include <QTimer>

#include "ui/splash/splash_model.hpp"
#include "ui/splash/splash_painter.hpp"

namespace tsvo::ui {

// The animated start-up window: a frameless, translucent splash dialog of
// LAUNCH_WIDTH × LAUNCH_HEIGHT that paints itself. Start-up drives it with
// advance(); a 16 ms timer animates it in between, from construction until
// it is closed.
class SplashScreen : public QDialog {
    Q_OBJECT

public:
    explicit SplashScreen(QWidget* parent = nullptr);
    // With the given pictures in place of the application's resources.
    SplashScreen(splash::SplashPictures pictures, QWidget* parent);

    // Shows `value` percent (clamped to 0..100) and the stage `label`.
    void advance(int value, const QString& label);

    const splash::SplashState& state() const { return state_; }
    const splash::SplashPictures& pictures() const { return pictures_; }
    const QTimer& animation_timer() const { return timer_; }

    // Sets the animation time, e.g. for a reproducible picture.
    void set_elapsed_ms(std::int64_t elapsed_ms);
    // One animation tick, as the timer runs it.
    void animate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    splash::SplashPictures pictures_;
    splash::SplashState state_{};
    QTimer timer_;
};

} // namespace tsvo::ui

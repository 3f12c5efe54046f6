/*
 * Drives the splash from two sources, the caller's advance() and set_elapsed_ms() and the timer's
 * animate(). Each changes state_ and then asks for a repaint, and paintEvent() draws from state_
 * and the pictures held since construction. The constructor starts the timer, so ticks arrive as
 * soon as an event loop runs.
 */
#include "ui/splash/splash_screen.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>

#include "core/constants.hpp"

namespace tsvo::ui {

SplashScreen::SplashScreen(QWidget* parent) : SplashScreen(splash::SplashPictures::from_resources(), parent) {}

SplashScreen::SplashScreen(splash::SplashPictures pictures, QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint), pictures_(std::move(pictures))
{
    setObjectName(QStringLiteral("SplashScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The application stylesheet gives dialogs a background; this one
    // paints its own card and keeps its corners clear.
    setStyleSheet(QStringLiteral("QDialog#SplashScreen { background: transparent; }"));
    setFixedSize(splash::LAUNCH_WIDTH, splash::LAUNCH_HEIGHT);
    setAccessibleName(QStringLiteral("%1 startup").arg(QString::fromUtf8(APP_DISPLAY_NAME.data(),
                                                                          static_cast<qsizetype>(APP_DISPLAY_NAME.size()))));
    setAccessibleDescription(splash::accessible_description(state_));

    timer_.setInterval(splash::TICK_INTERVAL_MS);
    connect(&timer_, &QTimer::timeout, this, &SplashScreen::animate);
    timer_.start();
}

void SplashScreen::advance(int value, const QString& label)
{
    splash::advance(state_, value, label);
    setAccessibleDescription(splash::accessible_description(state_));
    update();
}

void SplashScreen::set_elapsed_ms(std::int64_t elapsed_ms)
{
    state_.elapsed_ms = elapsed_ms;
    update();
}

void SplashScreen::animate()
{
    // Passes the nominal interval, not the time measured since the last timeout.
    splash::tick(state_, splash::TICK_INTERVAL_MS);
    update();
}

void SplashScreen::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    splash::paint_splash(painter, state_, pictures_, QApplication::font());
}

void SplashScreen::closeEvent(QCloseEvent* event)
{
    // Closing a widget normally just hides it, so a running timer would go on calling animate().
    // Showing the window again does not restart it.
    timer_.stop();
    QDialog::closeEvent(event);
}

} // namespace tsvo::ui

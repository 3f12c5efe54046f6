#pragma once

#include <QFrame>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace tsvo::ui {

// The editor-style transport under video and audio: ◀|, play/pause, |▶,
// seek slider, time, speed, LOOP, SAFE, mute and ⛶. It only holds the
// controls; the preview wires them to its player.
class PreviewTransport : public QFrame {
    Q_OBJECT

public:
    explicit PreviewTransport(QWidget* parent = nullptr);

    QPushButton* previous_frame() const { return previous_; }
    QPushButton* play() const { return play_; }
    QPushButton* next_frame() const { return next_; }
    QSlider* seek() const { return seek_; }
    QLabel* time() const { return time_; }
    QComboBox* speed() const { return speed_; }
    QPushButton* loop() const { return loop_; }
    QPushButton* safe() const { return safe_; }
    QPushButton* mute() const { return mute_; }
    QPushButton* fullscreen() const { return fullscreen_; }

    // Shows the play or the pause icon.
    void show_playing(bool playing);
    void show_muted(bool muted);

private:
    QPushButton* previous_;
    QPushButton* play_;
    QPushButton* next_;
    QSlider* seek_;
    QLabel* time_;
    QComboBox* speed_;
    QPushButton* loop_;
    QPushButton* safe_;
    QPushButton* mute_;
    QPushButton* fullscreen_;
};

} // namespace tsvo::ui

#pragma once

#include <QFrame>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QSlider;

namespace tsvo::ui {

// The editor-style transport under video and audio: ◀|, play/pause, |▶,
// seek slider, time, speed, LOOP, SAFE, mute and ⛶. It only holds the
// controls; the preview wires them to its player.
//
// No control is ever squeezed below what its text needs: when one row
// cannot hold them all with a usable seek slider, the speed list and the
// toggles move to a second row.
class PreviewTransport : public QFrame {
    Q_OBJECT

public:
    // The seek slider never gets narrower than this.
    static constexpr int MIN_SEEK_WIDTH = 96;

    explicit PreviewTransport(QWidget* parent = nullptr);

    QToolButton* previous_frame() const { return previous_; }
    QToolButton* play() const { return play_; }
    QToolButton* next_frame() const { return next_; }
    QSlider* seek() const { return seek_; }
    QLabel* time() const { return time_; }
    QComboBox* speed() const { return speed_; }
    QToolButton* loop() const { return loop_; }
    QToolButton* safe() const { return safe_; }
    QToolButton* mute() const { return mute_; }
    QToolButton* fullscreen() const { return fullscreen_; }

    // Shows the play or the pause glyph.
    void show_playing(bool playing);
    void show_muted(bool muted);

    // The width every control needs in one row.
    int one_row_width() const;
    // TRANSPORT_HEIGHT when one row fits `width`, else TRANSPORT_TWO_ROW_HEIGHT.
    int height_for(int width) const;
    bool two_rows() const { return two_rows_; }
    // Puts the controls in one or two rows for the current width; the
    // preview calls it after giving the transport its geometry.
    void arrange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fill_rows(bool two_rows);

    QToolButton* previous_;
    QToolButton* play_;
    QToolButton* next_;
    QSlider* seek_;
    QLabel* time_;
    QComboBox* speed_;
    QToolButton* loop_;
    QToolButton* safe_;
    QToolButton* mute_;
    QToolButton* fullscreen_;
    QHBoxLayout* top_row_;
    QHBoxLayout* bottom_row_;
    bool two_rows_ = false;
};

} // namespace tsvo::ui

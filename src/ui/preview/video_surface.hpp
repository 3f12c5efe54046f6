#pragma once

#include <QGraphicsView>

class QGraphicsScene;
class QGraphicsVideoItem;

namespace tsvo::ui {

class SafeFrameGuide;

// Where the preview shows video: a graphics view holding the picture and,
// above it, the safe-frame guide. The picture is painted like any other
// widget content, so the guide (and window grabs) always show over it.
//
// Full screen turns the surface into a window of its own and back into the
// preview's child; Esc, a double-click or closing the window leave it. While
// full screen, keys it does not use go on to the preview, so the transport
// shortcuts keep working.
class VideoSurface : public QGraphicsView {
    Q_OBJECT

public:
    explicit VideoSurface(QWidget* parent = nullptr);
    ~VideoSurface() override;

    QGraphicsVideoItem* video_item() const { return video_; }
    SafeFrameGuide* safe_frame_guide() const { return guide_; }
    void set_safe_frame_visible(bool visible);

    // Gives the surface its place in the preview, the picture and the guide
    // theirs at once (a hidden widget hears of its new size only when shown).
    void place(const QRect& geometry);

    bool is_full_screen() const { return full_screen_; }
    void set_full_screen(bool enabled);

Q_SIGNALS:
    // After entering or leaving full screen; on leaving, the owner puts the
    // surface back in its place.
    void full_screen_changed(bool full_screen);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit_scene(const QSize& size);

    QGraphicsScene* scene_;
    QGraphicsVideoItem* video_;
    SafeFrameGuide* guide_;
    bool full_screen_ = false;
};

} // namespace tsvo::ui

#include "ui/preview/video_surface.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "ui/preview/preview_geometry.hpp"
#include "ui/preview/safe_frame_guide.hpp"

namespace tsvo::ui {

namespace {

const QColor SURFACE_BACKGROUND(0x09, 0x0B, 0x0C);

} // namespace

VideoSurface::VideoSurface(QWidget* parent)
    : QGraphicsView(parent), scene_(new QGraphicsScene(this)), video_(new QGraphicsVideoItem), guide_(new SafeFrameGuide)
{
    setObjectName(QStringLiteral("AssetVideoSurface"));
    setWindowTitle(tr("Video preview"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setInteractive(false);
    setDragMode(QGraphicsView::NoDrag);
    // Clicks give the focus to the preview, whose keys drive the transport.
    setFocusPolicy(Qt::NoFocus);
    setBackgroundBrush(SURFACE_BACKGROUND);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing, true);

    scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
    video_->setAspectRatioMode(Qt::KeepAspectRatio);
    video_->setZValue(0);
    guide_->setZValue(1);
    guide_->setVisible(false);
    scene_->addItem(video_);
    scene_->addItem(guide_);
    setScene(scene_);
}

VideoSurface::~VideoSurface()
{
    // The player may still hold the item's sink; the scene deletes the items.
    setScene(nullptr);
}

void VideoSurface::set_safe_frame_visible(bool visible)
{
    guide_->setVisible(visible);
}

void VideoSurface::set_full_screen(bool enabled)
{
    if (enabled == full_screen_) {
        return;
    }
    full_screen_ = enabled;
    if (enabled) {
        setWindowFlags(windowFlags() | Qt::Window);
        showFullScreen();
        raise();
        activateWindow();
    } else {
        // Back to an ordinary child of the preview; the owner gives it its
        // place again when told below.
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        setWindowFlags(Qt::Widget);
        show();
    }
    Q_EMIT full_screen_changed(enabled);
}

void VideoSurface::place(const QRect& geometry)
{
    setGeometry(geometry);
    fit_scene(geometry.size());
}

// Without a frame or scroll bars the viewport is the whole surface.
void VideoSurface::fit_scene(const QSize& size)
{
    const QRect area(QPoint(0, 0), size);
    scene_->setSceneRect(area);
    video_->setPos(0, 0);
    video_->setSize(size);
    guide_->set_rect(safe_frame_rect(area));
}

void VideoSurface::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    fit_scene(viewport()->size());
}

void VideoSurface::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    set_full_screen(!full_screen_);
}

void VideoSurface::keyPressEvent(QKeyEvent* event)
{
    if (!full_screen_) {
        // Let the preview have every key.
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        set_full_screen(false);
        return;
    }
    // A window does not pass keys to its parent by itself.
    if (parentWidget() != nullptr) {
        QCoreApplication::sendEvent(parentWidget(), event);
    }
}

void VideoSurface::closeEvent(QCloseEvent* event)
{
    if (full_screen_) {
        // Closing the full-screen window only ends full screen.
        event->ignore();
        set_full_screen(false);
        return;
    }
    QGraphicsView::closeEvent(event);
}

void VideoSurface::changeEvent(QEvent* event)
{
    QGraphicsView::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !full_screen_ || !isWindow()) {
        return;
    }
    // The window manager took full screen away (or minimised the window):
    // come back into the preview instead of staying a loose window.
    if (!(windowState() & Qt::WindowFullScreen)) {
        QTimer::singleShot(0, this, [this] {
            if (full_screen_ && !(windowState() & Qt::WindowFullScreen)) {
                set_full_screen(false);
            }
        });
    }
}

} // namespace tsvo::ui

#pragma once

#include <cstdint>
#include <optional>

#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QWidget>

#include "core/records/health_records.hpp"
#include "core/records/project_records.hpp"
#include "ui/preview/health_monitor.hpp"
#include "ui/preview/luma_histogram.hpp"
#include "ui/preview/preview_kind.hpp"

class QAudioOutput;
class QGraphicsVideoItem;
class QMediaPlayer;
class QPdfDocument;
class QPdfView;
class QPlainTextEdit;

namespace tsvo::ui {

class PreviewTransport;
class SafeFrameGuide;
class VideoSurface;

// The workspace's read-only viewer for one selected file: images with zoom
// and a luma histogram, video and audio with a transport, PDFs and text.
// It also carries the project health state (never painted here; see
// ProjectHealthWidget). Nothing it shows is ever written back.
class AssetPreviewWidget : public QWidget {
    Q_OBJECT

public:
    static inline const QString DECODE_ERROR = QStringLiteral("The operating system cannot decode this media file.");

    explicit AssetPreviewWidget(QWidget* parent = nullptr);
    ~AssetPreviewWidget() override;

    QSize sizeHint() const override { return {560, 520}; }

    // Clears every surface, keeps path, name and detail, resets the zoom to
    // 1 and loads the file by its kind.
    void set_asset(const QString& path, const QString& name, const QString& detail);
    void set_project(const std::optional<Project>& project);
    // Clears every surface, the asset path and the image.
    void show_monitor();
    void set_process(const QString& name, const QString& state, const QString& detail,
                     std::optional<double> progress = std::nullopt, bool active = false);
    void set_metrics(const ProjectMetrics& metrics);
    void set_intelligence_count(std::int64_t count);
    void set_health_report(const HealthReport& report);

    // With an image: fit-to-view off, zoom multiplied and kept in 0.1..8.
    // The zoom counts image pixels per screen (device) pixel.
    void zoom_image(double factor);
    // On: the image fits the view. Off: actual pixel size, one image pixel
    // per screen pixel. Either way the zoom starts again from 1.
    void set_fit_to_view(bool enabled);
    void toggle_histogram();
    void toggle_playback();
    // Pauses, then moves direction × 42 ms, not below 0.
    void step_frame(int direction);
    // With the video surface shown: enters or leaves full screen. Leaving
    // (also by Esc or a double-click on the video) puts the surface back in
    // its place above the transport.
    void toggle_fullscreen();

    PreviewKind kind() const { return kind_; }
    const QString& asset_path() const { return asset_path_; }
    const QString& asset_name() const { return asset_name_; }
    const QString& asset_detail() const { return asset_detail_; }
    bool has_image() const { return !pixmap_.isNull(); }
    const QPixmap& image() const { return pixmap_; }
    double zoom() const { return zoom_; }
    bool fit_to_view() const { return fit_to_view_; }
    // Where the image is drawn now, in widget coordinates (empty without one).
    QRectF image_rect() const;
    // Screen pixels per image pixel as drawn now (0 without an image).
    double image_scale() const;
    // The scale as shown under the image: "FIT  •  42%", "100%  •  1:1",
    // "195%"; empty without an image.
    QString scale_label() const;
    // How far the zoomed image has been dragged from the centre.
    QPointF image_pan() const { return pan_; }
    bool histogram_visible() const { return histogram_visible_; }
    const LumaHistogram& histogram() const { return histogram_; }
    // True while a video, text or PDF surface covers the viewer.
    bool surface_visible() const;
    // The placeholder is painted when there is neither an image nor a surface.
    bool shows_placeholder() const { return pixmap_.isNull() && !surface_visible(); }
    bool shows_overlay() const { return !surface_visible(); }

    const MonitorState& monitor_state() const { return monitor_->state(); }
    HealthMonitor* monitor() const { return monitor_; }
    QMediaPlayer* player() const { return player_; }
    QAudioOutput* audio_output() const { return audio_; }
    VideoSurface* video_surface() const { return video_; }
    QGraphicsVideoItem* video_item() const;
    PreviewTransport* transport() const { return transport_; }
    QPlainTextEdit* text_view() const { return text_; }
    QPdfView* pdf_view() const { return pdf_view_; }
    QPdfDocument* pdf_document() const { return pdf_document_; }
    SafeFrameGuide* safe_frame_guide() const;

Q_SIGNALS:
    // The scale the image is drawn at changed (zoom, fit, resize, another
    // asset); scale_label() has the new text.
    void image_scale_changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void clear_surfaces();
    void load_image(const QString& path);
    void load_media(const QString& path, bool video);
    void load_pdf(const QString& path);
    void load_text(const QString& path);
    void connect_transport();
    void layout_surfaces();
    void update_safe_frame();
    void update_time_label();
    void image_view_changed();
    bool image_pannable() const;
    void update_cursor();
    QRect content_rect() const;

    HealthMonitor* monitor_;
    QMediaPlayer* player_;
    QAudioOutput* audio_;
    VideoSurface* video_;
    PreviewTransport* transport_;
    QPlainTextEdit* text_;
    QPdfDocument* pdf_document_;
    QPdfView* pdf_view_;
    QFont text_font_;

    PreviewKind kind_ = PreviewKind::none;
    QString asset_path_;
    QString asset_name_ = QStringLiteral("NO ASSET SELECTED");
    QString asset_detail_ = QStringLiteral("Run Import & Scan, then choose an asset layer");
    QPixmap pixmap_;
    LumaHistogram histogram_{};
    bool fit_to_view_ = true;
    double zoom_ = 1.0;
    QPointF pan_;
    bool dragging_ = false;
    QPointF drag_last_;
    QString shown_scale_label_;
    bool histogram_visible_ = false;
};

} // namespace tsvo::ui

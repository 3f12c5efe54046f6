/*
 * Shows one file at a time with a loader chosen by its kind: images are painted by the widget
 * itself, video, PDF and text use child widgets laid over it, and audio needs only the transport.
 * New content goes through clear_surfaces first, which stops the player and hides those children,
 * after which a loader shows what it needs. Zoom, pan, fit mode and widget size together decide
 * the drawn image, so the code that changes one of them calls image_view_changed. layout_surfaces
 * must run whenever the size or the transport's visibility changes, because content_rect depends
 * on both.
 */
#include "ui/preview/asset_preview_widget.hpp"

#include <algorithm>
#include <climits>

#include <QAudioOutput>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGraphicsVideoItem>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QSlider>
#include <QUrl>

#include "core/text.hpp"
#include "ui/preview/asset_viewer_painter.hpp"
#include "ui/preview/media_time.hpp"
#include "ui/preview/preview_geometry.hpp"
#include "ui/preview/preview_transport.hpp"
#include "ui/preview/safe_frame_guide.hpp"
#include "ui/preview/video_surface.hpp"

namespace tsvo::ui {

namespace {

constexpr float AUDIO_VOLUME = 0.8F;
// Images whose decoded size needs more than this many MiB are not decoded.
constexpr int IMAGE_ALLOCATION_LIMIT_MB = 1024;
constexpr int TEXT_INSET = 8;

// The UTF-16 length of the first `limit` code points of text.
qsizetype code_point_prefix_length(const QString& text, qsizetype limit)
{
    // Steps two units over a complete surrogate pair and one over anything else, so a cut at the
    // result cannot split a pair. For "a", an emoji and "b" with a limit of 2 the result is 1 + 2
    // = 3. A text shorter than the limit gives its full size.
    qsizetype index = 0;
    for (qsizetype counted = 0; counted < limit && index < text.size(); ++counted) {
        index += text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate() ? 2
                                                                                                                      : 1;
    }
    return index;
}

// QPdfView paints the space around its pages with the palette's Dark role,
// which the style sheet never sets; this view follows its background instead.
class PdfSurface : public QPdfView {
public:
    using QPdfView::QPdfView;

protected:
    void changeEvent(QEvent* event) override
    {
        QPdfView::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
            const QColor background = palette().color(backgroundRole());
            // setPalette raises another PaletteChange and so re-enters this handler. The
            // comparison ends that, because Dark already equals the background the second time.
            if (palette().color(QPalette::Dark) != background) {
                QPalette adjusted = palette();
                adjusted.setColor(QPalette::Dark, background);
                setPalette(adjusted);
            }
        }
    }
};

} // namespace

AssetPreviewWidget::AssetPreviewWidget(QWidget* parent)
    : QWidget(parent),
      monitor_(new HealthMonitor(this)),
      player_(new QMediaPlayer(this)),
      audio_(new QAudioOutput(this)),
      video_(new VideoSurface(this)),
      transport_(new PreviewTransport(this)),
      text_(new QPlainTextEdit(this)),
      pdf_document_(new QPdfDocument(this)),
      pdf_view_(new PdfSurface(this))
{
    setObjectName(QStringLiteral("AssetPreview"));
    setMinimumSize(360, 260);
    // The J, K, L and Space keys arrive only while the widget has the focus, so it takes it by
    // click as well as by Tab.
    setFocusPolicy(Qt::StrongFocus);
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);

    audio_->setVolume(AUDIO_VOLUME);
    player_->setAudioOutput(audio_);
    player_->setVideoOutput(video_->video_item());

    text_->setObjectName(QStringLiteral("AssetTextPreview"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Kept so that load_text can return to the normal font after a file shown in fixed width.
    text_font_ = text_->font();
    pdf_view_->setObjectName(QStringLiteral("AssetPdfPreview"));
    pdf_view_->setDocument(pdf_document_);
    pdf_view_->setPageMode(QPdfView::PageMode::MultiPage);
    pdf_view_->setZoomMode(QPdfView::ZoomMode::FitInView);

    connect(monitor_, &HealthMonitor::changed, this, qOverload<>(&QWidget::update));
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& message) {
        if (error == QMediaPlayer::NoError) {
            return;
        }
        asset_detail_ = message.trimmed().isEmpty() ? DECODE_ERROR : message;
        update();
    });
    // A loaded video shows its first frame instead of black until played.
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // Only from the stopped state, so a video that is already playing when loading finishes is
        // not paused.
        if (status == QMediaPlayer::LoadedMedia && kind_ == PreviewKind::video &&
            player_->playbackState() == QMediaPlayer::StoppedState) {
            player_->pause();
        }
    });
    connect(video_, &VideoSurface::full_screen_changed, this, [this](bool full_screen) {
        // layout_surfaces leaves a full-screen surface alone, so the video must be placed once it
        // is back. Taking the focus makes the playback keys work again.
        if (!full_screen) {
            layout_surfaces();
            setFocus(Qt::OtherFocusReason);
        }
    });
    connect_transport();

    // Children that are not hidden explicitly would appear together with their parent.
    video_->hide();
    transport_->hide();
    text_->hide();
    pdf_view_->hide();
}

AssetPreviewWidget::~AssetPreviewWidget()
{
    // Playback ends while the child widgets still exist, so handlers of the player's signals can
    // still use them. The children are deleted only after this body.
    player_->stop();
}

void AssetPreviewWidget::connect_transport()
{
    connect(transport_->previous_frame(), &QToolButton::clicked, this, [this] { step_frame(-1); });
    connect(transport_->next_frame(), &QToolButton::clicked, this, [this] { step_frame(1); });
    connect(transport_->play(), &QToolButton::clicked, this, &AssetPreviewWidget::toggle_playback);
    connect(transport_->fullscreen(), &QToolButton::clicked, this, &AssetPreviewWidget::toggle_fullscreen);
    connect(transport_->seek(), &QSlider::sliderMoved, player_, &QMediaPlayer::setPosition);
    // Position updates leave the slider alone while it is held, so the release seeks once more to
    // make the player match the handle's final value.
    connect(transport_->seek(), &QSlider::sliderReleased, this,
            [this] { player_->setPosition(transport_->seek()->value()); });
    // Any change of the box's text sets the rate, including the one made by the L key.
    connect(transport_->speed(), &QComboBox::currentTextChanged, this,
            [this](const QString& text) { player_->setPlaybackRate(playback_rate_from_text(text)); });
    connect(transport_->loop(), &QToolButton::toggled, this,
            [this](bool on) { player_->setLoops(on ? QMediaPlayer::Infinite : QMediaPlayer::Once); });
    connect(transport_->safe(), &QToolButton::toggled, this, &AssetPreviewWidget::update_safe_frame);
    connect(transport_->mute(), &QToolButton::toggled, audio_, &QAudioOutput::setMuted);
    // The button sets the output and the output reports back, so a mute set directly on the output
    // also shows in the transport.
    connect(audio_, &QAudioOutput::mutedChanged, transport_, &PreviewTransport::show_muted);

    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        transport_->show_playing(state == QMediaPlayer::PlayingState);
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // The slider counts milliseconds in an int, so a 64-bit duration is limited to INT_MAX,
        // about 24.8 days. A negative duration becomes 0.
        transport_->seek()->setRange(0, static_cast<int>(std::clamp<qint64>(duration, 0, INT_MAX)));
        update_time_label();
        // From one hour on the time label needs more room.
        layout_surfaces();
    });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the user holds the handle, playback must not pull it away. setValue does not raise
        // sliderMoved here, so following the playback does not cause a seek.
        if (!transport_->seek()->isSliderDown()) {
            transport_->seek()->setValue(static_cast<int>(std::clamp<qint64>(position, 0, INT_MAX)));
        }
        update_time_label();
    });
}

QGraphicsVideoItem* AssetPreviewWidget::video_item() const
{
    return video_->video_item();
}

SafeFrameGuide* AssetPreviewWidget::safe_frame_guide() const
{
    return video_->safe_frame_guide();
}

bool AssetPreviewWidget::surface_visible() const
{
    // Asks isHidden rather than isVisible, so the answer does not depend on whether this widget or
    // its window is on screen.
    return !video_->isHidden() || !text_->isHidden() || !pdf_view_->isHidden();
}

QRect AssetPreviewWidget::content_rect() const
{
    QRect area = rect();
    if (!transport_->isHidden()) {
        // QRect's bottom is the last row inside it. With a height of 300 and a transport of 40 it
        // moves from 299 to 259, which leaves 260 rows and ends just above the transport at y =
        // 260.
        area.setBottom(area.bottom() - transport_->height_for(width()));
    }
    return area;
}

void AssetPreviewWidget::clear_surfaces()
{
    player_->stop();
    // An empty source makes the player let go of the previous file.
    player_->setSource(QUrl());
    // Has to come before the final layout_surfaces call, which skips the video surface as long as
    // it is full screen.
    video_->set_full_screen(false);
    video_->hide();
    transport_->hide();
    text_->clear();
    text_->hide();
    pdf_view_->hide();
    pdf_document_->close();
    video_->set_safe_frame_visible(false);
    transport_->seek()->setRange(0, 0);
    transport_->time()->setText(transport_time_label(0, 0));
    layout_surfaces();
}

void AssetPreviewWidget::set_asset(const QString& path, const QString& name, const QString& detail)
{
    clear_surfaces();
    pixmap_ = QPixmap();
    histogram_ = {};
    asset_path_ = path;
    asset_name_ = name;
    asset_detail_ = detail;
    // Zoom and pan start again, but fit_to_view_ stays, so the chosen mode carries over from one
    // asset to the next.
    zoom_ = 1.0;
    pan_ = {};
    kind_ = preview_kind_for(path);

    const QFileInfo info(path);
    // For an empty path, a missing file or a directory nothing is loaded. Name, detail and kind
    // are still set, and the viewer falls back to its placeholder.
    if (!path.isEmpty() && info.isFile()) {
        switch (kind_) {
        case PreviewKind::image:
            load_image(path);
            break;
        case PreviewKind::video:
            load_media(path, true);
            break;
        case PreviewKind::audio:
            load_media(path, false);
            break;
        case PreviewKind::pdf:
            load_pdf(path);
            break;
        case PreviewKind::text:
            load_text(path);
            break;
        case PreviewKind::none:
            break;
        }
    }
    // The loaders may have shown the transport, which shrinks content_rect, so the layout made by
    // clear_surfaces no longer holds.
    layout_surfaces();
    image_view_changed();
}

void AssetPreviewWidget::load_image(const QString& path)
{
    // The size on disk is checked before any decoding. Here and on a failed read pixmap_ stays
    // null, which leaves the placeholder.
    if (QFileInfo(path).size() > MAX_IMAGE_FILE_BYTES) {
        return;
    }
    QImageReader reader(path);
    // Applies the orientation stored in the file, so that photos taken sideways appear upright.
    reader.setAutoTransform(true);
    reader.setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MB);
    const QImage image = reader.read();
    if (image.isNull()) {
        return;
    }
    pixmap_ = QPixmap::fromImage(image);
    // Computed once per load, so painting and toggling the histogram only read the stored result.
    histogram_ = luma_histogram(image);
}

void AssetPreviewWidget::load_media(const QString& path, bool video)
{
    player_->setSource(QUrl::fromLocalFile(path));
    video_->setVisible(video);
    transport_->show();
    update_safe_frame();
}

void AssetPreviewWidget::load_pdf(const QString& path)
{
    if (pdf_document_->load(path) == QPdfDocument::Error::None) {
        pdf_view_->show();
    } else {
        // The view stays hidden after a failed load, so the placeholder shows instead.
        pdf_document_->close();
    }
}

void AssetPreviewWidget::load_text(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        asset_detail_ = QStringLiteral("Preview unavailable: ") + file.errorString();
        return;
    }
    // A code point takes at most four bytes, so this many bytes always hold
    // one code point more than the limit when the file is longer.
    const qint64 budget = MAX_TEXT_CODE_POINTS * 4 + 4;
    const QByteArray bytes = file.read(budget);
    // No bytes without an error is simply an empty file, which goes on to show an empty text view.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError) {
        asset_detail_ = QStringLiteral("Preview unavailable: ") + file.errorString();
        return;
    }
    QString text = QString::fromUtf8(bytes);
    const bool more = code_point_count(text) > MAX_TEXT_CODE_POINTS || !file.atEnd();
    if (more) {
        // The read may stop in the middle of a character. Its broken remains lie beyond the limit,
        // so this cut removes them too.
        text.truncate(code_point_prefix_length(text, MAX_TEXT_CODE_POINTS));
        text += QStringLiteral("\n\n") + QLatin1String(TEXT_LIMIT_NOTICE);
    }
    // Set for every file, because the fixed font of an earlier one would otherwise stay.
    text_->setFont(shows_in_fixed_width(path) ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : text_font_);
    text_->setPlainText(text);
    text_->show();
}

// Closes the current asset and puts the project's name, or a hint when there is none, in place of
// the asset's texts. show_monitor clears the same content but keeps name and detail as they are.
void AssetPreviewWidget::set_project(const std::optional<Project>& project)
{
    clear_surfaces();
    pixmap_ = QPixmap();
    histogram_ = {};
    asset_path_.clear();
    kind_ = PreviewKind::none;
    if (project) {
        asset_name_ = project->name.toUpper();
        asset_detail_ = QStringLiteral("LIVE PROJECT HEALTH");
    } else {
        asset_name_ = QStringLiteral("NO PROJECT CONNECTED");
        asset_detail_ = QStringLiteral("CREATE OR OPEN A PROJECT VEXO FOUNDATION");
    }
    monitor_->set_project(project);
    image_view_changed();
}

void AssetPreviewWidget::show_monitor()
{
    clear_surfaces();
    asset_path_.clear();
    pixmap_ = QPixmap();
    histogram_ = {};
    kind_ = PreviewKind::none;
    image_view_changed();
}

void AssetPreviewWidget::set_process(const QString& name, const QString& state, const QString& detail,
                                     std::optional<double> progress, bool active)
{
    // Runs on every call, a mere progress update included, so any asset on view is closed.
    show_monitor();
    monitor_->set_process(name, state, detail, progress, active);
}

void AssetPreviewWidget::set_metrics(const ProjectMetrics& metrics)
{
    monitor_->set_metrics(metrics);
}

void AssetPreviewWidget::set_intelligence_count(std::int64_t count)
{
    monitor_->set_intelligence_count(count);
}

void AssetPreviewWidget::set_health_report(const HealthReport& report)
{
    monitor_->set_health_report(report);
}

void AssetPreviewWidget::zoom_image(double factor)
{
    if (pixmap_.isNull()) {
        return;
    }
    const double before = fit_to_view_ ? image_scale() : zoom_;
    fit_to_view_ = false;
    // In fit mode zoom_ is 1, so leaving it with a factor of 1.25 gives 1.25 whatever the fitted
    // scale was. With the limits of 0.1 and 8, a zoom of 6 doubled ends at 8 instead of 12.
    zoom_ = std::clamp(zoom_ * factor, MIN_IMAGE_ZOOM, MAX_IMAGE_ZOOM);
    // Zoom about the centre of the view: what is there stays there.
    pan_ = before > 0 ? pan_ * (zoom_ / before) : QPointF();
    image_view_changed();
}

void AssetPreviewWidget::set_fit_to_view(bool enabled)
{
    fit_to_view_ = enabled;
    zoom_ = 1.0;
    pan_ = {};
    image_view_changed();
}

QRectF AssetPreviewWidget::image_rect() const
{
    if (pixmap_.isNull()) {
        return {};
    }
    return image_target_rect(rect(), pixmap_.size(), fit_to_view_, zoom_, devicePixelRatioF(), pan_);
}

double AssetPreviewWidget::image_scale() const
{
    return drawn_image_scale(pixmap_.size(), image_rect(), devicePixelRatioF());
}

QString AssetPreviewWidget::scale_label() const
{
    return pixmap_.isNull() ? QString() : image_scale_label(image_scale(), fit_to_view_);
}

// Only an image larger than its area in at least one direction can be dragged. In fit mode that is
// ruled out from the start.
bool AssetPreviewWidget::image_pannable() const
{
    if (pixmap_.isNull() || fit_to_view_) {
        return false;
    }
    const QRectF area = image_area(rect());
    const QRectF drawn = image_rect();
    // The half pixel absorbs rounding: a drawn width of 800.3 in an area of 800 still counts as
    // fitting, 801 does not.
    return drawn.width() > area.width() + 0.5 || drawn.height() > area.height() + 0.5;
}

void AssetPreviewWidget::update_cursor()
{
    // A running drag comes first, so the closed hand stays until the button is released.
    if (dragging_) {
        setCursor(Qt::ClosedHandCursor);
    } else if (image_pannable()) {
        setCursor(Qt::OpenHandCursor);
    } else {
        unsetCursor();
    }
}

// Every change to what decides the drawn image: keep the pan in bounds,
// repaint and tell the viewer's header when the label changed.
void AssetPreviewWidget::image_view_changed()
{
    if (!pixmap_.isNull() && !fit_to_view_) {
        // Only the size matters for the bounds, so the rectangle is computed without the pan.
        const QRectF drawn = image_target_rect(rect(), pixmap_.size(), false, zoom_, devicePixelRatioF());
        pan_ = clamp_image_pan(rect(), drawn.size(), pan_);
    } else {
        // A fitted or absent image has no offset, so a later zoom starts from the centre.
        pan_ = {};
    }
    update_cursor();
    update();
    const QString label = scale_label();
    // Comparing the text keeps the signal quiet for changes too small to alter the label.
    if (label != shown_scale_label_) {
        shown_scale_label_ = label;
        Q_EMIT image_scale_changed();
    }
}

void AssetPreviewWidget::toggle_histogram()
{
    histogram_visible_ = !histogram_visible_;
    update();
}

void AssetPreviewWidget::toggle_playback()
{
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        player_->pause();
    } else {
        player_->play();
    }
}

void AssetPreviewWidget::step_frame(int direction)
{
    // Paused first, so that playback does not run on from the new position.
    player_->pause();
    player_->setPosition(stepped_position(player_->position(), direction));
}

void AssetPreviewWidget::toggle_fullscreen()
{
    // Audio, images and the other kinds have no video surface to enlarge, so the call does nothing
    // for them.
    if (video_->isHidden()) {
        return;
    }
    video_->set_full_screen(!video_->is_full_screen());
}

void AssetPreviewWidget::update_time_label()
{
    transport_->time()->setText(transport_time_label(player_->position(), player_->duration()));
}

void AssetPreviewWidget::update_safe_frame()
{
    // The button can stay checked while audio or another kind is shown, so the guide also requires
    // the video surface.
    video_->set_safe_frame_visible(transport_->safe()->isChecked() && !video_->isHidden());
}

void AssetPreviewWidget::layout_surfaces()
{
    const QRect content = content_rect();
    // Taken even when the transport is hidden, so that it already has its place when a loader
    // shows it.
    const int transport_height = transport_->height_for(width());
    transport_->setGeometry(0, height() - transport_height, width(), transport_height);
    transport_->arrange();
    // A full-screen surface keeps the screen until it leaves.
    if (!video_->is_full_screen()) {
        video_->place(content);
    }
    pdf_view_->setGeometry(content);
    text_->setGeometry(content.adjusted(TEXT_INSET, TEXT_INSET, -TEXT_INSET, -TEXT_INSET));
    update_safe_frame();
}

void AssetPreviewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layout_surfaces();
    // The image's target rectangle depends on the widget size, so the pan limits and the fit scale
    // are worked out again.
    image_view_changed();
}

void AssetPreviewWidget::mousePressEvent(QMouseEvent* event)
{
    // Other presses go to the base class, so a drag never starts on an image that fits.
    if (event->button() == Qt::LeftButton && image_pannable()) {
        dragging_ = true;
        drag_last_ = event->position();
        update_cursor();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AssetPreviewWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Moves by the step since the last event, not since the press. When the pan is held at its
    // limit and the pointer overshoots, the image therefore follows again as soon as the pointer
    // turns back.
    pan_ += event->position() - drag_last_;
    drag_last_ = event->position();
    image_view_changed();
    event->accept();
}

void AssetPreviewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag does not end it.
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        update_cursor();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AssetPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The painter gets all it draws through this scene, so a new visual state has to be copied in
    // here.
    ViewerScene scene;
    scene.pixmap = pixmap_;
    scene.image_target = image_rect();
    scene.histogram_visible = histogram_visible_;
    scene.histogram = histogram_;
    scene.surface_visible = surface_visible();
    scene.asset_name = asset_name_;
    scene.asset_path = asset_path_;
    scene.detail = asset_detail_;
    // The full rectangle and the part above the transport are passed separately.
    AssetViewerPainter(painter, font()).paint(rect(), content_rect(), scene);
}

void AssetPreviewWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_J:
        step_frame(-1);
        break;
    case Qt::Key_K:
        player_->pause();
        break;
    case Qt::Key_L:
        transport_->speed()->setCurrentIndex(transport_->speed()->findText(QStringLiteral("1\u00D7")));
        // The box raises no signal when it already shows this speed, so the rate is also set
        // directly.
        player_->setPlaybackRate(1.0);
        player_->play();
        break;
    case Qt::Key_Space:
        toggle_playback();
        break;
    default:
        // Returns before the accept below, so keys not used here can travel on to the parent
        // widget.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace tsvo::ui

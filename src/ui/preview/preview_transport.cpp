/*
 * Builds the playback control bar and spreads its controls over one or two rows to suit the width.
 * The constructor creates each control once as a child of the bar and fill_rows places them; later
 * resizes go through arrange, which compares the width with one_row_width and refills the rows
 * only when their number must change. height_for uses the same limit, so a caller can pick the
 * height that matches the arrangement. two_rows_ records the current placement.
 */
#include "ui/preview/preview_transport.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/preview/preview_geometry.hpp"
#include "ui/theme/resource_icons.hpp"

namespace tsvo::ui {

namespace {

constexpr int MARGIN_X = 8;
constexpr int MARGIN_Y = 5;
constexpr int SPACING = 4;

// Transport controls never take the focus, so J, K, L and Space keep
// reaching the preview. They keep the width their text asks for; tool
// buttons rather than push buttons, which some styles widen to 80 px.
QToolButton* tool_button(const QString& text, const QString& tooltip, QWidget* parent, bool checkable = false)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    // Decided once from the text at creation: play and mute pass an empty string and get their
    // icons from show_playing and show_muted.
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
    button->setProperty("tool", true);
    button->setToolTip(tooltip);
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

PreviewTransport::PreviewTransport(QWidget* parent)
    : QFrame(parent), top_row_(new QHBoxLayout), bottom_row_(new QHBoxLayout)
{
    setObjectName(QStringLiteral("PreviewTransport"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(MARGIN_X, MARGIN_Y, MARGIN_X, MARGIN_Y);
    rows->setSpacing(SPACING);
    for (QHBoxLayout* row : {top_row_, bottom_row_}) {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(SPACING);
        rows->addLayout(row, 1);
    }

    previous_ = tool_button(QStringLiteral("\u25C0|"), tr("Previous frame (J)"), this);
    play_ = tool_button(QString(), tr("Play or pause (Space)"), this);
    next_ = tool_button(QStringLiteral("|\u25B6"), tr("Next frame"), this);

    seek_ = new QSlider(Qt::Horizontal, this);
    seek_->setObjectName(QStringLiteral("PreviewSeek"));
    // An empty range holds the handle at 0 until a caller sets a real one.
    seek_->setRange(0, 0);
    seek_->setFocusPolicy(Qt::NoFocus);
    seek_->setMinimumWidth(MIN_SEEK_WIDTH);
    seek_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    time_ = new QLabel(QStringLiteral("00:00 / 00:00"), this);
    time_->setObjectName(QStringLiteral("PanelDetail"));
    time_->setAlignment(Qt::AlignCenter);
    time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    speed_ = new QComboBox(this);
    speed_->setObjectName(QStringLiteral("PreviewSpeed"));
    speed_->addItems({QStringLiteral("0.25\u00D7"), QStringLiteral("0.5\u00D7"), QStringLiteral("1\u00D7"),
                      QStringLiteral("1.5\u00D7"), QStringLiteral("2\u00D7")});
    // Index 2 is "1×", so a change to the order above must be matched here.
    speed_->setCurrentIndex(2);
    speed_->setFocusPolicy(Qt::NoFocus);
    speed_->setToolTip(tr("Playback speed"));
    speed_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    speed_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    loop_ = tool_button(QStringLiteral("LOOP"), tr("Loop playback"), this, true);
    safe_ = tool_button(QStringLiteral("SAFE"), tr("Show the safe-frame guide"), this, true);
    mute_ = tool_button(QString(), tr("Mute"), this, true);
    fullscreen_ = tool_button(QStringLiteral("\u26F6"), tr("Full screen (double-click the video; Esc leaves)"), this);

    // Every control must exist before the rows are filled. The two calls after it give play and
    // mute their first icons.
    fill_rows(false);
    show_playing(false);
    show_muted(false);
}

void PreviewTransport::fill_rows(bool two_rows)
{
    // Both rows are emptied first, whichever arrangement was there, so old stretches go too and no
    // control is placed twice. takeAt hands over ownership of the item, hence the delete.
    for (QHBoxLayout* row : {top_row_, bottom_row_}) {
        while (QLayoutItem* item = row->takeAt(0)) {
            delete item; // the widgets stay; only their places go
        }
    }
    top_row_->addWidget(previous_);
    top_row_->addWidget(play_);
    top_row_->addWidget(next_);
    top_row_->addWidget(seek_, 1);
    top_row_->addWidget(time_);
    QHBoxLayout* rest = two_rows ? bottom_row_ : top_row_;
    rest->addWidget(speed_);
    rest->addWidget(loop_);
    rest->addWidget(safe_);
    if (two_rows) {
        // Pushes mute and full screen to the right edge; in one row the stretching seek slider
        // does this.
        rest->addStretch(1);
    }
    rest->addWidget(mute_);
    rest->addWidget(fullscreen_);
    two_rows_ = two_rows;
}

int PreviewTransport::one_row_width() const
{
    const QWidget* fixed[] = {previous_, play_, next_, time_, speed_, loop_, safe_, mute_, fullscreen_};
    // Starts at 16 + 96 = 112 px. The nine fixed controls and the slider have nine gaps between
    // them, so the loop adds one SPACING per fixed control.
    int width = 2 * MARGIN_X + MIN_SEEK_WIDTH;
    for (const QWidget* widget : fixed) {
        width += widget->sizeHint().width() + SPACING;
    }
    return width;
}

int PreviewTransport::height_for(int width) const
{
    // A width exactly equal to the one-row width still counts as fitting, in step with the strict
    // comparison in arrange.
    return width >= one_row_width() ? TRANSPORT_HEIGHT : TRANSPORT_TWO_ROW_HEIGHT;
}

void PreviewTransport::arrange()
{
    // The style can change fonts and padding, and with them the size hints, so it is applied
    // before one_row_width measures them.
    ensurePolished();
    const bool wanted = width() < one_row_width();
    // Skips the rebuild for resizes that stay on the same side of the limit.
    if (wanted != two_rows_) {
        fill_rows(wanted);
    }
}

void PreviewTransport::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    arrange();
}

void PreviewTransport::show_playing(bool playing)
{
    // Light glyphs of the program's icon set: the style's media icons are
    // dark and vanish on the transport.
    play_->setIcon(resource_icon(playing ? QStringLiteral("transport/pause.svg") : QStringLiteral("transport/play.svg")));
}

void PreviewTransport::show_muted(bool muted)
{
    mute_->setIcon(resource_icon(muted ? QStringLiteral("transport/muted.svg") : QStringLiteral("transport/volume.svg")));
}

} // namespace tsvo::ui

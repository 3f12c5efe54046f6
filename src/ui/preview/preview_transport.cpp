#include "ui/preview/preview_transport.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>

namespace tsvo::ui {

namespace {

// Transport controls never take the focus, so J, K, L and Space keep
// reaching the preview.
QPushButton* tool_button(const QString& text, const QString& tooltip, QWidget* parent, bool checkable = false)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("tool", true);
    button->setToolTip(tooltip);
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

PreviewTransport::PreviewTransport(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PreviewTransport"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(4);

    previous_ = tool_button(QStringLiteral("\u25C0|"), tr("Previous frame (J)"), this);
    play_ = tool_button(QString(), tr("Play or pause (Space)"), this);
    next_ = tool_button(QStringLiteral("|\u25B6"), tr("Next frame"), this);

    seek_ = new QSlider(Qt::Horizontal, this);
    seek_->setObjectName(QStringLiteral("PreviewSeek"));
    seek_->setRange(0, 0);
    seek_->setFocusPolicy(Qt::NoFocus);

    time_ = new QLabel(QStringLiteral("00:00 / 00:00"), this);
    time_->setObjectName(QStringLiteral("PanelDetail"));
    time_->setMinimumWidth(84);
    time_->setAlignment(Qt::AlignCenter);

    speed_ = new QComboBox(this);
    speed_->setObjectName(QStringLiteral("PreviewSpeed"));
    speed_->addItems({QStringLiteral("0.25\u00D7"), QStringLiteral("0.5\u00D7"), QStringLiteral("1\u00D7"),
                      QStringLiteral("1.5\u00D7"), QStringLiteral("2\u00D7")});
    speed_->setCurrentIndex(2);
    speed_->setFocusPolicy(Qt::NoFocus);
    speed_->setToolTip(tr("Playback speed"));

    loop_ = tool_button(QStringLiteral("LOOP"), tr("Loop playback"), this, true);
    safe_ = tool_button(QStringLiteral("SAFE"), tr("Show the safe-frame guide"), this, true);
    mute_ = tool_button(QString(), tr("Mute"), this, true);
    fullscreen_ = tool_button(QStringLiteral("\u26F6"), tr("Full screen"), this);

    layout->addWidget(previous_);
    layout->addWidget(play_);
    layout->addWidget(next_);
    layout->addWidget(seek_, 1);
    layout->addWidget(time_);
    layout->addWidget(speed_);
    layout->addWidget(loop_);
    layout->addWidget(safe_);
    layout->addWidget(mute_);
    layout->addWidget(fullscreen_);

    show_playing(false);
    show_muted(false);
}

void PreviewTransport::show_playing(bool playing)
{
    play_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void PreviewTransport::show_muted(bool muted)
{
    mute_->setIcon(style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
}

} // namespace tsvo::ui

/*
 * Lays out the preview column and links its toolbar to the preview widget. Each tool button
 * carries a lambda that calls either the preview directly or `set_fit_to_view`. The header's
 * detail text is refreshed by `show_scale`, both after a fit change and when the preview signals a
 * new image scale. Until then the header shows the fit text it was constructed with.
 */
#include "ui/main_window/preview_panel.hpp"

#include <functional>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/main_window/page_blocks.hpp"
#include "ui/panels/panel_header.hpp"
#include "ui/preview/asset_preview_widget.hpp"

namespace tsvo::ui {

// Members are initialised in the order the class declares them, and `status_` takes `toolbar_` as
// its parent, so `toolbar_` must stay declared before it.
PreviewPanel::PreviewPanel(QWidget* parent)
    : QFrame(parent),
      header_(new PanelHeader(QStringLiteral("Asset Preview"), FIT_DETAIL, this)),
      preview_(new AssetPreviewWidget(this)),
      toolbar_(new QFrame(this)),
      status_(new QLabel(QStringLiteral("PROJECT MONITOR"), toolbar_))
{
    setObjectName(QStringLiteral("AssetPreviewPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(preview_, 1);

    toolbar_->setObjectName(QStringLiteral("ViewerToolbar"));
    toolbar_->setFixedHeight(28);
    auto* tools = new QHBoxLayout(toolbar_);
    tools->setContentsMargins(6, 2, 7, 2);
    tools->setSpacing(1);

    struct Tool {
        QString text;
        QString tooltip;
        std::function<void()> action;
    };
    // The actions capture `this`; the buttons that hold them are children of the toolbar and go
    // away with the panel.
    const std::vector<Tool> table = {
        {QStringLiteral("\u2316"), QStringLiteral("Center and fit preview"), [this] { set_fit_to_view(true); }},
        {QStringLiteral("\u2194"), QStringLiteral("Fit preview"), [this] { set_fit_to_view(true); }},
        {QStringLiteral("1:1"), QStringLiteral("Actual pixel size"), [this] { set_fit_to_view(false); }},
        {QStringLiteral("\u2212"), QStringLiteral("Zoom image out"), [this] { preview_->zoom_image(0.8); }},
        {QStringLiteral("+"), QStringLiteral("Zoom image in"), [this] { preview_->zoom_image(1.25); }},
        {QStringLiteral("H"), QStringLiteral("Toggle image histogram"), [this] { preview_->toggle_histogram(); }},
        {QStringLiteral("\u26F6"), QStringLiteral("Full-screen video preview"), [this] { preview_->toggle_fullscreen(); }},
    };
    for (const Tool& tool : table) {
        QPushButton* button = tool_button(tool.text, tool.tooltip, tool.action);
        button->setParent(toolbar_);
        buttons_.push_back(button);
        tools->addWidget(button);
    }
    // The stretch takes the spare width and so pushes the status label to the right end.
    tools->addStretch(1);
    status_->setObjectName(QStringLiteral("PanelDetail"));
    tools->addWidget(status_);
    layout->addWidget(toolbar_);
    connect(preview_, &AssetPreviewWidget::image_scale_changed, this, &PreviewPanel::show_scale);
}

void PreviewPanel::set_fit_to_view(bool enabled)
{
    preview_->set_fit_to_view(enabled);
    // Called directly, so the header follows the mode without relying on the scale signal.
    show_scale();
}

void PreviewPanel::show_scale()
{
    // The scale the image is drawn at; without an image, the viewer's mode.
    const QString scale = preview_->scale_label();
    if (!scale.isEmpty()) {
        header_->detail_label()->setText(scale);
    } else {
        header_->detail_label()->setText(preview_->fit_to_view() ? FIT_DETAIL : ACTUAL_SIZE_DETAIL);
    }
}

} // namespace tsvo::ui

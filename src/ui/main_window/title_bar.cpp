/*
 * Builds the title bar as one horizontal row with its starting texts. The constructor creates the
 * labels and buttons as children of the bar, lays them out from left to right and keeps each
 * metric's value label under the index of its caption. No text changes here after construction and
 * no button is connected: both are done through the accessors, on the widgets themselves.
 */
#include "ui/main_window/title_bar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/constants.hpp"
#include "ui/theme/resource_icons.hpp"

namespace tsvo::ui {

namespace {

// Several labels share an object name (a metric caption and the project path are both
// "ProjectPath"), so a lookup by name alone cannot tell them apart.
QLabel* named_label(const QString& text, const char* object_name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(object_name));
    return label;
}

} // namespace

TitleBar::TitleBar(QWidget* parent)
    : QFrame(parent),
      icon_(new QLabel(this)),
      app_title_(named_label(QString::fromUtf8(APP_DISPLAY_NAME.data(), APP_DISPLAY_NAME.size()), "AppTitle", this)),
      project_title_(named_label(QStringLiteral("No project open"), "ProjectTitle", this)),
      project_path_(named_label(QStringLiteral("Create or open a portable production folder"), "ProjectPath", this)),
      status_(named_label(QStringLiteral("READY"), "StatusIndicator", this)),
      open_(new QPushButton(QStringLiteral("Open"), this)),
      create_(new QPushButton(QStringLiteral("Create Vexo"), this))
{
    setObjectName(QStringLiteral("TitleBar"));
    setFixedHeight(HEIGHT);
    auto* layout = new QHBoxLayout(this);
    // Of the 38 px height, the margins of 4 above and below leave 30 px for the two stacked text
    // lines.
    layout->setContentsMargins(10, 4, 9, 4);
    layout->setSpacing(8);

    const QPixmap icon = resource_pixmap(APPLICATION_MARK, ICON_SIZE, devicePixelRatioF());
    // Without an icon the label stays blank, but its fixed size below still holds the 20 px, so
    // the row does not shift.
    if (!icon.isNull()) {
        icon_->setPixmap(icon);
    }
    icon_->setFixedSize(ICON_SIZE, ICON_SIZE);
    layout->addWidget(icon_);
    layout->addWidget(app_title_);

    auto* divider = new QLabel(QStringLiteral("\u2502"), this);
    divider->setStyleSheet(QStringLiteral("color: #3A3D3E;"));
    layout->addWidget(divider);

    auto* project = new QVBoxLayout;
    project->setContentsMargins(0, 0, 0, 0);
    project->setSpacing(0);
    project->addWidget(project_title_);
    project->addWidget(project_path_);
    // This is the only stretch in the row: the project column takes the spare width and pushes the
    // metrics and buttons to the right.
    layout->addLayout(project, 1);

    for (std::size_t index = 0; index < METRIC_CAPTIONS.size(); ++index) {
        auto* block = new QWidget(this);
        block->setFixedWidth(METRIC_WIDTH);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(3, 0, 3, 0);
        column->setSpacing(0);
        column->addWidget(named_label(METRIC_CAPTIONS.at(index), "ProjectPath", block));
        auto* value = named_label(QStringLiteral("\u2014"), "ProjectTitle", block);
        value->setProperty("metricValue", true);
        column->addWidget(value);
        // The value array must be as long as the caption list: at() throws on an index past its
        // end.
        metric_values_.at(index) = value;
        layout->addWidget(block);
    }

    layout->addWidget(status_);
    layout->addWidget(open_);
    create_->setProperty("primary", true);
    layout->addWidget(create_);
}

} // namespace tsvo::ui

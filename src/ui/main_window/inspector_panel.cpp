/*
 * Builds a column with a fixed-height title bar on top and a stack of pages below that takes the
 * remaining height. The stack starts empty and the labels hold placeholder text: MainWindow adds
 * each page on first use, then sets the mark and title through set_module() and the state text
 * through state_label().
 */
#include "ui/main_window/inspector_panel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tsvo::ui {

// Members initialise in declaration order, so title_bar_ already exists when the three labels take
// it as their parent.
InspectorPanel::InspectorPanel(QWidget* parent)
    : QFrame(parent),
      title_bar_(new QFrame(this)),
      mark_(new QLabel(QStringLiteral("\u25C7"), title_bar_)),
      title_(new QLabel(QStringLiteral("Project Vexo"), title_bar_)),
      state_(new QLabel(QStringLiteral("OFFLINE"), title_bar_)),
      pages_(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("EditorPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    title_bar_->setObjectName(QStringLiteral("InspectorTitleBar"));
    title_bar_->setFixedHeight(TITLE_BAR_HEIGHT);
    auto* bar = new QHBoxLayout(title_bar_);
    bar->setContentsMargins(17, 8, 12, 8);
    mark_->setObjectName(QStringLiteral("ModuleMark"));
    title_->setObjectName(QStringLiteral("ModuleTitle"));
    state_->setObjectName(QStringLiteral("StatusIndicator"));
    bar->addWidget(mark_, 0, Qt::AlignVCenter);
    bar->addWidget(title_, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    bar->addWidget(state_, 0, Qt::AlignVCenter);

    layout->addWidget(title_bar_);
    layout->addWidget(pages_, 1);
}

void InspectorPanel::set_module(const QString& mark, const QString& title)
{
    mark_->setText(mark);
    title_->setText(title);
}

} // namespace tsvo::ui

/*
 * Lays out a fixed-height row of grip, title, stretch and detail, and lets callers slot extra
 * widgets in beside the detail, which stays last.
 */
#include "ui/panels/panel_header.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace tsvo::ui {

PanelHeader::PanelHeader(const QString& title, const QString& detail, QWidget* parent)
    : QFrame(parent),
      layout_(new QHBoxLayout(this)),
      grip_(new QLabel(QStringLiteral("\u283F"), this)),
      title_(new QLabel(title, this)),
      detail_(new QLabel(detail, this))
{
    setObjectName(QStringLiteral("PanelHeader"));
    setFixedHeight(HEIGHT);
    grip_->setObjectName(QStringLiteral("PanelGrip"));
    title_->setObjectName(QStringLiteral("PanelTitle"));
    detail_->setObjectName(QStringLiteral("PanelDetail"));

    layout_->setContentsMargins(9, 0, 7, 0);
    layout_->setSpacing(8);
    layout_->addWidget(grip_);
    layout_->addWidget(title_);
    layout_->addStretch(1);
    layout_->addWidget(detail_);
}

void PanelHeader::add_tool(QWidget* widget)
{
    // The position is looked up on each call, so tools keep the order they were added: after A and
    // then B the row ends A, B, detail.
    layout_->insertWidget(layout_->indexOf(detail_), widget);
}

} // namespace tsvo::ui

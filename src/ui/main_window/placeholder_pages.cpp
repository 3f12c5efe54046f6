#include "ui/main_window/placeholder_pages.hpp"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/main_window/page_blocks.hpp"

namespace tsvo::ui {

QString unavailable_text(const QString& title)
{
    return title + QStringLiteral(" is not available in this build yet.");
}

ModulePlaceholderPage::ModulePlaceholderPage(const ModulePageEntry& entry)
{
    auto parts = inspector_page({});
    parts.tab_strip->hide();
    page_ = parts.page;

    auto module = section(entry.title);
    module.layout->addWidget(field_row(QStringLiteral("Module"), value_label(entry.title)));
    module.layout->addWidget(field_row(QStringLiteral("Availability"),
                                       value_label(QStringLiteral("NOT IN THIS BUILD"), QStringLiteral("MutedValue"))));
    availability_ = new QLabel(unavailable_text(entry.title));
    availability_->setObjectName(QStringLiteral("MutedValue"));
    availability_->setWordWrap(true);
    availability_->setContentsMargins(14, 8, 10, 4);
    module.layout->addWidget(availability_);
    add_section(parts.body, module.frame);
    finish_inspector(parts.body);
}

DashboardPlaceholder::DashboardPlaceholder() : page_(new QWidget)
{
    page_->setObjectName(QStringLiteral("DashboardPage"));
    auto* layout = new QVBoxLayout(page_);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("\u25A6  Dashboard"), page_);
    title->setObjectName(QStringLiteral("ModuleTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto* detail = new QLabel(unavailable_text(QStringLiteral("The dashboard")) +
                                  QStringLiteral(" Choose a module above or in the module tree."),
                              page_);
    detail->setObjectName(QStringLiteral("MutedValue"));
    detail->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(detail);
    layout->addStretch(1);
}

} // namespace tsvo::ui

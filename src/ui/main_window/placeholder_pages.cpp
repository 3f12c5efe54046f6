/*
 * Assembles a one-section page from the shared page blocks to stand in for a module.
 */
#include "ui/main_window/placeholder_pages.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/main_window/page_blocks.hpp"

namespace tsvo::ui {

QString unavailable_text(const QString& title)
{
    return title + QStringLiteral(" is not available yet.");
}

ModulePlaceholderPage::ModulePlaceholderPage(const ModulePageEntry& entry)
{
    // No labels means no tab buttons, so the strip would be an empty 27 px band; hiding it frees
    // that space.
    auto parts = inspector_page({});
    parts.tab_strip->hide();
    page_ = parts.page;

    auto module = section(entry.title);
    module.layout->addWidget(field_row(QStringLiteral("Module"), value_label(entry.title)));
    module.layout->addWidget(field_row(QStringLiteral("Availability"),
                                       value_label(QStringLiteral("COMING SOON"), QStringLiteral("MutedValue"))));
    availability_ = new QLabel(unavailable_text(entry.title));
    availability_->setObjectName(QStringLiteral("MutedValue"));
    availability_->setWordWrap(true);
    availability_->setContentsMargins(14, 8, 10, 4);
    module.layout->addWidget(availability_);
    add_section(parts.body, module.frame);
    // Swaps the body's trailing stretch for an equal one, so the section still sits at the top.
    finish_inspector(parts.body);
}

} // namespace tsvo::ui

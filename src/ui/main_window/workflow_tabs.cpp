/*
 * Builds a strip of equally wide tab buttons from the module page entries and reports clicks by
 * page key. An exclusive button group keeps at most one tab checked, and the map from key to
 * button serves lookups in both directions. No tab is checked on construction, so checked_key() is
 * empty until a click or check().
 */
#include "ui/main_window/workflow_tabs.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

#include "ui/main_window/page_registry.hpp"

namespace tsvo::ui {

WorkflowTabs::WorkflowTabs(std::function<void(const QString&)> on_clicked, QWidget* parent)
    : QFrame(parent), group_(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("WorkflowTabs"));
    setFixedHeight(HEIGHT);
    group_->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const ModulePageEntry& entry : module_page_entries()) {
        // A page without a tab text gets no button, so tab() returns nullptr for its key.
        if (entry.tab.isEmpty()) {
            continue;
        }
        // "&" would mark a mnemonic: "IMPORT & SCAN" is written "IMPORT && SCAN".
        auto* button = new QPushButton(QString(entry.tab).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        button->setCheckable(true);
        button->setProperty("workflow", true);
        group_->addButton(button);
        layout->addWidget(button, 1);
        tabs_.emplace(entry.key, button);
        // The callback and the key are copied into the connection, so neither depends on the
        // constructor's arguments afterwards. The callback must not be empty, as calling an empty
        // std::function throws.
        QObject::connect(button, &QPushButton::clicked, this, [on_clicked, key = entry.key] { on_clicked(key); });
    }
}

QPushButton* WorkflowTabs::tab(const QString& key) const
{
    const auto found = tabs_.find(key);
    return found == tabs_.end() ? nullptr : found->second;
}

QString WorkflowTabs::checked_key() const
{
    for (const auto& [key, button] : tabs_) {
        if (button->isChecked()) {
            return key;
        }
    }
    return {};
}

void WorkflowTabs::check(const QString& key)
{
    if (QPushButton* button = tab(key)) {
        // The group unchecks the previous tab. setChecked() does not emit clicked, so on_clicked
        // is not run.
        button->setChecked(true);
    }
}

} // namespace tsvo::ui

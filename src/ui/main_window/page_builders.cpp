/*
 * Supplies the default factories: one per module key that makes a placeholder page, and one that
 * makes the dashboard.
 */
#include "ui/main_window/page_builders.hpp"

#include <stdexcept>

#include "ui/main_window/page_registry.hpp"
#include "ui/main_window/placeholder_pages.hpp"
#include "ui/pages/dashboard/dashboard_page.hpp"

namespace tsvo::ui {

PageBuilder default_page_builder(const QString& key)
{
    const ModulePageEntry* entry = find_module_page(key);
    // Both excluded keys have registry entries, so the null test alone would let them through.
    if (entry == nullptr || key == DASHBOARD_KEY || key == DATABASE_KEY) {
        throw std::invalid_argument("no inspector page for module key: " + key.toStdString());
    }
    // The entry is copied into the closure, so the builder keeps no pointer into the registry.
    return [entry = *entry](MainWindow&) -> std::unique_ptr<WorkspacePage> {
        return std::make_unique<ModulePlaceholderPage>(entry);
    };
}

DashboardBuilder default_dashboard_builder()
{
    return [](MainWindow& window) -> std::unique_ptr<DashboardView> { return std::make_unique<DashboardPage>(window); };
}

} // namespace tsvo::ui

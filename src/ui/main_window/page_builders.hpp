#pragma once

#include <QString>

#include "ui/main_window/workspace_page.hpp"

namespace tsvo::ui {

// The builder the window uses for a module key's page (never "dashboard" or
// the alias "database"). Keys whose page is not part of this build get a
// placeholder that names the module.
PageBuilder default_page_builder(const QString& key);

// The builder of the dashboard, which the window builds with itself.
DashboardBuilder default_dashboard_builder();

} // namespace tsvo::ui

#pragma once

#include <memory>

#include "ui/main_window/page_registry.hpp"
#include "ui/main_window/workspace_page.hpp"

class QLabel;

namespace tsvo::ui {

// The inspector page of a module whose page is not part of this build: it
// names the module and says so, and offers no controls.
class ModulePlaceholderPage : public WorkspacePage {
public:
    explicit ModulePlaceholderPage(const ModulePageEntry& entry);

    QWidget* widget() const override { return page_; }
    QLabel* availability_label() const { return availability_; }

private:
    QWidget* page_;
    QLabel* availability_;
};

// The dashboard until the dashboard page is part of the build.
class DashboardPlaceholder : public DashboardView {
public:
    DashboardPlaceholder();

    QWidget* widget() const override { return page_; }
    void focus_global_search() override {}

private:
    QWidget* page_;
};

// The sentence a placeholder shows: "{title} is not available in this build yet."
QString unavailable_text(const QString& title);

} // namespace tsvo::ui

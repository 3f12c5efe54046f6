#pragma once

#include <memory>

#include "ui/main_window/page_registry.hpp"
#include "ui/main_window/workspace_page.hpp"

class QLabel;

namespace tsvo::ui {

// The inspector page of a module whose page has not arrived yet: it names
// the module and says so, and offers no controls.
class ModulePlaceholderPage : public WorkspacePage {
public:
    explicit ModulePlaceholderPage(const ModulePageEntry& entry);

    QWidget* widget() const override { return page_; }
    QLabel* availability_label() const { return availability_; }

private:
    QWidget* page_;
    QLabel* availability_;
};

// The sentence a placeholder shows: "{title} is not available yet."
QString unavailable_text(const QString& title);

} // namespace tsvo::ui

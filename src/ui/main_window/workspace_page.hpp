#pragma once

#include <functional>
#include <memory>

#include "core/records/project_records.hpp"

class QWidget;

namespace tsvo::ui {

class MainWindow;

// A module page of the workspace. The window builds it on first use, keeps
// it for the rest of the run and drives it through three steps:
//   sync    right after it is built and whenever a project is set, only
//           while a project is open;
//   refresh every time the page is shown.
// The page's widget goes into a stack that owns it; the page object itself
// is owned by the window and must not touch the widget in its destructor.
class WorkspacePage {
public:
    virtual ~WorkspacePage() = default;

    virtual QWidget* widget() const = 0;
    virtual void sync(const Project& project) { (void)project; }
    virtual void refresh() {}

protected:
    WorkspacePage() = default;
    WorkspacePage(const WorkspacePage&) = default;
    WorkspacePage& operator=(const WorkspacePage&) = default;
};

// The dashboard: built with the window, index 0 of the workspace stack.
class DashboardView : public WorkspacePage {
public:
    // Gives the global search field keyboard focus and selects its text.
    virtual void focus_global_search() = 0;
};

using PageBuilder = std::function<std::unique_ptr<WorkspacePage>(MainWindow&)>;
using DashboardBuilder = std::function<std::unique_ptr<DashboardView>(MainWindow&)>;

} // namespace tsvo::ui

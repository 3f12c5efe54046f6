#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include <QList>
#include <QObject>
#include <QUrl>

namespace tsvo::ui {

class MainWindow;
class ProjectLoader;

// What a drop on the window asks for.
struct DropDecision {
    enum class Kind { open_project, smart_assign, no_project };

    Kind kind = Kind::no_project;
    std::filesystem::path project{};            // open_project: the folder holding .tsvo
    std::vector<std::filesystem::path> paths{}; // smart_assign: every dropped path

    bool operator==(const DropDecision&) const = default;
};

// The local files and folders among dropped URLs, in their order.
std::vector<std::filesystem::path> local_drop_paths(const QList<QUrl>& urls);

// The first dropped folder holding a ".tsvo" directory is opened and the
// rest ignored; otherwise, with a project open, everything dropped goes to
// Smart Assign; otherwise the drop is refused.
DropDecision classify_drop(const std::vector<std::filesystem::path>& paths, bool project_open);

// Carries out drops on the window: opens a dropped project through the
// loader, hands loose files to Smart Assign, or explains that a project
// must be open first.
class DropRouter : public QObject {
public:
    using SmartAssignSources = std::function<void(const std::vector<std::filesystem::path>&)>;

    DropRouter(MainWindow& window, ProjectLoader& loader);

    // Receives dropped paths as Smart Assign sources. Until one is set the
    // Smart Assign page is shown with a note that nothing was assigned.
    void set_smart_assign_sources(SmartAssignSources handler) { smart_assign_ = std::move(handler); }

    // Returns whether the drop was taken.
    bool drop(const QList<QUrl>& urls);

private:
    MainWindow& window_;
    ProjectLoader& loader_;
    SmartAssignSources smart_assign_;
};

} // namespace tsvo::ui

#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QObject>

#include "core/records/project_records.hpp"

namespace tsvo {
class ApplicationContainer;
}

namespace tsvo::ui {

class MainWindow;
class WorkerSet;

// Creates and opens projects for the workspace without freezing it: the
// lifecycle operation runs on a function worker, and on success the window
// switches to the project on the interface thread. One load at a time.
class ProjectLoader : public QObject {
public:
    ProjectLoader(ApplicationContainer& container, MainWindow& window, WorkerSet& workers);

    bool is_loading() const { return loading_; }

    // Opens the project in folder ("VALIDATING VEXO"); ignored while loading.
    void open_project(const std::filesystem::path& folder);
    // Asks for a folder, then opens it.
    void choose_and_open_project();
    // Shows the creation dialog and creates the project it describes
    // ("BUILDING PROJECT"); ignored while loading.
    void create_project();
    // The creation dialog, but only when no project is open or loading.
    void offer_project_creation();

private:
    // What the status line says once a load succeeded; the operation may
    // rewrite it on its worker before it returns.
    struct StatusNote {
        QString text;
        int timeout_ms = 6000;
    };
    void load(const QString& status, const QString& failure_title, std::shared_ptr<StatusNote> success,
              std::function<Project()> operation);

    ApplicationContainer& container_;
    MainWindow& window_;
    WorkerSet& workers_;
    bool loading_ = false;
};

} // namespace tsvo::ui

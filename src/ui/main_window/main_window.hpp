#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QUrl>

#include "core/records/project_records.hpp"
#include "ui/main_window/window_operations.hpp"
#include "ui/main_window/workspace_page.hpp"

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QSplitter;
class QStackedWidget;
class QTimer;

namespace tsvo {
class ApplicationContainer;
class SettingsEngine;
} // namespace tsvo

namespace tsvo::ui {

class AssetLayersDock;
class AssetPreviewWidget;
class HealthNotesPanel;
class InspectorPanel;
class ModuleTree;
class PanelHeader;
class PreviewPanel;
class ProjectHealthWidget;
class ProjectNotesWidget;
class TitleBar;
class WorkflowTabs;

// The single top-level window of the workspace: title bar, workflow tabs,
// and a stack of the dashboard (index 0) and the module workspace (index 1:
// project rail, preview, inspector, health monitor and notes). Module pages
// are built on first use and kept. Every file or database decision belongs
// to an engine reached through the container; the window only shows.
class MainWindow : public QMainWindow {
public:
    static constexpr int MIN_WIDTH = 1180;
    static constexpr int MIN_HEIGHT = 720;
    static constexpr int INITIAL_WIDTH = 1476;
    static constexpr int INITIAL_HEIGHT = 966;
    static constexpr int REFRESH_INTERVAL_MS = 5000;
    static constexpr int LIVE_WATCH_INTERVAL_MS = 15000;
    static inline const QString READY_MESSAGE =
        QStringLiteral("Ready  \u2022  Drop a Production Vexo project folder anywhere to open it");

    // Builds the window hidden, shows the dashboard and, when the container
    // has a current project, sets it.
    explicit MainWindow(ApplicationContainer& container, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // --- Navigation -------------------------------------------------------
    // Shows a module key's page ("database" shows settings). Throws
    // std::invalid_argument for an unknown key.
    void show_page(const QString& key);
    // One step through the module keys, wrapping between quality and dashboard.
    void show_next_page();
    void show_previous_page();
    // The key of the page shown last; never "database".
    const QString& active_key() const { return active_key_; }
    // Shows the dashboard and focuses its search field.
    void focus_global_search();

    // --- Pages ------------------------------------------------------------
    // Replaces the builder of a key's page; used only if the page is not
    // built yet.
    void set_page_builder(const QString& key, PageBuilder builder);
    // The built page of a key, or nullptr while it has not been built.
    WorkspacePage* page(const QString& key) const;
    DashboardView* dashboard() const { return dashboard_.get(); }

    // --- Project ------------------------------------------------------------
    const std::optional<Project>& project() const { return project_; }
    // Makes the project current: title bar and inspector state, the preview,
    // health monitor and note, then syncs every built page, runs the
    // project refreshes and refreshes the dashboard.
    void set_project(const Project& project);
    // A refresh of a surface that follows the project (title-bar metrics,
    // asset layers): run at every project switch after the pages are synced
    // and before the dashboard, and by refresh_project_surfaces().
    void add_project_refresh(std::function<void()> refresh) { project_refreshes_.push_back(std::move(refresh)); }
    void refresh_project_surfaces();
    // Run by every refresh tick while a project is open and none is
    // loading, before the dashboard is refreshed.
    void add_tick_refresh(std::function<void()> refresh) { tick_refreshes_.push_back(std::move(refresh)); }
    // While a project loads, the "Open" and "Create Vexo" buttons are
    // disabled and the refresh timer skips its work.
    void set_project_loading(bool loading);
    bool project_loading() const { return project_loading_; }

    // --- Shared services ----------------------------------------------------
    // The current project; without one shows "No project open" with "Create
    // or open a Production Vexo project before you {action}." and gives nothing.
    std::optional<Project> require_project(const QString& action);
    // Logs "{title}: {error}" and shows a warning box with the title as its
    // text and the error as its detail.
    void show_error(const QString& title, const QString& error);
    // Records the notification and shows "{title}  •  {message}" for 6000 ms
    // when notifications are on; refreshes the dashboard when it is shown.
    void notify(const QString& severity, const QString& title, const QString& message,
                const QString& module = QStringLiteral("Application"));
    void show_status(const QString& message, int timeout_ms);

    // --- Operations and keys ------------------------------------------------
    void set_operation(WindowOperation operation, std::function<void()> handler);
    void run_operation(WindowOperation operation);
    // Opens the project in a given folder (a recent project on the
    // dashboard) through the handler project loading installs.
    void set_folder_opener(std::function<void(const std::filesystem::path&)> opener)
    {
        folder_opener_ = std::move(opener);
    }
    void open_project_folder(const std::filesystem::path& folder);
    // What Esc runs: the worker set's stop of every running controllable
    // operation. Without one nothing controllable can run.
    void set_stop_handler(std::function<void()> stop) { stop_handler_ = std::move(stop); }
    // Ctrl+Return: the active page's main operation.
    void run_active_workflow();
    // Esc: runs the stop handler, or says nothing cancellable is active.
    void stop_active_work();
    void toggle_full_screen();
    void toggle_maximized();
    void open_user_guide();
    void show_about();
    // Stylesheet, module icon size, sidebar width and custom shortcuts from
    // the stored preferences.
    void apply_startup_preferences();
    // The workspace refresh timer's work.
    void refresh_workspace();

    // --- Drops and closing ----------------------------------------------------
    // Receives the URLs dropped on the window; returns whether it took them.
    // A drag is offered only when it holds a local file or folder.
    void set_drop_handler(std::function<bool(const QList<QUrl>&)> handler) { drop_handler_ = std::move(handler); }
    // Asked before the window closes; false keeps it open. Without one the
    // window closes at once.
    void set_close_guard(std::function<bool()> guard) { close_guard_ = std::move(guard); }

    // The action of a key ("Open Project", "Scan", "Undo", ...), or nullptr.
    QAction* action(const QString& key) const;
    const std::map<QString, QAction*>& actions() const { return actions_; }

    // --- Parts --------------------------------------------------------------
    ApplicationContainer& container() const { return container_; }
    SettingsEngine& settings() const;
    TitleBar* title_bar() const { return title_bar_; }
    WorkflowTabs* workflow_tabs() const { return workflow_tabs_; }
    QStackedWidget* workspace_stack() const { return workspace_stack_; }
    QSplitter* workspace_splitter() const { return workspace_splitter_; }
    QFrame* viewer_panel() const { return viewer_panel_; }
    PanelHeader* viewer_header() const { return viewer_header_; }
    QSplitter* editor_splitter() const { return editor_splitter_; }
    QFrame* project_rail() const { return project_rail_; }
    QFrame* module_sidebar() const { return module_sidebar_; }
    ModuleTree* module_tree() const { return module_tree_; }
    AssetLayersDock* asset_layers() const { return asset_layers_; }
    PreviewPanel* preview_panel() const { return preview_panel_; }
    AssetPreviewWidget* preview() const;
    InspectorPanel* inspector() const { return inspector_; }
    HealthNotesPanel* health_notes_panel() const { return health_notes_; }
    ProjectHealthWidget* health_widget() const;
    ProjectNotesWidget* notes_widget() const;
    QTimer* refresh_timer() const { return refresh_timer_; }
    QTimer* live_watch_timer() const { return live_watch_timer_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_layout();
    QWidget* build_module_workspace();
    QFrame* build_project_rail();
    void install_actions();
    void build_application_menus();
    WorkspacePage& ensure_page(const QString& key);
    void set_module_state_label();

    ApplicationContainer& container_;
    std::optional<Project> project_;
    bool project_loading_ = false;
    QString active_key_ = QStringLiteral("project");

    std::map<QString, PageBuilder> builders_;
    std::map<QString, std::unique_ptr<WorkspacePage>> pages_;
    std::unique_ptr<DashboardView> dashboard_;
    std::array<std::function<void()>, WINDOW_OPERATION_COUNT> operations_{};
    std::function<void()> stop_handler_;
    std::map<QString, QAction*> actions_;
    std::function<bool(const QList<QUrl>&)> drop_handler_;
    std::function<bool()> close_guard_;
    std::vector<std::function<void()>> project_refreshes_;
    std::vector<std::function<void()>> tick_refreshes_;
    std::function<void(const std::filesystem::path&)> folder_opener_;

    TitleBar* title_bar_ = nullptr;
    WorkflowTabs* workflow_tabs_ = nullptr;
    QStackedWidget* workspace_stack_ = nullptr;
    QSplitter* workspace_splitter_ = nullptr;
    QFrame* viewer_panel_ = nullptr;
    PanelHeader* viewer_header_ = nullptr;
    QSplitter* editor_splitter_ = nullptr;
    QFrame* project_rail_ = nullptr;
    QFrame* module_sidebar_ = nullptr;
    ModuleTree* module_tree_ = nullptr;
    AssetLayersDock* asset_layers_ = nullptr;
    PreviewPanel* preview_panel_ = nullptr;
    InspectorPanel* inspector_ = nullptr;
    HealthNotesPanel* health_notes_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
    QTimer* live_watch_timer_ = nullptr;
};

} // namespace tsvo::ui

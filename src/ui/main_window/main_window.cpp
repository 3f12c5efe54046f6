/*
 * Assembles the main window and routes navigation, project changes, messages, drops and closing
 * through it. Construction builds the widgets first, then the actions, then applies preferences
 * that touch both, and only then shows a page. show_page() is the single path that changes
 * active_key_; it builds a module page on demand and keeps it in pages_, while the dashboard is
 * built up front. set_project() stores the project in project_ and pushes it to the panels, the
 * built pages and the registered refreshes; a page built later receives the stored project from
 * ensure_page().
 */
#include "ui/main_window/main_window.hpp"

#include <stdexcept>

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMimeData>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "application/application_container.hpp"
#include "core/constants.hpp"
#include "ui/main_window/asset_layers_dock.hpp"
#include "ui/main_window/health_notes_panel.hpp"
#include "ui/main_window/inspector_panel.hpp"
#include "ui/main_window/module_tree.hpp"
#include "ui/main_window/page_builders.hpp"
#include "ui/main_window/page_registry.hpp"
#include "ui/main_window/preview_panel.hpp"
#include "ui/main_window/splitter_sizes.hpp"
#include "ui/theme/resource_icons.hpp"
#include "ui/main_window/title_bar.hpp"
#include "ui/main_window/window_preferences.hpp"
#include "ui/main_window/workflow_tabs.hpp"
#include "ui/panels/panel_header.hpp"
#include "ui/panels/project_health_widget.hpp"
#include "ui/panels/project_notes_widget.hpp"
#include "ui/preview/asset_preview_widget.hpp"
#include "ui/support/prompts.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/project_paths.hpp"

namespace tsvo::ui {

namespace {

// The length is passed explicitly, so the conversion does not depend on a terminating NUL after
// the constant's characters.
QString display_name()
{
    return QString::fromUtf8(APP_DISPLAY_NAME.data(), static_cast<qsizetype>(APP_DISPLAY_NAME.size()));
}

logging::Logger window_log()
{
    return logging::logger("main_window");
}

} // namespace

MainWindow::MainWindow(ApplicationContainer& container, QWidget* parent)
    : QMainWindow(parent), container_(container), project_(container.current_project())
{
    // The dashboard has its own place in workspace_stack_, and "database" is shown as another
    // key's page, so neither gets an inspector builder. set_page_builder() accepts only the keys
    // entered here.
    for (const ModulePageEntry& entry : module_page_entries()) {
        if (entry.key != DASHBOARD_KEY && entry.key != DATABASE_KEY) {
            builders_.emplace(entry.key, default_page_builder(entry.key));
        }
    }
    // This timer only gets its interval here. Unlike refresh_timer_ below, it is not started by
    // the constructor.
    live_watch_timer_ = new QTimer(this);
    live_watch_timer_->setInterval(LIVE_WATCH_INTERVAL_MS);
    refresh_timer_ = new QTimer(this);
    refresh_timer_->setInterval(REFRESH_INTERVAL_MS);
    connect(refresh_timer_, &QTimer::timeout, this, [this] { refresh_workspace(); });
    refresh_timer_->start();

    setWindowTitle(display_name());
    setWindowIcon(resource_icon(APPLICATION_MARK));
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    resize(INITIAL_WIDTH, INITIAL_HEIGHT);
    setAcceptDrops(true);

    // The order matters: apply_startup_preferences() uses module_tree_, project_rail_ and
    // module_sidebar_ from build_layout() and rebinds the actions made by install_actions(), and
    // show_page() needs the tabs, the stack and the dashboard.
    build_layout();
    install_actions();
    apply_startup_preferences();
    show_page(DASHBOARD_KEY);
    // project_ was already copied from the container in the initialiser list, but no widget has
    // seen it yet. This call passes it through the same steps as a later project switch.
    if (project_) {
        set_project(*project_);
    }
}

// The unique_ptr members go before the QMainWindow base deletes its child widgets, so page and
// dashboard objects are destroyed while the window's own widgets still exist.
MainWindow::~MainWindow() = default;

void MainWindow::build_layout()
{
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("AppRoot"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    title_bar_ = new TitleBar(root);
    connect(title_bar_->open_button(), &QPushButton::clicked, this,
            [this] { run_operation(WindowOperation::open_project); });
    connect(title_bar_->create_button(), &QPushButton::clicked, this,
            [this] { run_operation(WindowOperation::create_project); });
    layout->addWidget(title_bar_);

    workflow_tabs_ = new WorkflowTabs([this](const QString& key) { show_page(key); }, root);
    layout->addWidget(workflow_tabs_);

    workspace_stack_ = new QStackedWidget(root);
    // The builder receives a window that is only partly built. The title bar, tabs and stack
    // exist, but the preview, inspector, health and notes panels are still null and actions_ is
    // empty, so a dashboard must not reach for them while it is being constructed.
    dashboard_ = default_dashboard_builder()(*this);
    // The order of these two calls fixes the indices show_page() uses: 0 for the dashboard, 1 for
    // the module workspace.
    workspace_stack_->addWidget(dashboard_->widget());
    workspace_stack_->addWidget(build_module_workspace());
    layout->addWidget(workspace_stack_, 1);
    setCentralWidget(root);

    statusBar()->setFixedHeight(21);
    statusBar()->setSizeGripEnabled(false);
    // Without a timeout the text stays until another message replaces it.
    statusBar()->showMessage(READY_MESSAGE);
}

// The splitter is created without a parent; the caller's addWidget() on workspace_stack_ takes
// ownership of it and of everything nested inside.
QWidget* MainWindow::build_module_workspace()
{
    workspace_splitter_ = new QSplitter(Qt::Vertical);
    workspace_splitter_->setChildrenCollapsible(false);
    workspace_splitter_->setHandleWidth(4);

    viewer_panel_ = new QFrame;
    viewer_panel_->setObjectName(QStringLiteral("EditorPanel"));
    auto* viewer = new QVBoxLayout(viewer_panel_);
    viewer->setContentsMargins(0, 0, 0, 0);
    viewer->setSpacing(0);
    viewer_header_ = new PanelHeader(QStringLiteral("Project Vexo"), QStringLiteral("MODULE WORKSPACE"), viewer_panel_);
    viewer->addWidget(viewer_header_);

    editor_splitter_ = new QSplitter(Qt::Horizontal, viewer_panel_);
    editor_splitter_->setChildrenCollapsible(false);
    editor_splitter_->setHandleWidth(3);
    editor_splitter_->addWidget(build_project_rail());
    preview_panel_ = new PreviewPanel;
    editor_splitter_->addWidget(preview_panel_);
    inspector_ = new InspectorPanel;
    editor_splitter_->addWidget(inspector_);
    // Factors go by insertion order: rail 0, preview 1, inspector 2. With factor 0 the rail takes
    // no share of extra width, and the inspector is favoured over the preview. The 215 px given to
    // the rail is only a starting value, since apply_startup_preferences() later fixes its width.
    editor_splitter_->setStretchFactor(0, 0);
    editor_splitter_->setStretchFactor(1, 1);
    editor_splitter_->setStretchFactor(2, 3);
    set_initial_sizes(editor_splitter_, {215, 360, 825});
    viewer->addWidget(editor_splitter_, 1);

    health_notes_ = new HealthNotesPanel;
    workspace_splitter_->addWidget(viewer_panel_);
    workspace_splitter_->addWidget(health_notes_);
    workspace_splitter_->setStretchFactor(0, 8);
    workspace_splitter_->setStretchFactor(1, 2);
    // The health monitor needs about 255 px for its compact layout to keep
    // the checks clear of the process line and the chips clear of the ring.
    set_initial_sizes(workspace_splitter_, {575, 285});
    return workspace_splitter_;
}

QFrame* MainWindow::build_project_rail()
{
    project_rail_ = new QFrame;
    project_rail_->setObjectName(QStringLiteral("ProjectRail"));
    auto* rail = new QVBoxLayout(project_rail_);
    rail->setContentsMargins(0, 0, 0, 0);
    rail->setSpacing(0);

    module_sidebar_ = new QFrame(project_rail_);
    module_sidebar_->setObjectName(QStringLiteral("ModuleSidebar"));
    auto* sidebar = new QVBoxLayout(module_sidebar_);
    sidebar->setContentsMargins(0, 0, 0, 0);
    sidebar->setSpacing(0);
    sidebar->addWidget(new PanelHeader(QStringLiteral("Project Manager"), QStringLiteral("VEXO MODULES"), module_sidebar_));
    module_tree_ = new ModuleTree([this](const QString& key) { show_page(key); }, module_sidebar_);
    sidebar->addWidget(module_tree_, 1);
    rail->addWidget(module_sidebar_, 1);

    asset_layers_ = new AssetLayersDock([this] { run_operation(WindowOperation::refresh_assets); }, project_rail_);
    rail->addWidget(asset_layers_, 0);
    return project_rail_;
}

AssetPreviewWidget* MainWindow::preview() const
{
    return preview_panel_->preview();
}

ProjectHealthWidget* MainWindow::health_widget() const
{
    return health_notes_->health();
}

ProjectNotesWidget* MainWindow::notes_widget() const
{
    return health_notes_->notes();
}

// Prefers the engine behind the settings module and falls back to the container's state when that
// module is absent, so callers always get a reference.
SettingsEngine& MainWindow::settings() const
{
    if (container_.modules.settings) {
        return *container_.modules.settings->service();
    }
    return *container_.state;
}

// --- Navigation ------------------------------------------------------------

void MainWindow::show_page(const QString& requested)
{
    // The key is resolved and looked up before anything changes, so an unknown key throws with the
    // current page and active_key_ untouched.
    const QString key = page_key_for(requested);
    const ModulePageEntry* entry = find_module_page(key);
    if (entry == nullptr) {
        throw std::invalid_argument("unknown module key: " + requested.toStdString());
    }
    active_key_ = key;
    if (key == DASHBOARD_KEY) {
        workspace_stack_->setCurrentIndex(0);
        dashboard_->refresh();
        workflow_tabs_->check(DASHBOARD_KEY);
        return;
    }

    workspace_stack_->setCurrentIndex(1);
    // ensure_page() has to run before setCurrentWidget(), because a QStackedWidget can only switch
    // to a widget it already contains.
    WorkspacePage& shown = ensure_page(key);
    inspector_->pages()->setCurrentWidget(shown.widget());
    workflow_tabs_->check(key);
    inspector_->set_module(entry->mark, entry->title);
    viewer_header_->title_label()->setText(entry->title);
    module_tree_->mark(key);
    set_module_state_label();
    shown.refresh();
}

void MainWindow::show_next_page()
{
    show_page(step_page_key(active_key_, 1));
}

void MainWindow::show_previous_page()
{
    show_page(step_page_key(active_key_, -1));
}

void MainWindow::focus_global_search()
{
    show_page(DASHBOARD_KEY);
    dashboard_->focus_global_search();
}

// --- Pages -----------------------------------------------------------------

void MainWindow::set_page_builder(const QString& key, PageBuilder builder)
{
    // The key is compared as given, without page_key_for(), and an empty builder is refused here
    // so that ensure_page() never calls one.
    if (!builders_.contains(key) || !builder) {
        throw std::invalid_argument("no inspector page for module key: " + key.toStdString());
    }
    builders_[key] = std::move(builder);
}

WorkspacePage* MainWindow::page(const QString& key) const
{
    const auto found = pages_.find(page_key_for(key));
    return found == pages_.end() ? nullptr : found->second.get();
}

// Returns the cached page or builds, stores and syncs a new one. The key must have an entry in
// builders_; at() throws std::out_of_range otherwise.
WorkspacePage& MainWindow::ensure_page(const QString& key)
{
    if (WorkspacePage* built = page(key)) {
        return *built;
    }
    std::unique_ptr<WorkspacePage> created = builders_.at(key)(*this);
    // The reference is taken before the unique_ptr moves into pages_. The move transfers ownership
    // but leaves the object where it is, so the reference stays valid.
    WorkspacePage& page_ref = *created;
    inspector_->pages()->addWidget(page_ref.widget());
    pages_.emplace(key, std::move(created));
    if (project_) {
        page_ref.sync(*project_);
    }
    return page_ref;
}

void MainWindow::set_module_state_label()
{
    inspector_->state_label()->setText(project_ ? QStringLiteral("CONNECTED") : QStringLiteral("OFFLINE"));
}

// --- Project -----------------------------------------------------------------

void MainWindow::set_project(const Project& project)
{
    // Stored first because set_module_state_label() and callbacks that read project() must already
    // see the new project.
    project_ = project;
    const QString root = QString::fromStdString(project.root.string());
    title_bar_->project_title()->setText(project.name);
    title_bar_->project_path()->setText(root);
    title_bar_->project_path()->setToolTip(root);
    title_bar_->status_indicator()->setText(QStringLiteral("CONNECTED"));
    set_module_state_label();

    preview()->set_project(project);
    health_widget()->set_project(project);
    notes_widget()->set_note(container_.modules.project->note(project), true);

    for (const auto& [key, built] : pages_) {
        built->sync(project);
    }
    refresh_project_surfaces();
    dashboard_->sync(project);
    dashboard_->refresh();
}

// Callbacks must not register another project refresh while this loop runs, since growing the
// vector would invalidate its iterators.
void MainWindow::refresh_project_surfaces()
{
    for (const auto& refresh : project_refreshes_) {
        refresh();
    }
}

// --- Shared services -----------------------------------------------------------

std::optional<Project> MainWindow::require_project(const QString& action)
{
    if (!project_) {
        show_error(QStringLiteral("No project open"),
                   QStringLiteral("Create or open a Production Vexo project before you %1.").arg(action));
    }
    return project_;
}

void MainWindow::show_error(const QString& title, const QString& error)
{
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the title or
    // error text is left as it is.
    window_log().warning(QStringLiteral("%1: %2").arg(title, error));
    MessageRequest request;
    request.kind = MessageKind::warning;
    request.title = display_name();
    request.text = title;
    request.informative_text = error;
    request.buttons = QMessageBox::Ok;
    prompts().message(this, request);
}

void MainWindow::notify(const QString& severity, const QString& title, const QString& message, const QString& module)
{
    // With notifications off, the message is neither recorded nor shown in the status bar, yet a
    // visible dashboard is still refreshed.
    if (notifications_enabled(settings())) {
        settings().notify(severity, title, message, module);
        show_status(title + QStringLiteral("  \u2022  ") + message, 6000);
    }
    if (active_key_ == DASHBOARD_KEY) {
        dashboard_->refresh();
    }
}

void MainWindow::show_status(const QString& message, int timeout_ms)
{
    statusBar()->showMessage(message, timeout_ms);
}

void MainWindow::set_project_loading(bool loading)
{
    project_loading_ = loading;
    title_bar_->open_button()->setEnabled(!loading);
    title_bar_->create_button()->setEnabled(!loading);
}

void MainWindow::refresh_workspace()
{
    // Loading skips the whole tick, the dashboard included. With no project open, only the tick
    // callbacks are skipped.
    if (project_loading_) {
        return;
    }
    if (project_) {
        for (const auto& refresh : tick_refreshes_) {
            refresh();
        }
    }
    if (active_key_ == DASHBOARD_KEY) {
        dashboard_->refresh();
    }
}

// --- Drops and closing ---------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data != nullptr && data->hasUrls()) {
        // One local entry is enough: a web link together with a file is accepted, two web links
        // are not. dropEvent() passes on the full list, so the drop handler has to cope with
        // non-local URLs.
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data != nullptr && data->hasUrls() && drop_handler_ && drop_handler_(data->urls())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The guard runs on every close request, including Quit in the File menu, which goes through
    // close().
    if (close_guard_ && !close_guard_()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace tsvo::ui

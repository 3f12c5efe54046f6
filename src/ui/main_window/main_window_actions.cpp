// The window's keyboard and menu surface and the preferences it applies
// while it is built.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "application/application_container.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/module_tree.hpp"
#include "ui/main_window/page_registry.hpp"
#include "ui/main_window/preview_panel.hpp"
#include "ui/main_window/window_actions.hpp"
#include "ui/main_window/window_preferences.hpp"
#include "ui/support/desktop_services.hpp"
#include "ui/support/prompts.hpp"
#include "ui/theme/application_stylesheet.hpp"

namespace tsvo::ui {

namespace {

// The page whose main operation Ctrl+Return starts, by active key.
struct ActiveOperation {
    // Compared with active_key_, so it must be the resolved key that show_page() stores, not an
    // alias.
    const char* key;
    WindowOperation operation;
};

// Pages without a row here have no main operation; run_active_workflow() shows a status hint for
// them instead.
constexpr ActiveOperation ACTIVE_OPERATIONS[] = {
    {"scanner", WindowOperation::scan},
    {"intelligence", WindowOperation::analyse_assets},
    {"smart_assign", WindowOperation::smart_assign_preview},
    {"live_watch", WindowOperation::check_live_folders},
    {"health", WindowOperation::health_check},
    {"recovery", WindowOperation::verify_recovery},
};

// Menu text shows "&" only when doubled; a single one marks a mnemonic.
QString menu_text(QString text)
{
    // For example, "Quality & Diagnostics" becomes "Quality && Diagnostics", which the menu draws
    // with a single ampersand.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void MainWindow::install_actions()
{
    actions_.clear();
    for (const WindowActionDefinition& definition : window_action_definitions()) {
        auto* created = new QAction(definition.text, this);
        created->setShortcuts(definition.shortcuts);
        // Adding the action to the window itself keeps its shortcuts working even when no menu
        // contains it.
        addAction(created);
        // emplace() keeps the first entry for a key, so definition keys have to be distinct for
        // each action to be reachable through action().
        actions_.emplace(definition.key, created);
    }
    // at() throws std::out_of_range when a name below has no definition, so renaming a key in
    // window_action_definitions() without changing it here stops the window from being
    // constructed.
    const auto on = [this](const char* key, auto handler) {
        connect(actions_.at(QString::fromLatin1(key)), &QAction::triggered, this, handler);
    };
    on("Open Project", [this] { run_operation(WindowOperation::open_project); });
    on("Create Project Vexo", [this] { run_operation(WindowOperation::create_project); });
    on("Scan", [this] { run_operation(WindowOperation::scan); });
    on("Undo", [this] { run_operation(WindowOperation::undo); });
    on("Redo", [this] { run_operation(WindowOperation::redo); });
    on("Rename", [this] { show_page(QStringLiteral("rename")); });
    on("Import", [this] { show_page(QStringLiteral("smart_assign")); });
    on("Clone", [this] { show_page(QStringLiteral("clone")); });
    on("Recovery", [this] { show_page(QStringLiteral("recovery")); });
    on("Search", [this] { focus_global_search(); });
    on("Run Active Workflow", [this] { run_active_workflow(); });
    on("Stop Active Workflow", [this] { stop_active_work(); });
    on("Previous Panel", [this] { show_previous_page(); });
    on("Next Panel", [this] { show_next_page(); });
    on("Full Screen", [this] { toggle_full_screen(); });
    // Comes last because the menus reuse the QAction objects held in actions_, so a menu entry and
    // its shortcut trigger the same handler.
    build_application_menus();
}

void MainWindow::build_application_menus()
{
    QMenuBar* bar = menuBar();
    bar->clear();
#ifdef Q_OS_MACOS
    bar->setNativeMenuBar(true);
#else
    // Keeps the menu bar inside the window on platforms other than macOS, even where the desktop
    // offers a global one.
    bar->setNativeMenuBar(false);
#endif

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->addAction(action(QStringLiteral("Create Project Vexo")));
    file->addAction(action(QStringLiteral("Open Project")));
    file->addSeparator();
    file->addAction(action(QStringLiteral("Import")));
    file->addAction(action(QStringLiteral("Scan")));
    QAction* report = file->addAction(QStringLiteral("Generate Report\u2026"));
    report->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+G")));
    connect(report, &QAction::triggered, this, [this] { show_page(QStringLiteral("reports")); });
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("Quit Tessivar Production Vexo"));
    // The standard key expands to the platform's own bindings, which may be several or none.
    quit->setShortcuts(QKeySequence::Quit);
    // Through the window's close, so running work is asked about and
    // waited for; closing the last window quits.
    connect(quit, &QAction::triggered, this, [this] { close(); });

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    for (const char* key : {"Undo", "Redo", "Rename", "Search"}) {
        edit->addAction(action(QString::fromLatin1(key)));
    }

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    for (const ViewPageEntry& entry : view_page_entries()) {
        // The title is read without a null check, so every key in view_page_entries() must also be
        // a registered module page.
        QAction* item = view->addAction(menu_text(find_module_page(entry.key)->title));
        item->setShortcut(entry.shortcut);
        // The key is captured by its own initialiser, so the handler holds no reference to the
        // loop variable, which is gone by the time the item is clicked.
        connect(item, &QAction::triggered, this, [this, key = entry.key] { show_page(key); });
    }
    view->addSeparator();
    QAction* fit = view->addAction(QStringLiteral("Fit Selected Preview"));
    fit->setShortcut(QKeySequence(QStringLiteral("F")));
    connect(fit, &QAction::triggered, this, [this] { preview_panel_->set_fit_to_view(true); });
    view->addAction(action(QStringLiteral("Full Screen")));

    QMenu* window = bar->addMenu(QStringLiteral("Window"));
    QAction* minimize = window->addAction(QStringLiteral("Minimize"));
    minimize->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    connect(minimize, &QAction::triggered, this, [this] { showMinimized(); });
    QAction* zoom = window->addAction(QStringLiteral("Zoom"));
    connect(zoom, &QAction::triggered, this, [this] { toggle_maximized(); });
    window->addSeparator();
    window->addAction(action(QStringLiteral("Previous Panel")));
    window->addAction(action(QStringLiteral("Next Panel")));

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    QAction* guide = help->addAction(QStringLiteral("Tessivar Production Vexo User Guide"));
    guide->setShortcuts(QKeySequence::HelpContents);
    connect(guide, &QAction::triggered, this, [this] { open_user_guide(); });
    QAction* support = help->addAction(QStringLiteral("Tessivar Technical Support"));
    connect(support, &QAction::triggered, this,
            [] { desktop_services().open_url(QUrl(QStringLiteral("mailto:") + SUPPORT_ADDRESS)); });
    QAction* website = help->addAction(QStringLiteral("Tessivar Production Vexo Website"));
    connect(website, &QAction::triggered, this, [] { desktop_services().open_url(QUrl(WEBSITE_URL)); });
    QAction* quality = help->addAction(menu_text(QStringLiteral("Open Quality & Diagnostics")));
    connect(quality, &QAction::triggered, this, [this] { show_page(QStringLiteral("quality")); });
    help->addSeparator();
    QAction* about = help->addAction(QStringLiteral("About Tessivar Production Vexo"));
    connect(about, &QAction::triggered, this, [this] { show_about(); });
}

// Keys are matched exactly, including case and spaces.
QAction* MainWindow::action(const QString& key) const
{
    const auto found = actions_.find(key);
    return found == actions_.end() ? nullptr : found->second;
}

void MainWindow::apply_startup_preferences()
{
    const StartupPreferences preferences = read_startup_preferences(settings());
    // The stylesheet is set on the application rather than on this window, so dialogs and other
    // top-level widgets get it too. The cast gives null when the running instance is not a
    // QApplication, and styling is then skipped.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        application->setStyleSheet(application_stylesheet(preferences.theme, preferences.accent,
                                                          preferences.font_scale, preferences.high_contrast));
    }
    module_tree_->setIconSize(QSize(preferences.icon_size, preferences.icon_size));
    const int width = sidebar_width(preferences.sidebar_mode);
    // Equal minimum and maximum widths mean the splitter handle cannot resize the rail. The
    // sidebar inside gets the same value so the two stay aligned.
    project_rail_->setFixedWidth(width);
    module_sidebar_->setFixedWidth(width);
    // Only actions in actions_ can be rebound. Items created directly in
    // build_application_menus(), such as the report and View page entries, keep their built-in
    // shortcuts.
    for (const auto& [key, bound] : actions_) {
        if (const auto shortcut = stored_shortcut(settings(), key)) {
            // setShortcut() replaces the whole list from the definition, so an action with two
            // default shortcuts is left with just the stored one. PortableText reads the text the
            // same way on every platform and in every language.
            bound->setShortcut(QKeySequence(*shortcut, QKeySequence::PortableText));
        }
    }
}

// --- Operations ----------------------------------------------------------------

void MainWindow::set_operation(WindowOperation operation, std::function<void()> handler)
{
    // The enum value is the array index, so the operations must number from 0 to
    // WINDOW_OPERATION_COUNT - 1; at() throws beyond that. A later call replaces the earlier
    // handler, and an empty one makes the operation unavailable again.
    operations_.at(static_cast<std::size_t>(operation)) = std::move(handler);
}

void MainWindow::run_operation(WindowOperation operation)
{
    // The handler runs through a reference into operations_, so it must not replace its own slot
    // while it is running.
    if (const auto& handler = operations_.at(static_cast<std::size_t>(operation))) {
        handler();
        return;
    }
    show_status(operation_unavailable_message(operation), 4000);
}

void MainWindow::open_project_folder(const std::filesystem::path& folder)
{
    if (folder_opener_) {
        folder_opener_(folder);
        return;
    }
    show_status(operation_unavailable_message(WindowOperation::open_project), 4000);
}

void MainWindow::run_active_workflow()
{
    for (const ActiveOperation& entry : ACTIVE_OPERATIONS) {
        // On the "scanner" page this runs WindowOperation::scan. If that operation has no handler,
        // run_operation() reports it as unavailable.
        if (active_key_ == QLatin1String(entry.key)) {
            run_operation(entry.operation);
            return;
        }
    }
    // The lookup needs no null check because show_page() stores a key in active_key_ only after
    // finding its entry.
    show_status(QStringLiteral("Use the %1 controls in Project Vexo").arg(find_module_page(active_key_)->title), 4000);
}

void MainWindow::stop_active_work()
{
    // Once a handler is installed it is always called, even when nothing is running, so any
    // message for that case has to come from the handler.
    if (stop_handler_) {
        stop_handler_();
        return;
    }
    show_status(QStringLiteral("No cancellable background workflow is active"), 3000);
}

// --- Window and help -------------------------------------------------------------

void MainWindow::toggle_full_screen()
{
    if (isFullScreen()) {
        // showNormal() clears the maximized state as well, so a window that was maximized before
        // going full screen returns at its normal size.
        showNormal();
    } else {
        showFullScreen();
    }
}

void MainWindow::toggle_maximized()
{
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
}

void MainWindow::open_user_guide()
{
    desktop_services().open_url(user_guide_url());
}

void MainWindow::show_about()
{
    MessageRequest request;
    request.kind = MessageKind::information;
    request.title = QStringLiteral("About Tessivar Production Vexo");
    request.text = about_text();
    request.buttons = QMessageBox::Ok;
    // Uses the same prompts() service as show_error(), with the window as parent.
    prompts().message(this, request);
}

} // namespace tsvo::ui

/*
 * Brings the program from its command line to a shown workspace and reports failures that nothing
 * else caught. run_workspace sets up logging first, then the Qt application, the splash and the
 * workspace objects, and finally queues timers that fire once the event loop runs. Those timers
 * step the splash through its stages, reveal the window and open or offer a project. A failure
 * while the objects are built ends the start with status 1, whereas one escaping an event handler
 * later goes through notify to a report and the loop continues.
 */
#include "ui/program/program_entry.hpp"

#include <QFontDatabase>
#include <QIcon>
#include <QScreen>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>

#include "application/application_container.hpp"
#include "core/constants.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/program/audio_diagnostics.hpp"
#include "ui/workers/worker_set.hpp"
#include "ui/workspace/asset_layers.hpp"
#include "ui/workspace/close_guard.hpp"
#include "ui/workspace/drop_routing.hpp"
#include "ui/workspace/project_loader.hpp"
#include "ui/workspace/scan_controller.hpp"
#include "ui/workspace/workspace_surfaces.hpp"
#include "ui/splash/splash_screen.hpp"
#include "ui/support/prompts.hpp"
#include "ui/theme/application_stylesheet.hpp"
#include "ui/theme/resource_icons.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/logging/logging_setup.hpp"
#include "utilities/project_paths.hpp"

namespace tsvo::ui {

namespace {

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

struct Stage {
    int value;
    const char* label;
};

// The entry at index i is shown i × STAGE_INTERVAL_MS after the timers are queued, so the last
// one, 100, comes at 6 × 85 = 510 ms. The values must rise for the progress to run forwards.
constexpr Stage STAGES[] = {
    {10, "Application Core"},          {28, "Project Vexo Interfaces"}, {48, "Database Foundation"},
    {67, "Independent Modules"},       {84, "Asset Intelligence Services"}, {96, "Workspace Theme"},
    {100, "Ready"},
};
constexpr int STAGE_INTERVAL_MS = 85;
// The 7 is the number of entries in STAGES and must change with it. The reveal comes at 7 × 85 +
// 60 = 655 ms, which leaves the last stage on screen for 145 ms.
constexpr int REVEAL_MS = 7 * STAGE_INTERVAL_MS + 60;
constexpr int CREATION_OFFER_DELAY_MS = 180;

QStringList platform_font_candidates()
{
#if defined(Q_OS_MACOS)
    return {".AppleSystemUIFont", "Helvetica Neue", "Arial"};
#elif defined(Q_OS_WIN)
    return {"Segoe UI", "Arial"};
#else
    return {"Noto Sans", "DejaVu Sans", "Liberation Sans"};
#endif
}

// The box gets no parent because the main window may not have been built when this runs.
void show_fatal_start_failure(const QString& message)
{
    MessageRequest request;
    request.kind = MessageKind::critical;
    request.title = text(APP_DISPLAY_NAME);
    request.text = QStringLiteral("Tessivar Production Vexo could not start.\n\n%1\n\nDetails were written to the "
                                  "application log.")
                       .arg(message);
    prompts().message(nullptr, request);
}

} // namespace

std::optional<std::filesystem::path> project_argument(const QStringList& arguments)
{
    if (arguments.size() < 2) {
        return std::nullopt;
    }
    const std::filesystem::path folder = expand_user(std::filesystem::path(arguments.at(1).toStdString()));
    // With an error code the checks answer false for a path that cannot be read, where the plain
    // overloads would throw.
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec) && std::filesystem::is_directory(folder / ".tsvo", ec)) {
        return folder;
    }
    return std::nullopt;
}

// The order of the candidates decides, not that of the installed families. Names must match
// exactly, including case.
std::optional<QString> choose_ui_font_family(const QStringList& candidates, const QStringList& available)
{
    for (const auto& family : candidates) {
        if (available.contains(family)) {
            return family;
        }
    }
    return std::nullopt;
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Qt delivers events through this override, so an exception from a handler is caught here before
// it can unwind into Qt's own event loop. The event that failed is answered with false, as not
// handled.
bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        report_unhandled_failure(QString::fromUtf8(error.what()), logging::exception_trace(error));
    } catch (...) {
        report_unhandled_failure(QStringLiteral("An unknown failure escaped an event handler."), QString());
    }
    return false;
}

void report_unhandled_failure(const QString& message, const QString& trace)
{
    // Logged before anything is shown, so the record exists even if the box cannot appear. The
    // trace replaces the message when there is one.
    logging::logger().critical(QStringLiteral("Unhandled application exception"), trace.isEmpty() ? message : trace);
    // A message box needs a running application; without one the log entry is the whole report.
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    MessageRequest request;
    request.kind = MessageKind::critical;
    request.title = text(APP_DISPLAY_NAME);
    request.text = QStringLiteral("Tessivar Production Vexo recovered from an unexpected error.\n\n%1\n\n"
                                  "No file operation was continued silently; details were written to the "
                                  "application log.")
                       .arg(message);
    prompts().message(nullptr, request);
}

int run_workspace(int argc, char** argv)
{
    // Logging comes first so that the steps after it can write to it. The sound library hook must
    // be in place before the media back end starts.
    logging::configure_logging();
    logging::install_qt_message_handler();
    route_sound_library_messages();
    QCoreApplication::setOrganizationName(text(COMPANY_NAME));
    QCoreApplication::setApplicationName(text(APP_NAME));
    QCoreApplication::setApplicationVersion(text(APP_VERSION));

    // The arguments as given, before Qt takes out the options it knows.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // QApplication keeps a reference to argc, which must outlive it. Here argc is this function's
    // own parameter, so it does.
    GuardedApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Fonts can be queried only once the application object exists. If no candidate is installed,
    // the system font stays.
    if (const auto family = choose_ui_font_family(platform_font_candidates(), QFontDatabase::families())) {
        QFont font = QApplication::font();
        font.setFamily(*family);
        QApplication::setFont(font);
    }
    app.setStyleSheet(application_stylesheet(QStringLiteral("Dark"), QStringLiteral("Tessivar Blue"), 100, false));
    app.setWindowIcon(resource_icon(APPLICATION_MARK));
    QApplication::setQuitOnLastWindowClosed(true);
    log_missing_audio_output();

    SplashScreen splash;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = splash.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        splash.move(frame.topLeft());
    }
    splash.show();
    // The event loop is not running yet, so this lets the splash appear before the construction
    // below occupies the thread.
    QCoreApplication::processEvents();

    // Declared empty outside the try block so they live until the function returns. They are
    // destroyed in reverse order, and the later ones hold references to the earlier ones, so the
    // container has to stay first.
    std::unique_ptr<ApplicationContainer> container;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ProjectLoader> loader;
    std::unique_ptr<ScanController> scans;
    std::unique_ptr<WorkspaceSurfaces> surfaces;
    std::unique_ptr<AssetLayers> layers;
    std::unique_ptr<DropRouter> drops;
    // Declared last, so it is destroyed first: it waits for every worker
    // still running while the window, the container and the objects whose
    // work those workers carry still exist.
    WorkerSet workers;
    try {
        container = std::make_unique<ApplicationContainer>();
        window = std::make_unique<MainWindow>(*container);
        loader = std::make_unique<ProjectLoader>(*container, *window, workers);
        scans = std::make_unique<ScanController>(*container, *window, workers);
        surfaces = std::make_unique<WorkspaceSurfaces>(*container, *window);
        layers = std::make_unique<AssetLayers>(*container, *window);
        drops = std::make_unique<DropRouter>(*window, *loader);
        MainWindow* shown = window.get();
        // The window is the context object, so the connection ends when the window is destroyed.
        QObject::connect(&workers, &WorkerSet::status_message, shown,
                         [shown](const QString& message, int timeout) { shown->show_status(message, timeout); });
        window->set_stop_handler([&workers] { workers.stop_active_work(); });
        // The repaint of the status bar happens at once, so the waiting text is visible even if
        // the event loop gets no turn before confirm_close returns.
        window->set_close_guard([shown, &workers] {
            return confirm_close(workers, shown, [shown](const QString& waiting) {
                shown->show_status(waiting, 0);
                shown->statusBar()->repaint();
            });
        });
    } catch (const std::exception& error) {
        logging::logger().exception(QStringLiteral("The workspace could not be built"), error);
        splash.close();
        show_fatal_start_failure(QString::fromUtf8(error.what()));
        return 1;
    }

    // These timers fire only after exec() starts. The splash is their context object, and i is
    // copied because the loop variable is gone by then.
    for (int i = 0; i < static_cast<int>(std::size(STAGES)); ++i) {
        QTimer::singleShot(i * STAGE_INTERVAL_MS, &splash, [&splash, i] {
            splash.advance(STAGES[i].value, QString::fromLatin1(STAGES[i].label));
        });
    }
    // Capturing by reference works because the locals of this function stay alive until exec()
    // returns.
    QTimer::singleShot(REVEAL_MS, window.get(), [&] {
        // The window is shown before the splash closes, so closing the last
        // visible window can never quit the program in between.
        window->show();
        window->raise();
        window->activateWindow();
        splash.close();
        // Only a start without arguments offers to create a project. An argument that is not a
        // project folder opens nothing and offers nothing, leaving the empty workspace.
        if (const auto folder = project_argument(arguments)) {
            loader->open_project(*folder);
        } else if (arguments.size() == 1) {
            QTimer::singleShot(CREATION_OFFER_DELAY_MS, window.get(), [&] { loader->offer_project_creation(); });
        }
    });
    logging::logger().info(QStringLiteral("Starting %1 v%2").arg(text(APP_DISPLAY_NAME), text(APP_VERSION)));
    return QApplication::exec();
}

} // namespace tsvo::ui

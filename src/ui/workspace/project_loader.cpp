/*
 * Opens and creates projects on a worker and switches the window over once the result arrives.
 * Both ways end in load(), which marks the loader busy, flushes buffered log records to the
 * project being left and then runs the given operation. Its two end callbacks clear the busy state
 * before they show a result or an error. The success text travels in a shared StatusNote, which
 * the operation may fill in on the worker.
 */
#include "ui/workspace/project_loader.hpp"

#include <QDir>
#include <QLabel>

#include "application/application_container.hpp"
#include "ui/dialogs/project_creation_dialog.hpp"
#include "ui/main_window/main_window.hpp"
#include "ui/main_window/title_bar.hpp"
#include "ui/support/prompts.hpp"
#include "ui/workers/worker_set.hpp"
#include "utilities/logging/logger.hpp"

namespace tsvo::ui {

ProjectLoader::ProjectLoader(ApplicationContainer& container, MainWindow& window, WorkerSet& workers)
    : container_(container), window_(window), workers_(workers)
{
    // The window keeps these handlers, and they capture this loader, so it must stay alive for as
    // long as the window can call them.
    window_.set_operation(WindowOperation::open_project, [this] { choose_and_open_project(); });
    window_.set_operation(WindowOperation::create_project, [this] { create_project(); });
    window_.set_folder_opener([this](const std::filesystem::path& folder) { open_project(folder); });
}

void ProjectLoader::load(const QString& status, const QString& failure_title, std::shared_ptr<StatusNote> success,
                         std::function<Project()> operation)
{
    // A request made during a load is dropped, not queued; loading_ stays set until one of the two
    // end callbacks runs.
    if (loading_) {
        return;
    }
    loading_ = true;
    window_.set_project_loading(true);
    window_.title_bar()->status_indicator()->setText(status);
    workers_.start_function(
        [&container = container_, previous = container_.current_project(), operation = std::move(operation)]() {
            // Records logged while the previous project was open belong to it.
            if (previous) {
                try {
                    // A failed flush is caught and logged on the spot, so a broken event log in
                    // the old project cannot keep the operator from opening another.
                    container.events->flush_application_buffer(*previous);
                } catch (const std::exception& error) {
                    logging::logger("main_window").warning(
                        QStringLiteral("Buffered records stay in memory; the open project's event log refused "
                                       "them: %1")
                            .arg(QString::fromUtf8(error.what())));
                }
            }
            return QVariant::fromValue(operation());
        },
        [this, success](const QVariant& result) {
            loading_ = false;
            window_.set_project_loading(false);
            window_.title_bar()->status_indicator()->setText(QStringLiteral("CONNECTED"));
            window_.set_project(result.value<Project>());
            // The note is read only now, after the operation has returned. Copying its text when
            // load() was called would show an empty line for open_project(), whose note is filled
            // on the worker.
            window_.show_status(success->text, success->timeout_ms);
        },
        [this, failure_title](const QString& message, bool) {
            loading_ = false;
            window_.set_project_loading(false);
            // A failure leaves the window's project as it was, so the indicator goes back to
            // CONNECTED if one was already open and to READY otherwise.
            window_.title_bar()->status_indicator()->setText(window_.project() ? QStringLiteral("CONNECTED")
                                                                               : QStringLiteral("READY"));
            window_.show_error(failure_title, message);
        });
}

namespace {

// What the status line says after opening: also what was put right of
// renames a killed process left unfinished, so nobody takes them for done.
QString opened_message(const std::vector<RecoveredExecution>& recovered)
{
    QString message = QStringLiteral("Project opened and all databases validated");
    // Each recovered execution adds one clause. With 3 names returned and 1 left over, it ends in
    // "3 file(s) returned to their previous names, 1 could not be returned (see the event log)";
    // with nothing left over, the second part is omitted.
    for (const RecoveredExecution& execution : recovered) {
        message += QStringLiteral("; interrupted %1 %2 put right: %3 file(s) returned to their previous names")
                       .arg(execution.kind, execution.serial)
                       .arg(execution.returned.size());
        if (!execution.left.isEmpty()) {
            message += QStringLiteral(", %1 could not be returned (see the event log)").arg(execution.left.size());
        }
    }
    return message;
}

} // namespace

void ProjectLoader::open_project(const std::filesystem::path& folder)
{
    auto note = std::make_shared<StatusNote>();
    load(QStringLiteral("VALIDATING VEXO"), QStringLiteral("This project could not be opened"), note,
         [&container = container_, folder, note] {
             // The vector is local to the worker; only the finished text and a longer timeout
             // reach the success callback, through the shared note.
             std::vector<RecoveredExecution> recovered;
             const Project project = container.open_project(folder, &recovered);
             note->text = opened_message(recovered);
             if (!recovered.empty()) {
                 note->timeout_ms = 30000;   // long enough to be read
             }
             return project;
         });
}

void ProjectLoader::choose_and_open_project()
{
    // load() checks this too, but only after a folder has been picked, and the operator's choice
    // would then be discarded without a word.
    if (loading_) {
        return;
    }
    FileRequest request;
    request.caption = QStringLiteral("Open Tessivar Production Vexo Project");
    request.directory = QDir::homePath();
    const QString folder = prompts().existing_directory(&window_, request);
    if (!folder.isEmpty()) {
        open_project(std::filesystem::path(folder.toStdString()));
    }
}

void ProjectLoader::create_project()
{
    if (loading_) {
        return;
    }
    ProjectCreationDialog dialog(container_.templates, prompts(), &window_);
    if (dialog.exec() != QDialog::Accepted || !dialog.request()) {
        return;
    }
    // Copied because the dialog is destroyed when this method returns, while the worker may still
    // need the request.
    const ProjectCreationRequest request = *dialog.request();
    load(QStringLiteral("BUILDING PROJECT"), QStringLiteral("Project Vexo could not be created"),
         std::make_shared<StatusNote>(StatusNote{QStringLiteral("Complete production structure created and validated")}),
         [&container = container_, request] { return container.create_structured_project(request); });
}

void ProjectLoader::offer_project_creation()
{
    // Asks the container, not the window, whether a project is open.
    if (!loading_ && !container_.current_project()) {
        create_project();
    }
}

} // namespace tsvo::ui

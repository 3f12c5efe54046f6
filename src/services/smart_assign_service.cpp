/*
 * Plans an assignment in preview and carries it out in apply. A preview expands the selection,
 * splits it into editing project files and other files, passes every proposal through one ledger
 * and stores the result with an event. An application works from the list the caller hands in, not
 * from the stored rows: it checks the list, takes the project lock, opens a history operation,
 * places the files one by one and then writes the records. The list of placed files ties both
 * outcomes together, since it is what gets made durable on success and rolled back on failure.
 */
#include "services/smart_assign_service.hpp"

#include <set>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

#include <QUuid>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "database/project_operation_lock.hpp"
#include "services/interrupted_operations.hpp"
#include "services/project_files/project_file_analyzer.hpp"
#include "services/project_files/reference_categories.hpp"
#include "services/smart_assign/apply_checks.hpp"
#include "services/smart_assign/history_item_batches.hpp"
#include "services/smart_assign/placement_steps.hpp"
#include "services/smart_assign/preview_store.hpp"
#include "services/smart_assign/proposal_maker.hpp"
#include "services/smart_assign/source_expansion.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/project_paths.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace fs = std::filesystem;
using namespace smart_assign;

namespace {

const QString MODULE = QStringLiteral("Smart Assign");
const QString CANCEL_MESSAGE = QStringLiteral("Smart Assign cancelled by operator.");

logging::Logger assign_log()
{
    return logging::logger("smart_assign");
}

QString name_text(const fs::path& path)
{
    return text_from_native_bytes(path.filename().native());
}

// The discovery roots that exist, expanded and with their links followed.
std::vector<fs::path> search_roots(const std::vector<fs::path>& roots)
{
    // A root that canonical cannot resolve is dropped without a message, whatever the cause, so
    // the result can be shorter than the input or empty.
    std::vector<fs::path> existing;
    for (const fs::path& root : roots) {
        std::error_code error;
        fs::path resolved = fs::canonical(fs::absolute(expand_user(root)), error);
        if (!error) {
            existing.push_back(std::move(resolved));
        }
    }
    return existing;
}

// The folder a placed file went into, project-relative; empty for the root.
QString receiving_folder(const fs::path& project_root, const fs::path& target)
{
    // Works on the path text alone, so the target must be built on the same resolved root. With
    // root /p, /p/Audio/Music/a.wav gives "Audio/Music", while /p/a.wav gives "." and so an empty
    // text.
    const fs::path folder = target.parent_path().lexically_relative(project_root);
    return folder.empty() || folder == "." ? QString() : text_from_native_bytes(folder.generic_string());
}

// A folder that received a file, with the department derived from the category of the first file
// placed there. Gathered during placement and written in one go afterwards.
struct ReceivingFolder {
    QString relative_path;
    QString department;
};

void register_folders(const db::ConnectionFactory& connect, const Project& project,
                      const std::vector<ReceivingFolder>& folders)
{
    const QString created_at = utc_now();
    connect.connect(project, "project.db", [&](db::Connection& c) {
        for (const auto& folder : folders) {
            // A folder that is already registered keeps its id, department and creation time; the
            // new values are dropped.
            c.execute("INSERT INTO project_folders(folder_id, relative_path, department, subdepartment, created_at) "
                      "VALUES (?, ?, ?, 'Imports', ?) ON CONFLICT(relative_path) DO NOTHING",
                      {QUuid::createUuid().toString(QUuid::WithoutBraces), folder.relative_path, folder.department,
                       created_at});
        }
    });
}

// Takes pointers into the caller's proposals, so that list must outlive the call. Once a row reads
// "applied", the next preview no longer replaces it, because store_proposals clears rows still in
// state "preview".
void mark_applied(const db::ConnectionFactory& connect, const Project& project,
                  const std::vector<const AssignProposal*>& applied)
{
    connect.connect(project, "asset.db", [&](db::Connection& c) {
        for (const AssignProposal* proposal : applied) {
            c.execute("UPDATE assign_previews SET state = 'applied' WHERE id = ?", {proposal->proposal_id});
        }
    });
}

} // namespace

SmartAssignService::SmartAssignService(db::ConnectionFactory connect,
                                       std::shared_ptr<const IntelligenceContract> intelligence,
                                       std::shared_ptr<const HistoryService> history,
                                       std::shared_ptr<const ProjectEventLog> events)
    : connect_(std::move(connect)), intelligence_(std::move(intelligence)), history_(std::move(history)),
      events_(std::move(events))
{
    // Tests the members, because the parameters have been moved from by now and would be null.
    if (!intelligence_ || !history_ || !events_) {
        throw std::invalid_argument("SmartAssignService needs intelligence, a history service and an event log");
    }
}

std::vector<AssignProposal> SmartAssignService::preview(const Project& project, const std::vector<fs::path>& sources,
                                                        const QString& collection_mode, const QString& relink_mode,
                                                        const std::vector<fs::path>& discovery_roots) const
{
    // Sources arrive with their links followed, so the root needs the same treatment; otherwise a
    // file inside a project opened through a link would look foreign and be copied instead of
    // moved.
    const fs::path root = resolved_path(project.root);
    std::vector<fs::path> project_files;
    std::vector<fs::path> other_files;
    // Moves each path out of the temporary list, which lives until the loop ends. Both lists keep
    // the sorted order, so proposals come out in a repeatable order.
    for (fs::path& file : expand_sources(sources)) {
        (project_files::supported_project_file(file) ? project_files : other_files).push_back(std::move(file));
    }

    std::vector<AssignProposal> proposals;
    PlacementLedger ledger;
    // Analyses a file by itself, without a project file that refers to it. The flag picks the
    // destination rule: the one for additional sources beside a project file, or the one for a
    // plain selection.
    const auto propose_analysed = [&](const fs::path& file, const QString& context, bool project_mode) {
        const AssetIntelligence analysis = intelligence_->analyze_path(file);
        const QString destination = project_mode ? additional_source_destination(analysis.category, name_text(file))
                                                 : selection_destination(analysis.category, name_text(file));
        ledger.add(propose_placement(root, {.source = file,
                                            .destination_relative = destination,
                                            .category = analysis.category,
                                            .confidence = analysis.confidence,
                                            .dependency_context = context}),
                   proposals);
    };

    // Without a project file there are no references to follow, so the discovery roots and both
    // modes go unused and no analyses are stored.
    if (project_files.empty()) {
        for (const fs::path& file : other_files) {
            propose_analysed(file, QStringLiteral("Direct file assignment"), false);
        }
        store_proposals(connect_, project, proposals);
        events_->write_after_commit(project, QStringLiteral("INFO"), MODULE,
                                    QStringLiteral("Change preview prepared; no files were changed"),
                                    proposal_counts(proposals));
        return proposals;
    }

    // Falls back to the sources as the caller gave them, not to the expanded file list, so a
    // selected folder is searched as a folder.
    const std::vector<fs::path> roots = search_roots(discovery_roots.empty() ? sources : discovery_roots);
    std::vector<SmartProjectAnalysis> analyses;
    std::int64_t dependency_total = 0;
    for (const fs::path& file : project_files) {
        SmartProjectAnalysis analysis = project_files::analyze_project_file(file, roots);
        // Counts every dependency found, including those the collection mode leaves out below, so
        // the event can report more dependencies than there are proposals.
        dependency_total += static_cast<std::int64_t>(analysis.dependencies.size());
        // The project file goes to the ledger before its dependencies, and both before the
        // additional sources. A clip that is selected and also referenced is therefore proposed as
        // a dependency, and its later entry as an additional source is dropped.
        ledger.add(propose_placement(root, {.source = file,
                                            .destination_relative = project_file_destination(name_text(file)),
                                            .category = QStringLiteral("Project Files"),
                                            .confidence = 100.0,
                                            .dependency_context = analysis.parser + QStringLiteral(" source project")}),
                   proposals);
        for (const ProjectDependency& dependency : analysis.dependencies) {
            // Comes before the test for a missing file, so a missing dependency that the mode does
            // not admit gives no proposal either.
            if (!collection_mode_admits(collection_mode, dependency.category, dependency.status)) {
                continue;
            }
            if (!dependency.resolved_path) {
                ledger.add(propose_missing(dependency), proposals);
                continue;
            }
            const fs::path& found = *dependency.resolved_path;
            if (lies_in_project_database_folder(found)) {
                // A project's own databases are never collected.
                assign_log().warning(QStringLiteral("Passed over a reference to a project database folder: %1")
                                         .arg(text_from_native_bytes(found.native())));
                continue;
            }
            ledger.add(propose_placement(root, {.source = found,
                                                .destination_relative =
                                                    dependency_destination(dependency.category, name_text(found)),
                                                .category = dependency.category,
                                                .confidence = dependency.confidence,
                                                .dependency_context = dependency.usage,
                                                .status = dependency.status}),
                       proposals);
        }
        // Moved only after the loop above, which still reads the dependencies of this analysis.
        analyses.push_back(std::move(analysis));
    }
    for (const fs::path& file : other_files) {
        propose_analysed(file, QStringLiteral("Operator selected additional source"), true);
    }

    // The analyses and the proposals are stored in two separate transactions, so a failure in the
    // second leaves the analyses in place.
    store_analyses(connect_, project, analyses, {.collection_mode = collection_mode, .relink_mode = relink_mode});
    store_proposals(connect_, project, proposals);
    nlohmann::ordered_json context = proposal_counts(proposals).value();
    context["project_files"] = static_cast<std::int64_t>(analyses.size());
    context["dependencies"] = dependency_total;
    context["collection_mode"] = collection_mode.toStdString();
    context["relink_mode"] = relink_mode.toStdString();
    events_->write_after_commit(project, QStringLiteral("INFO"), MODULE,
                                QStringLiteral("Universal project intelligence preview prepared; no files were changed"),
                                JsonObject(std::move(context)));
    return proposals;
}

QString SmartAssignService::apply(const Project& project, const std::vector<AssignProposal>& proposals,
                                  const AssignCallbacks& callbacks) const
{
    // Runs before the lock is requested, so a list refused here costs no waiting and opens no
    // history operation.
    check_applicable(proposals);
    const auto cancelled = [&] { return callbacks.cancel && callbacks.cancel(); };
    // The lock uses the database timeout, turned from seconds into milliseconds: 2.5 becomes 2500.
    // A cancel seen by the callback throws before any history operation exists, so there is
    // nothing to roll back.
    const db::ProjectOperationLock lock(
        project, std::chrono::milliseconds(static_cast<std::int64_t>(connect_.timeout_seconds() * 1000)), [&] {
            if (cancelled()) {
                throw OperationCancelled(CANCEL_MESSAGE.toStdString());
            }
        });
    // When the lock is nested, an enclosing operation on this project may still be running, and it
    // must not be closed as interrupted.
    if (lock.outermost()) {
        close_interrupted_operations(project, connect_, *history_, *events_);
    }
    const fs::path root = resolved_path(project.root);
    check_proposals_match_project(root, proposals);

    // Holds pointers into `proposals`, which stays unchanged for the whole call. Proposals that
    // place no file are left out of the totals, the history and the "applied" mark.
    std::vector<const AssignProposal*> steps;
    for (const AssignProposal& proposal : proposals) {
        if (places_file(proposal)) {
            steps.push_back(&proposal);
        }
    }
    // Opened before the first file is touched, so a failure during placement has a serial to be
    // recorded under. With no steps the operation is still recorded, with 0 assets, and its serial
    // returned.
    const QString serial = history_->begin(project, QStringLiteral("smart-assign"),
                                           QStringLiteral("Smart Assign prepared %1 assets").arg(steps.size()));
    smart_assign::HistoryItemBatches items(*history_, project, serial);
    std::vector<PlacedFile> placed;
    std::vector<ReceivingFolder> folders;
    std::set<QString> registered;
    try {
        for (std::size_t index = 0; index < steps.size(); ++index) {
            const AssignProposal& step = *steps[index];
            // Asked before each file and not after the last one, so a cancel that arrives once the
            // final file is being placed no longer stops the application.
            if (cancelled()) {
                throw OperationCancelled(CANCEL_MESSAGE.toStdString());
            }
            if (callbacks.progress) {
                // This size only informs the callback and is 0 when the source is gone; the
                // history item below takes its size from the placed file.
                const std::optional<struct stat> status = lstat_path(step.source);
                callbacks.progress(index + 1, steps.size(), step.source,
                                   status ? static_cast<std::uint64_t>(status->st_size) : 0);
            }
            // A move starts inside the project and is recorded relative to the root; any other
            // placed file is recorded with its full path.
            const QString source_text = step.action == QLatin1String("Move")
                                            ? relative_project_path(root, step.source)
                                            : text_from_native_bytes(step.source.native());
            // The entry is added once place_file has returned, so the rollback list holds finished
            // steps and not one that threw midway.
            placed.push_back(place_file(root, step));
            const PlacedFile& file = placed.back();
            const QString folder = receiving_folder(root, file.target);
            // The set lets a folder through once: ten files placed in one folder give one
            // registration. Files in the project root give none.
            if (!folder.isEmpty() && registered.insert(folder).second) {
                folders.push_back({folder, department_of_category(step.category)});
            }
            items.add({.source = source_text,
                       .target = step.destination_relative,
                       .size = file.size,
                       .checksum = QString::fromStdString(file.sha256)});
        }
        // The order matters: files become durable before the records that vouch for them are
        // written, and the operation is completed last, so it does not read as complete if an
        // earlier step threw.
        make_placements_durable(placed);
        items.flush();
        register_folders(connect_, project, folders);
        mark_applied(connect_, project, steps);
        history_->complete(project, serial,
                           QStringLiteral("Smart Assign applied %1 verified assets").arg(placed.size()), false);
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        // Writes the items still waiting, so the history also names files placed shortly before
        // the failure. An error here is only logged, because the rollback below must still run.
        try {
            items.flush();
        } catch (const std::exception& failure) {
            assign_log().warning(QStringLiteral("History items of %1 could not be written: %2")
                                     .arg(serial, QString::fromUtf8(failure.what())));
        }
        roll_back(placed);
        // The files are already put back at this point. A failure to record that is logged and not
        // thrown, so it cannot hide the error that caused the rollback.
        try {
            // The cast tells a cancel by the operator from a real error, and the result is
            // recorded with the operation.
            history_->fail(project, serial, message, dynamic_cast<const OperationCancelled*>(&error) != nullptr);
        } catch (const std::exception& failure) {
            assign_log().warning(QStringLiteral("Smart Assign operation %1 could not be marked failed: %2")
                                     .arg(serial, QString::fromUtf8(failure.what())));
        }
        events_->write_after_commit(project, QStringLiteral("ERROR"), MODULE,
                                    QStringLiteral("Smart Assign rolled back after a failure"),
                                    JsonObject{{"operation", serial.toStdString()}, {"error", message.toStdString()}});
        // Rethrows the original exception with its own type, so the caller can still tell a cancel
        // from a failure; the errors caught in between do not replace it.
        throw;
    }
    // Stands outside the try block, so trouble while writing the event cannot undo an operation
    // that is already complete.
    events_->write_after_commit(project, QStringLiteral("INFO"), MODULE,
                                QStringLiteral("Previewed changes confirmed and applied"),
                                JsonObject{{"operation", serial.toStdString()},
                                           {"files", static_cast<std::int64_t>(placed.size())}});
    return serial;
}

} // namespace tsvo

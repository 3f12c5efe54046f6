/*
 * Gives a finished report file its final name in up to three attempts: a single rename, then a
 * hard link, then a full copy. publish_report moves on to the next attempt only for error codes
 * that mean the current kind of operation is unavailable, while an occupied target ends the
 * sequence with one shared refusal. The temporary name is removed only once the target exists, so
 * a failed attempt leaves the finished report for the caller.
 */
#include "services/reports/report_publication.hpp"

#include <cerrno>

#include "core/errors.hpp"
#include "utilities/file_system_calls.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo {

namespace {

[[noreturn]] void refuse_appeared_target()
{
    throw UnsafeFileOperationError("A report appeared at the selected location; nothing was overwritten.");
}

// Whether the rename was refused for its kind rather than for this file.
bool rename_unsupported(int error) { return error == EINVAL || error == ENOSYS; }
bool link_unsupported(int error) { return error == EPERM || error == EOPNOTSUPP || error == EMLINK; }

// Called once the report is under its name: the report exists, so a hidden
// name that cannot be removed is only logged (the caller tries once more).
void remove_temporary_name(const std::filesystem::path& temporary)
{
    if (file_system_calls().unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        logging::logger("reports").warning(QStringLiteral("The temporary report file could not be removed: %1")
                                               .arg(QString::fromStdString(
                                                   OsError::from_errno(errno, temporary.string()).what())));
    }
}

void publish_by_copy(const std::filesystem::path& temporary, const std::filesystem::path& target)
{
    try {
        // The folder sync is switched off here because publish_report syncs the folder itself
        // after this returns, when the temporary name has been dealt with too.
        copy_file_exclusive(temporary, target, CopyOptions{.sync_folder = false});
    } catch (const OsError& error) {
        // EEXIST means the name was taken after the copy's opening check, when the file was to be
        // created exclusively.
        if (error.error_number() == EEXIST) {
            refuse_appeared_target();
        }
        throw;
    } catch (const UnsafeFileOperationError&) {
        // The copy refuses a target that exists when it starts.
        refuse_appeared_target();
    }
    std::error_code error;
    const auto copied = std::filesystem::file_size(target, error);
    const auto written = std::filesystem::file_size(temporary);
    // The error is tested first because a failed file_size returns the largest possible value, not
    // a real size. The bad copy is removed before the throw so that it does not stay under the
    // report's name.
    if (error || copied != written) {
        std::filesystem::remove(target, error);
        throw FileVexoError("Published report size verification failed.");
    }
    remove_temporary_name(temporary);
}

} // namespace

void publish_report(const std::filesystem::path& temporary, const std::filesystem::path& target)
{
    const auto& calls = file_system_calls();
    const auto folder = target.parent_path();
    try {
        calls.publish(temporary, target);
        sync_folder(folder);
        return;
    } catch (const OsError& error) {
        if (error.error_number() == EEXIST) {
            refuse_appeared_target();
        }
        if (!rename_unsupported(error.error_number())) {
            throw;
        }
    }
    if (calls.link(temporary.c_str(), target.c_str()) == 0) {
        remove_temporary_name(temporary);
        sync_folder(folder);
        return;
    }
    // errno is saved at once, since later calls may change it before it is compared and reported.
    const int link_error = errno;
    if (link_error == EEXIST) {
        refuse_appeared_target();
    }
    if (!link_unsupported(link_error)) {
        throw OsError::from_errno(link_error, target.string());
    }
    publish_by_copy(temporary, target);
    sync_folder(folder);
}

} // namespace tsvo

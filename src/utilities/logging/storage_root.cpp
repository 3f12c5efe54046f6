/*
 * Decides where the application keeps its files: a folder named in the environment wins, then the
 * installation's folder if writable, then a per-user one. Choosing the per-user folder dispatches
 * a warning, guarded by a process-wide flag so that it goes out once. If no log file is attached
 * at that moment, a copy waits behind a mutex until take_unfiled_storage_root_warning() collects
 * it. The default log folder is derived from the same root unless it has its own variable.
 */
#include "utilities/logging/storage_root.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

#include <QString>

#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/logging/rotating_file.hpp"
#include "utilities/logging/top_logger.hpp"
#include "utilities/project_paths.hpp"

namespace tsvo::logging {

namespace {

constexpr const char* FALLBACK_FOLDER_NAME = "tessivar-production-vexo";

std::atomic<bool>& fallback_warning_logged()
{
    static std::atomic<bool> logged{false};
    return logged;
}

QString display(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// The fallback WARNING while no log file has it yet.
struct UnfiledWarning {
    std::mutex mutex;
    std::optional<LogRecord> record;
};

UnfiledWarning& unfiled_warning()
{
    static UnfiledWarning warning;
    return warning;
}

bool log_file_attached()
{
    for (const auto& handler : attached_handlers()) {
        if (dynamic_cast<const RotatingFileHandler*>(handler.get()) != nullptr) {
            return true;
        }
    }
    return false;
}

void log_fallback_warning(const std::filesystem::path& installed, const std::filesystem::path& chosen)
{
    // dispatch() does not filter by level, so the check is made here. The caller has already set
    // the once-only flag, so a warning suppressed here is not produced by a later call either.
    if (static_cast<int>(Level::Warning) < static_cast<int>(top_level())) {
        return;
    }
    // Both paths go into a single arg() call, so a path that happens to contain "%2" is not
    // substituted a second time.
    const LogRecord record{std::chrono::system_clock::now(), Level::Warning, logger().name(),
                           QStringLiteral("The installation folder %1 is not writable; application files are kept "
                                          "in %2 instead.")
                               .arg(display(installed), display(chosen)),
                           {}};
    // Usually logged while configure_logging works out the log folder,
    // before the log file is open: the record is kept for that file.
    const bool filed = log_file_attached();
    // Sent to the attached handlers in either case; the copy stored below is in addition to that.
    dispatch(record);
    if (!filed) {
        std::lock_guard lock(unfiled_warning().mutex);
        unfiled_warning().record = record;
    }
}

} // namespace

std::filesystem::path application_storage_root()
{
    // An empty value counts as unset. A folder chosen this way is not tested for writability and
    // leads to no fallback or warning.
    if (const char* chosen = std::getenv(DATA_ROOT_VARIABLE); chosen != nullptr && *chosen != '\0') {
        std::error_code ignored;
        const std::filesystem::path folder = expand_user(chosen);
        const std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);
        // absolute() gives an empty path on failure; the folder is then used as expanded.
        // Normalising is purely textual and does not follow links.
        return (absolute.empty() ? folder : absolute).lexically_normal();
    }
    return storage_root_for(executable_directory(), storage_root_is_writable);
}

std::filesystem::path storage_root_for_executable_directory(const std::filesystem::path& directory)
{
    std::filesystem::path folder = directory.lexically_normal();
    // "/opt/app/" has an empty filename and becomes "/opt/app". The root "/" has no relative part
    // and is left alone.
    if (folder.has_relative_path() && folder.filename().empty()) {
        folder = folder.parent_path();  // a trailing separator
    }
    if (folder.filename() == "MacOS") {
        // "/Applications/X.app/Contents/MacOS" goes up through Contents and X.app to
        // "/Applications".
        return folder.parent_path().parent_path().parent_path();
    }
    return folder;
}

std::filesystem::path fallback_storage_root()
{
    if (const char* configured = std::getenv("XDG_DATA_HOME"); configured != nullptr && *configured != '\0') {
        const std::filesystem::path data_home = expand_user(configured);
        if (data_home.is_absolute()) {
            return data_home / FALLBACK_FOLDER_NAME;
        }
    }
    return expand_user("~") / ".local" / "share" / FALLBACK_FOLDER_NAME;
}

bool storage_root_is_writable(const std::filesystem::path& folder)
{
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    if (std::filesystem::exists(status)) {
        return std::filesystem::is_directory(status) && can_read_write_enter(folder);
    }
    if (status.type() != std::filesystem::file_type::not_found) {
        return false;  // unknown: the status itself could not be read
    }
    // Just one missing level is accepted: for "/opt/new/data" the folder "/opt/new" must already
    // exist. A bare relative name has an empty parent and is refused.
    const std::filesystem::path parent = folder.parent_path();
    return !parent.empty() && std::filesystem::is_directory(parent, error) && can_read_write_enter(parent);
}

std::filesystem::path choose_storage_root(const std::filesystem::path& executable_root, bool writable,
                                          const std::filesystem::path& fallback)
{
    return writable ? executable_root : fallback;
}

std::filesystem::path storage_root_for(const std::filesystem::path& executable_directory,
                                       const std::function<bool(const std::filesystem::path&)>& is_writable)
{
    // The bundle rule comes first, so writability is judged on the folder that holds the bundle,
    // not on the one inside it.
    const std::filesystem::path installed = storage_root_for_executable_directory(executable_directory);
    if (is_writable(installed)) {
        return choose_storage_root(installed, true, {});
    }
    const std::filesystem::path chosen = choose_storage_root(installed, false, fallback_storage_root());
    // Logging is configured from the storage root, so the first call may come
    // before any handler listens; the warning waits for a call that has one.
    if (!attached_handlers().empty() && !fallback_warning_logged().exchange(true)) {
        // The flag is exchanged only once a handler is known to be attached, so earlier calls do
        // not use up the warning. Of several threads arriving together, just one sees the old
        // false value.
        log_fallback_warning(installed, chosen);
    }
    return chosen;
}

std::optional<LogRecord> take_unfiled_storage_root_warning()
{
    std::lock_guard lock(unfiled_warning().mutex);
    // Reading and emptying happen under one lock, so two callers cannot both receive the record.
    return std::exchange(unfiled_warning().record, std::nullopt);
}

void reset_storage_root_warning_for_tests()
{
    fallback_warning_logged().store(false);
    take_unfiled_storage_root_warning();
}

std::filesystem::path default_log_directory()
{
    // This variable bypasses application_storage_root() entirely, so no fallback warning arises
    // from this call. Its value is not made absolute.
    const char* configured = std::getenv("TESSIVAR_FILE_VEXO_LOG_DIR");
    if (configured != nullptr && *configured != '\0') {
        return expand_user(configured);
    }
    return application_storage_root() / "logs";
}

} // namespace tsvo::logging

/*
 * Connects the top logger to the start-up buffer and the rotating log file. configure_logging
 * keeps a fixed order: attach the buffer, work out the folder, drop file handlers for other paths,
 * then open the new file, so that warnings raised on the way have a listener. No separate pointer
 * to the log file is kept; the functions find it among the attached handlers by dynamic_cast. When
 * the folder or file cannot be used, the buffer stays attached and goes on collecting.
 */
#include "utilities/logging/logging_setup.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "core/errors.hpp"
#include "utilities/logging/failure_report.hpp"
#include "utilities/logging/rotating_file.hpp"
#include "utilities/logging/top_logger.hpp"

namespace tsvo::logging {

namespace {

// Serialises configure_logging and reset_logging_for_tests so that two
// callers never both attach a file handler.
std::mutex& setup_mutex()
{
    // A function-local static is built on first use, and the language makes that construction
    // thread-safe.
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path absolute_folder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    // Normalised because configure_logging compares paths as written: "/a/x/../logs" and "/a/logs"
    // must lead to the same log file. Symbolic links are not resolved. When no absolute form can
    // be found, the folder is used as given.
    return (error ? folder : absolute).lexically_normal();
}

void create_folder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw OsError::from_errno(error.value(), folder.string());
    }
}

void report_unavailable(const char* error_text)
{
    logger().warning(
        QStringLiteral("Install-adjacent log is unavailable; records will remain buffered until a portable project opens: ") +
        QString::fromUtf8(error_text));
}

// The storage root's fallback warning is usually logged while
// configure_logging works out the log folder, when only the buffer listens.
// The new file gets it first, and only the file: the buffer has its copy.
void file_unfiled_warning(RotatingFileHandler& file)
{
    try {
        if (const auto warning = take_unfiled_storage_root_warning()) {
            file.handle(*warning);
        }
    } catch (const std::exception& error) {
        // Only reported, so that losing this one warning does not keep the new file from being
        // attached.
        report_logging_failure(std::string("the storage warning was not written to the log file: ") + error.what());
    }
}

} // namespace

std::optional<std::filesystem::path> configure_logging(std::optional<std::filesystem::path> log_directory,
                                                       RotationLimits limits)
{
    std::lock_guard lock(setup_mutex());
    set_top_level(Level::Info);
    attach_handler(shared_startup_buffer());

    // Worked out after the buffer is attached, so a warning about the
    // storage root is kept.
    const std::filesystem::path folder = absolute_folder(log_directory ? *log_directory : default_log_directory());
    const std::filesystem::path log_path = folder / "application.log";

    bool already_attached = false;
    for (const auto& handler : attached_handlers()) {
        auto* file = dynamic_cast<RotatingFileHandler*>(handler.get());
        if (file == nullptr) {
            continue;
        }
        // A handler already open on this path is kept as it is, so the `limits` of this call have
        // no effect on it.
        if (file->path() == log_path) {
            already_attached = true;
        } else {
            // Detached before it is closed, because a closed handler silently ignores the records
            // it is given.
            detach_handler(file);
            file->close();
        }
    }
    if (already_attached) {
        return log_path;
    }

    // Only failures of the system are turned into the buffer-only state. A negative backup_count
    // makes the handler's constructor throw std::invalid_argument, which neither clause catches,
    // so it reaches the caller.
    try {
        create_folder(folder);
        auto file = std::make_shared<RotatingFileHandler>(log_path, limits.max_bytes, limits.backup_count);
        // Done before attaching, so that no other record can get into the file ahead of the
        // warning through this handler.
        file_unfiled_warning(*file);
        attach_handler(std::move(file));
        return log_path;
    } catch (const OsError& error) {
        report_unavailable(error.what());
    } catch (const std::system_error& error) {
        report_unavailable(error.what());
    }
    return std::nullopt;
}

std::size_t attached_file_handler_count()
{
    std::size_t count = 0;
    for (const auto& handler : attached_handlers()) {
        if (dynamic_cast<const RotatingFileHandler*>(handler.get()) != nullptr) {
            ++count;
        }
    }
    return count;
}

std::optional<std::filesystem::path> current_log_file()
{
    for (const auto& handler : attached_handlers()) {
        if (const auto* file = dynamic_cast<const RotatingFileHandler*>(handler.get())) {
            return file->path();
        }
    }
    return std::nullopt;
}

void reset_logging_for_tests()
{
    std::lock_guard lock(setup_mutex());
    for (const auto& handler : attached_handlers()) {
        detach_handler(handler.get());
        if (auto* file = dynamic_cast<RotatingFileHandler*>(handler.get())) {
            file->close();
        }
    }
    // The loop detaches the buffer but leaves its contents; without this, records of one test
    // would show up in the next.
    startup_buffer().clear();
    set_top_level(Level::Info);
}

} // namespace tsvo::logging

/*
 * Puts one file at a time in place by copy or move, and can take placements back. Each placement
 * yields a record of its paths, digest and file identity. The caller keeps these records in order
 * and passes them on, either to sync the folders of the copies or to undo the work.
 */
#include "services/smart_assign/placement_steps.hpp"

#include <cerrno>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "services/smart_assign/apply_checks.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/logging/logger.hpp"
#include "utilities/verified_files.hpp"

namespace tsvo::smart_assign {

namespace fs = std::filesystem;

namespace {

std::string name_of(const fs::path& path)
{
    return path.filename().string();
}

struct stat status_of_placed(const fs::path& target)
{
    const std::optional<struct stat> status = lstat_path(target);
    if (!status) {
        throw OsError(ENOENT, "The placed file vanished", target.native());
    }
    return *status;
}

void undo_one(const PlacedFile& file)
{
    const std::optional<struct stat> now = lstat_path(file.target);
    // A target that is gone, or is now a link or folder, is left alone without a warning.
    if (!now || !S_ISREG(now->st_mode)) {
        return;
    }
    if (file.moved) {
        fs::create_directories(file.source.parent_path());
        // Device and inode are not compared for a move; the recorded digest goes along instead, to
        // verify the file on its way back.
        move_file_no_replace(file.target, file.source, file.sha256);
        return;
    }
    // The path alone does not prove ownership. If another file has since replaced the copy, its
    // device or inode differs and it stays.
    if (now->st_dev == file.device && now->st_ino == file.inode && ::unlink(file.target.c_str()) != 0) {
        throw OsError::from_errno(errno, file.target.native());
    }
}

} // namespace

PlacedFile place_file(const fs::path& project_root, const AssignProposal& proposal)
{
    const fs::path target = destination_target(project_root, proposal.destination_relative);
    const fs::path& source = proposal.source;
    // The link itself is examined, so a link is refused even when it points to a regular file.
    const std::optional<struct stat> source_status = lstat_path(source);
    if (!source_status || !S_ISREG(source_status->st_mode)) {
        throw FileVexoError("Source is unavailable: " + name_of(source));
    }
    if (exists_no_follow(target)) {
        throw FileVexoError("Destination already exists: " + name_of(target));
    }
    fs::create_directories(target.parent_path());

    PlacedFile placed{.source = source, .target = target, .moved = proposal.action == QLatin1String("Move")};
    if (placed.moved) {
        placed.sha256 = move_file_no_replace(source, target);
    } else {
        // The folder is synced once for all its copies before the
        // application records itself done (make_placements_durable).
        placed.sha256 = copy_file_exclusive(source, target, CopyOptions{.sync_folder = false});
    }
    // Identity is recorded before the size check below, because undoing a copy needs device and
    // inode to recognise it.
    const struct stat status = status_of_placed(target);
    placed.size = status.st_size;
    placed.device = status.st_dev;
    placed.inode = status.st_ino;
    if (!placed.moved) {
        // The source is looked at again after copying. If it grew from 100 to 120 bytes meanwhile,
        // the sizes differ and the copy is dropped. A move leaves no source to compare.
        const std::optional<struct stat> source_now = lstat_path(source);
        if (!source_now || source_now->st_size != status.st_size) {
            roll_back({placed});
            throw FileVexoError("Copied asset size verification failed.");
        }
    }
    return placed;
}

void make_placements_durable(const std::vector<PlacedFile>& placed)
{
    std::set<std::string> folders;
    for (const PlacedFile& file : placed) {
        // insert reports true only for a folder not seen before, so ten copies into two folders
        // cause two syncs.
        if (!file.moved && folders.insert(file.target.parent_path().native()).second) {
            sync_folder(file.target.parent_path());
        }
    }
}

void roll_back(const std::vector<PlacedFile>& placed)
{
    for (auto file = placed.rbegin(); file != placed.rend(); ++file) {
        // Caught per file, so one failure does not strand the remaining files. The caller learns
        // of it only through the log.
        try {
            undo_one(*file);
        } catch (const std::exception& error) {
            logging::logger("smart_assign")
                .warning(QStringLiteral("Smart Assign could not put back %1: %2")
                             .arg(text_from_native_bytes(file->target.native()), QString::fromUtf8(error.what())));
        }
    }
}

} // namespace tsvo::smart_assign

/*
 * Turns the trash folders at or below a source, and in two modes a backup folder, into recovery
 * candidates. walk_trash takes its roots from trash_roots, lets one of two listers append each
 * root's files to one shared vector, and only then examines every entry with lstat. Freedesktop
 * roots go through the lister that looks up origins; plain roots keep the paths as found. Below a
 * root, folders are opened relative to their parent's descriptor, and a folder that cannot be
 * opened adds nothing instead of ending the walk.
 */
#include "services/recovery/trash_walk.hpp"

#include <cstddef>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/constants.hpp"
#include "core/text.hpp"
#include "services/recovery/candidate_values.hpp"
#include "services/recovery/freedesktop_trash.hpp"
#include "services/recovery/read_only_folder.hpp"
#include "services/recovery/recovery_run.hpp"

namespace fs = std::filesystem;

namespace tsvo::recovery {

namespace {

// One regular file found below a trash root, described before it is examined.
struct TrashedFile {
    fs::path path;
    QString name;
    QString folder;        // "/"-separated, "" at the top
    QString hierarchy;     // "/"-separated
    QString progress_text; // relative to the root's listed folder
};

// macOS writes "._clip.mov" beside "clip.mov" to hold attributes that the volume cannot store
// itself. The walk tests this before the entry type, so a folder with such a name is left out with
// all its content.
bool is_apple_double(const std::string& name)
{
    return name.starts_with("._");
}

// find_first_not_of also returns npos for an empty string, so without the first test "" would
// count as a number.
bool all_digits(const std::string& name)
{
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// "day1/cam/clip.mov" gives "day1/cam"; "clip.mov" has no slash, lastIndexOf returns -1 and the
// result is empty.
QString parent_text(const QString& relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

// Calls `found(path relative to the top, full path)` for every regular file
// below the folder open as `folder_fd`, depth first in name order.
template <typename Found>
void list_files(int folder_fd, const fs::path& folder, const fs::path& relative,
                const std::set<std::string>& skipped_at_top, Found&& found)
{
    for (const FolderEntry& entry : list_folder(folder_fd)) {
        // relative is empty only in the outermost call, so a name in skipped_at_top is still
        // listed when it turns up deeper down.
        if (is_apple_double(entry.name) || (relative.empty() && skipped_at_top.contains(entry.name))) {
            continue;
        }
        if (entry.is_regular_file()) {
            found(relative / entry.name, folder / entry.name);
        } else if (entry.is_folder()) {
            // The child's descriptor stays open while its subtree is listed, so a walk holds one
            // per level of depth. A child that cannot be opened is passed over with everything
            // below it.
            if (const std::optional<FileDescriptor> child = open_folder_read_only(folder_fd, entry.name)) {
                list_files(child->get(), folder / entry.name, relative / entry.name, {}, found);
            }
        }
    }
}

void list_plain_root(const TrashRoot& root, std::vector<TrashedFile>& files)
{
    const std::optional<FileDescriptor> fd = open_folder_read_only(AT_FDCWD, root.path);
    if (!fd) {
        return;
    }
    // A plain root has no record of origins, so the path below the root serves as hierarchy and as
    // progress text alike.
    list_files(fd->get(), root.path, {}, root.left_to_other_roots, [&](const fs::path& relative, const fs::path& path) {
        const QString hierarchy = path_text(relative.generic_string());
        files.push_back({path, path_text(relative.filename()), parent_text(hierarchy), hierarchy, hierarchy});
    });
}

void list_freedesktop_root(const TrashRoot& root, const fs::path& project_root, std::vector<TrashedFile>& files)
{
    const std::optional<FileDescriptor> fd = open_folder_read_only(AT_FDCWD, root.path);
    if (!fd) {
        return;
    }
    // Only files/ is required. Without info/ every origin stays empty and each file is described
    // by its place in the trash.
    const std::optional<FileDescriptor> files_fd = open_folder_read_only(fd->get(), "files");
    const std::optional<FileDescriptor> info_fd = open_folder_read_only(fd->get(), "info");
    if (!files_fd) {
        return;
    }
    // Each top entry of files/ has its own info file; what lies below a
    // trashed folder shares that folder's origin.
    std::string origin_entry;
    std::optional<fs::path> origin;
    list_files(files_fd->get(), root.path / "files", {}, {}, [&](const fs::path& relative, const fs::path& path) {
        const std::string entry = relative.begin()->string();
        // The origin is looked up once per top entry and kept for what follows. This relies on
        // list_files finishing one top entry before it starts the next; in another order the
        // lookup would be repeated.
        if (entry != origin_entry) {
            origin_entry = entry;
            origin = info_fd ? trashed_original_path(info_fd->get(), entry) : std::nullopt;
            // With volume_top "/media/disk", a stored "Shots/day1" becomes
            // "/media/disk/Shots/day1".
            if (origin && origin->is_relative()) {
                origin = root.volume_top / *origin;
            }
        }
        const QString listed = path_text(relative.generic_string());
        QString hierarchy;
        if (origin) {
            fs::path original = *origin;
            std::size_t depth = 0;
            // The first part is skipped because the origin already names the top entry. For
            // "day1/cam/a.mov" with origin "/p/Shots/day1" the loop appends "cam" and "a.mov",
            // giving "/p/Shots/day1/cam/a.mov" and depth 2. A file trashed on its own has depth 0.
            for (auto part = std::next(relative.begin()); part != relative.end(); ++part) {
                original /= *part;
                ++depth;
            }
            hierarchy = trashed_hierarchy(original, project_root, depth);
        }
        if (hierarchy.isEmpty()) {
            // No usable origin: the file as the trash lists it.
            hierarchy = listed;
        }
        // The name comes from the hierarchy and not from the file on disk, since a trash may store
        // a file under an altered name to avoid a clash. Without a slash lastIndexOf gives -1, so
        // mid(0) takes the whole text.
        const QString name = hierarchy.mid(hierarchy.lastIndexOf(QLatin1Char('/')) + 1);
        files.push_back({path, name, parent_text(hierarchy), hierarchy, listed});
    });
}

// A trash folder found at `path`: a freedesktop trash, or a plain one whose
// numbered freedesktop children (".Trash/{uid}") are roots of their own.
void add_trash_folder(const fs::path& path, int fd, const fs::path& volume_top, std::vector<TrashRoot>& roots)
{
    if (is_freedesktop_trash(fd)) {
        roots.push_back({path, true, volume_top, {}});
        return;
    }
    TrashRoot plain{path, false, volume_top, {}};
    std::vector<TrashRoot> numbered;
    for (const FolderEntry& entry : list_folder(fd)) {
        if (!entry.is_folder() || !all_digits(entry.name)) {
            continue;
        }
        if (const std::optional<FileDescriptor> child = open_folder_read_only(fd, entry.name)) {
            if (is_freedesktop_trash(child->get())) {
                numbered.push_back({path / entry.name, true, volume_top, {}});
                // The plain root must pass over this child, or its files would be listed twice:
                // once with their origins and once without.
                plain.left_to_other_roots.insert(entry.name);
            }
        }
    }
    // The plain root goes in before its numbered children, and only after the loop has filled its
    // list of names to pass over.
    roots.push_back(std::move(plain));
    roots.insert(roots.end(), numbered.begin(), numbered.end());
}

} // namespace

bool is_trash_folder_name(const std::string& name)
{
    // The text is case-folded first, so the names compared below must be written in lower case.
    const QString folded = casefold(QString::fromUtf8(name));
    for (const char* known : {".trash", ".trashes", "$recycle.bin", "recycled", "recycler"}) {
        if (folded == QLatin1String(known)) {
            return true;
        }
    }
    // ".trash-" is 7 characters long, so at least one more must follow: ".Trash-1000" matches,
    // ".Trash-" alone does not.
    return folded.startsWith(QLatin1String(".trash-")) && folded.size() > 7;
}

std::vector<TrashRoot> trash_roots(const fs::path& source, const QString& mode)
{
    std::vector<TrashRoot> roots;
    const std::optional<FileDescriptor> source_fd = open_folder_read_only(AT_FDCWD, source);
    if (!source_fd) {
        return roots;
    }
    const std::string name = source.filename().string();
    const bool in_dot_trash = casefold(path_text(source.parent_path().filename())) == QLatin1String(".trash");
    // The home trash ("Trash") and a ".Trash/{uid}" folder are trashes by
    // their shape; any other folder only by its name.
    const bool trash_by_shape =
        (name == "Trash" || (in_dot_trash && all_digits(name))) && is_freedesktop_trash(source_fd->get());
    if (is_trash_folder_name(name) || trash_by_shape) {
        // Inside ".Trash" the volume's top is two levels up: "/media/disk/.Trash/1000" gives
        // "/media/disk", as does "/media/disk/.Trash-1000" with one level.
        const fs::path top = in_dot_trash ? source.parent_path().parent_path() : source.parent_path();
        add_trash_folder(source, source_fd->get(), top, roots);
    } else {
        for (const FolderEntry& entry : list_folder(source_fd->get())) {
            if (!entry.is_folder() || !is_trash_folder_name(entry.name)) {
                continue;
            }
            if (const std::optional<FileDescriptor> child = open_folder_read_only(source_fd->get(), entry.name)) {
                add_trash_folder(source / entry.name, child->get(), source, roots);
            }
        }
        // The home trash, when the source is a home folder.
        if (const std::optional<FileDescriptor> home_trash =
                open_folder_below(source_fd->get(), ".local/share/Trash")) {
            if (is_freedesktop_trash(home_trash->get())) {
                // Relative origins found in this trash are resolved against "/", not against the
                // source folder.
                roots.push_back({source / ".local/share/Trash", true, fs::path("/"), {}});
            }
        }
    }
    if (mode == QLatin1String("deep") || mode == QLatin1String("global")) {
        const fs::path backups = fs::path(TSVO_DIRECTORY) / "overwrite-recovery";
        // Opening serves only as a test that the folder is there; the descriptor is dropped at
        // once. The root is added whether or not the source is itself a trash, and is listed as a
        // plain one.
        if (open_folder_below(source_fd->get(), backups)) {
            roots.push_back({source / backups, false, source, {}});
        }
    }
    return roots;
}

StrategyOutcome walk_trash(const fs::path& source, const ScanContext& context)
{
    std::vector<TrashedFile> files;
    for (const TrashRoot& root : trash_roots(source, context.mode)) {
        if (root.freedesktop) {
            list_freedesktop_root(root, context.project_root, files);
        } else {
            list_plain_root(root, files);
        }
    }

    StrategyOutcome outcome;
    // All roots are listed before the first file is examined, so progress can report a fixed
    // total.
    const auto count = static_cast<std::int64_t>(files.size());
    std::int64_t number = 0;
    for (const TrashedFile& file : files) {
        ++number;
        checkpoint(context.callbacks);
        struct stat status {};
        // The file may have gone or been replaced since it was listed, so it is checked again
        // without following a link. One that fails the check gives no candidate but still counts
        // in number, which keeps the last progress report due.
        if (::lstat(file.path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            outcome.scanned_bytes += status.st_size;
            // The content is not read: quality and scores are the same constants for every file
            // found here. deleted_at is the inode's change time, which is not a recorded deletion
            // date; a later change of mode or owner moves it too.
            outcome.candidates.push_back(RecoveryCandidate{
                .mode = context.mode,
                .source_path = path_text(file.path),
                .source_drive = context.source_drive,
                .original_name = file.name,
                .recovered_name = file.name,
                .original_folder = file.folder,
                .hierarchy_relative = file.hierarchy,
                .deleted_at = iso_utc_with_offset(status.st_ctim),
                .size = status.st_size,
                .extension = extension_of(file.name),
                .file_type = file_type_for_extension(extension_of(file.name)),
                .quality = QStringLiteral("Excellent"),
                .probability = 98,
                .health_score = 98,
                .integrity_score = 100,
                .status = QStringLiteral("Recoverable"),
            });
        }
        // For 250 files the reports come at 100, 200 and 250. With no files the loop does not run
        // and nothing is reported.
        if (context.callbacks.progress && (number % 100 == 0 || number == count)) {
            context.callbacks.progress(number, count, file.progress_text);
        }
    }
    return outcome;
}

} // namespace tsvo::recovery

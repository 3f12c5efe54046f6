/*
 * Decides whether paths stored in the history may be used for moving files, returning the refusal
 * text or nothing. Both checks go from text to disk: the components are judged first, then the
 * folder is resolved and compared with the place where it has to lie. Files must stay out of the
 * project's .tsvo folder, while backups must lie deep inside it.
 */
#include "services/rename/stored_item_paths.hpp"

#include <QStringList>

#include "core/constants.hpp"
#include "core/native_bytes.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/project_paths.hpp"

namespace tsvo::rename {

namespace {

const QString OUTSIDE = QStringLiteral("The selected item is outside this project.");
const QString VEXO_FOLDER = QStringLiteral("The project Vexo folder cannot be modified.");

// The components of a clean relative path, or nothing.
std::optional<QStringList> clean_components(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QChar(0))) {
        return std::nullopt;
    }
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral("..")) {
            return std::nullopt;
        }
    }
    return parts;
}

// The folder of the path with links resolved; nothing when it cannot be resolved.
std::optional<std::filesystem::path> resolved_folder(const std::filesystem::path& project_root,
                                                     const QString& relative)
{
    try {
        // Only the parent is resolved, so the last component need not exist, and if it is a link
        // it is judged by where the link itself lies.
        return resolved_path((project_root / native_bytes(relative)).parent_path());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> stored_file_path_problem(const std::filesystem::path& project_root, const QString& relative)
{
    const auto parts = clean_components(relative);
    if (!parts) {
        return OUTSIDE;
    }
    if (parts->first() == QString::fromLatin1(TSVO_DIRECTORY)) {
        return VEXO_FOLDER;
    }
    const auto folder = resolved_folder(project_root, relative);
    if (!folder) {
        return OUTSIDE;
    }
    // The folder was resolved, so the root has to be resolved as well; a project opened through a
    // link would otherwise seem not to contain its own files.
    const std::filesystem::path root = resolved_path(project_root);
    if (!path_is_within(root, *folder)) {
        return OUTSIDE;
    }
    // The text check above sees .tsvo as the first component only. This one also catches a folder
    // elsewhere in the project that links into it.
    if (path_is_within(root / TSVO_DIRECTORY, *folder)) {
        return VEXO_FOLDER;
    }
    return std::nullopt;
}

std::optional<QString> stored_backup_path_problem(const std::filesystem::path& project_root, const QString& relative,
                                                  const QString& serial)
{
    const auto parts = clean_components(relative);
    const QStringList expected = {QString::fromLatin1(TSVO_DIRECTORY), QStringLiteral("overwrite-recovery"), serial};
    // The size must exceed the three expected parts, so for serial "S1" the path
    // ".tsvo/overwrite-recovery/S1/a.mov" passes and the folder itself does not. The serial must
    // be a single clean component because it is joined into the folder below.
    if (!parts || parts->size() <= expected.size() || parts->mid(0, expected.size()) != expected ||
        !clean_components(serial) || serial.contains(QLatin1Char('/'))) {
        return OUTSIDE;
    }
    const auto folder = resolved_folder(project_root, relative);
    // Only the project root is resolved here, and the rest is appended as written. A backup folder
    // that is a link to another place therefore does not lie under it.
    const std::filesystem::path backups =
        resolved_path(project_root) / TSVO_DIRECTORY / "overwrite-recovery" / native_bytes(serial);
    if (!folder || !path_is_within(backups, *folder)) {
        return OUTSIDE;
    }
    return std::nullopt;
}

} // namespace tsvo::rename

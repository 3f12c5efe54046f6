/*
 * Makes the hidden names a clone run works under, vets the clone's name and place, and compares
 * project-relative paths. Staging names are built and later searched for through the same cutting
 * routine, so a leftover of a long clone name is still recognised. Selected paths have to be
 * normalised before they are matched.
 */
#include "services/clone/clone_names.hpp"

#include <algorithm>
#include <system_error>

#include <QUuid>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/project_paths.hpp"

namespace fs = std::filesystem;

namespace tsvo::clone {

namespace {

std::string fresh_hex()
{
    // Id128 writes no braces or hyphens, so this is the bare 32 digits that is_hex32() expects.
    return QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
}

// The longest name a folder entry may have (NAME_MAX of the file systems
// a production uses).
constexpr std::size_t NAME_LIMIT = 255;

// "." + name + marker + 32 hexadecimal digits, the name cut (never inside a
// UTF-8 sequence) so that the whole stays within NAME_LIMIT bytes.
std::string hidden_name(std::string name, std::string_view marker, const std::string& hex)
{
    // Both markers are 18 bytes long, so 255 - 1 - 18 - 32 leaves 204 bytes for the name.
    const std::size_t room = NAME_LIMIT - 1 - marker.size() - hex.size();
    if (name.size() > room) {
        std::size_t cut = room;
        // name[cut] is the first byte dropped; while it is a continuation byte, the cut would
        // split a character. With a three-byte character at bytes 203 to 205, cut goes from 204 to
        // 203 and the character is dropped whole.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return "." + name + std::string(marker) + hex;
}

bool is_hex32(std::string_view text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

QString checked_clone_name(const QString& name)
{
    const QString trimmed = name.trimmed();
    const std::string bytes = native_bytes(trimmed);
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..")
        || bytes.find('/') != std::string::npos || bytes.find('\0') != std::string::npos) {
        throw UnsafeFileOperationError("Enter a valid clone folder name.");
    }
    return trimmed;
}

fs::path resolved_parent(const fs::path& destination_parent)
{
    return resolved_path(expand_user(destination_parent));
}

void check_clone_folder_apart(const fs::path& project_root, const fs::path& clone_folder)
{
    const fs::path root = resolved_path(project_root);
    const fs::path folder = resolved_path(clone_folder);
    if (path_is_within(root, folder)) {
        throw UnsafeFileOperationError("A clone destination cannot be inside its source project.");
    }
    if (path_is_within(folder, root)) {
        throw UnsafeFileOperationError("A clone folder cannot contain its source project.");
    }
}

std::string staging_name(const QString& clone_name)
{
    return hidden_name(native_bytes(clone_name), STAGING_MARKER, fresh_hex());
}

std::string partial_name(const std::string& file_name)
{
    return hidden_name(file_name, PARTIAL_MARKER, fresh_hex());
}

std::vector<fs::path> leftover_staging_folders(const fs::path& destination_parent, const QString& clone_name)
{
    // The zeros only stand in for the random digits: they take up the same room, so the name is
    // cut exactly as staging_name() cuts it and the prefix matches.
    const std::string sample = hidden_name(native_bytes(clone_name.trimmed()), STAGING_MARKER, std::string(32, '0'));
    const std::string prefix = sample.substr(0, sample.size() - 32);
    std::vector<fs::path> found;
    std::error_code error;
    // A parent that cannot be read ends the loop without throwing; the result is then what was
    // found so far, possibly nothing.
    for (fs::directory_iterator it(expand_user(destination_parent), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().native();
        if (name.size() == prefix.size() + 32 && name.starts_with(prefix)
            && is_hex32(std::string_view(name).substr(prefix.size()))) {
            const std::optional<struct stat> status = lstat_path(it->path());
            // The entry's own status is asked for, so a link with a matching name is not reported.
            if (status && S_ISDIR(status->st_mode)) {
                found.push_back(it->path());
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool relative_path_less(const std::string& left, const std::string& right)
{
    // Comparing byte by byte with '/' ranked below every other byte gives
    // component order: a shorter component ends first.
    const std::size_t size = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < size; ++i) {
        const auto a = static_cast<unsigned char>(left[i]);
        const auto b = static_cast<unsigned char>(right[i]);
        if (a == b) {
            continue;
        }
        // For "a/b" and "a-b" the second bytes decide: '-' is 0x2D and '/' is 0x2F, so a plain
        // byte comparison would put "a-b" first.
        if (a == '/') {
            return true;
        }
        if (b == '/') {
            return false;
        }
        return a < b;
    }
    // One path begins with the other here, so a folder sorts before its contents; equal paths give
    // false, as std::sort requires.
    return left.size() < right.size();
}

std::vector<std::string> normalised_selection(const QStringList& selected_paths)
{
    std::vector<std::string> selection;
    for (const QString& path : selected_paths) {
        std::string text = native_bytes(path.trimmed());
        while (text.starts_with("./")) {
            text.erase(0, 2);
        }
        // A lone "/" keeps its slash, while "./" has already become empty and is dropped below.
        while (text.size() > 1 && text.ends_with('/')) {
            text.pop_back();
        }
        if (!text.empty()) {
            selection.push_back(std::move(text));
        }
    }
    return selection;
}

bool is_selected(const std::string& relative, const std::vector<std::string>& selected)
{
    // The byte after the match must be '/', so a selected path still ending in a slash would match
    // nothing below it. An empty selection selects nothing.
    return std::any_of(selected.begin(), selected.end(), [&](const std::string& path) {
        return path == "." || relative == path
               || (relative.size() > path.size() && relative.starts_with(path) && relative[path.size()] == '/');
    });
}

} // namespace tsvo::clone

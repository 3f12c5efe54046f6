/*
 * Works out where a restored file goes below the destination and makes the folders for it.
 * place_in_destination turns a candidate's relative path into a target or refuses it, first by its
 * text and then by the links found on the way. A RestoreTarget holds the full path and the path
 * relative to the destination, and renaming changes both in step.
 */
#include "services/recovery/restore_target.hpp"

#include <cerrno>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "core/errors.hpp"
#include "core/native_bytes.hpp"
#include "utilities/filesystem.hpp"
#include "utilities/verified_files.hpp"

namespace fs = std::filesystem;

namespace tsvo::recovery {

namespace {

// The components of a relative path, "." and empty ones dropped; nothing
// for an absolute path or one that climbs with "..".
std::optional<std::vector<std::string>> plain_components(const QString& relative)
{
    const std::string bytes = native_bytes(relative);
    if (bytes.empty() || bytes.front() == '/') {
        return std::nullopt;
    }
    std::vector<std::string> components;
    std::size_t start = 0;
    // The bound includes the size itself, where substr gives an empty piece that is dropped:
    // "a//./b/" yields "a" and "b".
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('/', start), bytes.size());
        const std::string component = bytes.substr(start, end - start);
        // Refused wherever it stands, even in "a/../b", which would stay inside.
        if (component == "..") {
            return std::nullopt;
        }
        if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    if (components.empty()) {
        return std::nullopt;
    }
    return components;
}

} // namespace

std::optional<RestoreTarget> place_in_destination(const fs::path& destination, const QString& relative)
{
    const auto components = plain_components(relative);
    if (!components) {
        return std::nullopt;
    }
    fs::path place = destination;
    // Stops before the last component: a link at the file's own name is not resolved here.
    for (std::size_t i = 0; i + 1 < components->size(); ++i) {
        place /= (*components)[i];
        const auto status = lstat_path(place);
        if (status && S_ISLNK(status->st_mode)) {
            // Followed as the system will follow it when the file is made.
            std::error_code error;
            place = fs::weakly_canonical(place, error);
            if (error || !path_is_within(destination, place)) {
                return std::nullopt;
            }
        }
    }
    place /= components->back();
    // Tested after links are resolved, so a link that leads into the overwrite folder is refused
    // too.
    if (place == destination || !path_is_within(destination, place)
        || path_is_within(destination / OVERWRITE_FOLDER, place)) {
        return std::nullopt;
    }
    // Taken from the resolved place: if "a" links to "b" in the destination, "a/x.txt" becomes
    // "b/x.txt".
    return RestoreTarget{place, place.lexically_relative(destination)};
}

// Number 3 turns "photo.jpg" into "photo_recovered_03.jpg". Only the last extension is split off,
// so "a.tar.gz" gives "a.tar_recovered_03.gz"; 100 keeps its three digits.
fs::path automatic_name(const fs::path& target, int number)
{
    const fs::path name = target.filename();
    std::string counter = std::to_string(number);
    if (counter.size() < 2) {
        counter.insert(0, 2 - counter.size(), '0');
    }
    return target.parent_path() / (name.stem().native() + "_recovered_" + counter + name.extension().native());
}

// `number` is left at the one used, so a caller whose name gets taken meanwhile can raise it and
// go on from there.
RestoreTarget first_free_automatic_name(const RestoreTarget& target, int& number)
{
    for (;; ++number) {
        const fs::path path = automatic_name(target.path, number);
        if (!exists_no_follow(path)) {
            return RestoreTarget{path, automatic_name(target.relative, number)};
        }
    }
}

void make_folders(const fs::path& folder)
{
    if (folder.empty() || exists_no_follow(folder)) {
        return;
    }
    const fs::path parent = folder.parent_path();
    if (parent != folder) {
        make_folders(parent);
    }
    // EEXIST means the folder appeared after the check above, which is as good as having made it.
    if (::mkdir(folder.c_str(), 0777) != 0) {
        if (errno != EEXIST) {
            throw OsError::from_errno(errno, folder.string());
        }
        return;
    }
    // Makes the new folder's entry in its parent durable; the recursion does this for each level
    // it creates.
    sync_folder(parent);
}

} // namespace tsvo::recovery

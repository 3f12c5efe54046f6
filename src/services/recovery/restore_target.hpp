#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <QString>

namespace tsvo::recovery {

// Files replaced under the overwrite policy are moved below this folder of
// the destination, in a folder named for the operation serial.
inline constexpr std::string_view OVERWRITE_FOLDER = ".tessivar-recovery-overwrite";

// Where one restored file goes.
struct RestoreTarget {
    std::filesystem::path path;       // absolute, every link of its folders resolved
    std::filesystem::path relative;   // path relative to the destination
};

// The place of `relative` (a "/"-separated path from recovery.db, which may
// have been tampered with) inside `destination` (absolute and resolved).
// Nothing when the path is empty, absolute or has a ".." component, when
// one of its folders is a link that leads out of the destination, or when
// it lies in the destination's OVERWRITE_FOLDER. Only links that already
// exist are followed; folders still missing are taken as they will be made.
std::optional<RestoreTarget> place_in_destination(const std::filesystem::path& destination, const QString& relative);

// "{stem}_recovered_{NN}{suffix}" for the name of `target`, NN with at
// least two digits ("Scene 01.mov", 1 -> "Scene 01_recovered_01.mov").
std::filesystem::path automatic_name(const std::filesystem::path& target, int number);

// The first automatic name of `target`, counting from `number` upward, at
// which nothing exists (not even a dangling link); `number` becomes the
// one taken.
RestoreTarget first_free_automatic_name(const RestoreTarget& target, int& number);

// Makes the missing folders of `folder`, outermost first, each made
// durable in its parent. Throws OsError naming the folder that could not
// be made.
void make_folders(const std::filesystem::path& folder);

} // namespace tsvo::recovery

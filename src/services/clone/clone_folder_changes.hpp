#pragma once

#include <filesystem>
#include <string>

namespace tsvo::clone {

// The folder part of a relative path ("" at the top) and its last name.
std::string parent_of(const std::string& relative);
std::string name_of(const std::string& relative);

// Changes an advanced run makes inside an existing clone folder. Nothing
// in it is followed through a link, and nothing is ever deleted: an entry
// in the way goes to the run's recovery area at the same relative path.
class CloneFolderChanges {
public:
    // recovery_relative: the recovery area, relative to the clone folder
    // (".tsvo/clone-recovery/<serial>").
    CloneFolderChanges(std::filesystem::path clone_root, std::string recovery_relative);

    // Makes `relative` (a folder path below the clone root; "" is the root)
    // a real folder, creating what is missing; a link, file or anything
    // else standing where a folder is needed is moved aside first.
    void ensure_folder(const std::string& relative);

    // Whether `relative` and every folder above it are real folders, so
    // that a path below it leads to nothing outside the clone.
    bool is_real_folder(const std::string& relative) const;

    // Moves whatever is at `relative` to the same relative path below the
    // recovery area, or below its `sub_area` when given
    // ("mirror-extraneous"). Never replaces anything there. Returns where
    // it went, relative to the clone root.
    std::string move_aside(const std::string& relative, const std::string& sub_area = {});

    // Puts an entry move_aside() took back at `relative`, when nothing has
    // taken its place; for undoing a replacement that could not finish.
    void move_back(const std::string& kept, const std::string& relative);

    const std::filesystem::path& root() const { return root_; }

private:
    // Like ensure_folder() for a folder of the recovery area, where nothing
    // may be in the way.
    void ensure_recovery_folder(const std::string& relative);

    std::filesystem::path root_;
    std::string recovery_;
};

} // namespace tsvo::clone

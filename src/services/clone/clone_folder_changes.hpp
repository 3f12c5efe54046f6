#pragma once

#include <filesystem>
#include <string>

namespace tsvo::clone {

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

    // Moves whatever is at `relative` to the same relative path below the
    // recovery area, or below its `sub_area` when given
    // ("mirror-extraneous"). Never replaces anything there.
    void move_aside(const std::string& relative, const std::string& sub_area = {});

    const std::filesystem::path& root() const { return root_; }

private:
    // Like ensure_folder() for a folder of the recovery area, where nothing
    // may be in the way.
    void ensure_recovery_folder(const std::string& relative);

    std::filesystem::path root_;
    std::string recovery_;
};

} // namespace tsvo::clone

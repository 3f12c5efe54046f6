/*
 * Checks two parts of a rollback: which stored paths may be used, and which recorded items a scope
 * picks. The path test needs real temporary folders because symbolic links have to be resolved,
 * while the scope test works on plain item values. A path problem comes back as an optional
 * message, and no value means the path is accepted.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "services/rename/rollback_scope.hpp"
#include "services/rename/stored_item_paths.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::rename {
namespace {

namespace fs = std::filesystem;

// A path must already be in plain relative form: Sound/../S001.wav stays inside the project and is
// still refused. Links are judged by where they lead, so Out counts as outside and Vexo as the
// Vexo folder. Missing/S001.wav shows that the folder need not exist.
TEST(StoredItemPathsTest, OnlyCleanPlacesOfTheProjectAreSafe)
{
    tsvo::testing::TempDir project;
    tsvo::testing::TempDir elsewhere;
    fs::create_directories(project / "Sound");
    fs::create_directories(project / ".tsvo/overwrite-recovery/TSVO-OP-00000002");
    ::symlink(elsewhere.path().c_str(), (project / "Out").c_str());
    ::symlink((project / ".tsvo").c_str(), (project / "Vexo").c_str());
    const QString outside = "The selected item is outside this project.";
    const QString vexo = "The project Vexo folder cannot be modified.";
    const struct {
        const char* path;
        std::optional<QString> problem;
    } files[] = {
        {"Sound/S001.wav", std::nullopt}, {"S001.wav", std::nullopt},  {"Missing/S001.wav", std::nullopt},
        {"", outside},                   {"/etc/passwd", outside},    {"../S001.wav", outside},
        {"Sound/../S001.wav", outside},  {"Sound//S001.wav", outside}, {"./S001.wav", outside},
        {"Out/S001.wav", outside},       {".tsvo/asset.db", vexo},     {"Vexo/asset.db", vexo},
    };
    for (const auto& c : files) {
        EXPECT_EQ(stored_file_path_problem(project.path(), c.path), c.problem) << c.path;
    }
    const struct {
        const char* path;
        bool safe;
    } backups[] = {
        {".tsvo/overwrite-recovery/TSVO-OP-00000002/Sound/S001.wav", true},
        {".tsvo/overwrite-recovery/TSVO-OP-00000003/Sound/S001.wav", false},
        {".tsvo/overwrite-recovery/TSVO-OP-00000002", false},
        {".tsvo/overwrite-recovery/TSVO-OP-00000002/../../asset.db", false},
        {"Sound/S001.wav", false},
    };
    // A backup must lie below the recovery folder of the serial given here. Another operation's
    // folder, the folder itself and a path that climbs out with .. are refused.
    for (const auto& c : backups) {
        EXPECT_EQ(!stored_backup_path_problem(project.path(), c.path, "TSVO-OP-00000002"), c.safe) << c.path;
    }
}

// A file selector matches the old or the new path: camera/x_01.MOV finds item 1 by its target,
// /Sound/A001.wav/ finds item 2 by its source. Case and outer blanks or slashes do not count.
// Folder names match whole, so Sound leaves out Sound Effects.
TEST(RollbackScopeTest, ScopesChooseTheirItems)
{
    const std::vector<OperationItem> items = {
        {1, "Camera/A001.mov", QString("Camera/X_01.mov")},
        {2, "Sound/A001.wav", QString("Sound/X_01.wav")},
        {3, "Sound Effects/B.wav", QString("Sound Effects/X_02.wav")},
    };
    const struct {
        const char* scope;
        std::optional<QString> selector;
        std::vector<std::int64_t> chosen;
    } cases[] = {
        {"Project", std::nullopt, {1, 2, 3}},
        {" entire_project ", QString("ignored"), {1, 2, 3}},
        {"File", QString("camera/x_01.MOV"), {1}},
        {"file", QString("/Sound/A001.wav/"), {2}},
        {"Department", QString("Sound"), {2}},
        {"FOLDER", QString(" sound effects/ "), {3}},
    };
    for (const auto& c : cases) {
        std::vector<std::int64_t> chosen;
        for (const auto& item : choose_scope_items(items, c.scope, c.selector)) {
            chosen.push_back(item.ordinal);
        }
        EXPECT_EQ(chosen, c.chosen) << c.scope;
    }
    // A known scope that matches nothing has its own exception type, apart from a missing selector
    // or an unknown scope.
    EXPECT_THROW(choose_scope_items(items, "folder", QString("Sou")), NoMatchingChangesError);
    EXPECT_THROW(choose_scope_items(items, "folder", std::nullopt), UnsafeFileOperationError);
    EXPECT_THROW(choose_scope_items(items, "shot", QString("Sound")), UnsafeFileOperationError);
}

} // namespace
} // namespace tsvo::rename

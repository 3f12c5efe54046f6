/*
 * Checks how deleted files are found in the trash folders of a source and under which path each
 * one is offered for recovery. The walk tests build volumes with several kinds of trash, run
 * discover over them and compare the resulting hierarchies. Trashes that keep info files give each
 * entry its original place, so the parsing of those files and the shortening of the paths they
 * hold are tested on their own as well. The last test pins how often progress and pause are
 * called.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/native_bytes.hpp"
#include "services/recovery/discovery_fixture.hpp"
#include "services/recovery/freedesktop_trash.hpp"
#include "services/recovery/trash_walk.hpp"

namespace tsvo::testing {
namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::string>;

// Ordinary files, links, a FIFO and "._" names are mixed in with the deleted files, so each
// expected list also shows what the walk has to leave out.
TEST_F(DiscoveryFixture, TrashWalkFindsRegularFilesOfTheTrashRootsOnly)
{
    // A volume with trashes of three systems, ordinary folders and the
    // project's overwrite backups.
    const fs::path volume = media / "volume";
    // The hierarchy starts below the trash root, so this file is expected as S-1-5/x.mov.
    write_file(volume / "$RECYCLE.BIN" / "S-1-5" / "x.mov", "x");
    write_file(volume / ".Trash" / "y.JPG", "yy");
    write_file(volume / ".Trash" / "._y.JPG", "apple double");
    // The file has an ordinary name; it is left out because of the folder it lies in.
    write_file(volume / ".Trash" / "._meta" / "z.mov", "in an apple double folder");
    write_file(volume / "Footage" / "kept.mov", "not deleted");
    // Overwrite backups are listed in deep and global mode but not in quick mode.
    write_file(volume / ".tsvo" / "overwrite-recovery" / "OP-1" / "Day 1" / "old.wav", "old");
    write_file(media / "elsewhere" / "secret.txt", "outside");
    fs::create_symlink(media / "elsewhere", volume / ".Trash" / "linked folder");
    // If either link were followed, secret.txt would turn up although it lies outside the volume.
    fs::create_symlink(media / "elsewhere" / "secret.txt", volume / ".Trash" / "linked.txt");
    ASSERT_EQ(::mkfifo((volume / ".Trash" / "pipe").c_str(), 0644), 0);
    // Trash roots named as such on their own.
    const fs::path trashes = media / "card" / ".Trashes";
    write_file(trashes / "501" / "a.mov", "a");
    write_file(trashes / "b.wav", "b");

    struct Case {
        const char* name;
        fs::path source;
        QString mode;
        Files hierarchies;
    };
    // Quick mode on a folder without trashes gives an empty list and no error. The mode itself is
    // accepted in any letter case, as QUICK shows.
    const std::vector<Case> cases = {
        {"quick: the trashes, no backups", volume, QStringLiteral("quick"), {"S-1-5/x.mov", "y.JPG"}},
        {"deep: with the backups", volume, QStringLiteral("deep"), {"OP-1/Day 1/old.wav", "S-1-5/x.mov", "y.JPG"}},
        {"global: with the backups", volume, QStringLiteral("global"),
         {"OP-1/Day 1/old.wav", "S-1-5/x.mov", "y.JPG"}},
        {"a trash folder as the source", trashes, QStringLiteral("quick"), {"501/a.mov", "b.wav"}},
        {"a trash folder found by its name in any case", media / "card", QStringLiteral("QUICK"),
         {"501/a.mov", "b.wav"}},
        {"a folder without trashes", volume / "Footage", QStringLiteral("quick"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecoveryScanResult result = discover(c.source, c.mode);
        EXPECT_EQ(hierarchies(result.candidates), c.hierarchies);
    }

    // One candidate in full.
    const RecoveryScanResult result = discover(volume, QStringLiteral("quick"));
    // Looked up by name, so the check does not depend on the order of the candidates.
    const auto x = std::find_if(result.candidates.begin(), result.candidates.end(),
                                [](const auto& c) { return c.original_name == "x.mov"; });
    ASSERT_NE(x, result.candidates.end());
    const fs::path x_path = volume / "$RECYCLE.BIN" / "S-1-5" / "x.mov";
    // This trash has no info file, so the deletion time is expected to be the file's status change
    // time. It is read here from the file itself, in UTC.
    struct stat status {};
    ASSERT_EQ(::lstat(x_path.c_str(), &status), 0);
    char changed[40];
    const std::tm* utc = std::gmtime(&status.st_ctim.tv_sec);
    std::strftime(changed, sizeof changed, "%Y-%m-%dT%H:%M:%S", utc);
    char micros[32];
    // Nanoseconds are cut to microseconds and padded to six digits: 1234567 becomes .001234 and
    // not .1234, which would be another time.
    std::snprintf(micros, sizeof micros, ".%06ld+00:00", status.st_ctim.tv_nsec / 1000);
    // The id and the source drive are copied from the candidate, so this comparison says nothing
    // about them. The remaining fields named here are checked against fixed or separately computed
    // values.
    EXPECT_EQ(*x, (RecoveryCandidate{
                      .candidate_id = x->candidate_id,
                      .scan_id = result.scan_id,
                      .mode = "quick",
                      .source_path = QString::fromStdString(x_path.string()),
                      .source_drive = x->source_drive,
                      .original_name = "x.mov",
                      .recovered_name = "x.mov",
                      .original_folder = "S-1-5",
                      .hierarchy_relative = "S-1-5/x.mov",
                      .deleted_at = QString::fromLatin1(changed) + QString::fromLatin1(micros),
                      .size = 1,
                      .extension = ".mov",
                      .file_type = "Video",
                      .quality = "Excellent",
                      .probability = 98,
                      .health_score = 98,
                      .integrity_score = 100,
                      .status = "Recoverable",
                  }));
    EXPECT_EQ(x->candidate_id.size(), 36);
    // One byte of x.mov and two of y.JPG; the files passed over do not count.
    EXPECT_EQ(result.scanned_bytes, 3);
}

// Info files are matched by the name an entry has inside the trash, which can differ from its
// original name: Clip.2.mov is offered as Clip.mov. An entry without a usable info file keeps the
// path it has in the trash.
TEST_F(DiscoveryFixture, FreedesktopTrashNamesEachFileAfterItsOriginalPlace)
{
    const fs::path volume = media / "volume";
    const fs::path trash = volume / ".Trash-1000";
    write_file(trash / "files" / "Clip.2.mov", "clip");
    write_file(trash / "info" / "Clip.2.mov.trashinfo",
               "[Trash Info]\nPath=" + project.root.string() + "/Footage/Day%201/Clip.mov\n"
               "DeletionDate=2026-03-01T10:20:30\n");
    write_file(trash / "files" / "notes.txt", "notes");
    write_file(trash / "info" / "notes.txt.trashinfo", "Path=/home/u/notes.txt\n"); // no group: malformed
    // The whole folder Shots was trashed, so there is one info file for the folder and none for
    // this file. Its path below the folder is added to the folder's original place, which gives
    // Jobs/Shots/A001.mov.
    write_file(trash / "files" / "Shots" / "A001.mov", "shot");
    write_file(trash / "info" / "Shots.trashinfo", "[Trash Info]\nPath=Jobs/Shots\nDeletionDate=2026-03-01T10:20:30\n");
    // The same trash inside ".Trash/{uid}".
    write_file(volume / ".Trash" / "1000" / "files" / "r.wav", "r");
    write_file(volume / ".Trash" / "1000" / "info" / "r.wav.trashinfo", "[Trash Info]\nPath=/srv/Audio/r.wav\n");
    // Lies directly in .Trash, beside the numbered folder, and so is listed as an ordinary trash
    // file.
    write_file(volume / ".Trash" / "loose.mov", "loose");

    struct Row {
        std::string hierarchy, folder, name;
        // Lets whole vectors of rows be compared with EXPECT_EQ.
        bool operator==(const Row&) const = default;
    };
    const auto rows = [](const RecoveryScanResult& result) {
        std::vector<Row> found;
        for (const RecoveryCandidate& c : result.candidates) {
            found.push_back({c.hierarchy_relative.toStdString(), c.original_folder.toStdString(),
                             c.original_name.toStdString()});
        }
        // Sorted so that the expected lists do not depend on the order of the walk.
        std::sort(found.begin(), found.end(), [](const Row& a, const Row& b) { return a.hierarchy < b.hierarchy; });
        return found;
    };
    const std::vector<Row> from_volume = {
        {"Audio/r.wav", "Audio", "r.wav"},              // outside the project: its folder and name
        {"Footage/Day 1/Clip.mov", "Footage/Day 1", "Clip.mov"}, // inside the project: project-relative
        {"Jobs/Shots/A001.mov", "Jobs/Shots", "A001.mov"},       // relative to the volume's top
        {"loose.mov", "", "loose.mov"},
        {"notes.txt", "", "notes.txt"},                           // no usable info: as listed
    };
    EXPECT_EQ(rows(discover(volume, QStringLiteral("quick"))), from_volume);
    // The trash itself as the source.
    EXPECT_EQ(rows(discover(trash, QStringLiteral("quick"))),
              (std::vector<Row>{{"Footage/Day 1/Clip.mov", "Footage/Day 1", "Clip.mov"},
                                {"Jobs/Shots/A001.mov", "Jobs/Shots", "A001.mov"},
                                {"notes.txt", "", "notes.txt"}}));

    // The home trash, from the home folder or as the source itself.
    const fs::path home = media / "home";
    write_file(home / ".local/share/Trash/files/h.mov", "h");
    // The path lies outside the project, so just its last folder and name are kept:
    // /home/u/Docs/h.mov becomes Docs/h.mov.
    write_file(home / ".local/share/Trash/info/h.mov.trashinfo", "[Trash Info]\nPath=/home/u/Docs/h.mov\n");
    write_file(home / "Docs" / "kept.mov", "not deleted");
    const std::vector<Row> from_home = {{"Docs/h.mov", "Docs", "h.mov"}};
    EXPECT_EQ(rows(discover(home, QStringLiteral("quick"))), from_home);
    EXPECT_EQ(rows(discover(home / ".local/share/Trash", QStringLiteral("quick"))), from_home);
    // A folder of that shape is a trash only by the name of one.
    write_file(media / "shaped" / "files" / "f.mov", "f");
    // Together with files this has the full layout of a trash. Were the layout enough, any project
    // with two such folders would be listed as deleted.
    fs::create_directories(media / "shaped" / "info");
    EXPECT_EQ(rows(discover(media / "shaped", QStringLiteral("quick"))), std::vector<Row>{});
}

// Whatever is malformed gives no path at all, not a partly decoded one, so the caller can fall
// back on the name in the trash.
TEST(FreedesktopTrashInfo, OnlyAWellFormedInfoGroupGivesAnOriginalPath)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> path;
    };
    // Escapes are decoded byte by byte, so %C3%A9 becomes the two bytes of one accented letter.
    // %00 is refused because a path cannot hold a NUL byte. Windows line ends are accepted and do
    // not become part of the path.
    const std::vector<Case> cases = {
        {"plain", "[Trash Info]\nPath=/a/b.mov\nDeletionDate=2026-01-01T00:00:00\n", "/a/b.mov"},
        {"percent-encoded bytes", "[Trash Info]\r\nPath=/a/%C3%A9t%C3%A9%20x.mov\r\n", "/a/\xC3\xA9t\xC3\xA9 x.mov"},
        {"comments and blank lines first", "# made by hand\n\n[Trash Info]\nPath=rel/c.wav\n", "rel/c.wav"},
        {"no group", "Path=/a/b.mov\n", std::nullopt},
        {"another group first", "[Other]\nPath=/a/b.mov\n", std::nullopt},
        {"no path", "[Trash Info]\nDeletionDate=2026-01-01T00:00:00\n", std::nullopt},
        {"empty path", "[Trash Info]\nPath=\n", std::nullopt},
        {"bad escape", "[Trash Info]\nPath=/a/%G1.mov\n", std::nullopt},
        {"cut escape", "[Trash Info]\nPath=/a/b%4\n", std::nullopt},
        {"a NUL byte", "[Trash Info]\nPath=/a/%00b\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::filesystem::path> path = recovery::parse_trash_info(c.text);
        // Turned into an optional string so that no path and an empty path stay different results.
        EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, c.path);
    }

    // A file larger than any info file is not read as one.
    TempDir dir;
    // The text starts with a valid group and exceeds the limit by the length of that group. A
    // result of no path therefore comes from the size and not from the content.
    write_file(dir / "big.mov.trashinfo",
               "[Trash Info]\nPath=/a/b.mov\n" + std::string(recovery::TRASH_INFO_LIMIT, '#'));
    write_file(dir / "small.mov.trashinfo", "[Trash Info]\nPath=/a/b.mov\n");
    // The lookup works from an open folder and takes the name of the trashed entry; it adds
    // .trashinfo itself.
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(recovery::trashed_original_path(fd, "big.mov"), std::nullopt);
    EXPECT_EQ(recovery::trashed_original_path(fd, "small.mov"), std::filesystem::path("/a/b.mov"));
    EXPECT_EQ(recovery::trashed_original_path(fd, "absent.mov"), std::nullopt);
    ::close(fd);
}

// The depth says how many levels the file lies below the entry that was trashed. Inside the
// project it changes nothing, as the whole project-relative path is kept.
TEST(FreedesktopTrashInfo, OriginsInsideTheProjectStayProjectRelative)
{
    struct Case {
        const char* name;
        std::string original;
        std::size_t depth;
        std::string hierarchy;
    };
    // Outside the project the last depth + 2 parts are kept: the trashed entry's parent, the entry
    // and what lies below it. At depth 2, /home/u/Shoots/Day/A/x.mov keeps four parts,
    // Shoots/Day/A/x.mov. /project2 starts with the same letters as /proj but is another folder,
    // so paths are compared part by part. Dot-dot parts are resolved first and cannot climb above
    // the root.
    const std::vector<Case> cases = {
        {"in the project", "/proj/Footage/Day 1/Clip.mov", 0, "Footage/Day 1/Clip.mov"},
        {"below a trashed project folder", "/proj/Footage/Day 1/Clip.mov", 2, "Footage/Day 1/Clip.mov"},
        {"a trailing slash", "/proj/Footage/", 0, "Footage"},
        {"the project's own folder", "/proj/.tsvo/x.db", 0, ".tsvo/x.db"},
        {"a neighbour of the project", "/project2/a/b.mov", 0, "a/b.mov"},
        {"outside, the entry itself", "/home/u/Shoots/Clip.mov", 0, "Shoots/Clip.mov"},
        {"outside, below a trashed folder", "/home/u/Shoots/Day/A/x.mov", 2, "Shoots/Day/A/x.mov"},
        {"at the top of the file system", "/x.mov", 0, "x.mov"},
        {"dot-dot parts", "/home/u/../../../x/y.mov", 0, "x/y.mov"},
        {"nothing left", "/", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recovery::trashed_hierarchy(c.original, "/proj", c.depth).toStdString(), c.hierarchy);
    }
}

// 250 is no multiple of 100, so the final report has to come from the rule for the last file.
TEST_F(DiscoveryFixture, TrashWalkReportsEveryHundredthFileAndTheLast)
{
    const fs::path trash = media / "RECYCLED";
    for (int i = 0; i < 250; ++i) {
        // Counting from 1000 gives every name four digits, so sorting by text and by number agree
        // and f1249.wav is the last.
        write_file(trash / ("f" + std::to_string(1000 + i) + ".wav"), "x");
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    std::vector<QString> texts;
    int checkpoints = 0;
    RecoveryCallbacks callbacks;
    callbacks.progress = [&](std::int64_t current, std::int64_t total, const QString& text) {
        reports.emplace_back(current, total);
        texts.push_back(text);
    };
    // Called once for each file and not just with each report, so a pause does not have to wait
    // for the next hundred.
    callbacks.pause = [&] { ++checkpoints; };

    const RecoveryScanResult result = discover(trash, QStringLiteral("quick"), std::nullopt, callbacks);

    EXPECT_EQ(result.candidates.size(), 250u);
    EXPECT_EQ(checkpoints, 250);
    // The full total is already there in the first report, so the files are counted before the
    // reporting starts.
    EXPECT_EQ(reports, (std::vector<std::pair<std::int64_t, std::int64_t>>{{100, 250}, {200, 250}, {250, 250}}));
    EXPECT_EQ(texts.back(), "f1249.wav");
}

} // namespace
} // namespace tsvo::testing

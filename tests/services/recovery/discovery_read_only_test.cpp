#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "services/recovery/discovery_fixture.hpp"
#include "utilities/sha256.hpp"

namespace tsvo::testing {
namespace {

namespace fs = std::filesystem;

std::int64_t nanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// What discovery must leave exactly as it was.
struct EntryState {
    std::string content; // regular files only
    std::int64_t size = 0;
    std::int64_t accessed = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const EntryState&) const = default;
};

// Every entry below and including `root`, never following a link. Listing
// moves folder access times, so this runs before they are set.
std::vector<fs::path> entries_of(const fs::path& root)
{
    std::vector<fs::path> entries{root};
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        entries.push_back(it->path());
    }
    return entries;
}

// Access times a day older than the modification times: under relatime any
// plain read or listing would then move them.
void age_access_times(const std::vector<fs::path>& entries)
{
    for (const fs::path& entry : entries) {
        struct stat status {};
        ASSERT_EQ(::lstat(entry.c_str(), &status), 0) << entry;
        const timespec times[2] = {{status.st_mtim.tv_sec - 86400, status.st_mtim.tv_nsec}, {0, UTIME_OMIT}};
        ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry;
    }
}

// Status without following links; content read without moving the access
// time (the test runs as the owner of every file).
std::map<std::string, EntryState> snapshot(const std::vector<fs::path>& entries)
{
    std::map<std::string, EntryState> states;
    for (const fs::path& entry : entries) {
        struct stat status {};
        EXPECT_EQ(::lstat(entry.c_str(), &status), 0) << entry;
        EntryState state{{}, status.st_size, nanoseconds(status.st_atim), nanoseconds(status.st_mtim),
                         nanoseconds(status.st_ctim)};
        if (S_ISREG(status.st_mode)) {
            const int fd = ::open(entry.c_str(), O_RDONLY | O_NOATIME | O_NOFOLLOW | O_CLOEXEC);
            EXPECT_GE(fd, 0) << entry;
            char buffer[65536];
            ssize_t got = 0;
            while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
                state.content.append(buffer, static_cast<std::size_t>(got));
            }
            ::close(fd);
        }
        states[entry.string()] = state;
    }
    return states;
}

class ReadOnlyDiscovery : public DiscoveryFixture {
protected:
    void index(const std::string& relative_path, const std::string& content)
    {
        Sha256 digest;
        digest.update(content.data(), content.size());
        const std::string sha256 = digest.finish();
        connect().connect(project, "asset.db", [&](db::Connection& c) {
            c.execute("INSERT INTO assets (relative_path, name, extension, parent_path, size, modified_ns, "
                      "created_ns, content_sha256, first_seen_at, last_seen_at, scan_generation) "
                      "VALUES (?, ?, '', '', ?, 0, 0, ?, 'now', 'now', 'g1')",
                      {relative_path, fs::path(relative_path).filename().string(),
                       static_cast<long long>(content.size()), sha256});
        });
    }
};

TEST_F(ReadOnlyDiscovery, NoStrategyChangesAByteOrATimeOfItsSource)
{
    // Trashes of every kind, the overwrite backups, a link and a pipe.
    const fs::path volume = media / "volume";
    write_file(volume / ".Trash-0" / "files" / "Clip.mov", "clip");
    write_file(volume / ".Trash-0" / "info" / "Clip.mov.trashinfo", "[Trash Info]\nPath=/x/Clip.mov\n");
    write_file(volume / "$RECYCLE.BIN" / "S-1" / "a.wav", "wave");
    write_file(volume / ".Trashes" / "501" / "b.jpg", "jpeg");
    write_file(volume / ".tsvo" / "overwrite-recovery" / "OP-1" / "c.mov", "old");
    fs::create_symlink("../$RECYCLE.BIN/S-1/a.wav", volume / ".Trashes" / "link.wav");
    ASSERT_EQ(::mkfifo((volume / ".Trashes" / "pipe").c_str(), 0644), 0);
    // Missing assets of the project, found by name and digest.
    index("Footage/A001.mov", "alpha");
    index("Footage/A002.mov", "beta");
    const fs::path backup = media / "backup";
    write_file(backup / "x" / "A001.mov", "alpha");
    write_file(backup / "y" / "A002.mov", "not beta");
    write_file(backup / "y" / "A002.MOV", "beta");
    // An image with items to carve.
    const fs::path images = media / "images";
    write_image(images / "card.img", 9 * 1024 * 1024,
                {{4096, std::string("\xFF\xD8\xFF\xE0jpeg\xFF\xD9", 10)}, {65536, std::string("\xFF\xD8\xFF", 3)}});

    struct Case {
        const char* name;
        fs::path folder; // all of it is snapshot
        fs::path source;
        QString mode;
        std::size_t candidates;
    };
    const std::vector<Case> cases = {
        {"trash walk with backups", volume, volume, QStringLiteral("deep"), 4},
        {"freedesktop trash as the source", volume, volume / ".Trash-0", QStringLiteral("quick"), 1},
        {"smart search", backup, backup, QStringLiteral("smart"), 2},
        {"carving", images, images / "card.img", QStringLiteral("global"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<fs::path> entries = entries_of(c.folder);
        age_access_times(entries);
        const auto before = snapshot(entries);

        const RecoveryScanResult result = discover(c.source, c.mode);

        EXPECT_EQ(result.candidates.size(), c.candidates);
        EXPECT_EQ(snapshot(entries), before);
        EXPECT_EQ(entries_of(c.folder), entries);
    }

    // The snapshot would have seen a plain read.
    const fs::path probe = media / "probe.txt";
    write_file(probe, "probe");
    age_access_times({probe});
    const auto aged = snapshot({probe});
    std::ifstream(probe).get();
    if (snapshot({probe}) == aged) {
        GTEST_LOG_(INFO) << "This file system does not move access times on reads; the check above saw bytes and "
                            "modification and change times only.";
    }
}

} // namespace
} // namespace tsvo::testing

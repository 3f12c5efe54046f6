/*
 * Tests the stored application state and the choice of a storage folder. The first fixture builds
 * a service on a fresh temporary folder; tests write and read through the service, or go to
 * application.db with direct() to plant rows, set timestamps or inspect the raw JSON text. The
 * storage root tests work instead on environment variables, injected writability checks and a log
 * handler that records warnings. Because the once-only warning and the attached handler outlive a
 * single test, that fixture resets the one and detaches the other afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "core/errors.hpp"
#include "database/sqlite_connection.hpp"
#include "services/application_state_service.hpp"
#include "utilities/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "utilities/env_guard.hpp"
#include "utilities/logging/log_handler.hpp"
#include "utilities/logging/storage_root.hpp"
#include "utilities/logging/top_logger.hpp"

namespace tsvo {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using testing::TempDir;

class ApplicationStateTest : public ::testing::Test {
protected:
    // Runs SQL straight against application.db, bypassing the service.
    template <typename Fn>
    auto direct(Fn&& fn)
    {
        // Relies on the service constructor having created the file, since default settings do not
        // create one. The callback's result is passed back, and its changes are committed when it
        // returns.
        return db::with_connection(state.database_path(), db::ConnectionSettings{}, std::forward<Fn>(fn));
    }

    std::string stored_text(const char* table, const QString& key)
    {
        return direct([&](db::Connection& c) {
            // A table name cannot be a bound parameter, so it is joined into the SQL and must be a
            // literal from the test; the key is bound.
            const auto row = c.query_one(std::string("SELECT value_json FROM ") + table + " WHERE key = ?", {key});
            return row ? (*row)["value_json"].as_string() : std::string("<absent>");
        });
    }

    static Project project(const QString& id, const QString& name, const fs::path& root)
    {
        return Project{.project_id = id, .name = name, .root = root, .created_at = {}, .format_version = 1};
    }

    // Must stay above state: members are built in declaration order and state's initialiser uses
    // this path; destruction runs the other way round, so the service goes first.
    TempDir dir;
    ApplicationStateService state{dir / "data"};
};

TEST_F(ApplicationStateTest, CreatesTheFolderAndTheTablesAtOnce)
{
    EXPECT_EQ(state.root(), dir / "data");
    ASSERT_TRUE(fs::is_regular_file(dir / "data" / "application.db"));

    const auto columns = [&](const char* table) {
        return direct([&](db::Connection& c) {
            std::vector<std::string> names;
            for (const auto& row : c.query(std::string("PRAGMA table_info(") + table + ")")) {
                names.push_back(row["name"].as_string());
            }
            return names;
        });
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(columns("recent_projects"), (Names{"path", "name", "project_id", "last_opened_at"}));
    EXPECT_EQ(columns("preferences"), (Names{"key", "value_json", "updated_at"}));
    EXPECT_EQ(columns("notifications"), (Names{"id", "at", "severity", "title", "message", "module", "is_read"}));
    EXPECT_EQ(columns("update_state"), (Names{"key", "value_json", "updated_at"}));
    const auto indexes = direct([](db::Connection& c) {
        Names names;
        // SQLite leaves sql NULL for indexes it makes itself for primary keys and unique columns,
        // so this filter keeps only those created by an explicit statement.
        for (const auto& row : c.query("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                       "ORDER BY name")) {
            names.push_back(row["name"].as_string());
        }
        return names;
    });
    EXPECT_EQ(indexes, (Names{"idx_notifications_at", "idx_recent_projects_opened"}));
    EXPECT_THROW(direct([](db::Connection& c) { c.execute("INSERT INTO notifications VALUES ('x', 't', 'error', "
                                                          "'', '', 'M', 2)"); }),
                 db::SqliteError);
}

TEST_F(ApplicationStateTest, RootIsExpandedAndResolved)
{
    testing::EnvGuard home("HOME");
    home.set(dir.path().string());
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");

    // Both steps are needed: ~ becomes the HOME folder set above, then link is followed to real.
    // The last part, state, does not exist beforehand, so resolving has to accept a missing tail.
    EXPECT_EQ(ApplicationStateService(fs::path("~/link/state")).root(), dir / "real" / "state");
    EXPECT_TRUE(fs::is_regular_file(dir / "real" / "state" / "application.db"));
}

TEST_F(ApplicationStateTest, FolderThatCannotBeCreatedFailsConstruction)
{
    testing::write_file(dir / "plain", "x");
    EXPECT_THROW(ApplicationStateService(dir / "plain" / "state"), OsError);
}

TEST_F(ApplicationStateTest, PreferenceKeysAreTrimmedFoldedAndJoinedByUnderscores)
{
    // Trimming gives FONT SCALE, folding gives font scale, and the inner blank becomes an
    // underscore: font_scale.
    state.set_preference(" FONT SCALE ", 125);
    // Case folding turns ß into ss, which plain lowercasing would not, so this key is stored as
    // strasse_mode and STRASSE MODE finds it as well.
    state.set_preference("Straße Mode", "on");
    EXPECT_EQ(state.preferences(), (json{{"font_scale", 125}, {"strasse_mode", "on"}}));

    for (const char* lookup : {"Font Scale", "font scale", "  font_scale", "FONT_SCALE"}) {
        EXPECT_EQ(state.preference(lookup), json(125)) << lookup;
    }
    EXPECT_EQ(state.preference("STRASSE MODE"), json("on"));
    EXPECT_EQ(state.preference("fontscale"), std::nullopt);

    state.set_preference("font scale", 90);
    EXPECT_EQ(state.preference("Font Scale"), json(90));
    EXPECT_EQ(state.preferences().size(), 2u);
}

TEST_F(ApplicationStateTest, BlankKeysAreRefusedForWritingAndFindNothing)
{
    for (const char* key : {"", "   ", "\t\n"}) {
        try {
            state.set_preference(key, true);
            ADD_FAILURE() << "accepted blank key";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Preference key cannot be empty.");
        }
        EXPECT_EQ(state.preference(key), std::nullopt);
        EXPECT_EQ(state.preference(key, json("Dark")), json("Dark"));
    }
    EXPECT_TRUE(state.preferences().empty());
}

TEST_F(ApplicationStateTest, AbsentKeysGiveTheDefaultOrNothing)
{
    EXPECT_EQ(state.preference("theme"), std::nullopt);
    EXPECT_EQ(state.preference("theme", json("Dark")), json("Dark"));
    EXPECT_EQ(state.preference("icon_size", json(22)), json(22));

    // A stored value wins over the default, even a falsy one.
    state.set_preference("high_contrast", false);
    state.set_preference("last_auto_backup::p1", "");
    EXPECT_EQ(state.preference("high_contrast", json(true)), json(false));
    EXPECT_EQ(state.preference("last_auto_backup::p1", json("x")), json(""));
    // A stored JSON null is a value, distinct from the nullopt that marks an absent key, so the
    // default must not replace it.
    state.set_preference("gpu_rendering", nullptr);
    EXPECT_EQ(state.preference("gpu_rendering", json(true)), json(nullptr));
}

TEST_F(ApplicationStateTest, PreferencesKeepNonAsciiWhileUpdateStateEscapesIt)
{
    // ordered_json keeps zeta before alpha and y before x, so the alphabetical text expected below
    // shows that keys are sorted at both levels on writing.
    const json value = {{"zeta", "Café ü"}, {"alpha", {{"y", 2}, {"x", 1}}}};
    state.set_preference("Title", value);
    state.set_update_state("Last Staged Update", value);

    EXPECT_EQ(stored_text("preferences", "title"), "{\"alpha\":{\"x\":1,\"y\":2},\"zeta\":\"Café ü\"}");
    // The update-state key is stored as given.
    EXPECT_EQ(stored_text("update_state", "Last Staged Update"),
              "{\"alpha\":{\"x\":1,\"y\":2},\"zeta\":\"Caf\\u00e9 \\u00fc\"}");

    const json sorted = json::parse(R"({"alpha":{"x":1,"y":2},"zeta":"Café ü"})");
    EXPECT_EQ(state.preference("title"), sorted);
    EXPECT_EQ(state.update_state(), (json{{"Last Staged Update", sorted}}));

    state.set_update_state("a", 1);
    // Replacing the value must not move the key behind a. The expected order also matches byte
    // order, L (0x4C) before a (0x61), which a case-insensitive sort would reverse.
    state.set_update_state("Last Staged Update", "replaced");
    EXPECT_EQ(state.update_state().dump(), R"({"Last Staged Update":"replaced","a":1})");
}

TEST_F(ApplicationStateTest, StoredTextThatIsNotJsonFailsTheRead)
{
    state.set_preference("theme", "Dark");
    direct([](db::Connection& c) { c.execute("UPDATE preferences SET value_json = '{broken'"); });
    // Damaged text surfaces as a parse error from both the single and the full read, not as an
    // absent key, and the last check shows that reading leaves the row unchanged.
    EXPECT_THROW(state.preference("theme"), json::parse_error);
    EXPECT_THROW(state.preferences(), json::parse_error);
    EXPECT_EQ(stored_text("preferences", "theme"), "{broken");
}

TEST_F(ApplicationStateTest, SeverityIsNormalisedAndUnknownOnesStoreNothing)
{
    const NotificationRecord record = state.notify(" Warning ", "  Disk low  ", " 5 % left ", " Dashboard ");
    EXPECT_EQ(record.severity, "warning");
    EXPECT_EQ(record.title, "Disk low");
    EXPECT_EQ(record.message, "5 % left");
    EXPECT_EQ(record.module, "Dashboard");
    EXPECT_FALSE(record.read);
    EXPECT_EQ(record.notification_id.size(), 36);
    EXPECT_EQ(state.notifications(), std::vector<NotificationRecord>{record});
    EXPECT_EQ(state.notify("INFORMATION", "t", "m").module, "Application");

    // Matching is exact after trimming and folding: neither the plural nor the short form info is
    // accepted. The final count of 2 shows that the refused calls stored nothing.
    for (const char* bad : {"urgent", "", "warnings", "info"}) {
        try {
            state.notify(bad, "t", "m");
            ADD_FAILURE() << "accepted severity " << bad;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Unsupported notification severity.");
        }
    }
    EXPECT_EQ(state.notifications().size(), 2u);
}

TEST_F(ApplicationStateTest, NotificationsComeNewestFirstAndCanAllBeMarkedRead)
{
    const char* severities[] = {"error", "success", "warning", "progress", "information"};
    std::vector<QString> ids;
    for (const char* severity : severities) {
        ids.push_back(state.notify(severity, "t", "m").notification_id);
    }
    // Same-millisecond rows must still come newest first.
    direct([](db::Connection& c) { c.execute("UPDATE notifications SET at = '2000-01-01T00:00:00.000Z'"); });

    auto listed = state.notifications();
    ASSERT_EQ(listed.size(), 5u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // With equal timestamps the insertion order has to decide. Ids were collected oldest
        // first, so for i = 0 the expected one is ids[4], the information entry.
        EXPECT_EQ(listed[i].notification_id, ids[ids.size() - 1 - i]);
        EXPECT_EQ(listed[i].severity, severities[4 - i]);
        EXPECT_FALSE(listed[i].read);
    }
    EXPECT_EQ(state.notifications(0).size(), 1u);
    EXPECT_EQ(state.notifications(2).size(), 2u);

    // Marks the rows present at this moment; the one added next has to start unread.
    state.mark_all_read();
    state.notify("error", "after", "m");
    listed = state.notifications();
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[0].title, "after");
    EXPECT_FALSE(listed[0].read);
    for (std::size_t i = 1; i < listed.size(); ++i) {
        EXPECT_TRUE(listed[i].read);
    }
}

TEST_F(ApplicationStateTest, RecentProjectsAreClampedAndNewestFirst)
{
    direct([](db::Connection& c) {
        // 205 rows are five more than the upper limit tested below. Zero padding keeps text order
        // equal to numeric order: i = 204 gives 204 / 60 = 3 and 204 % 60 = 24, so the stamp reads
        // 00:03:24.
        for (int i = 0; i < 205; ++i) {
            const QString stamp = QStringLiteral("2024-01-01T00:%1:%2.000Z")
                                      .arg(i / 60, 2, 10, QLatin1Char('0'))
                                      .arg(i % 60, 2, 10, QLatin1Char('0'));
            c.execute("INSERT INTO recent_projects VALUES (?, ?, ?, ?)",
                      {QStringLiteral("/p/%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("P%1").arg(i),
                       QStringLiteral("id%1").arg(i), stamp});
        }
        // Two rows opened at the same instant as the newest.
        c.execute("UPDATE recent_projects SET last_opened_at = '2024-01-01T00:03:24.000Z' WHERE path = '/p/100'");
    });

    // Limits are held to the range 1 to 200, and a call without one returns 20.
    EXPECT_EQ(state.recent_projects(0).size(), 1u);
    EXPECT_EQ(state.recent_projects(-5).size(), 1u);
    EXPECT_EQ(state.recent_projects(500).size(), 200u);
    const auto newest = state.recent_projects();
    ASSERT_EQ(newest.size(), 20u);
    // On equal stamps /p/100 comes before /p/204, so the tie is not settled by latest insertion as
    // it is for notifications.
    EXPECT_EQ(newest[0], (RecentProject{"P100", "/p/100", "2024-01-01T00:03:24.000Z"}));
    EXPECT_EQ(newest[1].as_array(), (std::array<QString, 3>{"P204", "/p/204", "2024-01-01T00:03:24.000Z"}));
    EXPECT_EQ(newest[2].path, "/p/203");
    // After P100 takes place 0, place k holds row 205 - k, so place 19 is row 186.
    EXPECT_EQ(newest[19].path, "/p/186");
}

TEST_F(ApplicationStateTest, RememberingAFolderAgainRefreshesItsOneRow)
{
    state.remember_project(project("id-1", "Old Name", dir / "film"));
    state.remember_project(project("id-x", "Other", dir / "other"));
    // Backdating both rows makes the next write clearly the newest; otherwise all three could fall
    // in the same millisecond and the order would be left to the tie rule.
    direct([](db::Connection& c) { c.execute("UPDATE recent_projects SET last_opened_at = '2000-01-01T00:00:00.000Z'"); });
    state.remember_project(project("id-2", "New Name", dir / "film"));

    const auto rows = direct([](db::Connection& c) {
        return c.query("SELECT path, name, project_id, last_opened_at FROM recent_projects ORDER BY path");
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["path"].as_string(), (dir / "film").string());
    EXPECT_EQ(rows[0]["name"].as_text(), "New Name");
    EXPECT_EQ(rows[0]["project_id"].as_text(), "id-2");
    EXPECT_GT(rows[0]["last_opened_at"].as_text(), "2000-01-01T00:00:00.000Z");

    const auto recent = state.recent_projects();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].name, "New Name");
    EXPECT_EQ(recent[1].name, "Other");
}

TEST_F(ApplicationStateTest, ASecondInstanceReadsWhatTheFirstWrote)
{
    state.remember_project(project("id-1", "Feature", dir / "feature"));
    state.set_preference("Theme", "Light");
    state.set_update_state("last_staged_update", {{"version", "1.2.0"}});
    const NotificationRecord record = state.notify("success", "Saved", "All good");

    const ApplicationStateService restarted(dir / "data");
    ASSERT_EQ(restarted.recent_projects().size(), 1u);
    EXPECT_EQ(restarted.recent_projects()[0].name, "Feature");
    EXPECT_EQ(restarted.preference("theme"), json("Light"));
    EXPECT_EQ(restarted.update_state(), (json{{"last_staged_update", {{"version", "1.2.0"}}}}));
    EXPECT_EQ(restarted.notifications(), std::vector<NotificationRecord>{record});
}

TEST_F(ApplicationStateTest, WorksThroughTheSettingsInterface)
{
    // Calls go through the base type, yet key folding and the default module name must behave as
    // they do on the service itself.
    SettingsEngine& engine = state;
    engine.set_preference("accent", "Tessivar Blue");
    engine.notify("progress", "Copying", "Half way");
    EXPECT_EQ(engine.preference("Accent"), json("Tessivar Blue"));
    EXPECT_EQ(engine.notifications()[0].module, "Application");
}

// Storage root ---------------------------------------------------------------

class RecordingHandler : public logging::LogHandler {
public:
    // Keeps messages at exactly Warning level and ignores the others, errors included. The lock
    // lets records logged from several threads be appended one at a time.
    void handle(const logging::LogRecord& record) override
    {
        std::lock_guard lock(mutex_);
        if (record.level == logging::Level::Warning) {
            warnings.push_back(record.message);
        }
    }
    std::vector<QString> warnings;

private:
    std::mutex mutex_;
};

class StorageRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The warning is given once until reset, so a fallback in an earlier test would otherwise
        // hide the one expected here.
        logging::reset_storage_root_warning_for_tests();
        logging::attach_handler(handler);
        xdg.set((dir / "xdg").string());
    }
    void TearDown() override
    {
        logging::detach_handler(handler.get());
        logging::reset_storage_root_warning_for_tests();
    }

    TempDir dir;
    testing::EnvGuard xdg{"XDG_DATA_HOME"};
    testing::EnvGuard home{"HOME"};
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
};

TEST_F(StorageRootTest, ChoosesTheInstallFolderOnlyWhenWritable)
{
    EXPECT_EQ(logging::choose_storage_root("/opt/vexo", true, "/home/u/.local/share/x"), fs::path("/opt/vexo"));
    EXPECT_EQ(logging::choose_storage_root("/opt/vexo", false, "/home/u/.local/share/x"),
              fs::path("/home/u/.local/share/x"));
}

TEST_F(StorageRootTest, FallbackFollowsXdgDataHomeThenTheHomeFolder)
{
    home.set((dir / "home").string());
    EXPECT_EQ(logging::fallback_storage_root(), dir / "xdg" / "tessivar-production-vexo");
    // An empty or relative value is ignored, as the XDG base directory rules require absolute
    // paths; accepting one would tie the storage place to the current folder.
    for (const char* unusable : {"", "relative/data"}) {
        xdg.set(unusable);
        EXPECT_EQ(logging::fallback_storage_root(), dir / "home" / ".local" / "share" / "tessivar-production-vexo")
            << unusable;
    }
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(logging::fallback_storage_root(), dir / "home" / ".local" / "share" / "tessivar-production-vexo");
}

TEST_F(StorageRootTest, UnwritableInstallFallsBackWithOneWarning)
{
    std::vector<fs::path> checked;
    const auto refuse = [&](const fs::path& folder) {
        checked.push_back(folder);
        return false;
    };
    const fs::path expected = dir / "xdg" / "tessivar-production-vexo";
    // The Contents/MacOS ending marks an application bundle, so three levels are dropped, giving
    // the folder that contains the bundle, /usr/lib. A plain folder such as /usr/bin is used as it
    // is.
    EXPECT_EQ(logging::storage_root_for("/usr/lib/Vexo.app/Contents/MacOS", refuse), expected);
    EXPECT_EQ(logging::storage_root_for("/usr/bin", refuse), expected);
    EXPECT_EQ(checked, (std::vector<fs::path>{"/usr/lib", "/usr/bin"}));

    // Two refused installs yield one warning, and its text names the first refused folder and the
    // fallback chosen.
    ASSERT_EQ(handler->warnings.size(), 1u);
    EXPECT_TRUE(handler->warnings[0].contains(QString::fromStdString(expected.string())));
    EXPECT_TRUE(handler->warnings[0].contains(QStringLiteral("/usr/lib")));
}

TEST_F(StorageRootTest, WritableInstallIsUsedSilently)
{
    const auto accept = [](const fs::path&) { return true; };
    // The trailing slash must be removed, because as paths /opt/vexo/bin/ and /opt/vexo/bin
    // compare unequal.
    EXPECT_EQ(logging::storage_root_for("/opt/vexo/bin/", accept), fs::path("/opt/vexo/bin"));
    EXPECT_TRUE(handler->warnings.empty());
    // The build tree the tests run from is writable, so nothing is logged either.
    testing::EnvGuard state("TESSIVAR_FILE_VEXO_DATA_ROOT");
    ::unsetenv("TESSIVAR_FILE_VEXO_DATA_ROOT");
    // On Linux /proc/self/exe links to the running program; resolving it gives the folder that the
    // call without arguments must arrive at by itself.
    EXPECT_EQ(logging::application_storage_root(),
              logging::storage_root_for_executable_directory(fs::canonical("/proc/self/exe").parent_path()));
    EXPECT_TRUE(handler->warnings.empty());
}

TEST_F(StorageRootTest, WritabilityAllowsAFolderStillToBeCreated)
{
    testing::write_file(dir / "plain", "x");
    struct Case {
        fs::path folder;
        bool writable;
    };
    // One missing level is fine when its parent is a folder that can be written to, as with
    // not-yet. In missing/deeper the parent is absent too, and plain is a file, so neither it nor
    // a path below it can serve.
    const Case cases[] = {
        {dir.path(), true},
        {dir / "not-yet", true},
        {dir / "missing" / "deeper", false},
        {dir / "plain", false},
        {dir / "plain" / "below", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logging::storage_root_is_writable(c.folder), c.writable) << c.folder;
    }
}

} // namespace
} // namespace tsvo

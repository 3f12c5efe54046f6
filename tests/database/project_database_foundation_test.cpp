/*
 * Exercises the whole life of a project's database folder on disk: creating it, opening it again,
 * validating it and connecting to one database in it. Each test works in its own temporary folder
 * with real SQLite files, and several damage them before calling the foundation again. Two
 * replaceable functions in FoundationSeams, one for building the schema and one for the access
 * check, let tests inject failures at chosen points. The recurring rule is that a refused or
 * failed create leaves no half-built project and no stray entries beside it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <random>

#include "core/constants.hpp"
#include "core/errors.hpp"
#include "database/project_database_foundation.hpp"
#include "database/schema.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::db {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder and foundation, since GoogleTest builds a new fixture object for
// every test. The helpers turn refusals into comparable text and list whatever creation left
// beside the project directory.
class FoundationTest : public ::testing::Test {
protected:
    fs::path vexo() const { return dir.path() / ".tsvo"; }

    // Everything in the folder except the published project directory.
    std::vector<std::string> stray_entries() const
    {
        // Staging leftovers would turn up here. The order of directory_iterator is unspecified, so
        // callers compare the result only when it should be empty or hold a single name.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename() != ".tsvo") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    // Forwards to connect, which opens the named database and hands it to the callback. Edits made
    // in the callback must be stored when it returns, because the tests then call open or
    // validate, which read the files again.
    template <typename Fn>
    auto with_database(const Project& project, std::string_view name, Fn&& fn)
    {
        return foundation.connect(project, name, std::forward<Fn>(fn));
    }

    // Returns the message of the expected refusal. Another exception type passes through and fails
    // the test; no exception records a failure and returns an empty string, which also fails the
    // comparison at the caller.
    std::string expect_refusal(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const ProjectValidationError& error) {
            return error.what();
        }
        ADD_FAILURE() << "expected a ProjectValidationError";
        return {};
    }

    tsvo::testing::TempDir dir;
    ProjectDatabaseFoundation foundation;
};

TEST_F(FoundationTest, CreatePublishesACompleteProject)
{
    const Project project = foundation.create(dir.path(), "  Night Shoot \n");
    EXPECT_EQ(project.name, "Night Shoot");
    EXPECT_EQ(project.root, dir.path());
    EXPECT_EQ(project.format_version, 1);
    EXPECT_EQ(project.project_id.size(), 36);
    EXPECT_EQ(project.created_at.size(), 24);
    EXPECT_TRUE(stray_entries().empty());

    struct stat info {};
    // lstat does not follow symbolic links, so the entry itself is examined. The mask 0077 keeps
    // the group and other bits: mode 0700 gives 0, while 0755 would leave 055 and fail.
    ASSERT_EQ(::lstat(vexo().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the project directory is private to its owner";
    for (const auto name : DATABASE_FILENAMES) {
        EXPECT_TRUE(fs::is_regular_file(vexo() / std::string(name))) << name;
    }

    with_database(project, "project.db", [&](Connection& c) {
        std::map<std::string, std::string> metadata;
        for (const auto& row : c.query("SELECT key, value FROM metadata")) {
            metadata[row["key"].as_string()] = row["value"].as_string();
        }
        // Comparing whole maps also catches extra keys. Before the first open, last_opened_at
        // equals created_at.
        const std::map<std::string, std::string> expected = {
            {"project_id", project.project_id.toStdString()},
            {"name", "Night Shoot"},
            {"created_at", project.created_at.toStdString()},
            {"last_opened_at", project.created_at.toStdString()},
            {"format_version", "1"},
        };
        EXPECT_EQ(metadata, expected);
        // Ordering by rowid shows the rows as they were inserted, so the sequence of modules is
        // checked as well as their number.
        const auto modules = c.query("SELECT name, enabled, schema_version FROM modules ORDER BY rowid");
        ASSERT_EQ(modules.size(), 23u);
        EXPECT_EQ(modules.front()["name"].as_string(), "Dashboard");
        EXPECT_EQ(modules[7]["name"].as_string(), "Verified Clone Vexo");
        EXPECT_EQ(modules.back()["name"].as_string(), "Plugin Architecture");
        for (const auto& row : modules) {
            EXPECT_EQ(row["enabled"].as_int(), 1);
            EXPECT_EQ(row["schema_version"].as_int(), 1);
        }
    });
    with_database(project, "serial.db", [](Connection& c) {
        const auto rows = c.query("SELECT name, value FROM counters ORDER BY rowid");
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0]["name"].as_string(), "operation");
        EXPECT_EQ(rows[1]["name"].as_string(), "report");
        EXPECT_EQ(rows[2]["name"].as_string(), "checkpoint");
        for (const auto& row : rows) {
            EXPECT_EQ(row["value"].as_int(), 0);
        }
    });
    with_database(project, "settings.db", [&](Connection& c) {
        const auto rows = c.query("SELECT scope, key, value_json, updated_at FROM settings ORDER BY rowid");
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0]["value_json"].as_string(), "false");
        EXPECT_EQ(rows[1]["key"].as_string(), "batch_size");
        EXPECT_EQ(rows[1]["value_json"].as_string(), "1000");
        EXPECT_EQ(rows[2]["scope"].as_string(), "interface");
        EXPECT_EQ(rows[2]["value_json"].as_string(), "\"tessivar-dark\"");
        for (const auto& row : rows) {
            EXPECT_EQ(row["updated_at"].as_text(), project.created_at);
        }
    });
    EXPECT_NO_THROW(foundation.validate(dir.path()));
}

TEST_F(FoundationTest, CreateOnAnExistingProjectReturnsTheStoredOne)
{
    const Project first = foundation.create(dir.path(), "Original");
    // With a project already in place create acts like open: the new name is ignored and nothing
    // is renamed.
    const Project again = foundation.create(dir.path(), "Another name");
    EXPECT_EQ(again.project_id, first.project_id);
    EXPECT_EQ(again.name, "Original");
    EXPECT_EQ(again.created_at, first.created_at);
}

TEST_F(FoundationTest, CreateRefusesBadInputAndLeavesTheFolderUntouched)
{
    tsvo::testing::write_file(dir / "a-file.txt", "x");
    EXPECT_EQ(expect_refusal([&] { foundation.create(dir / "does-not-exist", "P"); }),
              "Choose an existing project folder.");
    EXPECT_EQ(expect_refusal([&] { foundation.create(dir / "a-file.txt", "P"); }),
              "Choose an existing project folder.");
    EXPECT_EQ(expect_refusal([&] { foundation.create(dir.path(), " \t "); }), "Project name cannot be empty.");
    EXPECT_EQ(stray_entries(), std::vector<std::string>{"a-file.txt"});
    EXPECT_FALSE(fs::exists(vexo()));

    // The name is checked before an existing project is looked at.
    foundation.create(dir.path(), "Real");
    EXPECT_EQ(expect_refusal([&] { foundation.create(dir.path(), ""); }), "Project name cannot be empty.");
}

TEST_F(FoundationTest, FolderWithoutAccessIsRefused)
{
    // The first seam stays empty and the second reports each folder as inaccessible. Real
    // permission bits would not do for a test run as root, which bypasses them.
    const ProjectDatabaseFoundation locked(30.0, FoundationSeams{{}, [](const fs::path&) { return false; }});
    const std::string message = "The selected project folder is not readable and writable with the current permissions.";
    EXPECT_EQ(expect_refusal([&] { locked.create(dir.path(), "P"); }), message);
    // The ordinary foundation creates the project first, so that the refusal by open comes from
    // the access check and not from an absent project.
    foundation.create(dir.path(), "P");
    EXPECT_EQ(expect_refusal([&] { locked.open(dir.path()); }), message);
}

TEST_F(FoundationTest, ATsvoFileIsNotAProject)
{
    tsvo::testing::write_file(vexo(), "not a directory");
    EXPECT_EQ(expect_refusal([&] { foundation.create(dir.path(), "P"); }),
              "This folder does not contain a Tessivar .tsvo project Vexo.");
    EXPECT_TRUE(fs::is_regular_file(vexo()));
}

TEST_F(FoundationTest, FailureWhileBuildingAnyDatabaseLeavesNothingBehind)
{
    for (const auto failing : {"project.db", "logs.db", "asset.db"}) {
        const ProjectDatabaseFoundation failing_foundation(
            30.0, FoundationSeams{[&](Connection& c, std::string_view name) {
                                      // The real schema is built before the error is thrown, so
                                      // the failure strikes when the database already has tables
                                      // and there is something to clean up.
                                      initialize_schema(c, name);
                                      if (name == failing) {
                                          throw SqliteError(13, "database or disk is full");
                                      }
                                  },
                                  {}});
        try {
            failing_foundation.create(dir.path(), "P");
            ADD_FAILURE() << "expected the injected failure for " << failing;
        } catch (const SqliteError& error) {
            EXPECT_STREQ(error.what(), "database or disk is full");
        }
        EXPECT_FALSE(fs::exists(vexo())) << failing;
        EXPECT_TRUE(stray_entries().empty()) << failing;
    }
}

TEST_F(FoundationTest, PublicationNeverReplacesAProjectDirectoryThatAppearedMeanwhile)
{
    // Another process creates an empty .tsvo while this one is still staging.
    const ProjectDatabaseFoundation racing(
        30.0, FoundationSeams{[&](Connection& c, std::string_view name) {
                                  initialize_schema(c, name);
                                  if (name == "asset.db") {
                                      fs::create_directory(vexo());
                                  }
                              },
                              {}});
    try {
        racing.create(dir.path(), "P");
        FAIL() << "expected the publication to be refused";
    } catch (const OsError& error) {
        // rename() may replace an empty directory without an error, so an empty one is the case in
        // which a plain rename would take over the other process's directory. EEXIST shows that
        // publication refuses this.
        EXPECT_EQ(error.error_number(), EEXIST);
    }
    EXPECT_TRUE(fs::is_directory(vexo()));
    EXPECT_TRUE(fs::is_empty(vexo())) << "the other directory was replaced";
    EXPECT_TRUE(stray_entries().empty());
}

TEST_F(FoundationTest, ValidateReportsTheFirstProblem)
{
    const Project project = foundation.create(dir.path(), "P");
    fs::remove(vexo() / "history.db");
    fs::remove(vexo() / "asset.db");
    fs::create_directory(vexo() / "asset.db");
    // A directory named asset.db counts as missing because a regular file is required. All missing
    // names are reported together, with asset.db first although history.db was removed before it.
    EXPECT_EQ(expect_refusal([&] { foundation.validate(dir.path()); }),
              "Project Vexo is incomplete. Missing: asset.db, history.db");
}

TEST_F(FoundationTest, ValidateReportsUnreadableOldAndDamagedDatabases)
{
    const Project project = foundation.create(dir.path(), "P");
    {
        // The inner block closes the stream, so the bytes are written out before validate reads
        // the file. The fixed seed gives the same garbage in each run.
        std::ofstream garbage(vexo() / "logs.db", std::ios::binary | std::ios::trunc);
        std::mt19937 random(7);
        for (int i = 0; i < 8192; ++i) {
            garbage.put(static_cast<char>(random() & 0xff));
        }
    }
    EXPECT_EQ(expect_refusal([&] { foundation.validate(dir.path()); }),
              "logs.db cannot be opened: file is not a database");

    // logs.db is still damaged here, yet the message names serial.db, so that database is checked
    // earlier.
    with_database(project, "serial.db", [](Connection& c) { c.execute_script("PRAGMA user_version=0"); });
    EXPECT_EQ(expect_refusal([&] { foundation.validate(dir.path()); }),
              "serial.db uses unsupported format version 0.");
    EXPECT_EQ(expect_refusal([&] { foundation.open(dir.path()); }), "serial.db uses unsupported format version 0.");
}

TEST_F(FoundationTest, OpenMigratesModulesAndAdvancesLastOpened)
{
    const Project created = foundation.create(dir.path(), "P");
    with_database(created, "project.db", [](Connection& c) {
        // Makes the project look older: 23 modules minus three plus one leaves 21. Opening must
        // turn Clone Vexo into Verified Clone Vexo, keeping its disabled state, and add the other
        // two again, which gives 23.
        c.execute("DELETE FROM modules WHERE name IN ('Verified Clone Vexo', 'Time Machine', 'Library Explorer')");
        c.execute("INSERT INTO modules(name, enabled, schema_version) VALUES ('Clone Vexo', 0, 1)");
        c.execute("UPDATE metadata SET value = '2000-01-01T00:00:00.000Z' WHERE key = 'last_opened_at'");
    });

    // The second round shows that opening an already migrated project changes nothing further in
    // the modules.
    for (int round = 0; round < 2; ++round) {
        const Project opened = foundation.open(dir.path());
        EXPECT_EQ(opened, created);
        with_database(created, "project.db", [&](Connection& c) {
            EXPECT_FALSE(c.query_one("SELECT 1 FROM modules WHERE name = 'Clone Vexo'"));
            EXPECT_EQ(c.query_one("SELECT enabled FROM modules WHERE name = 'Verified Clone Vexo'")->operator[](0).as_int(), 0);
            EXPECT_EQ(c.query_one("SELECT count(*) FROM modules")->operator[](0).as_int(), 23);
            // The stored time was set back to 2000, so this passes only if open wrote a new one.
            // Timestamps of this fixed-width form sort by time when compared as text.
            EXPECT_GT(c.query_one("SELECT value FROM metadata WHERE key = 'last_opened_at'")->operator[](0).as_text(),
                      created.created_at);
            EXPECT_EQ(c.query_one("SELECT value FROM metadata WHERE key = 'created_at'")->operator[](0).as_text(),
                      created.created_at);
        });
    }
}

TEST_F(FoundationTest, OpenRefusesIncompleteMetadata)
{
    const Project created = foundation.create(dir.path(), "P");
    for (const auto* statement : {"UPDATE metadata SET value = 'one' WHERE key = 'format_version'",
                                  "DELETE FROM metadata WHERE key = 'name'"}) {
        with_database(created, "project.db", [&](Connection& c) { c.execute(statement); });
        EXPECT_EQ(expect_refusal([&] { foundation.open(dir.path()); }), "Project metadata is incomplete or invalid.")
            << statement;
    }
}

TEST_F(FoundationTest, ConnectNeverCreatesDatabaseFiles)
{
    const Project project = foundation.create(dir.path(), "P");
    try {
        foundation.connect(project, "foo.db", [](Connection&) {});
        FAIL() << "expected an invalid argument";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unknown project database: foo.db");
    }
    EXPECT_FALSE(fs::exists(vexo() / "foo.db"));

    fs::remove(vexo() / "asset.db");
    // The name is valid but its file is gone. SQLite would create an empty database if allowed to,
    // which would hide the loss; the checks below show that the file stays absent and validate
    // still reports it.
    EXPECT_THROW(foundation.connect(project, "asset.db", [](Connection& c) { c.query("SELECT 1 FROM assets"); }),
                 SqliteError);
    EXPECT_FALSE(fs::exists(vexo() / "asset.db"));
    EXPECT_EQ(expect_refusal([&] { foundation.validate(dir.path()); }), "Project Vexo is incomplete. Missing: asset.db");
}

} // namespace
} // namespace tsvo::db

/*
 * Exercises the SQLite wrapper against a real database file in a temporary folder, so locking,
 * constraint and commit behaviour come from SQLite itself. SetUp creates the file with one empty
 * items table; tests then open further connections, mainly through with_connection, which commits
 * when its callback returns and rolls back when it throws. Stored results are checked afterwards
 * through a new connection, because that sees only what was committed. The error tests compare the
 * exact SQLite message text.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "database/sqlite_connection.hpp"
#include "support/temp_dir.hpp"

namespace tsvo::db {
namespace {

class SqliteConnectionTest : public ::testing::Test {
protected:
    ConnectionSettings settings() const
    {
        ConnectionSettings s;
        // SQLite keeps foreign key enforcement per connection and normally off, so each connection
        // that depends on it has to ask for it; the deferred key test would commit successfully
        // without it.
        s.pragmas = {"foreign_keys=ON", "journal_mode=DELETE"};
        return s;
    }

    void SetUp() override
    {
        ConnectionSettings create = settings();
        // The shared settings leave creation off, so this copy switches it on; with the plain
        // settings the first open would fail because the file does not exist yet.
        create.create_if_missing = true;
        with_connection(file(), create, [](Connection& c) {
            c.execute_script("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL, size REAL)");
        });
    }

    std::filesystem::path file() const { return dir / "test.db"; }

    std::int64_t count() const
    {
        return with_connection(file(), settings(),
                               [](Connection& c) { return c.query_one("SELECT count(*) FROM items")->operator[](0).as_int(); });
    }

    tsvo::testing::TempDir dir;
};

TEST_F(SqliteConnectionTest, RowsAreAddressableByNameAndPosition)
{
    with_connection(file(), settings(), [](Connection& c) {
        c.execute("INSERT INTO items(id, name, size) VALUES (?, ?, ?)", {7, QStringLiteral("Straße"), 1.5});
        c.execute("INSERT INTO items(id, name, size) VALUES (?, ?, ?)", {8, "b", std::nullopt});
        const auto rows = c.query("SELECT id, name, size FROM items ORDER BY id");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]["id"].as_int(), 7);
        EXPECT_EQ(rows[0][1].as_text(), QStringLiteral("Straße"));
        EXPECT_DOUBLE_EQ(rows[0]["size"].as_double(), 1.5);
        EXPECT_TRUE(rows[1]["size"].is_null());
        EXPECT_EQ(rows[1]["size"].as_optional_double(), std::nullopt);
        // Three columns are selected, so positions 0 to 2 are valid and 3 is the first one out of
        // range; an unknown name fails with the same exception type.
        EXPECT_THROW(rows[0]["missing"], std::invalid_argument);
        EXPECT_THROW(rows[0][3], std::invalid_argument);
    });
}

TEST_F(SqliteConnectionTest, TransactionBeginsOnlyAtTheFirstDataChange)
{
    with_connection(file(), settings(), [](Connection& c) {
        c.query("SELECT * FROM items");
        c.query("PRAGMA user_version");
        c.execute_script("CREATE TABLE other(x)");
        EXPECT_FALSE(c.in_transaction());
        // VACUUM refuses to run inside a transaction; reads must not have opened one.
        c.execute_script("VACUUM");
        // The statement kind has to be found behind leading blanks and a comment; if it were
        // judged by its first characters, no transaction would be opened here.
        c.execute("  -- comment first\n INSERT INTO items(name) VALUES ('a')");
        EXPECT_TRUE(c.in_transaction());
    });
    EXPECT_EQ(count(), 1);
}

TEST_F(SqliteConnectionTest, ScopeRollsBackAndRethrowsOnFailure)
{
    EXPECT_THROW(with_connection(file(), settings(),
                                 [](Connection& c) {
                                     c.execute("INSERT INTO items(name) VALUES ('a')");
                                     throw std::runtime_error("engine failed");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(count(), 0);
}

TEST_F(SqliteConnectionTest, SqliteMessagesReachTheCallerUnchanged)
{
    try {
        with_connection(file(), settings(), [](Connection& c) { c.query("SELECT * FROM nope"); });
        FAIL() << "expected an error";
    } catch (const SqliteError& error) {
        EXPECT_STREQ(error.what(), "no such table: nope");
        EXPECT_EQ(error.code(), SQLITE_ERROR);
    }
    try {
        with_connection(file(), settings(), [](Connection& c) { c.execute("INSERT INTO items(name) VALUES (NULL)"); });
        FAIL() << "expected an error";
    } catch (const SqliteError& error) {
        EXPECT_STREQ(error.what(), "NOT NULL constraint failed: items.name");
    }
}

TEST_F(SqliteConnectionTest, CommitFailureReachesTheCallerAndNothingIsKept)
{
    // A deferred foreign key is only checked at COMMIT, so the commit itself fails.
    with_connection(file(), settings(), [](Connection& c) {
        c.execute_script("CREATE TABLE parent(id INTEGER PRIMARY KEY);"
                         "CREATE TABLE child(parent_id INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
    });
    bool returned = false;
    try {
        with_connection(file(), settings(), [&](Connection& c) {
            c.execute("INSERT INTO child(parent_id) VALUES (42)");
            // Set after the INSERT succeeds, which proves the callback finished and the error came
            // from the commit step, not from the statement.
            returned = true;
        });
        FAIL() << "expected the commit to fail";
    } catch (const SqliteError& error) {
        EXPECT_STREQ(error.what(), "FOREIGN KEY constraint failed");
    }
    EXPECT_TRUE(returned);
    const auto children = with_connection(file(), settings(), [](Connection& c) {
        return c.query_one("SELECT count(*) FROM child")->operator[](0).as_int();
    });
    EXPECT_EQ(children, 0);
}

TEST_F(SqliteConnectionTest, MissingFileIsNotCreatedUnlessAsked)
{
    const auto missing = dir / "absent.db";
    try {
        Connection::open(missing, settings());
        FAIL() << "expected an error";
    } catch (const SqliteError& error) {
        EXPECT_STREQ(error.what(), "unable to open database file");
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(SqliteConnectionTest, LockedDatabaseReportsBusyAfterTheTimeout)
{
    // Opened directly so its exclusive lock outlasts a single callback; it must stay held until
    // the second connection has failed.
    Connection holder = Connection::open(file(), settings());
    holder.execute_script("BEGIN EXCLUSIVE");
    ConnectionSettings impatient = settings();
    impatient.busy_timeout_ms = 50;
    impatient.pragmas.clear();
    try {
        with_connection(file(), impatient, [](Connection& c) { c.execute("INSERT INTO items(name) VALUES ('a')"); });
        FAIL() << "expected a busy error";
    } catch (const SqliteError& error) {
        EXPECT_TRUE(error.is_busy());
        EXPECT_STREQ(error.what(), "database is locked");
    }
    holder.rollback();
}

TEST_F(SqliteConnectionTest, BeginImmediateMakesReadAndWriteOneUnit)
{
    with_connection(file(), settings(), [](Connection& c) {
        // Takes the write lock before the count is read, so no other writer can insert between the
        // read and the INSERT. The table is empty, so next is 0 + 1 = 1.
        c.begin_immediate();
        EXPECT_TRUE(c.in_transaction());
        const auto next = c.query_one("SELECT count(*) + 1 FROM items")->operator[](0).as_int();
        c.execute("INSERT INTO items(id, name) VALUES (?, 'x')", {next});
    });
    EXPECT_EQ(count(), 1);
}

} // namespace
} // namespace tsvo::db

/*
 * Draws serial numbers from a project's serial.db in two ways: named counters give one formatted
 * text, and scoped profiles give a run of consecutive integers. Both writers take the write lock
 * before they read the last value, so reading and advancing it act as one step towards other
 * connections. A scope is found by a text key built from project id, department, camera and
 * effective prefix. Previewing and reserving build that key alike, and only reserving writes.
 */
#include "services/serial_service.hpp"

#include <algorithm>

#include "utilities/identity.hpp"
#include "core/text.hpp"
#include "utilities/time.hpp"

namespace tsvo {

namespace {

constexpr const char* SERIAL_DB = "serial.db";

} // namespace

SerialService::SerialService(db::ConnectionFactory connect) : connect_(std::move(connect)) {}

QString SerialService::next(const Project& project, const QString& counter, const QString& prefix) const
{
    const std::int64_t value = connect_.connect(project, SERIAL_DB, [&](db::Connection& c) {
        // The lock comes before the SELECT. If the transaction began with the read, two callers
        // could both see 41, and one of them would then fail on its write.
        c.begin_immediate();
        const auto row = c.query_one("SELECT value FROM counters WHERE name = ?", {counter});
        // First use creates the counter at 1 and returns 1, so the stored value is the last number
        // handed out, not the next one.
        if (!row) {
            c.execute("INSERT INTO counters(name, value) VALUES (?, 1)", {counter});
            return std::int64_t{1};
        }
        const std::int64_t next_value = (*row)["value"].as_int() + 1;
        c.execute("UPDATE counters SET value = ? WHERE name = ?", {next_value, counter});
        return next_value;
    });
    // Pads to at least eight digits and never cuts: 42 gives "PREFIX-00000042", while 123456789
    // keeps its nine digits.
    return prefix + "-" + QStringLiteral("%1").arg(value, 8, 10, QLatin1Char('0'));
}

// Trimming and case folding make " Cam A " and "cam a" share one run of numbers. Empty parts keep
// their place, so department "x" alone gives "id|x||p" and camera "x" alone "id||x|p". Stored
// profiles are found by this exact text, so a changed format would start existing scopes again at
// 1.
QString SerialService::scope_key(const Project& project, const QString& department, const QString& camera,
                                 const QString& prefix)
{
    const QStringList parts = {casefold(project.project_id.trimmed()), casefold(department.trimmed()),
                               casefold(camera.trimmed()), casefold(prefix.trimmed())};
    return parts.join(QLatin1Char('|'));
}

QString SerialService::scope_prefix(const Project& project, const QString& prefix, const QString& separator)
{
    const QString trimmed = prefix.trimmed();
    if (!trimmed.isEmpty()) {
        return trimmed;
    }
    // "Night Shoot" with separator "_" becomes "NIGHT_SHOOT". The result is part of the scope key,
    // so renaming a project starts a new run for callers that leave the prefix empty.
    return project.name.toUpper().replace(QLatin1Char(' '), separator);
}

std::vector<std::int64_t> SerialService::peek_batch(const Project& project, std::int64_t count,
                                                    const SerialBatchOptions& options) const
{
    if (count < 1) {
        return {};
    }
    // Same scope rule as reserve_batch, so a preview shows the numbers a
    // reservation would really take.
    const QString key = scope_key(project, options.department, options.camera,
                                  scope_prefix(project, options.prefix, options.separator));
    // A plain read without the write lock. An unknown scope counts as 0, so its first number is 1;
    // a last serial of 40 and a count of 3 preview 41, 42 and 43.
    const std::int64_t last = connect_.connect(project, SERIAL_DB, [&](db::Connection& c) {
        const auto row = c.query_one("SELECT last_serial FROM serial_profiles WHERE scope_key = ?", {key});
        return row ? (*row)["last_serial"].as_int() : std::int64_t{0};
    });
    std::vector<std::int64_t> numbers;
    for (std::int64_t i = 1; i <= count; ++i) {
        numbers.push_back(last + i);
    }
    return numbers;
}

std::vector<std::int64_t> SerialService::reserve_batch(const Project& project, std::int64_t count,
                                                       const SerialBatchOptions& options) const
{
    if (count < 1) {
        return {};
    }
    // Padding is recorded with the profile and does not alter the numbers returned. Out-of-range
    // values are pulled in: 0 becomes 1 and 20 becomes 12.
    const std::int64_t padding = std::clamp<std::int64_t>(options.padding, 1, 12);
    const QString prefix = scope_prefix(project, options.prefix, options.separator);
    const QString key = scope_key(project, options.department, options.camera, prefix);
    // User, machine and time are fetched before the write lock is taken, and one timestamp serves
    // the whole batch.
    const QString user = os_user_name();
    const QString machine = host_name();
    const QString now = utc_now();

    return connect_.connect(project, SERIAL_DB, [&](db::Connection& c) {
        c.begin_immediate();
        const auto row = c.query_one("SELECT last_serial FROM serial_profiles WHERE scope_key = ?", {key});
        const std::int64_t last = row ? (*row)["last_serial"].as_int() : 0;
        // Moves the profile past the whole batch in one statement. For a known scope the project
        // name, department, camera and prefix columns keep the spelling of the first reservation,
        // while padding and separator follow the latest.
        c.execute(
            "INSERT INTO serial_profiles(scope_key, project_name, department, camera, prefix, last_serial, "
            "padding, separator, updated_at, user_name, machine_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(scope_key) DO UPDATE SET last_serial = excluded.last_serial, padding = excluded.padding, "
            "separator = excluded.separator, updated_at = excluded.updated_at, user_name = excluded.user_name, "
            "machine_name = excluded.machine_name",
            {key, project.name, options.department.trimmed(), options.camera.trimmed(), prefix, last + count, padding,
             options.separator, now, user, machine});
        std::vector<std::int64_t> numbers;
        // Records one allocation row per number. From a last serial of 40, a count of 3 writes
        // rows 41, 42 and 43, matching the 43 stored in the profile.
        for (std::int64_t value = last + 1; value <= last + count; ++value) {
            c.execute(
                "INSERT INTO serial_allocations(scope_key, serial_value, allocated_at, user_name, machine_name, "
                "operation_serial) VALUES (?, ?, ?, ?, ?, ?)",
                {key, value, now, user, machine, options.operation_serial});
            numbers.push_back(value);
        }
        return numbers;
    });
}

std::vector<SerialProfile> SerialService::profiles(const Project& project, std::int64_t limit) const
{
    // The lower bound matters because SQLite treats a negative LIMIT as no limit at all.
    const std::int64_t bounded = std::clamp<std::int64_t>(limit, 1, 10000);
    return connect_.connect(project, SERIAL_DB, [&](db::Connection& c) {
        std::vector<SerialProfile> result;
        // The scope key settles the order of profiles that share an update time, so repeated calls
        // list them alike.
        for (const auto& row : c.query("SELECT scope_key, project_name, department, camera, prefix, last_serial, "
                                       "padding, updated_at, user_name, machine_name FROM serial_profiles "
                                       "ORDER BY updated_at DESC, scope_key LIMIT ?",
                                       {bounded})) {
            result.push_back(SerialProfile{
                row["scope_key"].as_text(),
                row["project_name"].as_text(),
                row["department"].as_text(),
                row["camera"].as_text(),
                row["prefix"].as_text(),
                row["last_serial"].as_int(),
                row["padding"].as_int(),
                row["updated_at"].as_text(),
                row["user_name"].as_text(),
                row["machine_name"].as_text(),
            });
        }
        return result;
    });
}

} // namespace tsvo

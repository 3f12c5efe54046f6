/*
 * Puts the last part of report generation, where a written temporary becomes the target, through
 * failures, clashes and cancels. Failures come from replaced file system calls; the late clash and
 * the cancel come from the checkpoint callback that generate asks while it works. Afterwards the
 * tests look at the output folder and the event log: a published report leaves its file and one
 * event, a failed one neither a temporary nor an event.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "core/errors.hpp"
#include "report_fixture.hpp"
#include "utilities/file_system_calls.hpp"

namespace tsvo {
namespace {

class ReportPublication : public testing::ReportFixture {
protected:
    ReportPublication()
    {
        add_asset("a.mov", 1, 2);
        add_asset("b.mov", 3, 4);
    }

    std::string events_text() const
    {
        return text("logs.db", "SELECT level, module, message, context_json FROM events "
                               "WHERE message = 'Professional report generated'");
    }
};

[[noreturn]] void throw_os(int error, const std::filesystem::path& path)
{
    throw OsError::from_errno(error, path.string());
}

TEST_F(ReportPublication, FallsBackOnlyWhereTheFileSystemRefusesAndNeverLeavesATemporary)
{
    // publish reports failure by throwing, while link, write, unlink and fsync return -1 and set
    // errno, so the fakes differ in form.
    const auto refuse_publish = [](int error) {
        return [error](const std::filesystem::path&, const std::filesystem::path& to) { throw_os(error, to); };
    };
    const auto refuse_link = [](int error) {
        return [error](const char*, const char*) {
            errno = error;
            return -1;
        };
    };
    const auto refuse_write = [](int error) {
        return [error](int, const void*, std::size_t) -> ssize_t {
            errno = error;
            return -1;
        };
    };
    struct Case {
        const char* name;
        FileSystemCalls calls;
        const char* failure;  // nullptr: published
    };
    const char* appeared = "A report appeared at the selected location; nothing was overwritten.";
    // The order tried is publish, hard link, copy. EINVAL or ENOSYS from publish leads on to the
    // link; EPERM, EOPNOTSUPP or EMLINK from the link leads on to the copy. EEXIST or EIO at
    // either step ends the run. Designated initialisers must follow the order of the struct's
    // fields, and calls not named keep their default.
    const Case cases[] = {
        {"rename refused, hard link", {.publish = refuse_publish(EINVAL)}, nullptr},
        {"rename unsupported, hard link", {.publish = refuse_publish(ENOSYS)}, nullptr},
        {"rename and link refused, copy", {.link = refuse_link(EPERM), .publish = refuse_publish(EINVAL)}, nullptr},
        {"no links on the volume, copy", {.link = refuse_link(EOPNOTSUPP), .publish = refuse_publish(EINVAL)},
         nullptr},
        {"too many links, copy", {.link = refuse_link(EMLINK), .publish = refuse_publish(EINVAL)}, nullptr},
        {"hidden name not removed after linking",
         {.unlink =
              [](const char*) {
                  // Although this call fails, the report counts as published, and the listing
                  // below must still show no hidden name.
                  errno = EIO;
                  return -1;
              },
          .publish = refuse_publish(EINVAL)},
         nullptr},
        {"rename finds a target", {.publish = refuse_publish(EEXIST)}, appeared},
        {"link finds a target", {.link = refuse_link(EEXIST), .publish = refuse_publish(EINVAL)}, appeared},
        {"rename fails otherwise", {.publish = refuse_publish(EIO)}, "Input/output error"},
        {"link fails otherwise", {.link = refuse_link(EIO), .publish = refuse_publish(EINVAL)}, "Input/output error"},
        {"disk full while writing", {.write = refuse_write(ENOSPC)}, "No space left on device"},
        {"sync fails",
         {.fsync =
              [](int) {
                  errno = EIO;
                  return -1;
              }},
         "Input/output error"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "r" + std::to_string(++n) + ".csv";
        const auto target = out_dir() / name;
        {
            ScopedFileSystemCalls faults(c.calls);
            try {
                reports.generate(project, target, QStringLiteral("audit"));
                EXPECT_EQ(c.failure, nullptr);
            } catch (const std::exception& error) {
                // Leaves the test if no failure was expected, because find below must not get a
                // null pointer.
                ASSERT_NE(c.failure, nullptr) << error.what();
                EXPECT_NE(std::string(error.what()).find(c.failure), std::string::npos) << error.what();
            }
        }
        if (c.failure == nullptr) {
            EXPECT_EQ(read_all(target), "report_type,relative_path,size_bytes,modified_ns,mime_type,sha256,present\r\n"
                                        "audit,a.mov,1,2,,,1\r\naudit,b.mov,3,4,,,1\r\n");
            EXPECT_EQ(out_listing(), name);
            // The listing is compared with a single name, so the folder must be empty again for
            // the next case.
            std::filesystem::remove(target);
        } else {
            EXPECT_EQ(out_listing(), "");
        }
    }
    // Each published report wrote its event; the failed ones none.
    EXPECT_EQ(scalar("logs.db", "SELECT count(*) FROM events WHERE message = 'Professional report generated'"), 6);
}

TEST_F(ReportPublication, ATargetAppearingDuringWritingIsNeverReplaced)
{
    const auto target = out_dir() / "r.json";
    bool created = false;
    try {
        reports.generate(project, target, QStringLiteral("audit"), {}, [&] {
            // The first question comes after generate has found the name free, so the file turns
            // up midway. The message below says "appeared" and not "already exists", which shows
            // that the clash is found at publication.
            if (!created) {
                std::ofstream(target) << "theirs";
                created = true;
            }
            return false;
        });
        ADD_FAILURE() << "replaced";
    } catch (const UnsafeFileOperationError& error) {
        EXPECT_STREQ(error.what(), "A report appeared at the selected location; nothing was overwritten.");
    }
    EXPECT_EQ(read_all(target), "theirs");
    EXPECT_EQ(out_listing(), "r.json");
    EXPECT_EQ(events_text(), "");
}

TEST_F(ReportPublication, ACancelBetweenRowsLeavesNothingButUsesTheSerial)
{
    // The fourth question is answered with cancel. With two rows a full run asks 2 * (2 + 1) = 6
    // times, so this falls in the middle.
    int asked = 0;
    EXPECT_THROW(reports.generate(project, out_dir() / "r.csv", QStringLiteral("audit"), {},
                                  [&] { return ++asked > 3; }),
                 OperationCancelled);
    EXPECT_EQ(out_listing(), "");
    const auto result = reports.generate(project, out_dir() / "r.pdf", QStringLiteral("Health"));
    // The cancelled run had taken number 1, which is not given out again; a refused request takes
    // none.
    EXPECT_EQ(result.metadata["serial"], "TSVO-REPORT-00000002");
    EXPECT_EQ(result.asset_count, 2);
    EXPECT_EQ(events_text(), "INFO|Reports Vexo|Professional report generated|"
                             "{\"assets\":2,\"format\":\".pdf\",\"report_type\":\"health\","
                             "\"serial\":\"TSVO-REPORT-00000002\"}\n");
}

TEST_F(ReportPublication, TheTemporaryIsHiddenBesideTheTarget)
{
    std::string seen;
    reports.generate(project, out_dir() / "r.csv", QStringLiteral("audit"), {}, [&] {
        if (seen.empty()) {
            seen = out_listing();
        }
        return false;
    });
    // The 7 characters of ".r.csv.", 32 lower-case hexadecimal digits and the 8 of ".writing" make
    // 47. The listing joins all names, so this length also rules out a second file.
    ASSERT_EQ(seen.size(), std::string(".r.csv.").size() + 32 + std::string(".writing").size()) << seen;
    EXPECT_TRUE(seen.starts_with(".r.csv.") && seen.ends_with(".writing")) << seen;
    EXPECT_EQ(seen.find_first_not_of("0123456789abcdef", 7), 7u + 32) << seen;
}

} // namespace
} // namespace tsvo

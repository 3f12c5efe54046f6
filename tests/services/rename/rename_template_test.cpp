/*
 * Table-driven checks of three steps: refusing a template, rendering a base name and judging a
 * file name. Each test loops over cases that pair an input with the exact message or name
 * expected, and SCOPED_TRACE tells which case failed. Messages are compared word for word, so a
 * changed wording or order of checks shows up here. The inputs are plain values, with no project
 * or database set up.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "services/rename/file_name_rules.hpp"
#include "services/rename/rename_template.hpp"

namespace tsvo::rename {
namespace {

// Fields not set here keep the defaults of RenamePattern, and the names expected below rely on
// them: PROJECT for the project, CAM for the camera and nothing for the department.
RenamePattern pattern_with(const QString& name_template, const QString& separator = QStringLiteral("_"),
                           std::int64_t padding = 6)
{
    RenamePattern pattern;
    pattern.name_template = name_template;
    pattern.separator = separator;
    pattern.padding = padding;
    return pattern;
}

// Unsupported fields are reported first, then a missing {serial}, then stray braces. {SERIAL} does
// not count as the serial field, so it is reported as missing before its braces matter. Unknown
// fields are listed once each and sorted: zoom, reel, zoom gives "reel, zoom".
TEST(RenameTemplateTest, TemplatesThatCannotBeRenderedAreRefusedInOrder)
{
    struct Case {
        const char* name_template;
        const char* message;   // nullptr: accepted
    };
    const Case cases[] = {
        {"{project}_{serial}", nullptr},
        {"{project}{separator}{camera}{separator}{serial}", nullptr},
        {"{serial}", nullptr},
        {"{project}_{reel}_{serial}", "Unsupported rename field(s): reel"},
        {"{take}{zoom}_{reel}{zoom}", "Unsupported rename field(s): reel, zoom"},
        {"{reel}", "Unsupported rename field(s): reel"},          // before the missing serial
        {"{project}_{camera}", "The rename pattern must contain {serial}."},
        {"{SERIAL}", "The rename pattern must contain {serial}."},
        {"{serial}_{Reel}", "The rename pattern contains braces that are not rename fields."},
        {"{serial}_{", "The rename pattern contains braces that are not rename fields."},
        {"{serial:08d}_{serial}", "The rename pattern contains braces that are not rename fields."},
        {"{{serial}}", "The rename pattern contains braces that are not rename fields."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name_template);
        if (c.message == nullptr) {
            EXPECT_NO_THROW(check_template(QString::fromUtf8(c.name_template)));
            continue;
        }
        try {
            check_template(QString::fromUtf8(c.name_template));
            // This failure is not fatal, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const UnsafeFileOperationError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
}

// Repeated separators become one, and those at either end go: without a camera, PROJECT__000007
// becomes PROJECT_000007. Padding is a minimum width, so 12345 keeps its five digits at padding 2,
// and it stops at 12 digits even when 20 is asked for.
TEST(RenameTemplateTest, BaseNamesCollapseAndStripTheSeparator)
{
    const QDate day(2026, 3, 9);
    struct Case {
        RenamePattern pattern;
        std::int64_t serial;
        const char* expected;
    };
    RenamePattern no_department = pattern_with("{project}-{department}-{serial}", "-");
    RenamePattern no_camera = pattern_with("{project}{separator}{camera}{separator}{serial}");
    no_camera.camera_prefix.clear();
    // This renders as _-_-PROJECT_-000003__- at first. Taking only whole separators off the end
    // would leave a single _, which the expected name does not have.
    RenamePattern long_separator = pattern_with("{separator}{separator}{project}{separator}{serial}__-", "_-");
    RenamePattern empty_separator = pattern_with("{project}{separator}{separator}{serial}", "");
    RenamePattern everything = pattern_with(
        "{project}.{department}.{camera}.{scene}.{shot}.{take}.{sequence}.{custom}.{date}.{serial}", ".");
    everything.department_prefix = "EDIT";
    everything.scene = "12";
    everything.shot = "B";
    everything.take = "3";
    everything.sequence = "SQ1";
    everything.custom_text = "x";
    // Values are not expanded a second time: the custom text {serial} stays as typed, while the
    // template's own {serial} becomes 000001.
    RenamePattern field_looking_value = pattern_with("{custom}_{serial}");
    field_looking_value.custom_text = "{serial}";
    RenamePattern blank_ends = pattern_with("  {project}_{serial}  ");

    const Case cases[] = {
        {no_department, 1, "PROJECT-000001"},
        {no_camera, 7, "PROJECT_000007"},
        {pattern_with("{project}_{serial}", "_", 0), 5, "PROJECT_5"},
        {pattern_with("{project}_{serial}", "_", 20), 5, "PROJECT_000000000005"},
        {pattern_with("{project}_{serial}", "_", 2), 12345, "PROJECT_12345"},
        {long_separator, 3, "PROJECT_-000003"},
        {empty_separator, 4, "PROJECT_000004"},
        {everything, 9, "PROJECT.EDIT.CAM.12.B.3.SQ1.x.20260309.000009"},
        {field_looking_value, 1, "{serial}_000001"},
        {blank_ends, 2, "PROJECT_000002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.name_template.toStdString() + " / " + c.pattern.separator.toStdString());
        EXPECT_EQ(render_base_name(c.pattern, c.serial, day), QString::fromUtf8(c.expected));
    }
}

// A reserved name is matched without regard to case on the part before the first dot, so
// lpt9.tar.gz is refused while COM10.mov passes. Length counts UTF-8 bytes, not characters: 121
// letters of two bytes make 242 and are refused.
TEST(RenameTemplateTest, FileNameRulesApplyInOrder)
{
    struct Case {
        QString name;
        const char* message;   // nullptr: valid
    };
    const Case cases[] = {
        {"A001_000001.mov", nullptr},
        {"  A001.mov  ", nullptr},
        {"", "Enter a valid file name."},
        {"   ", "Enter a valid file name."},
        {"..", "Enter a valid file name."},
        {"a/b.mov", "The name contains unsupported path characters."},
        {"a:b.", "The name contains unsupported path characters."},   // path characters come first
        {"what?.mov", "The name contains unsupported path characters."},
        {"clip.", "The name is not portable across workstations."},
        {QStringLiteral("clip\tA.mov"), "The name is not portable across workstations."},
        {"COM1.mov", "This name is reserved by Windows."},
        {"nul", "This name is reserved by Windows."},
        {"lpt9.tar.gz", "This name is reserved by Windows."},
        {"COM10.mov", nullptr},
        {"CONSOLE.mov", nullptr},
        {QString(240, 'a'), nullptr},
        {QString(241, 'a'), "The file name is too long for safe interchange."},
        {QString(120, QChar(0x00e9)), nullptr},                                  // 240 bytes
        {QString(121, QChar(0x00e9)), "The file name is too long for safe interchange."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto problem = file_name_problem(c.name);
        if (c.message == nullptr) {
            // The streamed text is evaluated only when the expectation fails, which is when
            // problem has a value to read.
            EXPECT_FALSE(problem.has_value()) << problem->toStdString();
        } else {
            ASSERT_TRUE(problem.has_value());
            EXPECT_EQ(*problem, QString::fromUtf8(c.message));
        }
    }
}

} // namespace
} // namespace tsvo::rename

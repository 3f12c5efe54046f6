/*
 * Runs the template commands in this process, each built around a temporary template folder, and
 * checks what they print and refuse. run_command stands in for the command line: it parses the
 * arguments, calls the command with string streams and turns an exception into a status and a
 * message. The tests follow a template from export through import to the list, and check that the
 * size limit holds both for a file being imported and for one already in the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/production/production_types.hpp"
#include "services/template_service.hpp"
#include "support/temp_dir.hpp"
#include "tsvo/command.hpp"

namespace tsvo::cli {

// The overloads that take a folder keep the tests inside a temporary directory. The ones without
// are used here only for their names and positionals and are not run.
Command templates_command();
Command template_export_command();
Command template_import_command();
Command templates_command(const std::optional<std::filesystem::path>& folder);
Command template_export_command(const std::optional<std::filesystem::path>& folder);
Command template_import_command(const std::optional<std::filesystem::path>& folder);

namespace {

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// Parses arguments (without the command's name) the way the command line
// does and runs the command; a failure is reported like the command line
// reports it, with status 1 and the message on err.
Outcome run_command(const Command& command, QStringList arguments)
{
    QCommandLineParser parser;
    // The hook may be empty, so it is tested before it is called.
    if (command.declare_options) {
        command.declare_options(parser);
    }
    // QCommandLineParser takes the first entry as the program name and skips it. Without this one
    // the first real argument would be lost.
    arguments.prepend("tsvo " + command.name);
    // An ASSERT macro needs a function that returns void, so a parse error is recorded here and
    // the command still runs.
    EXPECT_TRUE(parser.parse(arguments)) << parser.errorText().toStdString();
    std::ostringstream out;
    std::ostringstream err;
    Context context(out, err, Environment{});
    int status = 0;
    try {
        status = command.run(parser, context);
    } catch (const std::exception& error) {
        // Only the message is written, with no line end, so the tests compare err with text that
        // has no trailing newline.
        err << error.what();
        status = EXIT_REFUSED;
    }
    return {status, out.str(), err.str()};
}

QString text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

TEST(TemplateCliTest, CommandsHaveTheirNamesAndPositionals)
{
    EXPECT_EQ(templates_command().name, "templates");
    EXPECT_TRUE(templates_command().positionals.isEmpty());
    EXPECT_EQ(template_export_command().name, "template export");
    EXPECT_EQ(template_export_command().positionals, (QStringList{"NAME", "FILE"}));
    EXPECT_EQ(template_import_command().name, "template import");
    EXPECT_EQ(template_import_command().positionals, QStringList{"FILE"});
}

TEST(TemplateCliTest, ExportThenImportRoundTripsAndTemplatesListsBoth)
{
    const tsvo::testing::TempDir dir;
    const auto folder = std::optional(dir / "templates");

    const Outcome exported = run_command(template_export_command(folder), {"Podcast \u2014 Standard", text(dir / "p.json")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, (dir / "p.json").string() + "\n");
    EXPECT_EQ(run_command(template_export_command(folder), {"builtin-podcast", text(dir / "p.json")}).err,
              "The template export destination already exists.");
    // The destination is a fresh path, so the refusal of an existing file cannot hide the one for
    // the unknown name.
    EXPECT_EQ(run_command(template_export_command(folder), {"No Such", text(dir / "q.json")}).err,
              "unknown template 'No Such'; 'tsvo templates' lists them");

    // The exported built-in's name is valid, so it imports as a custom copy.
    const Outcome imported = run_command(template_import_command(folder), {text(dir / "p.json"), "--json"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const auto record = nlohmann::json::parse(imported.out);
    EXPECT_EQ(record["name"], "Podcast \u2014 Standard");
    EXPECT_EQ(record["project_type"], "Podcast");
    // Import gives the copy an id of its own, so it stands beside the built-in instead of
    // replacing it.
    EXPECT_NE(record["template_id"], "builtin-podcast");

    const Outcome listed = run_command(templates_command(folder), {"--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto all = nlohmann::json::parse(listed.out);
    // There is one built-in for each project type, and the import adds one. Built-ins come first,
    // which puts the custom copy at the back.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(project_types().size()) + 1);
    EXPECT_EQ(all[0]["template_id"], "builtin-movie");
    EXPECT_EQ(all.back()["template_id"], record["template_id"]);
    EXPECT_EQ(all.back()["departments"], record["departments"]);
}

TEST(TemplateCliTest, TemplateFileOverFourMiBIsRefusedByImportAndLeftOutOfTheList)
{
    const tsvo::testing::TempDir dir;
    const auto folder = std::optional(dir / "templates");
    // A valid template made one byte too large with trailing blanks.
    std::string content = R"({"created_at":"c","departments":{"Camera":[]},)"
                          R"("format":"Tessivar Production Vexo Project Template","name":"Huge",)"
                          R"("project_type":"Movie","template_id":"t","updated_at":"u"})";
    // The size is brought to 4 * 1024 * 1024 + 1 = 4194305 bytes. JSON allows blanks after the
    // value, so the size is the only ground for a refusal.
    content.append(std::size_t{4} * 1024 * 1024 + 1 - content.size(), ' ');
    tsvo::testing::write_file(dir / "huge.json", content);

    const Outcome imported = run_command(template_import_command(folder), {text(dir / "huge.json")});
    EXPECT_EQ(imported.status, EXIT_REFUSED);
    EXPECT_EQ(imported.err, "Template files are limited to 4 MiB.");
    // The refusal comes before anything is stored: not even the template folder has been created.
    EXPECT_FALSE(std::filesystem::exists(*folder));

    // Such a file already in the folder (an earlier release stored it) is
    // left out of the list instead of holding it up.
    tsvo::testing::write_file(*folder / "Huge.tsvo-template.json", content);
    const Outcome listed = run_command(templates_command(folder), {"--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Only the built-ins are counted, and the status above is still 0: one oversized file neither
    // appears nor makes the command fail.
    EXPECT_EQ(nlohmann::json::parse(listed.out).size(), static_cast<std::size_t>(project_types().size()));
}

} // namespace
} // namespace tsvo::cli
